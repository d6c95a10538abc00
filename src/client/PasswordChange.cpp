/*
 * Changes a password through its own login helper on the shared DbSession. Connect's result also
 * sets the program-wide Connected flag, and Change then runs its checks in a fixed order.
 */
#include "client/PasswordChange.h"

#include "core/Session.h"
#include "db/DbSession.h"
#include "db/Login.h"
#include "net/AddressResolution.h"

PasswordChange::PasswordChange(Session& session, DbSession& db, const Settings& settings)
    : m_session(session)
    , m_db(db)
    , m_login(std::make_unique<login>(session, db, settings))
{
}

PasswordChange::~PasswordChange() = default;

bool PasswordChange::Connect()
{
    // Short-circuits: without a resolved server address no connection is tried.
    const bool connected = IsServerAddress(m_session.ServerAddress) && m_login->Connect();
    // On failure the flag stays true only if it was already true and the session reconnects by
    // itself. For example, true with Reconnects true stays true, and false stays false.
    m_db.Connected = connected || (m_db.Connected && m_db.Reconnects());
    return connected;
}

PasswordChange::Outcome PasswordChange::Change(const std::string& name,
                                               const std::string& oldPassword,
                                               const std::string& newPassword)
{
    // Asked first: once stored, the old password no longer matches.
    if (m_login->PasswordChangeStored(name, newPassword))
        return Outcome::AlreadyChanged;
    if (!m_login->CheckUser(name, oldPassword))
        return Outcome::WrongOldPassword;
    const auto outcome = m_login->ChangePassword(name, newPassword);
    // An empty result means ChangePassword sent nothing.
    if (!outcome)
        return Outcome::NotTried;
    // Any outcome other than Changed becomes Failed.
    return *outcome == PasswordChangeOutcome::Changed ? Outcome::Changed : Outcome::Failed;
}
