// ctest-labels: threaded
// Start-up from a table of configuration files: every bad or missing setting makes System_Initialize
// return 0 with its exact Error line in the log; good files start and stop cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "ClientConfig.h"
#include "FakeUnit.h"
#include "Kelto.h"

namespace {

// Each row changes one setting of an otherwise good configuration, so the failure can only come
// from that setting. The line is searched as part of a log line and has to match to the letter,
// double spaces included.
struct BadCase {
    const char* key;    // "Section/Key"
    const char* value;  // null removes the key
    const char* line;   // the Error line expected
};

const BadCase kBadCases[] = {
    {"Global/LogLevel", nullptr, "Can't initialize log levels"},
    {"Global/LogLevel", "4", "Log: Invalid configuration parameter (Global/LogLevel=4)"},
    {"Units/MonitoringPeriod", nullptr, "System: Missing or wrong configuration parameter (Units/MonitoringPeriod)"},
    {"Units/MonitoringPeriod", "x", "System: Missing or wrong configuration parameter (Units/MonitoringPeriod)"},
    {"Units/MonitoringPeriod", "0", "System: Invalid configuration parameter (Units/MonitoringPeriod=0)"},
    {"Units/UnitsList", nullptr, "System: Missing or wrong configuration parameter (Units/UnitsList)"},
    {"Units/UnitsList", "1, 2", "System: Invalid unit list value  2"},
    {"Units/UnitsList", "0", "System: Invalid unit list value 0"},
    {"Units/UnitsList", "1,-2", "System: Invalid unit list value -2"},
    {"Units/UnitsList", "1,+", "System: Invalid unit list value +"},
    {"Units/UnitsList", "1,x", "System: Invalid unit list value x"},
    {"Units/UnitsList", "1,2,1", "System: Unit 1 appears twice in Units/UnitsList"},
    {"Unit2/Host", "127.0.0.2", "System: Unit 2 has the same host 127.0.0.2 as unit 1"},
    {"Unit1/Host", nullptr, "Unit 1, Missing or wrong configuration parameter (Unit1/Host)"},
    {"Unit1/Host", "192.168.1.010", "Unit 1, Wrong configuration parameter (Unit1/Host)"},
    {"Unit1/Host", "0.1.2.3", "Unit 1, Wrong configuration parameter (Unit1/Host)"},
    {"Unit1/Host", "+127.0.0.2", "Unit 1, Wrong configuration parameter (Unit1/Host)"},
    {"Unit1/Host", "127..0.2", "Unit 1, Wrong configuration parameter (Unit1/Host)"},
    {"Unit1/Host", "localhost", "Unit 1, Wrong configuration parameter (Unit1/Host)"},
    {"Unit2/Port", nullptr, "Unit 2, Missing or wrong configuration parameter (Unit2/Port)"},
    {"Unit2/Port", "0", "Unit 2, Wrong configuration parameter (Unit2/Port)"},
    {"Unit2/Port", "70000", "Unit 2, Wrong configuration parameter (Unit2/Port)"},
    {"Global/HistoricIncidenceSize", nullptr,
     "Unit 1, Missing or wrong configuration parameter (Global/HistoricIncidenceSize)"},
    {"Global/HistoricIncidenceSize", "-1", "Unit 1, Wrong configuration parameter (Global/HistoricIncidenceSize)"},
    {"Global/HistoricIncidenceSize", "13108", "Unit 1, HistoricIncidenceSize is too large, max size allowed 65536"},
    {"Global/HistoricIncidenceSize", "999999999", "Unit 1, HistoricIncidenceSize is too large, max size allowed 65536"},
    {"Global/HistoricSummarySize", "327681", "Unit 1, HistoricSummarySize is too large, max size allowed 327680"},
    {"Network/Password", nullptr, "System: Missing configuration parameter (Network/Password)"},
    {"Network/ListeningPort", nullptr, "MessageManager: Missing or wrong configuration parameter (Network/ListeningPort)"},
    {"Network/ListeningPort", "0", "MessageManager: Invalid configuration parameter (Network/ListeningPort=0)"},
    {"Network/ListeningPort", "70000", "MessageManager: Invalid configuration parameter (Network/ListeningPort=70000)"},
    // Each unit's configuration session reads these before the message manager does.
    {"Network/Timeout", nullptr, "Unit  1,  Configuration: Missing or wrong configuration parameter (Network/Timeout)"},
    {"Network/Timeout", "abc", "Unit  1,  Configuration: Missing or wrong configuration parameter (Network/Timeout)"},
    {"Network/Timeout", "0", "Unit  1,  Configuration: Invalid configuration parameter (Network/Timeout=0)"},
    {"Network/Timeout", "-5", "Unit  1,  Configuration: Invalid configuration parameter (Network/Timeout=-5)"},
    {"Network/Retries", nullptr, "Unit  1,  Configuration: Missing or wrong configuration parameter (Network/Retries)"},
    {"Network/Retries", "0", "Unit  1,  Configuration: Invalid configuration parameter (Network/Retries=0)"},
    {"Network/ConfigPort", nullptr,
     "Unit  1,  Configuration: Missing or wrong configuration parameter (Network/ConfigPort)"},
    {"Unit2/ConfigPort", "0", "Unit  2,  Configuration: Invalid configuration parameter (Unit2/ConfigPort=0)"},
};

// The Error line the start-up failure writes besides the cause, by the step that failed.
const char* Consequence(const BadCase& c)
{
    std::string key = c.key;
    // rfind with position 0 matches only at the start of the key. Only the listening port fails in
    // the message manager step; the other Network settings, such as Timeout and Password, already
    // fail while the configuration is read, so they share the second line.
    if (key.rfind("Network/ListeningPort", 0) == 0) return "System: Can't initialize MessageManager";
    return "System: Can't initialize file configuration";
}

class SystemConfigurationTest : public ::testing::Test {
protected:
    // Must stay the first member: members are initialised in the order of declaration, and both
    // paths below are built from this folder.
    fake::TempDir dir_;
    std::string configPath_ = dir_.File("client.ini");
    // The logs folder is not made by the tests; start-up has to create it.
    std::string logPath_ = dir_.File("logs/client.log");
};

TEST_F(SystemConfigurationTest, EachBadOrMissingSettingFailsStartUpWithItsLine)
{
    for (const BadCase& c : kBadCases) {
        // The first port is the one the client listens on, the other two belong to the units.
        // Fresh ports for each case keep a port still in use from causing a failure of its own.
        fake::ClientConfig config(fake::FreeUdpPort(), fake::FreeUdpPort(), fake::FreeUdpPort());
        config.Set(c.key, c.value);
        config.Write(configPath_);
        // The old log has to go, or a line left by an earlier row could satisfy this one.
        std::remove(logPath_.c_str());
        EXPECT_EQ(System_Initialize(configPath_.c_str(), logPath_.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr),
                  0)
            << c.key << "=" << (c.value ? c.value : "(missing)");
        // Called after the failed start as well, so that no system is carried into the next row,
        // where a running one would make System_Initialize return 0 for another reason. The log is
        // read only after this.
        System_Terminate();
        std::string log = fake::ReadFile(logPath_);
        std::vector<std::string> lines = fake::LinesWith(log, c.line);
        // Fatal because lines[0] is used next. It also ends the loop, so the rows after a missing
        // line are not tried.
        ASSERT_FALSE(lines.empty()) << c.key << "=" << (c.value ? c.value : "(missing)") << "\n" << log;
        // The first line with the expected text must itself be at Error level; the same words at
        // another level do not count.
        EXPECT_NE(lines[0].find("| Error    |"), std::string::npos) << lines[0];
        // The cause alone is not enough: the step that gave up must also report its own failure.
        EXPECT_FALSE(fake::LinesWith(log, Consequence(c)).empty()) << c.key << "\n" << log;
        EXPECT_TRUE(fake::LinesWith(log, "System: Initialized").empty());
    }
}

TEST_F(SystemConfigurationTest, MissingConfigurationFileFailsStartUp)
{
    // No configuration can be read, so the failure shows at the log levels, with the same line as
    // a file that lacks Global/LogLevel.
    EXPECT_EQ(System_Initialize(dir_.File("none.ini").c_str(), logPath_.c_str(), nullptr, nullptr, nullptr, nullptr,
                                nullptr),
              0);
    System_Terminate();
    std::string log = fake::ReadFile(logPath_);
    EXPECT_FALSE(fake::LinesWith(log, "Can't initialize log levels").empty()) << log;
}

TEST_F(SystemConfigurationTest, ListeningPortInUseFailsStartUp)
{
    // Port 0 lets the system pick a free port, and binding to all addresses occupies it on each of
    // them. The holder has to live until System_Initialize has returned, or the port would be free
    // again.
    fake::UdpPeer holder("0.0.0.0", 0);
    fake::ClientConfig config(holder.Port(), fake::FreeUdpPort(), fake::FreeUdpPort());
    config.Write(configPath_);
    EXPECT_EQ(System_Initialize(configPath_.c_str(), logPath_.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    System_Terminate();
    std::string log = fake::ReadFile(logPath_);
    // The message must name the port, so the number is taken from the holder.
    EXPECT_FALSE(fake::LinesWith(log, "CReceiverTask: Error binding socket to listening port " +
                                          std::to_string(holder.Port()))
                     .empty())
        << log;
}

TEST_F(SystemConfigurationTest, GoodFileStartsWithPlainOrEncryptedCommunications)
{
    struct GoodCase {
        const char* password;
        const char* line;
    } cases[] = {{"", "System: Using plain communications"},
                 {"SecretPhrase", "System: Using encrypted communications"}};
    for (const GoodCase& c : cases) {
        fake::ClientConfig config(fake::FreeUdpPort(), fake::FreeUdpPort(), fake::FreeUdpPort());
        config.Set("Network/Password", c.password);
        // The list reader accepts a plus sign before digits and skips an entry with nothing in it,
        // so this gives units 1 and 2, in that order.
        config.Set("Units/UnitsList", "+1,,2");
        config.Write(configPath_);
        std::remove(logPath_.c_str());
        // Fatal, because the calls below need a running system; the log is printed to show why the
        // start failed.
        ASSERT_EQ(System_Initialize(configPath_.c_str(), logPath_.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr),
                  1)
            << fake::ReadFile(logPath_);
        // Items are counted from 0 in list order, so 0 and 1 are valid with two units. Indexes 2
        // and -1 return null and write one line each to the log, which the count of two below
        // relies on.
        EXPECT_EQ(System_get_Units_Count(), 2);
        ASSERT_NE(System_get_Units_Item(0), nullptr);
        EXPECT_EQ(Unit_get_Id(System_get_Units_Item(0)), 1);
        EXPECT_EQ(Unit_get_Id(System_get_Units_Item(1)), 2);
        EXPECT_EQ(System_get_Units_Item(2), nullptr);
        EXPECT_EQ(System_get_Units_Item(-1), nullptr);
        // This lookup goes by unit id, not by position: id 2 is the item at index 1. The unknown
        // id 3 also returns null, but adds no out-of-range line.
        EXPECT_EQ(System_get_Units_Id(2), System_get_Units_Item(1));
        EXPECT_EQ(System_get_Units_Id(3), nullptr);
        KeltoUnitStatus* status = Unit_get_Status(System_get_Units_Item(0));
        // Nothing in this test answers for the units, so no communication can have been
        // established.
        EXPECT_EQ(UnitStatus_get_Communication(status), 0);
        System_Terminate();
        std::string log = fake::ReadFile(logPath_);
        EXPECT_FALSE(fake::LinesWith(log, c.line).empty()) << log;
        EXPECT_FALSE(fake::LinesWith(log, "System: Initialized").empty()) << log;
        // Exactly the two calls with index 2 and -1. The count holds for the second case only
        // because the log was removed before its start.
        EXPECT_EQ(fake::LinesWith(log, "[DLL] Index out of range.").size(), 2u) << log;
        // The guard is needed because searching for a text without characters finds it at position
        // 0, which would fail the check.
        if (*c.password) {
            EXPECT_EQ(log.find(c.password), std::string::npos) << "the pass phrase reached the log";
        }
        // Each unit's folder beside the log, with its two historic folders.
        for (const char* folder : {"logs/Unit01/Incidences", "logs/Unit01/Summaries", "logs/Unit02/Incidences"})
            EXPECT_TRUE(std::filesystem::is_directory(dir_.File(folder)))
                << folder;
    }
}

TEST_F(SystemConfigurationTest, SecondInitializeWhileASystemRunsIsRefused)
{
    fake::ClientConfig config(fake::FreeUdpPort(), fake::FreeUdpPort(), fake::FreeUdpPort());
    config.Write(configPath_);
    ASSERT_EQ(System_Initialize(configPath_.c_str(), logPath_.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    // The refused call must leave the first system untouched: it still reports two units, and its
    // log has a single Initialized line next to the refusal.
    EXPECT_EQ(System_Initialize(configPath_.c_str(), logPath_.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(System_get_Units_Count(), 2);
    System_Terminate();
    std::string log = fake::ReadFile(logPath_);
    EXPECT_FALSE(fake::LinesWith(log, "[DLL] System is already initialized").empty()) << log;
    EXPECT_EQ(fake::LinesWith(log, "System: Initialized").size(), 1u);
}

TEST_F(SystemConfigurationTest, LogFolderThatCannotBeCreatedFailsStartUp)
{
    fake::ClientConfig config(fake::FreeUdpPort(), fake::FreeUdpPort(), fake::FreeUdpPort());
    config.Write(configPath_);
    std::string deepLog = dir_.File("missing/deeper/client.log");  // only one folder level is ever created
    EXPECT_EQ(System_Initialize(configPath_.c_str(), deepLog.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    System_Terminate();
    // Only the inner folder is checked, since the outer one is a single level and may have been
    // created before the start failed.
    EXPECT_FALSE(std::filesystem::exists(dir_.File("missing/deeper")));
}

TEST_F(SystemConfigurationTest, LogFileWithoutAFolderLivesInTheWorkingFolder)
{
    fake::ClientConfig config(fake::FreeUdpPort(), fake::FreeUdpPort(), fake::FreeUdpPort());
    config.Write(configPath_);
    std::filesystem::path previous = std::filesystem::current_path();
    // The working folder belongs to the whole process. It is changed only around start and stop,
    // because the bare log name is resolved against it, and the result is kept in a variable so
    // that no assertion can leave the test before the folder is restored.
    std::filesystem::current_path(dir_.Path());
    int started = System_Initialize(configPath_.c_str(), "bare.log", nullptr, nullptr, nullptr, nullptr, nullptr);
    System_Terminate();
    std::filesystem::current_path(previous);
    EXPECT_EQ(started, 1);
    // The unit folders are placed beside the log, which here means directly in the working folder.
    EXPECT_TRUE(std::filesystem::is_directory(dir_.File("Unit01/Incidences")));
    EXPECT_FALSE(fake::LinesWith(fake::ReadFile(dir_.File("bare.log")), "System: Initialized").empty());
}

TEST_F(SystemConfigurationTest, CallsWithoutASystemReturnNothing)
{
    // These calls have to cope with no system at all, and must answer with 0 or null. The test
    // therefore relies on earlier tests in the process having stopped theirs.
    EXPECT_EQ(System_get_Units_Count(), 0);
    EXPECT_EQ(System_get_Units_Item(0), nullptr);
    EXPECT_EQ(System_get_Status(), 0);
    System_Terminate();  // nothing to stop
}

}  // namespace
