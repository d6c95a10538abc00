#pragma once

#include "core/AccountEntry.h"

#include <memory>
#include <optional>
#include <string>

class DbSession;
class login;
struct Session;
struct Settings;

// A visitor's registration: its own connection to the database, the banner's link and the
// new account. The shared DbSession::Connected stays as it was throughout: the outcome of
// the connection is the registration's own.
class Registration
{
public:
    using Outcome = RegisterOutcome;

    Registration(Session& session, DbSession& db, const Settings& settings);
    ~Registration();
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    // Connects on the session's server address; false without one (the resolution has
    // logged why) or when the database refuses.
    bool Connect();
    bool Connected() const { return m_connected; }
    // The banner movie's link: "" when there is none to show; none when the statement failed.
    std::optional<std::string> BannerLink();
    // Creates the account unless its name (untrimmed) is taken. Nothing is sent, and the
    // outcome is Failed, while Connect has not succeeded.
    Outcome Register(const AccountEntry& account);

private:
    const Session& m_session;
    DbSession& m_db;
    std::unique_ptr<login> m_login;
    bool m_connected = false;
};
