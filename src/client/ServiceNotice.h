#pragma once

#include <array>
#include <optional>
#include <string>

class DbSession;

// The operator's notice, service switch and rotating captions with their links, as the main
// window shows them. GBK texts.
struct ServiceNotice
{
    std::string notice;
    bool suspended = false; // the service is switched off: the program ends
    std::array<std::string, 5> captions;
    std::array<std::string, 5> links; // links[i] belongs to captions[i]
};

// The operator's row: none when the statement fails or the table has no row.
std::optional<ServiceNotice> ReadServiceNotice(DbSession& db);
// The notice read again: none while the database is not Connected (nothing is sent), or
// when the statement fails or finds no row.
std::optional<std::string> RefreshNotice(DbSession& db);
