#pragma once

#include "client/SavedDownload.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

class WaitBudget;
class Waits;
struct HttpResult;
struct Session;
struct Settings;

// The windows' access to the file service of the session's server. While a start-up bound
// runs, the page fetches share it; downloads keep their own bounds.
class ServerFiles
{
public:
    ServerFiles(const Settings& settings, const Session& session, const Waits& waits);
    ~ServerFiles();
    ServerFiles(const ServerFiles&) = delete;
    ServerFiles& operator=(const ServerFiles&) = delete;

    void BeginStartup(long seconds);
    void EndStartup();
    // What is left of the start-up's bound for a wait of ownSeconds; ownSeconds without one.
    long Allow(long ownSeconds) const;

    // A page or a picture of the file service: its body, or none when the fetch failed (an
    // error page included) or the start-up's bound was used up (logged, "zumalo.http").
    std::optional<std::string> Fetch(const std::string& path) const;
    // Fetches a file and saves it whole under fileName, or not at all: a failed fetch or
    // write leaves a file already there as it was, and no other behind.
    SavedDownload Save(const std::string& path, const QString& fileName) const;
    // The day's temperature from the weather page (GBK), within the start-up's bound; the
    // lookup's "no answer" text when it fails or the bound was used up.
    std::string Temperature() const;

private:
    HttpResult FetchFile(const std::string& path, bool download) const;

    const Settings& m_settings;
    const Session& m_session;
    const Waits& m_waits;
    std::unique_ptr<WaitBudget> m_startupBudget;
};
