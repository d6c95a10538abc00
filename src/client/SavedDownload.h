#pragma once

#include <cstddef>

// A file of the file service fetched or saved whole, each fetch a wait of the program's.
struct SavedDownload
{
    enum class Outcome {
        Saved,
        FetchFailed, // the server or the network
        GaveUp,      // too slow: a bound of the download ended it
        WriteFailed, // the disk (the cause is logged)
    };
    Outcome outcome = Outcome::FetchFailed;
    std::size_t size = 0;
};
