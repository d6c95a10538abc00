#pragma once

#include <string>

// What opening an entry of a list comes to. Board rows open nothing. The store decides it
// (db/Activation.h) and the list window words it.
struct EntryOpening
{
    enum class Kind {
        Open,         // open link
        Nothing,      // nothing to do: a board row, or the entry or the account is gone
        LookupFailed, // the entry could not be read
        ScoreFailed,  // the user's score could not be read (videos)
        ScoreTooLow,  // the video needs more score than the user has
        NotANumber,   // a stored score is no integer: error holds the conversion's text
    };
    Kind kind = Kind::Nothing;
    std::string link;  // GBK, for Open
    std::string error; // GBK, for NotANumber
};
