/*
 * Registers a visitor through its own login helper. Connect records its outcome only in a member,
 * never in DbSession::Connected, and Register sends nothing while that member is false. BannerLink
 * tells a failed read apart from a missing link.
 */
#include "client/Registration.h"

#include "core/Session.h"
#include "db/Login.h"
#include "db/ServiceRecord.h"
#include "net/AddressResolution.h"

Registration::Registration(Session& session, DbSession& db, const Settings& settings)
    : m_session(session)
    , m_db(db)
    , m_login(std::make_unique<login>(session, db, settings))
{
}

Registration::~Registration() = default;

bool Registration::Connect()
{
    // The address is checked first, so no connection is tried without a resolved server.
    m_connected = IsServerAddress(m_session.ServerAddress) && m_login->Connect();
    return m_connected;
}

std::optional<std::string> Registration::BannerLink()
{
    RegistrationLink reg = ReadRegistrationLink(m_db);
    if (!reg.read)
        return std::nullopt;
    // A successful read with no link gives an empty string, not none.
    return std::move(reg.link);
}

Registration::Outcome Registration::Register(const AccountEntry& account)
{
    if (!m_connected)
        return Outcome::Failed;
    return m_login->Register(account);
}
