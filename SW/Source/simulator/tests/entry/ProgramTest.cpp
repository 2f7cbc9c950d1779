// ctest-labels: process
// MRSimu as a process: its command line, its exit codes and signals, and a run of each product
// type from the sample files against a central system played by the test.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DetectionFixtures.h"
#include "SampleFixtures.h"
#include "SimulatorProcess.h"

namespace {

using processtest::Bytes;
using processtest::RunResult;
using processtest::SimulatorLayout;
using processtest::SimulatorProcess;

constexpr uint32_t kUnitId = 1;
constexpr uint16_t kNotification = 1;
constexpr uint16_t kIncidenceEvent = 3;
constexpr uint16_t kVersionQuery = 32;
constexpr uint16_t kStatusQuery = 34;
constexpr uint16_t kImageQuery = 36;
constexpr uint16_t kDetectorsCountQuery = 40;
constexpr uint16_t kRebootQuery = 50;
constexpr uint16_t kVersionResponse = 64;
constexpr uint16_t kStatusResponse = 66;
constexpr uint16_t kImageResponse = 68;
constexpr uint16_t kDetectorsCountResponse = 72;
constexpr uint16_t kAck = 192;

const char* const kBanner =
    "+----------------------------------------------+\n"
    "|     Halvorn Technologies - Simulator         |\n"
    "|     Running application: MRSimu              |\n"
    "+----------------------------------------------+\n";
const char* const kUsage =
    "KeltoSimu productType globalsFile detectorsFile logFile persistenceFolder defaultsFile passwordFile "
    "simulationFile\n";
const char* const kAbnormal = "Main: Abnormal situation detected, finishing.";

bool HaveProgram()
{
#ifdef KIT_MRSIMU_PATH
    return true;
#else
    return false;
#endif
}

#define REQUIRE_PROGRAM()                                 \
    do {                                                  \
        if (!HaveProgram())                               \
            GTEST_SKIP() << "MRSimu is not built";        \
    } while (0)

std::string Describe(const RunResult& run)
{
    return "exit " + std::to_string(run.exitCode) + (run.ended ? "" : " (still running)") + "\nstdout:\n" + run.out +
           "\nstderr:\n" + run.err;
}

int CountVersionLines(const std::string& out)
{
    static const std::regex line("^[A-Za-z ]+: .+$");
    std::istringstream in(out);
    std::string text;
    int count = 0;
    while (std::getline(in, text))
        count += std::regex_match(text, line) ? 1 : 0;
    return count;
}

std::vector<std::string> Words(std::initializer_list<const char*> words) { return {words.begin(), words.end()}; }

// ---- the command line, before any unit exists ----

struct VersionCase {
    const char* name;
    std::vector<std::string> arguments;
};

TEST(ProgramCommandLine, AVersionArgumentAnywherePrintsEightLinesAndExits1)
{
    REQUIRE_PROGRAM();
    TempFolder folder;
    const VersionCase cases[] = {
        {"-v alone", Words({"-v"})},
        {"--version after two words", Words({"a", "b", "--version"})},
        {"-v among nine words", Words({"DunmarrowPX", "a", "b", "-v", "c", "d", "e", "f"})},
    };
    for (const VersionCase& row : cases) {
        const RunResult run = processtest::RunToEnd(folder.Path(), row.arguments);
        EXPECT_TRUE(run.ended && run.exitCode == 1) << row.name << "\n" << Describe(run);
        EXPECT_EQ(CountVersionLines(run.out), 8) << row.name << "\n" << Describe(run);
        EXPECT_NE(run.out.find("File name: KeltoSimu"), std::string::npos) << Describe(run);
        EXPECT_NE(run.out.find("Product version: 1.5.0"), std::string::npos) << Describe(run);
        EXPECT_EQ(run.out.find("Halvorn Technologies - Simulator"), std::string::npos) << "no banner: " << Describe(run);
    }
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* expected;
};

TEST(ProgramCommandLine, AWrongWordCountOrProductWordPrintsTheBannerAndExits0)
{
    REQUIRE_PROGRAM();
    TempFolder folder;
    const UsageCase cases[] = {
        {"eight words", Words({"DunmarrowPX", "a", "b", "c", "d", "e", "f"}),
         "Invalid parameters usage. (curr:8 total:9)\n"},
        {"ten words", Words({"DunmarrowPX", "a", "b", "c", "d", "e", "f", "g", "h"}),
         "Invalid parameters usage. (curr:10 total:9)\n"},
        {"-version is an ordinary word", Words({"-version"}), "Invalid parameters usage. (curr:2 total:9)\n"},
        {"lower-case product word", Words({"tenbrookemr", "a", "b", "c", "d", "e", "f", "g"}),
         "Invalid produt type tenbrookemr\n"},
    };
    for (const UsageCase& row : cases) {
        const RunResult run = processtest::RunToEnd(folder.Path(), row.arguments);
        EXPECT_TRUE(run.ended && run.exitCode == 0) << row.name << "\n" << Describe(run);
        EXPECT_EQ(run.out.rfind(kBanner, 0), 0u) << row.name << "\n" << Describe(run);
        EXPECT_NE(run.out.find(row.expected), std::string::npos) << row.name << "\n" << Describe(run);
    }
    const RunResult run = processtest::RunToEnd(folder.Path(), cases[0].arguments);
    EXPECT_NE(run.out.find(std::string("Invalid parameters usage. (curr:8 total:9)\n") + kUsage), std::string::npos)
        << Describe(run);
}

// ---- start-up failures ----

struct StartFailureCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    int exitCode;
    const char* logLine;
};

TEST(ProgramStart, AFailingStartEndsWithItsCodeAndLine)
{
    REQUIRE_PROGRAM();
    const StartFailureCase cases[] = {
        {"no pass phrase key", "Globals.ini", "Communications", "Password", 254,
         "Unit: Missing configuration parameter (Communications/Password)"},
        {"a defaults file without a globals key", "Defaults.ini", "Global", "CompressionQuality", 253,
         "ConfigServer: variable Global/CompressionQuality not found in"},
    };
    for (const StartFailureCase& row : cases) {
        SimulatorLayout layout("DunmarrowPX");
        ASSERT_TRUE(layout.IsReady());
        ASSERT_TRUE(sampletest::RemoveKey(layout.Config(row.file), row.section, row.key)) << row.name;
        const RunResult run = processtest::RunToEnd(layout.WorkFolder(), layout.Arguments());
        EXPECT_TRUE(run.ended && run.exitCode == row.exitCode) << row.name << "\n" << Describe(run);
        EXPECT_NE(layout.ReadLog().find(row.logLine), std::string::npos) << row.name << "\nlog:\n" << layout.ReadLog();
        EXPECT_NE(run.out.find("PATH:" + layout.WorkFolder() + "\n"), std::string::npos) << Describe(run);
        EXPECT_NE(run.out.find("globalsFile:" + layout.WorkFolder() + "/cfg/Globals.ini\n"), std::string::npos)
            << Describe(run);
    }
}

// ---- a running unit ----

class RunningUnit {
public:
    explicit RunningUnit(const std::string& product) : layout_(product) {}

    bool Start()
    {
        if (!layout_.IsReady())
            return false;
        central_.reset(new processtest::CentralPeer(layout_.CentralSystemPort(), layout_.ListeningPort(), kUnitId));
        return central_->IsReady() && process_.Start(layout_.WorkFolder(), layout_.Arguments(), layout_.Root());
    }
    // The start-up notification, acknowledged by the peer.
    bool WaitForStartUp(Bytes& notification)
    {
        return central_->WaitFor(
            [](const Bytes& frame) { return processtest::TypeOf(frame) == kNotification; }, processtest::kStartMs,
            notification);
    }
    std::string Diagnostics() const
    {
        return "stdout:\n" + process_.Stdout() + "\nstderr (tail):\n" + Tail(process_.Stderr()) + "\nlog (tail):\n" +
               Tail(layout_.ReadLog());
    }
    static std::string Tail(const std::string& text)
    {
        return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
    }

    SimulatorLayout& Layout() { return layout_; }
    SimulatorProcess& Process() { return process_; }
    processtest::CentralPeer& Central() { return *central_; }

private:
    SimulatorLayout layout_;
    std::unique_ptr<processtest::CentralPeer> central_;
    SimulatorProcess process_;
};

std::string TextAt(const Bytes& frame, size_t at, size_t size)
{
    if (frame.size() < at + size)
        return "";
    const char* begin = reinterpret_cast<const char*>(frame.data() + at);
    return std::string(begin, strnlen(begin, size));
}

struct ProductRun {
    const char* word;
    const char* versionName;
    uint32_t detectors;
};

void PrintTo(const ProductRun& run, std::ostream* out) { *out << run.word; }

class ProgramRun : public ::testing::TestWithParam<ProductRun> {};

TEST_P(ProgramRun, StartsAnswersAndEndsOnAReboot)
{
    REQUIRE_PROGRAM();
    RunningUnit unit(GetParam().word);
    ASSERT_TRUE(unit.Start());
    Bytes notification;
    ASSERT_TRUE(unit.WaitForStartUp(notification)) << unit.Diagnostics();
    EXPECT_EQ(notification.size(), 20u);
    EXPECT_EQ(notification[17], 1) << "start-up code";
    EXPECT_EQ(processtest::UnitOf(notification), kUnitId);

    Bytes version;
    ASSERT_TRUE(unit.Central().Query(kVersionQuery, Bytes(), version)) << unit.Diagnostics();
    EXPECT_EQ(processtest::TypeOf(version), kVersionResponse);
    EXPECT_EQ(TextAt(version, 17, 64), GetParam().versionName);
    EXPECT_EQ(std::vector<int>(version.begin() + 81, version.begin() + 84), (std::vector<int>{1, 5, 0}));

    Bytes status;
    ASSERT_TRUE(unit.Central().Query(kStatusQuery, Bytes(), status)) << unit.Diagnostics();
    EXPECT_EQ(processtest::TypeOf(status), kStatusResponse);
    EXPECT_GT(processtest::U32At(status, 17), 1600000000u) << "start-up time";

    Bytes count;
    ASSERT_TRUE(unit.Central().Query(kDetectorsCountQuery, Bytes(), count)) << unit.Diagnostics();
    EXPECT_EQ(processtest::TypeOf(count), kDetectorsCountResponse);
    EXPECT_EQ(processtest::U32At(count, 17), GetParam().detectors);

    Bytes ack;
    ASSERT_TRUE(unit.Central().Query(kRebootQuery, Bytes{0}, ack)) << unit.Diagnostics();
    EXPECT_EQ(processtest::TypeOf(ack), kAck);
    int exitCode = -1;
    ASSERT_TRUE(unit.Process().WaitForExit(processtest::kExitMs, &exitCode)) << unit.Diagnostics();
    EXPECT_EQ(exitCode, 0) << unit.Diagnostics();
    const std::string log = unit.Layout().ReadLog();
    const size_t begin = log.find("Unit: Terminate ini");
    EXPECT_NE(begin, std::string::npos) << log;
    EXPECT_NE(log.find("Unit: Terminate complete", begin), std::string::npos) << RunningUnit::Tail(log);
}

INSTANTIATE_TEST_SUITE_P(Products, ProgramRun,
                         ::testing::Values(ProductRun{"TenbrookeMR", "Tenbrooke MR Simu", 2},
                                           ProductRun{"TenbrookeMRPlus", "Tenbrooke MR Plus Simu", 3},
                                           ProductRun{"DunmarrowPX", "Dunmarrow PX Simu", 2},
                                           ProductRun{"DunmarrowPXPlus", "Dunmarrow PX Plus Simu", 2}),
                         [](const ::testing::TestParamInfo<ProductRun>& info) { return std::string(info.param.word); });

// ---- signals ----

struct SignalCase {
    const char* name;
    int signal;
    int exitCode;
};

TEST(ProgramSignals, EndSignalsEndTheUnitCleanlyAndAFaultEndsWith255)
{
    REQUIRE_PROGRAM();
    const SignalCase cases[] = {{"SIGINT", SIGINT, 0}, {"SIGTERM", SIGTERM, 0}, {"SIGSEGV", SIGSEGV, 255}};
    for (const SignalCase& row : cases) {
        RunningUnit unit("TenbrookeMRPlus");
        ASSERT_TRUE(unit.Start()) << row.name;
        Bytes notification;
        ASSERT_TRUE(unit.WaitForStartUp(notification)) << row.name << "\n" << unit.Diagnostics();
        ASSERT_TRUE(unit.Process().Signal(row.signal));
        int exitCode = -1;
        ASSERT_TRUE(unit.Process().WaitForExit(processtest::kExitMs, &exitCode)) << row.name << "\n" << unit.Diagnostics();
        EXPECT_EQ(exitCode, row.exitCode) << row.name << "\n" << unit.Diagnostics();
        const std::string log = unit.Layout().ReadLog();
        if (row.exitCode == 0) {
            EXPECT_NE(log.find("Unit: Terminate complete"), std::string::npos) << row.name << "\n" << RunningUnit::Tail(log);
        } else {
            EXPECT_NE(unit.Process().Stderr().find(kAbnormal), std::string::npos) << row.name << "\n" << unit.Diagnostics();
            EXPECT_NE(log.find(std::string("| Error    | ")), std::string::npos) << RunningUnit::Tail(log);
            EXPECT_NE(log.find(kAbnormal), std::string::npos) << row.name << "\n" << RunningUnit::Tail(log);
        }
    }
}

}  // namespace
