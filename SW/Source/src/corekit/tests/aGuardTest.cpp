/*
 * Throws inside guarded blocks and checks that execution goes on after them, while a report naming
 * the source file and line reaches standard error and the log. Logs created within a test receive
 * the report, so each test sets one up before its guarded block. Standard error is captured around
 * the same block, because the report must appear there once, whether the log echoes it or not.
 */
#include "aGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "CaptureLog.h"

namespace {

// The guard's text names this file relative to the source tree.
const char kThisFile[] = "src/corekit/tests/aGuardTest.cpp";

// Throws within its own constructor to show that the guard catches it there. The exception does
// not leave the constructor, so the object exists and its destructor will run.
class Widget {
public:
    Widget() : built(false), afterGuard(false)
    {
        A_GUARD_BEGIN
            throw std::runtime_error("constructor failure");
            // Not reached after the throw, so built keeps the false from the initialiser list.
            built = true;
        A_GUARD_END
        afterGuard = true;
    }
    bool built;
    bool afterGuard;
};

TEST(aGuard, CatchReportsOnStandardErrorAndTheLogAndContinues)
{
    CaptureLog log;
    testing::internal::CaptureStderr();
    bool continued = false;
    // Set inside the block to the number of the throw's line. The report names the line of
    // A_GUARD_END, one further down, so these three lines must stay directly below each other.
    int line = 0;
    A_GUARD_BEGIN
        line = __LINE__ + 1;
        throw 42;
    A_GUARD_END
    continued = true;
    std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(continued);
    int reportedLine = line + 1;  // the line of A_GUARD_END
    std::string expected = std::string("Error: ") + kThisFile + "(" + std::to_string(reportedLine) + ")";
    // Standard error gets the report with a line break, the log entry the same text without one.
    EXPECT_EQ(expected + "\n", stderrText);
    auto entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(aLog::LevelError, entries[0].first);
    EXPECT_EQ(expected, entries[0].second);
}

TEST(aGuard, NothingIsReportedWhenNothingIsThrown)
{
    CaptureLog log;
    testing::internal::CaptureStderr();
    int value = 0;
    A_GUARD_BEGIN
        value = 7;
    A_GUARD_END
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(7, value);
    EXPECT_TRUE(log.Entries().empty());
}

TEST(aGuard, ConstructorStillYieldsItsObject)
{
    CaptureLog log;
    testing::internal::CaptureStderr();
    Widget widget;
    // Ends the capture and drops the text, as this test looks at the log only.
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(widget.built);
    EXPECT_TRUE(widget.afterGuard);
    ASSERT_EQ(1u, log.Entries().size());
    // Position 0 means that the entry starts with the report. The line number is left open, so the
    // class above can move.
    EXPECT_EQ(0u, log.Entries()[0].second.find(std::string("Error: ") + kThisFile + "("));
}

TEST(aGuard, GuardedCallTellsWhetherItCaught)
{
    CaptureLog log;
    testing::internal::CaptureStderr();
    int calls = 0;
    // The result is true when the call ran to its end and false when an exception was caught.
    EXPECT_TRUE(A_GUARDED([&] { ++calls; }));
    EXPECT_FALSE(A_GUARDED([&] {
        ++calls;
        throw std::logic_error("x");
    }));
    testing::internal::GetCapturedStderr();
    // Both calls were made, the second up to its throw, so the counter is 2 while only one report
    // exists.
    EXPECT_EQ(2, calls);
    EXPECT_EQ(1u, log.Entries().size());
}

// A log that echoes to standard error already carries the report there: it appears once.
TEST(aGuard, EchoingLogCarriesTheOnlyStandardErrorLine)
{
    // The third argument turns on the echo to standard error.
    aLog log("", 0, true, false);
    testing::internal::CaptureStderr();
    A_GUARD_BEGIN
        throw 1;
    A_GUARD_END
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, text.find(" | Error    | "));
    EXPECT_NE(std::string::npos, text.find(std::string("Error: ") + kThisFile + "("));
    // First and last occurrence are at the same place, so the report is there exactly once. The
    // check before this one rules out that both searches found nothing.
    EXPECT_EQ(text.find("Error: " + std::string(kThisFile)), text.rfind("Error: " + std::string(kThisFile)));
}

TEST(aGuard, FilteredOrSilencedEchoStillReachesStandardError)
{
    // Two ways to lose the echo: at LevelError a filter that does not match the report, and one
    // level higher the threshold itself, with an empty filter.
    for (int32_t level : {static_cast<int32_t>(aLog::LevelError), static_cast<int32_t>(aLog::LevelError) + 1}) {
        aLog log("", 0, true, false);
        log.SetFilter(level == aLog::LevelError ? "*Unit*" : "");
        log.SetLevel(level);
        testing::internal::CaptureStderr();
        A_GUARD_BEGIN
            throw 1;
        A_GUARD_END
        std::string text = testing::internal::GetCapturedStderr();
        // The text starts with the bare report, without the time stamp and level of a log line, so
        // it was written directly and not by the log.
        EXPECT_EQ(0u, text.find(std::string("Error: ") + kThisFile + "(")) << level << " " << text;
        EXPECT_EQ(std::string::npos, text.find(" | Error    | ")) << level;
    }
}

class ThrowingLog : public aLog {
public:
    ThrowingLog() : aLog("", 0, false, false) {}
    // Stands for a log that fails while the guard is already handling an exception.
    void Write(int32_t, const char*) override { throw std::runtime_error("log broken"); }
};

TEST(aGuard, AFailingLogDoesNotEscapeTheGuard)
{
    ThrowingLog log;
    testing::internal::CaptureStderr();
    bool continued = false;
    // The log's own exception must be caught too. Otherwise it would leave the guarded block and
    // the line after it would not run.
    A_GUARD_BEGIN
        throw 3;
    A_GUARD_END
    continued = true;
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(continued);
    EXPECT_EQ(0u, text.find(std::string("Error: ") + kThisFile + "("));
}

TEST(aGuard, RelativePathTable)
{
    struct Case {
        const char* file;
        const char* relative;
    };
    // The path is cut after "SW/Source/", whether or not folders come before it. A name without
    // that part stays whole, and null gives an empty text.
    const Case cases[] = {
        {"/work/main/SW/Source/simulator/Src/runtime/Unit.cpp", "simulator/Src/runtime/Unit.cpp"},
        {"SW/Source/protocol/CMsg.cpp", "protocol/CMsg.cpp"},
        {"Unit.cpp", "Unit.cpp"},
        {nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.relative, aGuardRelativePath(c.file));
}

}  // namespace
