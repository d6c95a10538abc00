// zumalo-http: the client's HTTP transfers in a process of their own, so that libcurl and
// what it links (TLS, Kerberos, LDAP, SSH) are never in the client's memory. The client starts
// it with one end of a stream socket as its standard input and output (net/HttpHelper.h);
// it reads a request at a time, makes the GET and writes the result back, and ends when the
// client closes the socket (the client does so 2 s after the last transfer, or by ending).
#include "core/HttpExchange.h"
#include "fetcher/CurlGet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

// A URL with its headers; the client's requests are far smaller.
constexpr std::size_t MaxRequestBytes = 1u << 20;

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
    for (;;) {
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
            HttpOptions options = request->options;
            options.maxBytes = std::min(options.maxBytes, HttpMaxBodyBytes);
            result = CurlGet(request->url, options);
        } else {
            result.outcome = HttpResult::Outcome::NoClient;
            result.error = "curl_global_init failed";
        }
        if (!SendHttpFrame(STDOUT_FILENO, EncodeHttpResult(result)))
            return 0;
    }
}
