/*
 * Fetches files from the file service of the session's server, making each fetch one of the
 * program's waits through a WaitScope. Between BeginStartup and EndStartup, a WaitBudget caps page
 * fetches and the temperature lookup to one shared time bound; downloads always use the plain
 * settings. Save writes a downloaded body to disk atomically and reports how it went.
 */
#include "client/ServerFiles.h"

#include "core/AtomicSave.h"
#include "core/Session.h"
#include "core/Settings.h"
#include "core/Waits.h"
#include "net/Http.h"
#include "net/WaitBudget.h"
#include "net/WebLookups.h"

#include <QFile>
#include <QLoggingCategory>

namespace {

// Why a download could not be saved, for an operator.
Q_LOGGING_CATEGORY(lcFiles, "zumalo.files", QtWarningMsg)

} // namespace

ServerFiles::ServerFiles(const Settings& settings, const Session& session, const Waits& waits)
    : m_settings(settings)
    , m_session(session)
    , m_waits(waits)
{
}

ServerFiles::~ServerFiles() = default;

void ServerFiles::BeginStartup(long seconds)
{
    // Replaces any budget already held.
    m_startupBudget = std::make_unique<WaitBudget>(seconds);
}

void ServerFiles::EndStartup()
{
    m_startupBudget.reset();
}

long ServerFiles::Allow(long ownSeconds) const
{
    // With no budget, Allow(10) gives 10; with one, the budget decides how much of those 10
    // seconds remain.
    return m_startupBudget ? m_startupBudget->Allow(ownSeconds) : ownSeconds;
}

std::optional<std::string> ServerFiles::Fetch(const std::string& path) const
{
    HttpResult got = FetchFile(path, false);
    if (!got.ok)
        return std::nullopt;
    return std::move(got.body);
}

HttpResult ServerFiles::FetchFile(const std::string& path, bool download) const
{
    const FetchSize size = download ? FetchSize::Download : FetchSize::Page;
    // Only page-sized fetches are bounded, so a download made during start-up takes the unbounded
    // path below.
    if (m_startupBudget && size == FetchSize::Page) {
        const Settings bounded = m_startupBudget->Bounded(m_settings);
        // A zero timeout from Bounded means the budget is spent: nothing is sent, and the result
        // reads as NoResponse.
        if (bounded.httpTimeoutSeconds == 0) {
            HttpResult skipped;
            skipped.outcome = HttpResult::Outcome::NoResponse;
            skipped.error = "not fetched: the start-up's bound was used up";
            qCWarning(lcHttp) << path.c_str() << skipped.error.c_str();
            return skipped;
        }
        // The scope lasts until the fetch returns, making the whole fetch one wait on m_waits.
        const WaitScope waiting(m_waits);
        return ::FetchServerFile(bounded, m_session.ServerAddress, path, size);
    }
    const WaitScope waiting(m_waits);
    return ::FetchServerFile(m_settings, m_session.ServerAddress, path, size);
}

SavedDownload ServerFiles::Save(const std::string& path, const QString& fileName) const
{
    using Outcome = SavedDownload::Outcome;
    const HttpResult got = FetchFile(path, true);
    if (!got.ok) // nothing was opened, so a file already there stays as it was
        return {got.gaveUp ? Outcome::GaveUp : Outcome::FetchFailed};
    // encodeName gives the name in the local file system's 8-bit encoding for the std::string save
    // call.
    const QByteArray name = QFile::encodeName(fileName);
    // SaveAtomically returns a non-empty text on failure and an empty one when the file was
    // written.
    const std::string failure = SaveAtomically(name.toStdString(), got.body);
    if (!failure.empty()) {
        qCWarning(lcFiles) << "cannot save" << fileName << ":" << failure.c_str();
        return {Outcome::WriteFailed};
    }
    return {Outcome::Saved, got.body.size()};
}

std::string ServerFiles::Temperature() const
{
    // The lookup's own webTimeoutSeconds, cut down to whatever the start-up budget leaves.
    const long bound = Allow(m_settings.webTimeoutSeconds);
    if (bound == 0)
        return kNoTemperature; // the start-up's bound was used up
    const WaitScope waiting(m_waits);
    return LookupTemperature(m_settings.weatherHost, bound);
}
