/*
 * Performs one GET with libcurl and sorts how it ended into an HttpResult outcome. Write appends
 * the body to result.body through a Sink that enforces maxBytes, either stopping at the limit by
 * design or marking an overflow. CheckPace is installed only when a floor pace is set, and aborts
 * a transfer that runs past graceSeconds plus one second for every floorBytesPerSecond. After the
 * transfer, curl's code, the response status and the sink and pace flags together decide the
 * outcome and whether the program gave up.
 */
#include "fetcher/CurlGet.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

struct Sink
{
    std::string* body;
    std::size_t limit;
    bool stopAtCapacity;
    bool full = false;       // stopped at the limit on purpose
    bool overflowed = false; // the body passed the limit
};

std::size_t Write(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    // This cannot underflow, because both branches append at most room bytes, so the body never
    // grows past limit.
    const std::size_t room = sink->limit - sink->body->size();
    if (sink->stopAtCapacity) {
        sink->body->append(data, std::min(n, room));
        // Example: with limit 100, a body of 90 and 30 bytes arriving, 10 bytes are kept, the body
        // reaches 100 and full is set. Returning less than n is what ends curl's transfer.
        if (sink->body->size() < sink->limit)
            return n;
        sink->full = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR, which here means "done"
    }
    // Without stopAtCapacity, a chunk that exactly fills the room is kept; only a chunk that goes
    // past it fails the transfer.
    if (n > room) {
        sink->overflowed = true;
        return 0;
    }
    sink->body->append(data, n);
    return n;
}

// The floor-pace bound of a transfer (HttpOptions::floorBytesPerSecond).
struct Pace
{
    long floorBytesPerSecond;
    long graceSeconds;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    bool exceeded = false;
};

int CheckPace(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* pace = static_cast<Pace*>(user);
    // total is the announced length (0 when none is known) and now is what has arrived, so the
    // larger one is the size. Example: with grace 10, floor 1000 and 50000 bytes announced, 60 s
    // are allowed.
    const double allowed = static_cast<double>(pace->graceSeconds)
        + static_cast<double>(std::max(total, now))
            / static_cast<double>(pace->floorBytesPerSecond);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - pace->start;
    if (elapsed.count() <= allowed)
        return 0;
    pace->exceeded = true;
    return 1; // ends the transfer with CURLE_ABORTED_BY_CALLBACK
}

struct CurlDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

HttpResult CurlGet(const std::string& url, const HttpOptions& options)
{
    using Outcome = HttpResult::Outcome;
    HttpResult result;
    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) {
        result.outcome = Outcome::NoClient;
        result.error = "curl_easy_init failed";
        return result;
    }
    curl_slist* list = curl_slist_append(nullptr, ("Accept: " + options.accept).c_str());
    for (const std::string& line : options.extraHeaders)
        list = curl_slist_append(list, line.c_str());
    std::unique_ptr<curl_slist, SlistDeleter> headers(list, SlistDeleter{});

    Sink sink{&result.body, options.maxBytes, options.stopAtCapacity};
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, options.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
    Pace pace{options.floorBytesPerSecond, options.graceSeconds};
    // The callback divides by floorBytesPerSecond, so it is installed only when that value is
    // positive.
    if (options.floorBytesPerSecond > 0) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CheckPace);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &pace);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    // NOSIGNAL keeps libcurl from using signals for its time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);

    // A deliberate stop at capacity counts as a whole body even though curl reports a write error.
    const bool whole = rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && sink.full);
    if (whole && result.status >= 400) {
        result.outcome = Outcome::HttpError;
        result.error = "HTTP status " + std::to_string(result.status);
    } else if (whole && result.status > 0) {
        result.outcome = Outcome::Ok;
    } else if (sink.overflowed) {
        result.outcome = Outcome::TooLarge;
        result.error = "body larger than " + std::to_string(options.maxBytes) + " bytes";
    } else {
        // Until a response has arrived nothing was opened; after that the body broke off.
        result.outcome = result.status == 0 ? Outcome::NoResponse : Outcome::BrokenOff;
        result.error = rc == CURLE_OK ? "no HTTP response" : curl_easy_strerror(rc);
        if (pace.exceeded)
            result.error = "slower than " + std::to_string(options.floorBytesPerSecond)
                + " bytes a second on average after " + std::to_string(options.graceSeconds)
                + " s, " + std::to_string(result.body.size()) + " bytes received";
        // A connection that was never made is the network's failure, not a slow transfer.
        curl_off_t connectedAfter = 0;
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectedAfter);
        // A non-zero connect time means the connection was made, so a time-out after it is a slow
        // transfer, not a network failure.
        result.gaveUp = pace.exceeded || (rc == CURLE_OPERATION_TIMEDOUT && connectedAfter > 0);
    }
    result.ok = result.outcome == Outcome::Ok;
    return result;
}
