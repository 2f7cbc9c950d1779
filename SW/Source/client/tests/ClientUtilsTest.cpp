/*
 * Checks two client helpers, the parser of dotted IPv4 text and the creation of folders, each test
 * standing alone and the folder one working inside its own temporary directory.
 */
#include <gtest/gtest.h>

#include "ClientUtils.h"
#include "FakeUnit.h"

namespace {

struct AddressCase {
    const char* text;
    bool valid;
};

TEST(IsValidIpAddressTest, AcceptsOnlyStrictDottedQuads)
{
    const AddressCase cases[] = {
        {"192.168.1.200", true}, {"127.0.0.2", true},     {"1.0.0.0", true},       {"255.255.255.255", true},
        {"10.0.0.1", true},      {"0.1.2.3", false},      {"192.168.1.010", false}, {"1.2.3.256", false},
        {"1.2.3", false},        {"1.2.3.4.5", false},    {"1..2.3.4", false},      {"1.2.3.4.", false},
        {".1.2.3.4", false},     {"+1.2.3.4", false},     {"1.+2.3.4", false},      {"1.-2.3.4", false},
        {"", false},             {"a.b.c.d", false},      {"localhost", false},     {" 1.2.3.4", false},
        {"1.2.3.4 ", false},     {"1.2.3.0004", false},   {"1000.2.3.4", false},    {"01.2.3.4", false},
    };
    for (const AddressCase& c : cases) EXPECT_EQ(IsValidIpAddress(aString(c.text)), c.valid) << "'" << c.text << "'";
}

TEST(CreateFolderTest, CreatesOneLevelAndAcceptsAnExistingFolder)
{
    fake::TempDir dir;
    aString folder((dir.Path() + "/Unit07").c_str());
    EXPECT_TRUE(CreateFolder(folder));
    EXPECT_TRUE(CreateFolder(folder));
    // Needs the Unit07 folder made above, and shows that a trailing slash is accepted.
    EXPECT_TRUE(CreateFolder(aString((dir.Path() + "/Unit07/Incidences/").c_str())));
    // Missing parents are not created.
    EXPECT_FALSE(CreateFolder(aString((dir.Path() + "/missing/Unit01").c_str())));
}

}  // namespace
