#include "core/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using StrlenFunction = std::size_t (*)(const char*);

// A late-loaded library that is missing or incomplete must say which and why: the connection
// or transfer that needed it reports that text to the user's log.
TEST(SharedLibrary, NamesWhatIsMissing)
{
    struct Case
    {
        const char* library;
        const char* symbol;
        const char* reason; // part of Error()
    };
    const Case cases[] = {
        {"libzumalo-absent.so.0", "strlen", "libzumalo-absent.so.0"},
        {"libc.so.6", "zumalo_no_such_function", "libc.so.6 has no zumalo_no_such_function"},
    };
    for (const Case& c : cases) {
        SharedLibrary library(c.library);
        StrlenFunction function = nullptr;
        EXPECT_FALSE(library.Resolve(c.symbol, function)) << c.library;
        EXPECT_EQ(function, nullptr);
        EXPECT_NE(library.Error().find(c.reason), std::string::npos) << library.Error();
    }
}

TEST(SharedLibrary, HandsOutAWorkingFunction)
{
    SharedLibrary library("libc.so.6");
    StrlenFunction length = nullptr;
    ASSERT_TRUE(library.Resolve("strlen", length)) << library.Error();
    EXPECT_EQ(length("zumalo"), 6U);
    EXPECT_TRUE(library.Error().empty());
}

} // namespace
