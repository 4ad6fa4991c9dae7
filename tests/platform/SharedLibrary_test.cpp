// Opening a system library on first use: the first name that opens wins, a missing
// library or function leaves the feature off instead of failing.
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

namespace {

// This X-macro lists the functions to look up. ZELVO_LIBRARY_TABLE expands it so that ZlibTable
// has one member for each name.
#define ZLIB_TEST_FUNCTIONS(X)                                                                                         \
    X(zlibVersion)                                                                                                     \
    X(crc32)

// zlibFromPath takes no arguments and opens "libz.so.1" itself.
ZELVO_LIBRARY_TABLE(ZlibTable, zlibFromPath, ZLIB_TEST_FUNCTIONS, "libz.so.1")

TEST(SharedLibrary, FirstNameThatOpensIsKeptAndItsFunctionsWork)
{
    // The first name fails to open, so the library moves on to "libz.so.1", and description
    // reports that name.
    const platform::SharedLibrary library({"libzelvo-no-such-library.so.9", "libz.so.1"});
    ASSERT_TRUE(library.isLoaded());
    EXPECT_EQ(library.description(), "libz.so.1");
    const ZlibTable zlib(library);
    ASSERT_TRUE(zlib.ok);
    EXPECT_TRUE(zlibFromPath().ok);
    EXPECT_EQ(std::string(zlib.zlibVersion()).substr(0, 2), "1.");
    const unsigned char text[] = "123456789";
    // 0xCBF43926 is the standard CRC-32 check value for "123456789", so the resolved crc32 is the
    // real function.
    EXPECT_EQ(zlib.crc32(0, text, 9), 0xCBF43926u);

    // A failed resolve returns false and leaves the pointer null.
    decltype(&::crc32) missing = nullptr;
    EXPECT_FALSE(library.resolve(missing, "zelvo_no_such_function"));
    EXPECT_EQ(missing, nullptr);
}

TEST(SharedLibrary, MissingLibraryLeavesEveryFunctionOff)
{
    // When no name opens, description still mentions the name that was tried. The table then
    // reports ok as false and leaves its function pointers null.
    const platform::SharedLibrary library({"libzelvo-no-such-library.so.9"});
    EXPECT_FALSE(library.isLoaded());
    EXPECT_NE(library.description().find("libzelvo-no-such-library.so.9"), std::string::npos);
    const ZlibTable zlib(library);
    EXPECT_FALSE(zlib.ok);
    EXPECT_EQ(zlib.zlibVersion, nullptr);
}

} // namespace
