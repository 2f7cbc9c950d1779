/*
 * Fills a process-wide map with version entries and checks how they are copied into caller
 * buffers, listed on standard output and requested from the command line. The fixture empties the
 * map around each test, so each one starts from the same eight entries. The expected listing is
 * rebuilt here with a separate copy of the hash order, so the printing code is not checked against
 * itself.
 */
#include "VersionInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The order matters: entries that share a bucket are listed in reverse order of insertion, and
// SetUp inserts them in this order.
const std::vector<std::pair<std::string, std::string>> kEntries = {
    {"File name", "MRSimu"},         {"File version", "1.0.0.49"}, {"Product name", "MRSimu"},
    {"Product version", "1.0"},      {"Description", "Unit simulator"}, {"Build", "49"},
    {"Company", "Kelto"},            {"Copyright", "(c) 2026"},
};

// The map's order computed independently: bucket of the text hash modulo 17, newest first.
std::string ExpectedListing(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // One list for each of the 17 buckets, which have to match the bucket count of the map under
    // test.
    std::vector<std::vector<std::pair<std::string, std::string>>> buckets(17);
    for (const auto& entry : entries) {
        uint32_t h = 0;
        // Multiplies by 33 and adds the next character, wrapping at 32 bits. For "ab" this gives
        // 97 * 33 + 98 = 3299, and 3299 % 17 = 1 selects bucket 1. The cast to signed char fixes
        // the result for bytes from 0x80 up, whatever the platform's plain char is.
        for (char c : entry.first)
            h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        auto& chain = buckets[h % 17];
        // Inserting at the front puts the newest entry of a bucket first.
        chain.insert(chain.begin(), entry);
    }
    // The listing starts with an empty line and ends with another.
    std::string text = "\n";
    for (const auto& chain : buckets) {
        for (const auto& entry : chain)
            text += entry.first + ": " + entry.second + "\n";
    }
    return text + "\n";
}

class VersionInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The map outlives the tests, so entries left by an earlier one must go before the fixed
        // set is stored.
        VersionInfo::GetMap().RemoveAll();
        for (const auto& entry : kEntries)
            VersionInfo::SetAt(entry.first.c_str(), entry.second.c_str());
    }
    void TearDown() override { VersionInfo::GetMap().RemoveAll(); }
};

TEST_F(VersionInfoTest, GetVersionInfoCopiesAtMostSizeLessOne)
{
    struct Case {
        int32_t size;
        const char* text;
        int32_t result;
    };
    // The value "49" needs 3 bytes with its end mark. Size 3 fits exactly, size 2 cuts it to "4",
    // and size 1 leaves room for the end mark alone.
    const Case cases[] = {
        {8, "49", 2}, {3, "49", 2}, {2, "4", 1}, {1, "", 0},
    };
    for (const Case& c : cases) {
        char buffer[8];
        // The filler makes both kinds of byte visible: those that must be zeroed up to the size
        // and those that must stay as they were.
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(c.result, GetVersionInfo("Build", buffer, c.size)) << c.size;
        EXPECT_STREQ(c.text, buffer) << c.size;
        for (int32_t i = static_cast<int32_t>(std::strlen(c.text)); i < c.size; ++i)
            EXPECT_EQ('\0', buffer[i]) << "zero-filled at " << i;
        for (int32_t i = c.size; i < 8; ++i)
            EXPECT_EQ('x', buffer[i]) << "untouched past the size at " << i;
    }
}

TEST_F(VersionInfoTest, NoBufferZeroOrNegativeSizeTouchNothing)
{
    char buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(0, GetVersionInfo("Build", buffer, 0));
    EXPECT_EQ(0, GetVersionInfo("Build", buffer, -1));
    // The smallest value matters because subtracting one from it would overflow.
    EXPECT_EQ(0, GetVersionInfo("Build", buffer, INT32_MIN));
    // The buffer has no end mark, so it is compared by length and not as a string.
    EXPECT_EQ(0, std::memcmp(buffer, "abcd", 4));
    EXPECT_EQ(0, GetVersionInfo("Build", nullptr, 10));
}

TEST_F(VersionInfoTest, AbsentKeyGivesEmptyText)
{
    char buffer[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    EXPECT_EQ(0, GetVersionInfo("build", buffer, sizeof(buffer)));  // keys are case-sensitive
    // An absent key still clears the whole buffer, so no old content remains behind the empty
    // text.
    for (char c : buffer)
        EXPECT_EQ('\0', c);
}

TEST_F(VersionInfoTest, PrintListsTheMapInItsOrder)
{
    testing::internal::CaptureStdout();
    PrintVersionInfo();
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ExpectedListing(kEntries), printed);
    // Ten line breaks: one before the entries, one for each of the eight, and one after them.
    EXPECT_EQ(static_cast<size_t>(10), static_cast<size_t>(std::count(printed.begin(), printed.end(), '\n')));
}

TEST_F(VersionInfoTest, VersionArgumentAnywhereAfterTheProgramName)
{
    struct Case {
        std::vector<const char*> arguments;
        bool version;
    };
    // An argument must match exactly: other case, a missing dash or a trailing blank is not
    // accepted. Other arguments may stand before or after it.
    const std::vector<Case> cases = {
        {{"MRSimu", "--version"}, true},
        {{"MRSimu", "-v"}, true},
        {{"MRSimu", "TenbrookeMR", "a", "b", "-v", "c"}, true},
        {{"MRSimu", "x", "--version"}, true},
        {{"MRSimu", "-V"}, false},
        {{"MRSimu", "-version"}, false},
        {{"MRSimu", "--v"}, false},
        {{"MRSimu", "--version "}, false},
        {{"-v"}, false},  // the program name itself does not count
        {{"MRSimu"}, false},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        bool result = CheckVersionArgument(c.arguments.data(), static_cast<int>(c.arguments.size()));
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.version, result) << c.arguments.back();
        // Printing goes with the result: the full listing when true, no output at all when false.
        EXPECT_EQ(c.version ? ExpectedListing(kEntries) : std::string(), printed) << c.arguments.back();
    }
    // A null array is refused whatever the count says.
    EXPECT_FALSE(CheckVersionArgument(nullptr, 3));
}

TEST_F(VersionInfoTest, SetAtReplacesAValue)
{
    VersionInfo::SetAt("Build", "50");
    char buffer[8];
    EXPECT_EQ(2, GetVersionInfo("Build", buffer, sizeof(buffer)));
    EXPECT_STREQ("50", buffer);
    // The count is still eight, so the value was replaced and no second "Build" was added.
    EXPECT_EQ(8, VersionInfo::GetMap().GetCount());
}

}  // namespace
