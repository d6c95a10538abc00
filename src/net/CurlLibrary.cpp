#include "net/CurlLibrary.h"

#include <dlfcn.h>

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

template <typename Function>
bool Resolve(void* library, const char* name, Function& function, std::string& error)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (!function)
        error = std::string(LibraryName) + " has no " + name;
    return function != nullptr;
}

Loaded Load()
{
    Loaded loaded;
    // Never closed: libcurl's global state lives until the program ends.
    void* library = ::dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        loaded.error = why ? why : LibraryName;
        return loaded;
    }
    CurlApi& a = loaded.api;
    std::string& e = loaded.error;
    decltype(&::curl_global_init) globalInit = nullptr;
    loaded.ok = Resolve(library, "curl_global_init", globalInit, e)
        && Resolve(library, "curl_easy_init", a.easy_init, e)
        && Resolve(library, "curl_easy_setopt", a.easy_setopt, e)
        && Resolve(library, "curl_easy_perform", a.easy_perform, e)
        && Resolve(library, "curl_easy_getinfo", a.easy_getinfo, e)
        && Resolve(library, "curl_easy_cleanup", a.easy_cleanup, e)
        && Resolve(library, "curl_easy_strerror", a.easy_strerror, e)
        && Resolve(library, "curl_slist_append", a.slist_append, e)
        && Resolve(library, "curl_slist_free_all", a.slist_free_all, e);
    // The only global set-up of libcurl in the process; it is not thread-safe, so here, once.
    if (loaded.ok && globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.ok = false;
        e = std::string(LibraryName) + ": curl_global_init failed";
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
