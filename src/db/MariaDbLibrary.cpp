/*
 * Loads the MariaDB client library on first use and fills a MariaDbApi with its functions, once
 * per process. Load resolves each symbol in turn, and the first missing one stops the chain.
 * LoadMariaDb caches that result, so every later call returns the same table, or the same null and
 * error.
 */
#include "db/MariaDbLibrary.h"

#include "core/SharedLibrary.h"

#include <mutex>

namespace {

// The library of the package the program depends on (libmariadb3).
constexpr const char* LibraryName = "libmariadb.so.3";

struct Loaded
{
    MariaDbApi api{};
    bool ok = false;
    std::string error;
};

Loaded Load()
{
    Loaded loaded;
    SharedLibrary library(LibraryName);
    MariaDbApi& a = loaded.api;
    // The && chain stops at the first failed Resolve, so Error() names that symbol and later
    // fields stay null; ok is then false and the table is never handed out.
    loaded.ok = library.Resolve("mysql_init", a.init) && library.Resolve("mysql_options", a.options)
        && library.Resolve("mysql_real_connect", a.real_connect)
        && library.Resolve("mysql_close", a.close) && library.Resolve("mysql_error", a.error)
        && library.Resolve("mysql_errno", a.errnum)
        && library.Resolve("mysql_thread_id", a.thread_id)
        && library.Resolve("mysql_get_socket", a.get_socket)
        && library.Resolve("mysql_real_query", a.real_query)
        && library.Resolve("mysql_store_result", a.store_result)
        && library.Resolve("mysql_field_count", a.field_count)
        && library.Resolve("mysql_free_result", a.free_result)
        && library.Resolve("mysql_fetch_row", a.fetch_row)
        && library.Resolve("mysql_fetch_lengths", a.fetch_lengths)
        && library.Resolve("mysql_num_fields", a.num_fields)
        && library.Resolve("mysql_num_rows", a.num_rows)
        && library.Resolve("mysql_real_escape_string", a.real_escape_string);
    loaded.error = library.Error();
    return loaded;
}

} // namespace

const MariaDbApi* LoadMariaDb(std::string* error)
{
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = Load(); });
    if (!loaded.ok && error)
        *error = loaded.error;
    return loaded.ok ? &loaded.api : nullptr;
}
