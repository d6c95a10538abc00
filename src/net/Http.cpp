#include "net/Http.h"

#include "core/Settings.h"

#include "net/HttpHelper.h"

Q_LOGGING_CATEGORY(lcHttp, "zumalo.http", QtWarningMsg)

HttpResult HttpGet(const std::string& url, const HttpOptions& options)
{
    HttpResult result = RunHttpInHelper(HttpRequest{url, options});
    if (!result.ok)
        qCWarning(lcHttp) << "GET" << url.c_str() << "failed:" << result.error.c_str();
    return result;
}

std::string EscapeUrlPath(std::string_view path)
{
    static constexpr std::string_view Kept = "/%-._~!$&'()*+,;=:@";
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alphanumeric = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z')
            || (byte >= 'a' && byte <= 'z');
        if (alphanumeric || Kept.find(c) != std::string_view::npos) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += Hex[byte >> 4];
            escaped += Hex[byte & 15];
        }
    }
    return escaped;
}

HttpResult FetchServerFile(const Settings& settings, const std::string& serverAddress,
                           const std::string& path, FetchSize size)
{
    HttpOptions options;
    options.connectTimeoutSeconds = settings.httpConnectTimeoutSeconds;
    if (size == FetchSize::Page) {
        options.timeoutSeconds = settings.httpTimeoutSeconds;
        options.maxBytes = settings.pageMaxBytes;
    } else {
        options.timeoutSeconds = 0;
        options.lowSpeedBytes = settings.downloadLowSpeedBytes;
        options.lowSpeedSeconds = settings.downloadLowSpeedSeconds;
        options.floorBytesPerSecond = settings.downloadFloorBytesPerSecond;
        options.graceSeconds = settings.downloadGraceSeconds;
    }
    return HttpGet("http://" + serverAddress + ":" + std::to_string(settings.httpPort)
                       + EscapeUrlPath(path),
                   options);
}
