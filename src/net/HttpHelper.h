#pragma once

#include "core/HttpExchange.h"

// The program's HTTP transfers are made by a helper process, zumalo-http beside the program
// (src/fetcher/), so that libcurl and all it links (TLS, Kerberos, LDAP, SSH: about 7 MB and
// 11 ms of loading) stay out of this long-lived process. A helper makes one transfer after
// another and is ended 2 s after its last one; the next request starts a new one. Several
// threads may ask at once: each takes an idle helper or starts its own.

// Makes the request in a helper and waits for its answer. A helper that cannot be started,
// or ends without an answer, gives NoClient with the reason.
HttpResult RunHttpInHelper(const HttpRequest& request);

// The file the helpers are started from.
inline constexpr const char* HttpHelperFile = "zumalo-http";
