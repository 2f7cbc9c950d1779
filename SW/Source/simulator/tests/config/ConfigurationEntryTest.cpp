// The configuration server's variable entries and system information on their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CConfigurationEntry.h"
#include "CSysInfo.h"
#include "VersionInfo.h"

namespace {

// Init takes the name, the current value and the default, in that order. Descriptions are built
// from the name: index 1 gives English, index 2 Spanish.
TEST(ConfigurationEntry, DescriptionsFollowTheName)
{
    CConfigurationEntry entry;
    entry.Init("Global/SystemId", "7", "1");
    EXPECT_STREQ(entry.GetDescription(1).CStr(), "Description of variable Global/SystemId");
    // The two escaped bytes are the UTF-8 form of an accented o. The escape ends there because the
    // n that follows is not a hexadecimal digit.
    EXPECT_STREQ(entry.GetDescription(2).CStr(), "Descripci\xC3\xB3n de la variable Global/SystemId");
    // An index with no language behind it gives an empty string, not a failure.
    EXPECT_STREQ(entry.GetDescription(3).CStr(), "");
    EXPECT_FALSE(entry.IsOptional());
}

TEST(ConfigurationEntry, SetRestoreDiscardAndApply)
{
    CConfigurationEntry entry;
    entry.Init("Global/SystemId", "7", "1");
    EXPECT_TRUE(entry.SetValue("9"));
    // Discard drops the pending "9" and goes back to the last applied value, which is still the
    // "7" from Init.
    entry.Discard();
    EXPECT_STREQ(entry.GetValue().CStr(), "7");
    entry.RestoreDefault();
    EXPECT_STREQ(entry.GetValue().CStr(), "1");
    // Applying moves the point that Discard returns to. The pending "5" therefore falls back to
    // "1", the restored default, and no longer to "7".
    entry.MarkApplied();
    entry.SetValue("5");
    entry.Discard();
    EXPECT_STREQ(entry.GetValue().CStr(), "1");
}

TEST(ConfigurationEntry, SecretNames)
{
    struct Case {
        const char* name;
        bool secret;
    };
    // The rows pin the match to the last part of the path, with either case of the first letter. A
    // longer word such as PasswordHint, or Password as a parent of Length, does not count.
    const Case cases[] = {{"Communications/Password", true}, {"Network/password", true}, {"Password", true},
                          {"Communications/PasswordHint", false}, {"Password/Length", false},
                          {"Global/SystemId", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CConfigurationEntry::IsSecretName(c.name), c.secret) << c.name;
    EXPECT_FALSE(CConfigurationEntry::IsSecretName(nullptr));
}

TEST(ConfigurationEntry, DumpShowsEveryFieldButSecrets)
{
    CConfigurationEntry plain;
    plain.Init("Global/SystemId", "7", "1");
    // Capture must start before Dump prints, and fetching the text ends it, so the second dump
    // below needs a capture of its own.
    testing::internal::CaptureStdout();
    plain.Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CConfigurationEntry::Dump() BEGIN ...\n"
              "Name          = Global/SystemId\n"
              "Value         = 7\n"
              "Description1   = Description of variable Global/SystemId\n"
              "Description2   = Descripci\xC3\xB3n de la variable Global/SystemId\n"
              "DefaultValue  = 1\n"
              "Optional      = no\n"
              "CConfigurationEntry::Dump() END\n");
    CConfigurationEntry secret;
    // The value and the default share the word Phrase, so one search of the dump finds a leak
    // through either field.
    secret.Init("Communications/Password", "Phrase-1", "Phrase-0");
    testing::internal::CaptureStdout();
    secret.Dump();
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dump.find("Phrase"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Value         = ******\n"), std::string::npos);
    EXPECT_STREQ(secret.GetPrintableValue().CStr(), "******");
}

TEST(SysInfo, HardwareVersionComesFromTheProductVersion)
{
    struct Case {
        const char* version;
        bool ok;
        int major, minor, revision;
    };
    // A version passes only with exactly three numeric parts of at most 255: 255.0.12 is accepted,
    // 256.0.0 is not. The zeros in failing rows are fillers and are not compared.
    const Case cases[] = {{"1.5.0", true, 1, 5, 0}, {"255.0.12", true, 255, 0, 12}, {"1.5", false, 0, 0, 0},
                          {"1.5.0.1", false, 0, 0, 0}, {"1..0", false, 0, 0, 0},   {"1.x.0", false, 0, 0, 0},
                          {"256.0.0", false, 0, 0, 0}, {"", false, 0, 0, 0},       {"-1.0.0", false, 0, 0, 0},
                          {"1.5.0 ", false, 0, 0, 0}};
    VersionInfo::SetAt("Product name", "Kelto");
    for (const Case& c : cases) {
        // The version table is static, so it must be set before Init reads it. A new CSysInfo per
        // row keeps numbers from an earlier row out of the comparison.
        VersionInfo::SetAt("Product version", c.version);
        CSysInfo info;
        EXPECT_EQ(info.Init(), c.ok) << c.version;
        if (c.ok) {
            EXPECT_EQ(info.HardwareVersion[0], c.major) << c.version;
            EXPECT_EQ(info.HardwareVersion[1], c.minor) << c.version;
            EXPECT_EQ(info.HardwareVersion[2], c.revision) << c.version;
        }
    }
    // The last row leaves a malformed version behind, so a valid one is put back for tests that
    // run later in the same process.
    VersionInfo::SetAt("Product version", "1.5.0");
}

TEST(SysInfo, DumpInLocalTime)
{
    // Dump prints local time, so the zone is fixed to make the expected text independent of the
    // machine.
    setenv("TZ", "UTC", 1);
    VersionInfo::SetAt("Product name", "Kelto");
    VersionInfo::SetAt("Product version", "1.5.0");
    CSysInfo info;
    ASSERT_TRUE(info.Init());
    EXPECT_STREQ(info.SerialNumber.CStr(), "12345678901234");
    EXPECT_STREQ(info.MacAddress.CStr(), "01:02:03:04:05:06");
    // The base is 2009-05-26 22:00:00 UTC. One day plus 3661 seconds (1 h, 1 min, 1 s) gives
    // 2009-05-27 23:01:01.
    info.BootTime = 1243375200 + 86400 + 3661;
    testing::internal::CaptureStdout();
    info.Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CSysInfo::Dump() BEGIN ...\n"
              "Name           = Kelto\n"
              "ProductionDate = 2009-05-26 22:00:00\n"
              "SerialNumber   = 12345678901234\n"
              "MacAddress     = 01:02:03:04:05:06\n"
              "BootTime       = 2009-05-27 23:01:01\n"
              "HardwareVersion= 1.5.0\n"
              "CSysInfo::Dump() END\n");
}

}  // namespace
