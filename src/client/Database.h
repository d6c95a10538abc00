#pragma once

class DbSession;

// What the main window asks of the program's database session itself.

// Whether the last login or change-password connection succeeded (DbSession::Connected):
// without it the lists and the operator's row are not read.
bool DatabaseConnected(const DbSession& db);
// Ends the program's connection, at shutdown.
void CloseDatabase(DbSession& db);
