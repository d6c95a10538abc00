/*
 * Maps the operator's service record onto the window's notice struct, and rereads only the notice
 * text while connected.
 */
#include "client/ServiceNotice.h"

#include "db/DbSession.h"
#include "db/ServiceRecord.h"

std::optional<ServiceNotice> ReadServiceNotice(DbSession& db)
{
    std::optional<ServiceRecord> record = ReadServiceRecord(db);
    if (!record)
        return std::nullopt;
    // The text fields are moved out of the record rather than copied.
    return ServiceNotice{std::move(record->notice), record->suspended, std::move(record->captions),
                         std::move(record->links)};
}

std::optional<std::string> RefreshNotice(DbSession& db)
{
    // The flag is checked first, so no statement is sent while disconnected.
    if (!db.Connected)
        return std::nullopt;
    return ReadNotice(db);
}
