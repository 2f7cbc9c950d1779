// ctest-labels: process threaded
// MRSimu as a process: its command line, its exit codes and signals, and a run of each product
// type from the sample files against a central system played by the test.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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

// The peer is created with this id and the start-up notification must carry the same one.
constexpr uint32_t kUnitId = 1;
// These are the frame types that TypeOf reads. Each query below except the reboot is answered by
// its own number plus 32: 32 by 64, 34 by 66, 36 by 68, 40 by 72 and 52 by 84. The reboot query,
// 50, is answered by the plain acknowledgement, 192.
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
constexpr uint16_t kVideoQuery = 52;
constexpr uint16_t kVideoResponse = 84;
constexpr uint16_t kDetectorsCountResponse = 72;
constexpr uint16_t kAck = 192;

// Compared byte for byte with the very start of stdout, so spacing and line ends count.
const char* const kBanner =
    "+----------------------------------------------+\n"
    "|     Halvorn Technologies - Simulator         |\n"
    "|     Running application: MRSimu              |\n"
    "+----------------------------------------------+\n";
// Eight words follow the program name, which is why the count messages expect a total of 9.
const char* const kUsage =
    "KeltoSimu productType globalsFile detectorsFile logFile persistenceFolder defaultsFile passwordFile "
    "simulationFile\n";
// Looked for twice after a fault signal, once in stderr and once in the log.
const char* const kAbnormal = "Main: Abnormal situation detected, finishing.";

// Settled when the test is built: with KIT_MRSIMU_PATH undefined, every test that asks is skipped
// instead of failing.
bool HaveProgram()
{
#ifdef KIT_MRSIMU_PATH
    return true;
#else
    return false;
#endif
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper
// function it would leave only the helper and the test would run on. The do/while makes it a
// single statement that takes a semicolon.
#define REQUIRE_PROGRAM()                                 \
    do {                                                  \
        if (!HaveProgram())                               \
            GTEST_SKIP() << "MRSimu is not built";        \
    } while (0)

// The exit code only counts when ended is true, so the text marks a run that had not ended.
std::string Describe(const RunResult& run)
{
    return "exit " + std::to_string(run.exitCode) + (run.ended ? "" : " (still running)") + "\nstdout:\n" + run.out +
           "\nstderr:\n" + run.err;
}

int CountVersionLines(const std::string& out)
{
    // The whole line must match: letters and spaces, then a colon, a space and at least one
    // character. "Product version: 1.5.0" counts, while a banner line does not because it starts
    // with "|".
    static const std::regex line("^[A-Za-z ]+: .+$");
    std::istringstream in(out);
    std::string text;
    int count = 0;
    while (std::getline(in, text))
        count += std::regex_match(text, line) ? 1 : 0;
    return count;
}

// The braces pick the vector's range constructor, since a pointer to const char* cannot become a
// string element.
std::vector<std::string> Words(std::initializer_list<const char*> words) { return {words.begin(), words.end()}; }

// ---- the command line, before any unit exists ----

struct VersionCase {
    const char* name;
    // Without the program's own name, so the word count the program reports is one higher than
    // this size.
    std::vector<std::string> arguments;
};

TEST(ProgramCommandLine, AVersionArgumentAnywherePrintsEightLinesAndExits1)
{
    REQUIRE_PROGRAM();
    TempFolder folder;
    // The option is tried alone, last and in the middle. The last row has eight arguments and a
    // valid product word, so it would pass the count check; the version option must win even
    // there.
    const VersionCase cases[] = {
        {"-v alone", Words({"-v"})},
        {"--version after two words", Words({"a", "b", "--version"})},
        {"-v among nine words", Words({"DunmarrowPX", "a", "b", "-v", "c", "d", "e", "f"})},
    };
    for (const VersionCase& row : cases) {
        const RunResult run = processtest::RunToEnd(folder.Path(), row.arguments);
        // ended is checked along with the code, so a hanging program cannot pass on a leftover
        // exit code.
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
    // The program counts its own name: seven arguments give curr:8, nine give curr:10 and one
    // gives curr:2. The last row has the right count, so it gets as far as the product check and
    // shows that the word is case-sensitive.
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
        // rfind with position 0 can match only at the start, so nothing may be printed before the
        // banner.
        EXPECT_EQ(run.out.rfind(kBanner, 0), 0u) << row.name << "\n" << Describe(run);
        EXPECT_NE(run.out.find(row.expected), std::string::npos) << row.name << "\n" << Describe(run);
    }
    // The first row runs again with the count message and the usage text joined in one search
    // string, which proves that the usage follows directly after the message.
    const RunResult run = processtest::RunToEnd(folder.Path(), cases[0].arguments);
    EXPECT_NE(run.out.find(std::string("Invalid parameters usage. (curr:8 total:9)\n") + kUsage), std::string::npos)
        << Describe(run);
}

// ---- start-up failures ----

struct StartFailureCase {
    const char* name;
    // The row removes one key from this configuration file, named by section and key, and leaves
    // the rest of the layout as it was created.
    const char* file;
    const char* section;
    const char* key;
    // A process passes only eight bits of its exit status to its parent, so values here must lie
    // in 0 to 255.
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
        // A new layout for each row keeps the key removed for one row from affecting the next.
        SimulatorLayout layout("DunmarrowPX");
        ASSERT_TRUE(layout.IsReady());
        // Fatal, because with the key still in place the row would start a unit with a complete
        // configuration.
        ASSERT_TRUE(sampletest::RemoveKey(layout.Config(row.file), row.section, row.key)) << row.name;
        const RunResult run = processtest::RunToEnd(layout.WorkFolder(), layout.Arguments());
        EXPECT_TRUE(run.ended && run.exitCode == row.exitCode) << row.name << "\n" << Describe(run);
        // A substring search, as the expected text may be only the beginning of the message; the
        // second row's stops before what was searched.
        EXPECT_NE(layout.ReadLog().find(row.logLine), std::string::npos) << row.name << "\nlog:\n" << layout.ReadLog();
        // The paths must be echoed on stdout even though the start fails.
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
        // The ports come from the layout, so nothing else is set up until it is ready.
        if (!layout_.IsReady())
            return false;
        // The peer exists before the process starts, so it is there for the start-up notification.
        // Tests that restart the unit call Process().Start directly and so keep this same peer,
        // with the events it has gathered; calling this method again would replace it.
        central_.reset(new processtest::CentralPeer(layout_.CentralSystemPort(), layout_.ListeningPort(), kUnitId));
        // The process is not launched when the peer is not ready.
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
        // Stdout is given whole, while stderr and the log are cut to their ends to keep a failure
        // message readable.
        return "stdout:\n" + process_.Stdout() + "\nstderr (tail):\n" + Tail(process_.Stderr()) + "\nlog (tail):\n" +
               Tail(layout_.ReadLog());
    }
    static std::string Tail(const std::string& text)
    {
        // Keeps the last 6000 characters: a text of 7000 loses its first 1000, and the cut can
        // fall inside a line.
        return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
    }

    SimulatorLayout& Layout() { return layout_; }
    SimulatorProcess& Process() { return process_; }
    // Valid only once Start has created the peer; before that the pointer is null.
    processtest::CentralPeer& Central() { return *central_; }

private:
    // Members are destroyed in reverse order: first the process, then the peer, then the layout.
    // Keep this order, so that the process object goes while the port partner and the folders it
    // was started with still exist.
    SimulatorLayout layout_;
    std::unique_ptr<processtest::CentralPeer> central_;
    SimulatorProcess process_;
};

std::string TextAt(const Bytes& frame, size_t at, size_t size)
{
    // A frame too short for the whole field gives an empty text, so a field of 64 bytes at 17
    // needs at least 81 bytes.
    if (frame.size() < at + size)
        return "";
    const char* begin = reinterpret_cast<const char*>(frame.data() + at);
    // The text ends at the first zero byte, or fills the field when there is none.
    return std::string(begin, strnlen(begin, size));
}

struct ProductRun {
    const char* word;
    // The name expected in the version response, which is spelled differently from the
    // command-line word.
    const char* versionName;
    uint32_t detectors;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ProductRun. It prints the word in place of a dump of the struct's bytes.
void PrintTo(const ProductRun& run, std::ostream* out) { *out << run.word; }

class ProgramRun : public ::testing::TestWithParam<ProductRun> {};

TEST_P(ProgramRun, StartsAnswersAndEndsOnAReboot)
{
    REQUIRE_PROGRAM();
    RunningUnit unit(GetParam().word);
    ASSERT_TRUE(unit.Start());
    Bytes notification;
    ASSERT_TRUE(unit.WaitForStartUp(notification)) << unit.Diagnostics();
    // In the frames read here the payload starts at byte 17 and two bytes follow it, so a payload
    // of one code byte makes 17 + 1 + 2 = 20.
    EXPECT_EQ(notification.size(), 20u);
    EXPECT_EQ(notification[17], 1) << "start-up code";
    EXPECT_EQ(processtest::UnitOf(notification), kUnitId);

    Bytes version;
    ASSERT_TRUE(unit.Central().Query(kVersionQuery, Bytes(), version)) << unit.Diagnostics();
    EXPECT_EQ(processtest::TypeOf(version), kVersionResponse);
    // The name fills bytes 17 to 80, and the three version numbers come straight after it at 81 to
    // 83.
    EXPECT_EQ(TextAt(version, 17, 64), GetParam().versionName);
    EXPECT_EQ(std::vector<int>(version.begin() + 81, version.begin() + 84), (std::vector<int>{1, 5, 0}));

    Bytes status;
    ASSERT_TRUE(unit.Central().Query(kStatusQuery, Bytes(), status)) << unit.Diagnostics();
    EXPECT_EQ(processtest::TypeOf(status), kStatusResponse);
    // A plausibility bound for a time in seconds: zero, or a count of seconds since the start,
    // would fail.
    EXPECT_GT(processtest::U32At(status, 17), 1600000000u) << "start-up time";

    Bytes count;
    ASSERT_TRUE(unit.Central().Query(kDetectorsCountQuery, Bytes(), count)) << unit.Diagnostics();
    EXPECT_EQ(processtest::TypeOf(count), kDetectorsCountResponse);
    EXPECT_EQ(processtest::U32At(count, 17), GetParam().detectors);

    Bytes ack;
    // The acknowledgement has to be collected before waiting for the exit, because it comes from
    // the process that is about to end.
    ASSERT_TRUE(unit.Central().Query(kRebootQuery, Bytes{0}, ack)) << unit.Diagnostics();
    EXPECT_EQ(processtest::TypeOf(ack), kAck);
    // Starts at -1 so that a code that was never filled in cannot pass for the expected 0.
    int exitCode = -1;
    ASSERT_TRUE(unit.Process().WaitForExit(processtest::kExitMs, &exitCode)) << unit.Diagnostics();
    EXPECT_EQ(exitCode, 0) << unit.Diagnostics();
    const std::string log = unit.Layout().ReadLog();
    // The second search begins where the first matched, which checks the order of the two lines as
    // well as their presence. If the first is missing, the second fails too.
    const size_t begin = log.find("Unit: Terminate ini");
    EXPECT_NE(begin, std::string::npos) << log;
    EXPECT_NE(log.find("Unit: Terminate complete", begin), std::string::npos) << RunningUnit::Tail(log);
}

// The generator at the end names each instance after its product word instead of an index.
// GoogleTest needs these names to be unique and made of letters, digits or underscores.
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
    // Also picks the checks: 0 expects an orderly termination in the log, anything else the
    // abnormal-end message.
    int exitCode;
};

TEST(ProgramSignals, EndSignalsEndTheUnitCleanlyAndAFaultEndsWith255)
{
    REQUIRE_PROGRAM();
    // The fault row expects an ordinary exit with 255, so the process must catch the signal,
    // report it and exit by itself.
    const SignalCase cases[] = {{"SIGINT", SIGINT, 0}, {"SIGTERM", SIGTERM, 0}, {"SIGSEGV", SIGSEGV, 255}};
    for (const SignalCase& row : cases) {
        // Each signal gets its own unit and layout, so the log read afterwards holds a single run.
        RunningUnit unit("TenbrookeMRPlus");
        ASSERT_TRUE(unit.Start()) << row.name;
        Bytes notification;
        // The signal is sent only after the start-up notification, so it meets a unit that is up.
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
            // The log must hold an entry at error level, in the layout of its level column.
            EXPECT_NE(log.find(std::string("| Error    | ")), std::string::npos) << RunningUnit::Tail(log);
            EXPECT_NE(log.find(kAbnormal), std::string::npos) << row.name << "\n" << RunningUnit::Tail(log);
        }
    }
}

// ---- incidences over restarts ----

constexpr int32_t kIncidenceMs = 150000;  // the first red-light passage: about 14 s in, far later under a sanitizer
// The length asked for in each picture or video query, and the longest chunk FetchInChunks
// accepts.
constexpr uint32_t kChunk = 30000;

// Packs each value as four bytes, lowest first, without padding: 30000 is 0x7530 and becomes 30 75
// 00 00.
Bytes Payload32(std::initializer_list<uint32_t> values)
{
    Bytes payload;
    for (uint32_t value : values)
        for (int i = 0; i < 4; ++i)
            payload.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return payload;
}

// An image query's payload: u32 incidence, u16 image index, u32 offset, u32 length.
Bytes ImageQuery(uint32_t incidence, uint16_t index, uint32_t offset, uint32_t length)
{
    // Built in three parts because the 16-bit index sits between 32-bit values; the result is 4 +
    // 2 + 4 + 4 = 14 bytes.
    Bytes payload = Payload32({incidence});
    payload.push_back(static_cast<uint8_t>(index));
    payload.push_back(static_cast<uint8_t>(index >> 8));
    const Bytes rest = Payload32({offset, length});
    payload.insert(payload.end(), rest.begin(), rest.end());
    return payload;
}

// A picture or video fetched chunk by chunk; empty when a chunk does not come or does not fit.
// query(offset) gives the payload of the query for the chunk at offset.
Bytes FetchInChunks(processtest::CentralPeer& central, uint16_t queryType, uint16_t responseType,
                    const std::function<Bytes(uint32_t)>& query, std::string& problem)
{
    // Its size doubles as the offset of the next query, so a chunk shorter than asked for leaves
    // no gap.
    Bytes whole;
    uint32_t size = 0;
    // The total is known only from an answer, so one query is always sent. For 70000 bytes the
    // offsets are 0, 30000 and 60000, and the last chunk brings 10000.
    do {
        Bytes response;
        if (!central.Query(queryType, query(static_cast<uint32_t>(whole.size())), response)) {
            problem = "no answer at offset " + std::to_string(whole.size());
            return Bytes();
        }
        if (processtest::TypeOf(response) != responseType) {
            problem = "answer of type " + std::to_string(processtest::TypeOf(response));
            return Bytes();
        }
        size = processtest::U32At(response, 17);
        const uint32_t length = processtest::U32At(response, 21);
        // A zero length must be refused, or the offset would stand still and the loop would not
        // end. The 27 is 17 bytes before the payload, 4 for the total, 4 for the chunk length and
        // 2 after the data.
        if (length == 0 || length > kChunk || response.size() != 27u + length) {
            problem = "chunk of " + std::to_string(length) + " bytes in " + std::to_string(response.size());
            return Bytes();
        }
        // The data starts at 25, after the total at 17 and the chunk length at 21.
        whole.insert(whole.end(), response.begin() + 25, response.begin() + 25 + length);
    } while (whole.size() < size);
    return whole;
}

Bytes FetchPicture(processtest::CentralPeer& central, uint32_t incidence, uint16_t index, std::string& problem)
{
    // The incidence and index are captured by value and only the offset changes. A full chunk is
    // requested even near the end, where a shorter one is accepted.
    return FetchInChunks(
        central, kImageQuery, kImageResponse,
        [=](uint32_t offset) { return ImageQuery(incidence, index, offset, kChunk); }, problem);
}

Bytes FetchVideo(processtest::CentralPeer& central, uint32_t incidence, std::string& problem)
{
    // A video query has no index, so its payload is three 32-bit values, 12 bytes.
    return FetchInChunks(
        central, kVideoQuery, kVideoResponse,
        [=](uint32_t offset) { return Payload32({incidence, offset, kChunk}); }, problem);
}

std::string Numbered(const std::string& folder, uint32_t number, const std::string& suffix)
{
    char name[64];
    // The number is padded to at least eight digits: 42 with ".avi" gives 00000042.avi. Longer
    // numbers keep all their digits.
    std::snprintf(name, sizeof name, "%.8u%s", number, suffix.c_str());
    return folder + "/" + name;
}

// 22 bytes are the least that hold the incidence number at 17 to 20 and the byte at 21 that the
// tests read.
bool IsIncidenceEvent(const Bytes& frame) { return processtest::TypeOf(frame) == kIncidenceEvent && frame.size() >= 22; }

// The number of the first incidence event above after, already received or arriving within the
// time the scenario needs; 0 when none came.
uint32_t WaitForIncidence(RunningUnit& unit, uint32_t after)
{
    // Events already received are searched first, in their stored order. With 5 and 6 received and
    // after at 5, the result is 6 without waiting.
    for (const Bytes& event : unit.Central().Events())
        if (IsIncidenceEvent(event) && processtest::U32At(event, 17) > after)
            return processtest::U32At(event, 17);
    Bytes event;
    const auto match = [after](const Bytes& frame) { return IsIncidenceEvent(frame) && processtest::U32At(frame, 17) > after; };
    // Zero can stand for "none" because a number must be greater than after, which is unsigned, to
    // match.
    if (!unit.Central().WaitFor(match, kIncidenceMs, event))
        return 0;
    return processtest::U32At(event, 17);
}

// The highest incidence number among the events received so far.
uint32_t NewestIncidence(RunningUnit& unit)
{
    // Does not wait, and gives 0 when no incidence has arrived. Taking the maximum avoids relying
    // on the order of the events.
    uint32_t newest = 0;
    for (const Bytes& event : unit.Central().Events())
        if (IsIncidenceEvent(event))
            newest = std::max(newest, processtest::U32At(event, 17));
    return newest;
}

// The stored files of an incidence: "%.8u_<n>.jpg" from _0 or from _1, in order.
std::vector<std::string> StoredPictures(const std::string& folder, uint32_t number)
{
    std::vector<std::string> pictures;
    // Tries _0 to _2, then _1 to _3, and stops at the first set of three. With files _1, _2 and _3
    // the first try finds two and the second all three. If neither is complete, the second try's
    // result is returned, so callers must check the size.
    for (int first : {0, 1}) {
        pictures.clear();
        for (int index = first; index < first + 3; ++index) {
            const std::string bytes = TempFolder::Read(Numbered(folder, number, "_" + std::to_string(index) + ".jpg"));
            // An empty file counts as missing.
            if (!bytes.empty())
                pictures.push_back(bytes);
        }
        if (pictures.size() == 3)
            break;
    }
    return pictures;
}

// Starts the unit and waits for its start-up notification and its first stored incidence, whose number goes
// to first; a fatal failure when any of them does not come.
void StartForFirstIncidence(RunningUnit& unit, uint32_t& first)
{
    // A fatal assertion leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well. Such assertions also require the void return type,
    // hence the output parameter.
    ASSERT_TRUE(unit.Start());
    Bytes notification;
    ASSERT_TRUE(unit.WaitForStartUp(notification)) << unit.Diagnostics();
    // Any number above 0 will do, as the persistence folder decides where numbering starts.
    first = WaitForIncidence(unit, 0);
    ASSERT_NE(first, 0u) << unit.Diagnostics();
}

TEST(ProgramIncidences, ARedLightPassageIsStoredAndNumberedOnAfterARebootAndAKill)
{
    REQUIRE_PROGRAM();
    RunningUnit unit("DunmarrowPXPlus");
    uint32_t first = 0;
    ASSERT_NO_FATAL_FAILURE(StartForFirstIncidence(unit, first));
    // WaitForIncidence returns only the number, so the event is looked up again to check the byte
    // that follows it.
    for (const Bytes& event : unit.Central().Events()) {
        if (IsIncidenceEvent(event) && processtest::U32At(event, 17) == first) {
            EXPECT_EQ(event[21], 1) << "the first incidence of the scenario is the red-light passage";
        }
    }
    const std::string incidences = unit.Layout().PersistFolder() + "/Incidences";
    EXPECT_EQ(StoredPictures(incidences, first).size(), 3u) << "pictures of incidence " << first;
    EXPECT_FALSE(TempFolder::Read(Numbered(incidences, first, ".avi")).empty()) << "video of incidence " << first;
    int status = -1;
    const std::string xml = Numbered(incidences, first, ".xml");
    // xmllint exits with a non-zero status if the file is missing or not well-formed; its error
    // text is redirected so that it shows in the failure message.
    const std::string lint = RunCommand("xmllint --noout '" + xml + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << xml << ": " << lint;
    // The path takes Speed under the root element, whatever the root is called. A missing element
    // gives an empty text, which atoi turns into 0, so the check fails.
    const std::string speed = RunCommand("xmllint --xpath 'string(/*/Speed)' '" + xml + "' 2>&1", &status);
    EXPECT_GT(std::atoi(speed.c_str()), 0) << "the van's measured speed in " << xml << ": " << speed;

    // A reboot, then a second run on the same persistence folder numbers on.
    Bytes notification;
    Bytes ack;
    ASSERT_TRUE(unit.Central().Query(kRebootQuery, Bytes{0}, ack)) << unit.Diagnostics();
    int exitCode = -1;
    ASSERT_TRUE(unit.Process().WaitForExit(processtest::kExitMs, &exitCode));
    ASSERT_EQ(exitCode, 0) << unit.Diagnostics();
    // Read after the process has ended, since more incidences may have come in while the files
    // were checked. Comparing with first alone could accept one of those as the second run's.
    const uint32_t newestBefore = NewestIncidence(unit);
    // Same layout and arguments, so the new run finds the persistence folder of the previous one.
    ASSERT_TRUE(unit.Process().Start(unit.Layout().WorkFolder(), unit.Layout().Arguments(), unit.Layout().Root()));
    ASSERT_TRUE(unit.WaitForStartUp(notification)) << unit.Diagnostics();
    const uint32_t second = WaitForIncidence(unit, newestBefore);
    EXPECT_GT(second, newestBefore) << unit.Diagnostics();

    // Killed mid-run, the historic's cache still holds what was stored: a third run numbers on.
    unit.Process().Kill();
    // Checked before the next start, so the content can only come from the runs that have ended.
    EXPECT_FALSE(TempFolder::Read(incidences + "/cache.dat").empty()) << "cache.dat after kill -9";
    // Taken again after the kill, to include whatever the second run reported beyond second.
    const uint32_t newest = NewestIncidence(unit);
    ASSERT_TRUE(unit.Process().Start(unit.Layout().WorkFolder(), unit.Layout().Arguments(), unit.Layout().Root()));
    ASSERT_TRUE(unit.WaitForStartUp(notification)) << unit.Diagnostics();
    const uint32_t third = WaitForIncidence(unit, newest);
    EXPECT_GT(third, newest) << unit.Diagnostics();
    EXPECT_FALSE(StoredPictures(incidences, first).empty()) << "incidence " << first << " kept over three runs";
}

TEST(ProgramIncidences, PicturesAndVideoFetchedInChunksEqualTheStoredFiles)
{
    REQUIRE_PROGRAM();
    RunningUnit unit("DunmarrowPXPlus");
    uint32_t first = 0;
    ASSERT_NO_FATAL_FAILURE(StartForFirstIncidence(unit, first));
    const std::string incidences = unit.Layout().PersistFolder() + "/Incidences";
    const std::vector<std::string> stored = StoredPictures(incidences, first);
    // Fatal, because the loop below indexes the three stored pictures.
    ASSERT_EQ(stored.size(), 3u) << "pictures of incidence " << first;

    // Queries count from 0 even if the stored names start at _1; stored[index] pairs them by
    // position.
    for (uint16_t index = 0; index < 3; ++index) {
        std::string problem;
        const Bytes picture = FetchPicture(unit.Central(), first, index, problem);
        ASSERT_FALSE(picture.empty()) << "picture " << index << ": " << problem << "\n" << unit.Diagnostics();
        // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not the binary
        // contents.
        EXPECT_TRUE(std::string(picture.begin(), picture.end()) == stored[index])
            << "picture " << index << " of incidence " << first << ": " << picture.size() << " bytes fetched, "
            << stored[index].size() << " stored";
        const std::string path = unit.Layout().Root() + "/fetched_" + std::to_string(index) + ".jpg";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before djpeg opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(picture.data()),
                                                    static_cast<std::streamsize>(picture.size()));
        int status = -1;
        // By default djpeg writes a PPM image, whose header shows the size. The expected text is
        // exactly 16 bytes: 3 for "P6" and its line end, 10 for the dimensions line and 3 for
        // "255".
        const std::string header = RunCommand("djpeg '" + path + "' | head -c 16", &status);
        EXPECT_EQ(header, "P6\n2560 1920\n255") << "picture " << index << " decoded by djpeg";
    }
    std::string problem;
    const Bytes video = FetchVideo(unit.Central(), first, problem);
    ASSERT_FALSE(video.empty()) << "video: " << problem << "\n" << unit.Diagnostics();
    const std::string storedVideo = TempFolder::Read(Numbered(incidences, first, ".avi"));
    // Makes sure the loop in FetchInChunks really ran more than once, so that joining chunks is
    // tested.
    EXPECT_GT(video.size(), kChunk) << "the sample video takes several chunks";
    EXPECT_TRUE(std::string(video.begin(), video.end()) == storedVideo)
        << "video of incidence " << first << ": " << video.size() << " bytes fetched, " << storedVideo.size() << " stored";
    const std::string path = unit.Layout().Root() + "/fetched.avi";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(video.data()),
                                                static_cast<std::streamsize>(video.size()));
    int status = -1;
    const std::string streams =
        RunCommand("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + path + "' 2>&1", &status);
    EXPECT_EQ(streams, "mjpeg,640,480\n") << "the fetched video read by ffprobe";
}

}  // namespace
