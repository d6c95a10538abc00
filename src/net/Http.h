#pragma once

#include "core/HttpExchange.h"

#include <QLoggingCategory>

#include <string>
#include <string_view>

// The one HTTP client of the program: a blocking GET into memory, used for the server's
// files (banners, the link page, torrents, update archives) and, through FetchPage, for the
// public lookup and weather pages. Every call is bounded in time. The transfer itself is made
// by a helper process (net/HttpHelper.h); the options and outcomes are in core/HttpExchange.h.

// Why a request failed, for an operator: "zumalo.http".
Q_DECLARE_LOGGING_CATEGORY(lcHttp)

HttpResult HttpGet(const std::string& url, const HttpOptions& options = {});

struct Settings;

// A file of the server's file service ("http://" + address + ":8081" + path) with the
// settings' time-outs; path may hold any bytes (a stored link) and is escaped.
// A page or a picture is bounded in total, in time and in size (pageMaxBytes); a download
// by its pace and by a bound that grows with its size at the floor pace of the settings.
enum class FetchSize {
    Page,
    Download
};
HttpResult FetchServerFile(const Settings& settings, const std::string& serverAddress,
                           const std::string& path, FetchSize size = FetchSize::Page);

// A path as it may stand in a URL: bytes that would end or break the path (blanks, control
// codes, '#', '?', quotes, bytes above 127 ...) become %XX; '/' and '%' stay as they are.
std::string EscapeUrlPath(std::string_view path);
