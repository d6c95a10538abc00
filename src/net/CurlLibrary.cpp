/*
 * Loads libcurl on first use, resolves the functions the client calls into a CurlApi and runs
 * curl_global_init, all once per process under call_once. The cached result answers every later
 * call, so a failed load is not tried again.
 */
#include "net/CurlLibrary.h"

#include "core/SharedLibrary.h"

#include <mutex>

namespace {

// The library of the package the program depends on (libcurl4).
constexpr const char* LibraryName = "libcurl.so.4";

struct Loaded
{
    CurlApi api{};
    bool ok = false;
    std::string error;
};

Loaded Load()
{
    Loaded loaded;
    SharedLibrary library(LibraryName);
    CurlApi& a = loaded.api;
    // curl_global_init is needed only here, so it is resolved into a local variable rather than
    // kept in CurlApi.
    decltype(&::curl_global_init) globalInit = nullptr;
    loaded.ok = library.Resolve("curl_global_init", globalInit)
        && library.Resolve("curl_easy_init", a.easy_init)
        && library.Resolve("curl_easy_setopt", a.easy_setopt)
        && library.Resolve("curl_easy_perform", a.easy_perform)
        && library.Resolve("curl_easy_getinfo", a.easy_getinfo)
        && library.Resolve("curl_easy_cleanup", a.easy_cleanup)
        && library.Resolve("curl_easy_strerror", a.easy_strerror)
        && library.Resolve("curl_slist_append", a.slist_append)
        && library.Resolve("curl_slist_free_all", a.slist_free_all);
    loaded.error = library.Error();
    // The only global set-up of libcurl in the process; it is not thread-safe, so here, once.
    if (loaded.ok && globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.ok = false;
        loaded.error = std::string(LibraryName) + ": curl_global_init failed";
    }
    return loaded;
}

} // namespace

const CurlApi* LoadCurl(std::string* error)
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = Load(); });
    if (!loaded.ok && error)
        *error = loaded.error;
    return loaded.ok ? &loaded.api : nullptr;
}
