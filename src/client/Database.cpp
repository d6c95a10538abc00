/*
 * Two thin wrappers over the shared DbSession's connected flag and Close.
 */
#include "client/Database.h"

#include "db/DbSession.h"

bool DatabaseConnected(const DbSession& db)
{
    return db.Connected;
}

void CloseDatabase(DbSession& db)
{
    db.Close();
}
