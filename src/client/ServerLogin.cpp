/*
 * Finds the community server and logs in on it. At start-up, resolving the address and fetching
 * the banner share one WaitBudget, possibly on a worker thread whose future TakeStartupBanner
 * collects. Attempt later resolves again if needed, connects, sets DbSession::Connected and runs
 * the login. The address lives in the shared Session, so Found reflects whichever resolution last
 * wrote it.
 */
#include "client/ServerLogin.h"

#include "core/Session.h"
#include "core/Settings.h"
#include "core/Waits.h"
#include "db/DbSession.h"
#include "db/Login.h"
#include "net/AddressResolution.h"
#include "net/Http.h"
#include "net/WaitBudget.h"

#include <system_error>

ServerLogin::ServerLogin(Session& session, DbSession& db, const Settings& settings,
                         const Waits& waits, Resolver resolve)
    : m_session(session)
    , m_db(db)
    , m_settings(settings)
    , m_waits(waits)
    , m_resolve(std::move(resolve))
    , m_login(std::make_unique<login>(session, db, settings))
{
}

ServerLogin::~ServerLogin() = default;

bool ServerLogin::Found() const
{
    return IsServerAddress(m_session.ServerAddress);
}

void ServerLogin::Resolve(const Settings& settings)
{
    // An injected resolver, when set, replaces the program's own resolution.
    if (m_resolve)
        m_resolve(m_session, settings);
    else
        ResolveServerAddress(m_session, settings);
}

void ServerLogin::ResolveAgainIfNotFound()
{
    if (Found())
        return;
    // Unlike the resolution in ResolveAndFetchBanner, this one is marked as one of the program's
    // waits.
    const WaitScope waiting(m_waits);
    Resolve(m_settings);
}

std::optional<std::string> ServerLogin::FetchBanner(const Settings& settings) const
{
    if (!Found())
        return std::nullopt;
    HttpResult reply = FetchServerFile(settings, m_session.ServerAddress, settings.lowBannerPath);
    if (!reply.ok)
        return std::nullopt;
    return std::move(reply.body);
}

std::optional<std::string> ServerLogin::ResolveAndFetchBanner()
{
    // One budget covers both steps, so time the resolution uses is taken from the banner fetch's
    // bound.
    const WaitBudget startup(m_settings.startupFetchSeconds);
    Resolve(startup.Bounded(m_settings));
    // A spent budget skips the fetch, even when the server was found.
    if (startup.UsedUp())
        return std::nullopt;
    return FetchBanner(startup.Bounded(m_settings));
}

void ServerLogin::StartResolveAndFetchBanner()
{
    try {
        // std::async throws system_error when no thread can be started; the fallback runs the work
        // at once and stores its result in a ready future, so TakeStartupBanner behaves the same
        // either way.
        m_startup = std::async(std::launch::async, [this] { return ResolveAndFetchBanner(); });
    } catch (const std::system_error&) {
        std::promise<std::optional<std::string>> done;
        done.set_value(ResolveAndFetchBanner());
        m_startup = done.get_future();
    }
}

std::optional<std::string> ServerLogin::TakeStartupBanner()
{
    // get consumes the future, so a second call gives none, as does a call without any start.
    return m_startup.valid() ? m_startup.get() : std::nullopt;
}

ServerLogin::Outcome ServerLogin::Attempt(const std::string& name, const std::string& password)
{
    ResolveAgainIfNotFound();
    // Connected is overwritten on each attempt, so a failed attempt clears an earlier success.
    m_db.Connected = Found() && m_login->Connect();
    if (!m_db.Connected)
        return Outcome::NoConnection;
    m_login->SetUser(name, password);
    // LoggedIn breaks out of the switch to the return below.
    switch (m_login->DoLogin()) {
    case LoginOutcome::Failed: return Outcome::Failed;
    case LoginOutcome::NoMatch: return Outcome::NoMatch;
    case LoginOutcome::LoggedIn: break;
    }
    return Outcome::LoggedIn;
}
