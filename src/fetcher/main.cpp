// zumalo-http: the client's HTTP transfers in a process of their own, so that libcurl and
// what it links (TLS, Kerberos, LDAP, SSH) are never in the client's memory. The client starts
// it with one end of a stream socket as its standard input and output (net/HttpHelper.h);
// it reads a request at a time, makes the GET and writes the result back. It ends when the
// client closes the socket, or after IdleMs without a request: the memory goes back between
// bursts of transfers, and the client starts a new helper for the next one.
#include "core/HttpExchange.h"
#include "fetcher/CurlGet.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr int IdleMs = 2000;
// A URL with its headers; the client's requests are far smaller.
constexpr std::size_t MaxRequestBytes = 1u << 20;

// Whether a request waits, within the idle time.
bool RequestWaits()
{
    pollfd in{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&in, 1, IdleMs);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        std::fprintf(stderr, "%s: the Zumalo client's HTTP helper; the client starts it itself\n",
                     argv[0]);
        return 2;
    }
    const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    std::string fields;
    while (RequestWaits()) {
        const FrameRead read = ReceiveHttpFrame(STDIN_FILENO, MaxRequestBytes, fields);
        if (read == FrameRead::Closed)
            return 0;
        const std::optional<HttpRequest> request =
            read == FrameRead::Ok ? DecodeHttpRequest(fields) : std::nullopt;
        if (!request) {
            std::fprintf(stderr, "zumalo-http: a malformed request\n");
            return 1;
        }
        HttpResult result;
        if (ready) {
            result = CurlGet(request->url, request->options);
        } else {
            result.outcome = HttpResult::Outcome::NoClient;
            result.error = "curl_global_init failed";
        }
        if (!SendHttpFrame(STDOUT_FILENO, EncodeHttpResult(result)))
            return 0;
    }
    return 0;
}
