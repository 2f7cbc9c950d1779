// ctest-labels: threaded
#include "aLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Config.h"
#include "TempFolder.h"
#include "platform/Clock.h"
#include "platform/Process.h"

namespace {

// Local time is UTC for the whole test program; set before the first time conversion.
const bool kUtc = [] { return setenv("TZ", "UTC", 1) == 0; }();

// Microseconds since 1970; the last six digits, 045000, are the fraction that a line prints as
// .045.
constexpr int64_t kMay6th2013At140309045 = 1367848989045000;  // 2013-05-06 14:03:09.045 UTC

// Freezes only the time of day that lines are stamped with. Ticks and sleeps go to the system
// clock, so code that waits still makes progress. As now is atomic, a test may set it while
// another thread reads it.
class FixedClock : public platform::ClockSource {
public:
    int64_t NowMicroseconds() override { return now.load(); }
    uint32_t TickCount() override { return platform::SystemClock().TickCount(); }
    void SleepMs(int32_t ms) override { platform::SystemClock().SleepMs(ms); }
    std::atomic<int64_t> now{kMay6th2013At140309045};
};

// Builds the thread column: %.5lu pads with zeros to at least five digits, so id 42 gives 00042.
// The id is that of the calling thread, so a test must build its expected text on the thread that
// logs.
std::string ThreadId()
{
    return aString::Format("%.5lu", static_cast<unsigned long>(platform::CurrentThreadId())).CStr();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Group 1 is the level, padded to eight characters, and group 2 the text that Texts returns.
// "Unknown " is not listed, so a line with a level out of range counts as malformed.
const std::regex kLine(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \| (Debug   |Verbose |Message |Warning |Error   ) \| \d{5,} \| (.*)$)");

// The text part of every line of a log file.
std::vector<std::string> Texts(const std::string& file)
{
    std::vector<std::string> texts;
    for (const std::string& line : Lines(TempFolder::Read(file))) {
        std::smatch match;
        // A line of another form is kept behind a marker instead of skipped, so that the
        // comparison in the test fails and shows it.
        if (std::regex_match(line, match, kLine))
            texts.push_back(match[2]);
        else
            texts.push_back("<malformed> " + line);
    }
    return texts;
}

// SetUp hands the address of clock_ to the platform layer, which keeps it beyond the single call,
// and TearDown withdraws it before clock_ is destroyed. Without that, later log calls would read a
// dead object.
class aLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kUtc);
        platform::SetClockSource(&clock_);
    }
    void TearDown() override { platform::SetClockSource(nullptr); }

    std::string LogPath() const { return folder_ / "unit.log"; }

    FixedClock clock_;
    TempFolder folder_;
};

// A log takes its file name, the size that triggers rotation, and whether to echo to standard
// error and to standard output. Constructing it makes it the current log, and the static writers
// such as Message and Error go to that one.
TEST_F(aLogTest, LineLayoutWithAFixedClock)
{
    std::string expected = "2013-05-06 14:03:09.045 | Message  | " + ThreadId() + " | Unit: started\n";
    EXPECT_EQ(expected, aLog::FormatLine(aLog::LevelMessage, "Unit: started").CStr());
    aLog log(LogPath().c_str(), aLog::kSimulatorMaxSize, false, false);
    aLog::Message("Unit: %s", "started");
    EXPECT_EQ(expected, TempFolder::Read(LogPath()));
    // The microseconds are cut, not rounded: .999999 prints as .999, while rounding up would carry
    // the line into 2014.
    clock_.now = 1388534399999999;  // 2013-12-31 23:59:59.999999
    aLog::Error("%s", "100% sure");
    std::vector<std::string> lines = Lines(TempFolder::Read(LogPath()));
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("2013-12-31 23:59:59.999 | Error    | " + ThreadId() + " | 100% sure", lines[1]);
}

TEST_F(aLogTest, LevelNamesAreEightCharacters)
{
    struct Case {
        int32_t level;
        const char* name;
    };
    const Case cases[] = {
        {0, "Debug   "}, {1, "Verbose "}, {2, "Message "}, {3, "Warning "}, {4, "Error   "},
        {-1, "Unknown "}, {5, "Unknown "}, {1000, "Unknown "},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.name, aLog::LevelName(c.level)) << c.level;
        EXPECT_EQ(8u, std::strlen(aLog::LevelName(c.level)));
    }
    EXPECT_NE(std::string::npos,
              std::string(aLog::FormatLine(7, "x").CStr()).find(" | Unknown  | "));
}

// A new log starts at LevelMessage, so d1 and v1 are dropped. SetLevel takes effect on the open
// log: at LevelError w2 is dropped and e2 written, and at LevelDebug d3 and v3 pass too.
TEST_F(aLogTest, WritersBelowTheLevelWriteNothing)
{
    aLog log(LogPath().c_str(), 0, false, false);
    EXPECT_EQ(aLog::LevelMessage, log.GetLevel());
    aLog::Debug("d%d", 1);
    aLog::Verbose("v%d", 1);
    aLog::Message("m%d", 1);
    aLog::Warning("w%d", 1);
    aLog::Error("e%d", 1);
    log.SetLevel(aLog::LevelError);
    aLog::Warning("w%d", 2);
    aLog::Error("e%d", 2);
    log.SetLevel(aLog::LevelDebug);
    aLog::Debug("d%d", 3);
    aLog::Verbose("v%d", 3);
    EXPECT_EQ((std::vector<std::string>{"m1", "w1", "e1", "e2", "d3", "v3"}), Texts(LogPath()));
    std::vector<std::string> lines = Lines(TempFolder::Read(LogPath()));
    ASSERT_EQ(6u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("| Message  |"));
    EXPECT_NE(std::string::npos, lines[1].find("| Warning  |"));
    EXPECT_NE(std::string::npos, lines[2].find("| Error    |"));
    EXPECT_NE(std::string::npos, lines[4].find("| Debug    |"));
    EXPECT_NE(std::string::npos, lines[5].find("| Verbose  |"));
}

TEST_F(aLogTest, FilterDropsTextsThatDoNotMatch)
{
    aLog log(LogPath().c_str(), 0, false, false);
    // A star matches any run of characters, even an empty one: the first star takes up nothing in
    // "Unit: started" and "MessageReceiver: " in the third message.
    log.SetFilter("*Unit*");
    aLog::Message("Unit: started");
    aLog::Message("System: started");
    aLog::Error("MessageReceiver: Unit 3 gone");
    log.SetFilter("");
    aLog::Message("System: again");
    EXPECT_EQ((std::vector<std::string>{"Unit: started", "MessageReceiver: Unit 3 gone", "System: again"}),
              Texts(LogPath()));
}

// The long text loses its last 477 characters without any mark, and the line still gets its end.
// Exactly 1023 characters pass whole.
TEST_F(aLogTest, TextsAreCutTo1023Characters)
{
    aLog log(LogPath().c_str(), 0, false, false);
    std::string text(1500, 'x');
    aLog::Message("%s", text.c_str());
    aLog::Message("%s", std::string(1023, 'y').c_str());
    std::vector<std::string> texts = Texts(LogPath());
    ASSERT_EQ(2u, texts.size());
    EXPECT_EQ(std::string(1023, 'x'), texts[0]);
    EXPECT_EQ(std::string(1023, 'y'), texts[1]);
}

struct ConfigureCase {
    const char* settings;
    bool ok;
    int32_t level;         // after Configure, starting from Verbose
    const char* filter;    // after Configure, starting from ""
    bool errorLine;
};

// LogLevel in the settings is one below the level in the program: -1 gives 0, Debug, and 3 gives
// 4, Error. A number out of range writes an error line, while a missing or unreadable one fails
// silently. Either failure leaves level and filter as they were.
TEST_F(aLogTest, ConfigureTable)
{
    // 4294967297 is 2 to the power of 32 plus 1, so it would pass as a valid 1 if it were cut to
    // 32 bits.
    const ConfigureCase cases[] = {
        {"[Global]\nLogLevel=-1\n", true, 0, "", false},
        {"[Global]\nLogLevel=0\n", true, 1, "", false},
        {"[Global]\nLogLevel=1\n", true, 2, "", false},
        {"[Global]\nLogLevel=2\n", true, 3, "", false},
        {"[Global]\nLogLevel=3\n", true, 4, "", false},
        {"[Global]\nLogLevel=3\nLogFilter=*Unit*\n", true, 4, "*Unit*", false},
        {"[Global]\nLogLevel=4\n", false, 1, "", true},
        {"[Global]\nLogLevel=-2\nLogFilter=*X*\n", false, 1, "", true},  // nothing applied
        {"[Global]\nLogFilter=*X*\n", false, 1, "", false},
        {"[Global]\nLogLevel=x\n", false, 1, "", false},
        {"[Global]\nLogLevel=\n", false, 1, "", false},
        {"[Global]\nLogLevel=4294967297\n", false, 1, "", false},
        {"", false, 1, "", false},
    };
    int index = 0;
    for (const ConfigureCase& c : cases) {
        // Separate files for each case keep the error line of one case out of the text searched
        // for the next.
        std::string settings = folder_.Write("settings" + std::to_string(index) + ".ini", c.settings);
        std::string logPath = folder_ / ("configure" + std::to_string(index++) + ".log");
        Config config(settings.c_str());
        aLog log(logPath.c_str(), 0, false, false);
        // Level 1 differs from the level 2 a new log starts with, so a failed Configure that reset
        // the level would show.
        log.SetLevel(aLog::LevelVerbose);
        EXPECT_EQ(c.ok, log.Configure(config)) << c.settings;
        EXPECT_EQ(c.level, log.GetLevel()) << c.settings;
        EXPECT_STREQ(c.filter, log.GetFilter().CStr()) << c.settings;
        std::string written = TempFolder::Read(logPath);
        EXPECT_EQ(c.errorLine, written.find("| Error    | " + ThreadId() +
                                            " | Log: Invalid configuration parameter (Global/LogLevel=") !=
                                   std::string::npos)
            << c.settings << written;
    }
}

TEST_F(aLogTest, InvalidLevelLineNamesTheValue)
{
    std::string settings = folder_.Write("s.ini", "[Global]\nLogLevel=4\n");
    Config config(settings.c_str());
    aLog log(LogPath().c_str(), 0, false, false);
    EXPECT_FALSE(log.Configure(config));
    EXPECT_EQ((std::vector<std::string>{"Log: Invalid configuration parameter (Global/LogLevel=4)"}),
              Texts(LogPath()));
}

// Rotation comes before the new line: the full file takes the name ending in .old, replacing the
// file there, and the line begins a fresh one. Only one older generation is kept.
TEST_F(aLogTest, RotatesPastTheMaximumReplacingTheOlderFile)
{
    std::string big(1048600, 'b');
    folder_.Write("unit.log", big);
    folder_.Write("unit.log.old", "older generation\n");
    aLog log(LogPath().c_str(), aLog::kSimulatorMaxSize, false, false);
    aLog::Message("after rotation");
    EXPECT_EQ(big, TempFolder::Read(LogPath() + ".old"));
    EXPECT_EQ((std::vector<std::string>{"after rotation"}), Texts(LogPath()));
}

// The size is measured before the line is added: 999 bytes stay in place although the line takes
// the file past 1000, and exactly 1000 is not yet too much. A maximum of 0 or -1 turns rotation
// off.
TEST_F(aLogTest, NoRotationAtOrBelowTheMaximumOrWithoutOne)
{
    struct Case {
        size_t size;
        int32_t maximum;
        bool rotated;
    };
    const Case cases[] = {
        {1000, 1000, false}, {1001, 1000, true}, {999, 1000, false}, {5000, 0, false}, {5000, -1, false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        std::string path = folder / "x.log";
        folder.Write("x.log", std::string(c.size, 'a'));
        aLog log(path.c_str(), c.maximum, false, false);
        aLog::Message("line");
        EXPECT_EQ(c.rotated, !TempFolder::Read(path + ".old").empty()) << c.size << " " << c.maximum;
        // The filler is all letter a, so the first "20" is the start of the year in the new line:
        // at 0 in a fresh file, at c.size when the line was appended.
        EXPECT_EQ(c.rotated ? 0u : c.size, TempFolder::Read(path).find("20")) << c.size << " " << c.maximum;
    }
}

// An empty file name means no file, so the echoes work alone. Each log has its own block and is
// gone before the next one is made.
TEST_F(aLogTest, EchoesToStandardErrorAndOutput)
{
    std::string line = "2013-05-06 14:03:09.045 | Warning  | " + ThreadId() + " | echoed\n";
    {
        aLog log("", 0, true, false);
        testing::internal::CaptureStderr();
        aLog::Warning("echoed");
        EXPECT_EQ(line, testing::internal::GetCapturedStderr());
    }
    {
        aLog log("", 0, false, true);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        aLog::Warning("echoed");
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_EQ(line, testing::internal::GetCapturedStdout());
    }
    {
        aLog log(LogPath().c_str(), 0, false, false);  // the client library's form: no echo
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        aLog::Warning("echoed");
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
        EXPECT_EQ(line, TempFolder::Read(LogPath()));
    }
}

// The log does not create the missing folder. The message still reaches both echoes, ahead of the
// notice about the file.
TEST_F(aLogTest, UnopenableFileIsReportedOnTheEchoes)
{
    std::string path = folder_ / "missing-folder/unit.log";
    aLog log(path.c_str(), aLog::kSimulatorMaxSize, true, true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    aLog::Message("lost for the file");
    std::string line = "2013-05-06 14:03:09.045 | Message  | " + ThreadId() + " | lost for the file\n";
    EXPECT_EQ(line + "Can't open log file\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(line + "Can't open log file\n", testing::internal::GetCapturedStdout());
}

// Logs do not stack: when second is destroyed the default log becomes current again, not first,
// although first still exists.
TEST_F(aLogTest, DefaultLogIsCurrentBeforeAndAfterAProcessLog)
{
    aLog& defaultLog = aLog::GetDefault();
    EXPECT_EQ(&defaultLog, aLog::GetCurrent());
    EXPECT_TRUE(defaultLog.GetFileName().IsEmpty());
    EXPECT_TRUE(defaultLog.EchoesToStdErr());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    aLog::Message("to standard error");
    EXPECT_EQ("2013-05-06 14:03:09.045 | Message  | " + ThreadId() + " | to standard error\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    {
        aLog first(LogPath().c_str(), 0, false, false);
        EXPECT_EQ(&first, aLog::GetCurrent());
        {
            aLog second("", 0, false, false);
            EXPECT_EQ(&second, aLog::GetCurrent());
        }
        EXPECT_EQ(&defaultLog, aLog::GetCurrent());
    }
    EXPECT_EQ(&defaultLog, aLog::GetCurrent());
}

// The older log is allocated with new so that it can go first. A destructor may reset the current
// log only when that is the log being destroyed.
TEST_F(aLogTest, DestroyingALogThatIsNotCurrentKeepsTheCurrentOne)
{
    aLog* first = new aLog("", 0, false, false);
    aLog second("", 0, false, false);
    delete first;
    EXPECT_EQ(&second, aLog::GetCurrent());
}

// Lines from many threads never interleave, also across rotations.
TEST_F(aLogTest, ConcurrentWritersKeepLinesWhole)
{
    platform::SetClockSource(nullptr);
    // The 4800 lines take at least 102 bytes each, far more than 64 KiB, so the file rotates
    // several times while the threads write. Each rotation discards the older file, so the total
    // is only checked to be above 0, not equal to 4800.
    aLog log(LogPath().c_str(), 64 * 1024, false, false);
    const int kThreads = 8;
    const int kLines = 600;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                aLog::Message("writer %d line %d %s", t, i, std::string(40 + (i % 50), 'p').c_str());
        });
    }
    // The threads write through the current log, so they must end before the files are read and
    // before log is destroyed.
    for (std::thread& thread : threads)
        thread.join();
    const std::regex text(R"(^writer \d line \d+ p+$)");
    size_t total = 0;
    for (const std::string& file : {LogPath(), LogPath() + ".old"}) {
        for (const std::string& t : Texts(file)) {
            EXPECT_TRUE(std::regex_match(t, text)) << t;
            ++total;
        }
    }
    EXPECT_GT(total, 0u);
    EXPECT_FALSE(TempFolder::Read(LogPath() + ".old").empty());
}

}  // namespace
