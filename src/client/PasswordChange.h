#pragma once

#include <memory>
#include <string>

class DbSession;
class login;
struct Session;
struct Settings;

// Changing an account's password on the program's shared database session. Names and
// passwords are compared and stored as typed, nothing trimmed.
class PasswordChange
{
public:
    enum class Outcome {
        Changed,
        // An earlier try of this very change, whose outcome could not be learned then, turned
        // out stored: nothing is left to do.
        AlreadyChanged,
        WrongOldPassword, // no such account with this password, or it could not be asked
        Failed,           // the update was refused or could not be settled
        NotTried,         // a text empty or the database not Connected: nothing sent
    };

    PasswordChange(Session& session, DbSession& db, const Settings& settings);
    ~PasswordChange();
    PasswordChange(const PasswordChange&) = delete;
    PasswordChange& operator=(const PasswordChange&) = delete;

    // Connects the shared session again on the session's server address, and its outcome
    // becomes DbSession::Connected for the whole program. A failure leaves a session that
    // was Connected and reconnects by itself (an earlier Open with this host and account
    // succeeded) Connected, as after any lost connection: its next statement connects again,
    // so the main window's lists work again once the database answers. False without a
    // server address (the resolution has logged why) or when the database refuses.
    bool Connect();
    // Checks the old password, then stores the new one.
    Outcome Change(const std::string& name, const std::string& oldPassword,
                   const std::string& newPassword);

private:
    const Session& m_session;
    DbSession& m_db;
    std::unique_ptr<login> m_login;
};
