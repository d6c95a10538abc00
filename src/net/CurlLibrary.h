#pragma once

#include <curl/curl.h>

#include <string>

// libcurl, loaded at the first transfer rather than when the program starts. It brings TLS,
// Kerberos, LDAP and SSH with it, about 11 ms of loading and set-up; loaded by the thread
// that makes the start-up fetches, that overlaps the login dialog's layout instead of coming
// before it. The header gives the types; the functions come from here.
struct CurlApi
{
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
};

// The library's functions, loading it and making its global set-up at the first call (once,
// whichever thread asks first). Null when it cannot be loaded, lacks one of them or fails
// its set-up; why is then in error, and the next call answers the same.
const CurlApi* LoadCurl(std::string* error = nullptr);
