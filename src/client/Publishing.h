#pragma once

#include "core/TimeStamp.h"

#include <optional>
#include <string>

class DbSession;

// What the users publish and who published it, as the windows need it. Texts are GBK; a
// failure is logged here ("zumalo.db") and worded by the window.

// Stores a board post under user's name, stamped with clock's time; false when it is not
// stored (as a quick post).
bool SubmitBoardPost(DbSession& db, const std::string& user, const std::string& message,
                     const Clock& clock = {});

// Stores a quick post under user's name, stamped with clock's time; false when it is not
// stored (refused, or its outcome could not be learned: the next try of the same post is
// answered by the earlier one when that was stored after all).
bool SubmitQuickPost(DbSession& db, const std::string& user, const std::string& title,
                     const std::string& link, const Clock& clock = {});

// What uploading a video came to.
struct VideoUpload
{
    enum class Kind {
        Published,       // also when an earlier try of this very upload was stored after all
        ScoreUnread,     // the score could not be read, or an earlier try cannot be settled
        NotANumber,      // the stored score is no integer: error holds the conversion's text
        PointsNotStored, // nothing was published
        VideoNotStored,  // and the points were taken back where they could be
    };
    Kind kind = Kind::Published;
    std::string error;
};
// Publishes a video with the score a viewer needs (stored as given) and awards user the
// upload's points.
VideoUpload UploadVideo(DbSession& db, const std::string& user, const std::string& title,
                        const std::string& link, const std::string& requiredScore,
                        const Clock& clock = {});

// Who published the video of this title, and when: none when the lookup failed or found no
// video. Of several videos with the title, the first row the server returns.
struct PublishedBy
{
    std::string user;
    std::string time;
};
std::optional<PublishedBy> FindUploader(DbSession& db, const std::string& title);
