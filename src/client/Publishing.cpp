/*
 * Wraps the database's publishing calls for the windows. Each call stamps the entry with the
 * clock's current time and stores it once, through StoreOnce or PublishVideo. The store's outcome
 * is then logged under the db category where it failed, and mapped onto the small results the
 * windows put into words.
 */
#include "client/Publishing.h"

#include "core/GbkText.h"
#include "db/CheckedWrite.h"
#include "db/ContentPages.h"
#include "db/DbSession.h"
#include "db/Publishing.h"

namespace {

// Converts GBK to UTF-8 for the log only, so names print readably; the stored texts stay GBK.
QString ForLog(const std::string& gbk)
{
    return QString::fromStdString(GbkToUtf8(gbk));
}

} // namespace

bool SubmitBoardPost(DbSession& db, const std::string& user, const std::string& message,
                     const Clock& clock)
{
    // Unlike a quick post, a board post that is not stored is not logged here.
    return StoreOnce(db, BoardPostWrite(db, user, message, NowStamp(clock)));
}

bool SubmitQuickPost(DbSession& db, const std::string& user, const std::string& title,
                     const std::string& link, const Clock& clock)
{
    // The time stamp is taken at this call, before the write is handed to StoreOnce.
    if (StoreOnce(db, QuickPostWrite(db, user, title, link, NowStamp(clock))))
        return true;
    qCWarning(lcDb) << "quick post: insert refused for" << ForLog(user);
    return false;
}

VideoUpload UploadVideo(DbSession& db, const std::string& user, const std::string& title,
                        const std::string& link, const std::string& requiredScore,
                        const Clock& clock)
{
    using Kind = VideoUpload::Kind;
    Publication published = PublishVideo(db, user, title, link, requiredScore, clock);
    // Done and AlreadyStored both count as published; Unreachable is folded into ScoreUnread, with
    // its own log line.
    switch (published.kind) {
    case Publication::Kind::Done:
    case Publication::Kind::AlreadyStored: return {Kind::Published, {}};
    case Publication::Kind::Unreachable:
        qCWarning(lcDb) << "upload: the database cannot be reached";
        return {Kind::ScoreUnread, {}};
    case Publication::Kind::ScoreUnread:
        qCWarning(lcDb) << "upload: score of" << ForLog(user) << "not read";
        return {Kind::ScoreUnread, {}};
    // The conversion's error text is moved into the result for the window to show; it is not
    // logged here.
    case Publication::Kind::NotANumber: return {Kind::NotANumber, std::move(published.error)};
    case Publication::Kind::PointsNotStored:
        qCWarning(lcDb) << "upload: score update not stored for" << ForLog(user);
        return {Kind::PointsNotStored, {}};
    // VideoNotStored breaks out to the log and return after the switch, which also cover any value
    // outside the listed kinds.
    case Publication::Kind::VideoNotStored: break;
    }
    qCWarning(lcDb) << "upload: video not stored for" << ForLog(user);
    return {Kind::VideoNotStored, {}};
}

std::optional<PublishedBy> FindUploader(DbSession& db, const std::string& title)
{
    std::optional<VideoUploader> uploader = ReadVideoUploader(db, title);
    if (!uploader)
        return std::nullopt;
    // The fields are moved out of the lookup's result into the window's own struct.
    return PublishedBy{std::move(uploader->user), std::move(uploader->time)};
}
