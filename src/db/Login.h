#pragma once

#include "core/AccountEntry.h"

#include <optional>
#include <string>

struct Session;
struct Settings;
class DbSession;

// What the account steps give back; the dialogs word each for the user.
enum class LoginOutcome {
    LoggedIn,
    Failed, // the statement failed
    NoMatch,
};
enum class PasswordChangeOutcome {
    Changed,
    Failed,
};

// The account class that the login, registration and change-password dialogs each make.
class login
{
public:
    login(Session& session, DbSession& db, const Settings& settings);

    // Opens the database on the session's server address with the program's account.
    bool Connect();
    // Stores name and password (untrimmed) here and in the session, when both are non-empty.
    void SetUser(const std::string& name, const std::string& password);
    // Creates the account unless its name (untrimmed) is taken; it starts with score 0.
    RegisterOutcome Register(const AccountEntry& account);
    // Whether an account has exactly this name and password. False when either text is
    // empty or the database is not Connected; then nothing is sent.
    bool CheckUser(const std::string& name, const std::string& password);
    // Stores a new password for the account; none when nothing was tried (a text empty, the
    // database not Connected).
    std::optional<PasswordChangeOutcome> ChangePassword(const std::string& name,
                                                        const std::string& newPassword);
    // Whether an earlier change of this account to this password, whose outcome could not be
    // learned then, turned out stored: then the user's new try is already done. False when
    // there is none, or the database is not Connected.
    bool PasswordChangeStored(const std::string& name, const std::string& newPassword);
    // Runs the login statement for the stored name and password.
    LoginOutcome DoLogin();

    std::string UserName;
    std::string Password;

private:
    Session& m_session;
    DbSession& m_db;
    const Settings& m_settings;
};
