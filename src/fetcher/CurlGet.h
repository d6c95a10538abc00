#pragma once

#include "core/HttpExchange.h"

#include <string>

// One blocking GET into memory with libcurl, bounded as its options say. curl_global_init
// must have run.
HttpResult CurlGet(const std::string& url, const HttpOptions& options);
