// ctest-labels: threaded
// The unit's inputs and outputs: settings and their refusals, start levels, the Write lines, inputs
// following the current frame status (polled and reported only when used), timed pulses on their
// own threads, bounded indexes, the cap on pulses, a pulse thread that cannot start, the tick
// count's wrap for pulses and the input filter, and destruction while pulses run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CFrameStatus.h"
#include "CIO.h"
#include "CIOOutputActuator.h"
#include "DetectionFixtures.h"
#include "IFrameStatusSource.h"
#include "IIOManagerEH.h"
#include "aLog.h"
#include "platform/Clock.h"

namespace {

// Upper limit for every wait in these tests. A wait returns as soon as its condition holds, so the
// full ten seconds pass only when something fails to happen.
constexpr auto kBound = std::chrono::seconds(10);

// Every log line in order; a test can wait for a line to appear.
class LineLog : public aLog {
public:
    // No test hands this log to a CIO; the lines arrive through the aLog base. As a fixture member
    // it outlives every CIO that a test body creates, including the threads that still log during
    // destruction.
    LineLog() : aLog("", 0, false, false) { SetLevel(LevelDebug); }
    void Write(int32_t /*level*/, const char* text) override
    {
        // Lines come from the test thread as well as from the timer and pulse threads, so the list
        // is only touched under the mutex. A null text is kept as an empty line.
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.emplace_back(text != nullptr ? text : "");
        changed_.notify_all();
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return lines_;
    }
    // Only whole lines count, not parts of them, and only those logged since the last Clear.
    int Count(const std::string& text) const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        int count = 0;
        for (const std::string& line : lines_)
            count += line == text ? 1 : 0;
        return count;
    }
    bool Has(const std::string& text) const { return Count(text) > 0; }
    // Position of the first line equal to text at or after from; -1 when none.
    int Find(const std::string& text, int from = 0) const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // The search includes position from itself. A from of -1 becomes the largest size_t, so
        // the loop does not run and the result is -1: in a chain of searches, one missing line
        // makes all later ones fail too.
        for (size_t i = static_cast<size_t>(from); i < lines_.size(); ++i) {
            if (lines_[i] == text)
                return static_cast<int>(i);
        }
        return -1;
    }
    bool WaitFor(const std::string& text, int count = 1)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        // The lines are counted here directly because Count would lock the mutex that this wait
        // already holds. Lines logged before the call count as well, so a line that came early is
        // not missed.
        return changed_.wait_for(hold, kBound, [&] {
            int seen = 0;
            for (const std::string& line : lines_)
                seen += line == text ? 1 : 0;
            return seen >= count;
        });
    }
    // Tests call this after Initialize when they look for lines that the start-up also writes, so
    // that an old line cannot satisfy a later check.
    void Clear()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// Polls a condition until it holds or the bound passes.
bool WaitUntil(const std::function<bool()>& condition)
{
    // The deadline uses the steady clock, not the platform clock, so a TickClock in the same test
    // does not change it. The condition is tested once more after the last sleep, even if the
    // deadline passed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Frame statuses with chosen inputs; the test picks the current one.
class FakeFrames : public IFrameStatusSource {
public:
    // Adds a frame status with inputs 0 and 1 and returns its index.
    int Add(bool input0, bool input1)
    {
        // The status gets its own list position as its constructor argument, the same number that
        // Add returns and Show accepts.
        std::unique_ptr<CFrameStatus> status(new CFrameStatus(static_cast<int32_t>(statuses_.size())));
        status->SetInput(0, input0);
        status->SetInput(1, input1);
        statuses_.push_back(std::move(status));
        return static_cast<int>(statuses_.size()) - 1;
    }
    // Takes effect at the next read of the current status. Any index is accepted here; one outside
    // the list makes the getter return null.
    void Show(int index) { current_.store(index); }
    const CFrameStatus* GetCurrentFrameStatus() const override
    {
        const int index = current_.load();
        // Covers both the start value -1, before any Show, and an index past the end; pollers then
        // see no frame status at all.
        if (index < 0 || index >= static_cast<int>(statuses_.size()))
            return nullptr;
        return statuses_[static_cast<size_t>(index)].get();
    }

private:
    std::vector<std::unique_ptr<CFrameStatus>> statuses_;  // built before any poll
    std::atomic<int> current_{-1};
};

// Keeps reported changes in the order they arrive, as pairs of input and state. Reports can come
// from another thread than the test's, hence the lock and the condition variable.
class RecordingHandler : public IIOManagerEH {
public:
    void OnInputChange(int32_t input, int32_t state) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        changes_.emplace_back(input, state);
        changed_.notify_all();
    }
    bool WaitForCount(size_t count)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        // Returns at count or more, so a surplus report does not fail here; it shows up when the
        // test compares the whole list from Changes.
        return changed_.wait_for(hold, kBound, [&] { return changes_.size() >= count; });
    }
    std::vector<std::pair<int32_t, int32_t>> Changes() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return changes_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<int32_t, int32_t>> changes_;
};

// A tick count the test sets, advancing by step on every read; the wall clock and sleeps stay real.
class TickClock : public platform::ClockSource {
public:
    // Installs itself as the platform clock for as long as it lives, and the destructor puts the
    // default back. Declare it before the CIO, so that the CIO and its threads are gone before the
    // clock is.
    TickClock(uint32_t start, uint32_t step) : tick_(start), step_(step) { platform::SetClockSource(this); }
    ~TickClock() override { platform::SetClockSource(nullptr); }
    int64_t NowMicroseconds() override { return platform::SystemClock().NowMicroseconds(); }
    // Returns the count before the step is added: the first read gives start, the second start +
    // step. The unsigned sum wraps, so 0xFFFFFF00 followed by a step of 100000 reads 99744. With
    // step 0 the count stands still until Set.
    uint32_t TickCount() override { return tick_.fetch_add(step_.load()); }
    void SleepMs(int32_t ms) override { platform::SystemClock().SleepMs(ms); }
    void Set(uint32_t tick) { tick_.store(tick); }

private:
    std::atomic<uint32_t> tick_;
    std::atomic<uint32_t> step_;
};

// One set of [IO] values for WriteGlobals; a null pointer leaves the key out of the file. The
// defaults give a start that succeeds, with all outputs off, both inputs used and no filter time.
struct Settings {
    const char* defaultValues = "INACTIVE";  // null: key missing
    const char* outputType = "NORMAL";
    const char* inputFilterTime = nullptr;
    const char* usedInputs = "0,1";
};

class IOTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }

    std::string WriteGlobals(const Settings& settings)
    {
        const std::string path = folder_.Path() + "/Globals.ini";
        // Every call overwrites the same Globals.ini, so a CIO has to be initialized before
        // settings for the next one are written.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "[Global]\nLogLevel=0\n[IO]\n";
        if (settings.defaultValues != nullptr)
            out << "DefaultValues=" << settings.defaultValues << "\n";
        if (settings.outputType != nullptr)
            out << "OutputType=" << settings.outputType << "\n";
        if (settings.inputFilterTime != nullptr)
            out << "InputFilterTime=" << settings.inputFilterTime << "\n";
        if (settings.usedInputs != nullptr)
            out << "UsedInputs=" << settings.usedInputs << "\n";
        return path;
    }

    // Destroys io on another thread; false when that does not finish within the bound.
    static bool DestroyWithinBound(std::unique_ptr<CIO>& io)
    {
        // Ownership moves to the task, so the caller's pointer is null afterwards and cannot
        // delete the object a second time.
        CIO* raw = io.release();
        std::future<void> done = std::async(std::launch::async, [raw] { delete raw; });
        return done.wait_for(kBound) == std::future_status::ready;
    }

    LineLog log_;
    TempFolder folder_;
};

// ---------------------------------------------------------------------------------------------
// Settings

struct SettingsCase {
    const char* name;
    Settings settings;
    bool ok;
    const char* line;  // a line that must be logged, or null
    // Bit n is the level of output n, so 63 means that all six outputs are at 1.
    int32_t outputBits;
    bool used0;
    bool used1;
};

// The start level is the exclusive or of active and inverse: active normal and inactive inverse
// give 63, the other two combinations give 0. Refused settings must leave no trace, so "0,x" marks
// no input although its first item is valid, and the INVERSE outputs in that row stay at 0.
TEST_F(IOTest, ReadsSettingsAndRefusesBadOnesWithTheirLines)
{
    const SettingsCase cases[] = {
        {"inactive normal", {"inactive", "normal", nullptr, "0"}, true, "IO: Used inputs are(0)", 0, true, false},
        {"inactive inverse", {"INACTIVE", "Inverse", nullptr, "1"}, true, nullptr, 63, false, true},
        {"active normal", {"Active", "NORMAL", nullptr, "0,1"}, true, nullptr, 63, true, true},
        {"active inverse", {"ACTIVE", "INVERSE", nullptr, "0,1"}, true, nullptr, 0, true, true},
        {"default values missing", {nullptr, "NORMAL", nullptr, "0"}, false,
         "IO: Missing or wrong configuration parameter (IO/DefaultValues)", 0, false, false},
        {"default values wrong", {"on", "NORMAL", nullptr, "0"}, false,
         "IO: Wrong configuration parameter (IO/DefaultValues) 'ON', allowed ( 'ACTIVE' / 'INACTIVE')", 0, false,
         false},
        {"output type missing", {"ACTIVE", nullptr, nullptr, "0"}, false,
         "IO: Missing or wrong configuration parameter (IO/OutputType)", 0, false, false},
        {"output type wrong", {"ACTIVE", "reverse", nullptr, "0"}, false,
         "IO: Wrong configuration parameter (IO/OutputType) 'REVERSE', allowed ( 'NORMAL' / 'INVERSE')", 0, false,
         false},
        {"used inputs missing", {"INACTIVE", "NORMAL", nullptr, nullptr}, true,
         "IO: Missing or wrong configuration parameter (IO/UsedInputs), assuming \"none\"", 0, false, false},
        {"used inputs item not a number", {"INACTIVE", "INVERSE", nullptr, "0,x"}, false,
         "IO: Invalid configuration parameter (IO/UsedInputs=x)", 0, false, false},
        {"used inputs item with letters", {"INACTIVE", "NORMAL", nullptr, "1x"}, false,
         "IO: Invalid configuration parameter (IO/UsedInputs=1x)", 0, false, false},
        {"used inputs item out of 32 bits", {"INACTIVE", "NORMAL", nullptr, "99999999999"}, false,
         "IO: Invalid configuration parameter (IO/UsedInputs=99999999999)", 0, false, false},
        {"used inputs above 3", {"INACTIVE", "NORMAL", nullptr, "7"}, false,
         "IO: Wrong parameter IO/UsedInputs '7' invalid value 7 '7'", 0, false, false},
        {"used inputs negative", {"INACTIVE", "NORMAL", nullptr, "1,-1"}, false,
         "IO: Wrong parameter IO/UsedInputs '1,-1' invalid value -1 '1,-1'", 0, false, false},
        {"used inputs empty item", {"INACTIVE", "NORMAL", nullptr, "0,,1"}, true, "IO: Used inputs are(0,,1)", 0,
         true, true},
        {"used inputs 2 and 3 mark nothing", {"INACTIVE", "NORMAL", nullptr, "2,3"}, true, nullptr, 0, false,
         false},
        {"used inputs with blanks", {"INACTIVE", "NORMAL", nullptr, "1 , 3"}, true, "IO: Used inputs are(1 , 3)", 0,
         false, true},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a line logged by an earlier row could satisfy the check of the current
        // one.
        log_.Clear();
        std::unique_ptr<CIO> io(new CIO());
        EXPECT_EQ(io->Initialize(WriteGlobals(c.settings).c_str(), nullptr), c.ok);
        if (c.line != nullptr) {
            EXPECT_TRUE(log_.Has(c.line)) << c.line;
        }
        EXPECT_EQ(io->GetOutputBits(), c.outputBits);
        EXPECT_EQ(io->IsInputUsed(0), c.used0);
        EXPECT_EQ(io->IsInputUsed(1), c.used1);
        // The list of used inputs is logged exactly when the settings are accepted. A missing key
        // is accepted as an empty list, so that row expects "IO: Used inputs are()".
        EXPECT_EQ(log_.Has("IO: Used inputs are(" + std::string(c.settings.usedInputs != nullptr
                                                                    ? c.settings.usedInputs
                                                                    : "") + ")"),
                  c.ok);
        // Refused objects are destroyed under the same time limit, since destruction has to work
        // after a failed Initialize too.
        EXPECT_TRUE(DestroyWithinBound(io));
    }
}

TEST_F(IOTest, InputFilterTimeFallsBackToZero)
{
    // Only a complete, non-negative number is kept: "12ms" gives 0, not 12. A bad filter time does
    // not refuse the start, unlike a bad DefaultValues or OutputType.
    const std::pair<const char*, int32_t> cases[] = {
        {"250", 250}, {nullptr, 0}, {"-5", 0}, {"abc", 0}, {"12ms", 0}, {"0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first != nullptr ? c.first : "(missing)");
        Settings settings;
        settings.inputFilterTime = c.first;
        CIO io;
        ASSERT_TRUE(io.Initialize(WriteGlobals(settings).c_str(), nullptr));
        EXPECT_EQ(io.GetInputFilterTime(), c.second);
    }
}

TEST_F(IOTest, MissingGlobalsFileRefusesAndLeavesOutputsAtZero)
{
    CIO io;
    EXPECT_FALSE(io.Initialize((folder_.Path() + "/none.ini").c_str(), nullptr));
    // A file that is not there looks like one without keys, so the complaint names the first key
    // that is needed.
    EXPECT_TRUE(log_.Has("IO: Missing or wrong configuration parameter (IO/DefaultValues)"));
    EXPECT_EQ(io.GetOutputBits(), 0);
    // This would be the first Write line of a normal start; its absence shows that the outputs
    // were not driven at all.
    EXPECT_FALSE(log_.Has("IO.Write(0,1)=17 OutputType:normal"));
}

TEST_F(IOTest, InitializationLogsItsStepsInOrder)
{
    Settings settings;
    settings.defaultValues = "ACTIVE";
    CIO io;
    ASSERT_TRUE(io.Initialize(WriteGlobals(settings).c_str(), nullptr));
    const int start = log_.Find("IO.Initialize()");
    ASSERT_GE(start, 0);
    // Each search begins where the previous one ended, which proves the order and not just the
    // presence of the lines. For every output that is a write to off, then SetBit, then a write to
    // on, so even outputs configured as active are first switched off.
    int at = start;
    for (int output = 0; output < CIO::kOutputCount; ++output) {
        // The shift is cut to eight bits: output 0 gives 16 and output 3 gives 128, but outputs 4
        // and 5 give 0. The off line adds the output's own bit, so output 0 logs 17 and then 16,
        // and output 4 logs 16 and then 0.
        const int inactive = (1 << (output + 4)) & 0xFF;
        at = log_.Find("IO.Write(" + std::to_string(output) + ",1)=" + std::to_string(inactive + (1 << output)) +
                           " OutputType:normal",
                       at);
        ASSERT_GT(at, 0) << "output " << output;
        at = log_.Find("IO.SetBit(" + std::to_string(output) + ",-1)", at);
        ASSERT_GT(at, 0) << "output " << output;
        at = log_.Find("IO.Write(" + std::to_string(output) + ",0)=" + std::to_string(inactive) +
                           " OutputType:normal",
                       at);
        ASSERT_GT(at, 0) << "output " << output;
    }
    // Channel 1 is read before channel 0, the opposite of the order in which PollInputs looks at
    // the inputs.
    const int channel1 = log_.Find("IO.GetChannelChanged(1,0)", at);
    ASSERT_GT(channel1, 0);
    EXPECT_GT(log_.Find("IO.GetChannelChanged(0,0)", channel1), channel1);
    EXPECT_EQ(io.GetOutputBits(), 63);
    EXPECT_EQ(io.GetInputBits(), 0);
}

// ---------------------------------------------------------------------------------------------
// Output levels and the Write line

struct WriteCase {
    const char* outputType;
    bool activate;  // SetBit(output, -1), else SetBit then ResetBit
    int32_t output;
    const char* line;
    // What GetOutput returns afterwards. It is the opposite of the second number in the Write
    // line: Write(0,0) goes with level 1 and Write(0,1) with level 0, for both output types.
    uint8_t level;
};

TEST_F(IOTest, WriteLinesAndLevelsFollowTheOutputType)
{
    const WriteCase cases[] = {
        {"NORMAL", true, 0, "IO.Write(0,0)=16 OutputType:normal", 1},
        {"NORMAL", false, 0, "IO.Write(0,1)=17 OutputType:normal", 0},
        {"NORMAL", true, 5, "IO.Write(5,0)=0 OutputType:normal", 1},
        {"NORMAL", false, 5, "IO.Write(5,1)=32 OutputType:normal", 0},
        {"NORMAL", true, 3, "IO.Write(3,0)=128 OutputType:normal", 1},
        {"NORMAL", false, 3, "IO.Write(3,1)=136 OutputType:normal", 0},
        {"INVERSE", true, 0, "IO.Write(0,1)=17 OutputType:inverse", 0},
        {"INVERSE", false, 0, "IO.Write(0,0)=16 OutputType:inverse", 1},
        {"INVERSE", true, 4, "IO.Write(4,1)=16 OutputType:inverse", 0},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(std::string(c.outputType) + " " + c.line);
        Settings settings;
        settings.outputType = c.outputType;
        CIO io;
        ASSERT_TRUE(io.Initialize(WriteGlobals(settings).c_str(), nullptr));
        // Initialize has already written off lines such as IO.Write(0,1)=17, so they are dropped
        // before the call under test.
        log_.Clear();
        ASSERT_TRUE(io.SetBit(c.output, -1));
        // The output is switched on first and the log cleared again, so the line found below can
        // only come from ResetBit.
        if (!c.activate) {
            log_.Clear();
            ASSERT_TRUE(io.ResetBit(c.output));
            EXPECT_TRUE(log_.Has("IO.ResetBit(" + std::to_string(c.output) + ")"));
        } else {
            EXPECT_TRUE(log_.Has("IO.SetBit(" + std::to_string(c.output) + ",-1)"));
        }
        EXPECT_TRUE(log_.Has(c.line));
        EXPECT_EQ(io.GetOutput(c.output), c.level);
        // The other five outputs keep their inactive level, 0 for NORMAL and 1 for INVERSE.
        // Activating output 4 under INVERSE therefore leaves 63 - 16 = 47, while under NORMAL
        // activating output 5 gives 32.
        EXPECT_EQ(io.GetOutputBits(), c.level != 0 ? (1 << c.output) | (c.outputType[0] == 'I' ? 63 : 0)
                                                   : (c.outputType[0] == 'I' ? 63 & ~(1 << c.output) : 0));
    }
}

TEST_F(IOTest, SetBitZeroWithoutPulseSwitchesOnThenOff)
{
    CIO io;
    ASSERT_TRUE(io.Initialize(WriteGlobals(Settings()).c_str(), nullptr));
    log_.Clear();
    // With no pulse running on the output, duration 0 does all its work inside the call, so the
    // lines and the level can be checked without waiting.
    ASSERT_TRUE(io.SetBit(3, 0));
    const int set = log_.Find("IO.SetBit(3,0)");
    const int on = log_.Find("IO.Write(3,0)=128 OutputType:normal", set);
    const int reset = log_.Find("IO.ResetBit(3)", on);
    const int off = log_.Find("IO.Write(3,1)=136 OutputType:normal", reset);
    EXPECT_TRUE(set >= 0 && on > set && reset > on && off > reset);
    EXPECT_EQ(io.GetOutput(3), 0);
}

TEST_F(IOTest, BadIndexesAreRefusedOrReadAsZero)
{
    FakeFrames frames;
    // Both inputs and all outputs are put at 1 first. A 0 for a bad index is then a real refusal
    // and not the level of some neighbouring input or output.
    frames.Show(frames.Add(true, true));
    Settings settings;
    settings.defaultValues = "ACTIVE";
    CIO io(&frames);
    ASSERT_TRUE(io.Initialize(WriteGlobals(settings).c_str(), nullptr));
    ASSERT_TRUE(WaitUntil([&] { return io.GetInputBits() == 3; }));
    // Inputs 2 and 3 are refused here although UsedInputs accepts them in its list; only 0 and 1
    // can be read.
    for (int32_t index : {-1, 2, 3, 7, 1000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(io.GetInput(index), 0);
    }
    for (int32_t index : {-1, 6, 7, 99, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(io.GetOutput(index), 0);
        EXPECT_FALSE(io.SetBit(index, -1));
        EXPECT_FALSE(io.SetBit(index, 0));
        EXPECT_FALSE(io.SetBit(index, 500));
        EXPECT_FALSE(io.ResetBit(index));
    }
    EXPECT_TRUE(log_.Has("IO: SetBit(6,500) refused, no such output"));
    EXPECT_TRUE(log_.Has("IO: ResetBit(-1) refused, no such output"));
    // None of the refused calls may have switched a valid output or left a pulse behind.
    EXPECT_EQ(io.GetOutputBits(), 63);
    EXPECT_EQ(io.GetActivePulseCount(), 0);
    EXPECT_EQ(io.GetInput(0), 1);
    EXPECT_EQ(io.GetInput(1), 1);
}

// ---------------------------------------------------------------------------------------------
// Inputs

TEST_F(IOTest, PollFindsOneChangePerCallInputZeroFirst)
{
    FakeFrames frames;
    const int none = frames.Add(false, false);
    const int both = frames.Add(true, true);
    const int second = frames.Add(false, true);
    // Initialize is not called, so the only polls are those the test makes itself and each step
    // can be checked exactly.
    CIO io(&frames);
    int32_t input = -1;
    uint8_t state = 9;
    EXPECT_FALSE(io.PollInputs(input, state));  // no frame shown yet
    frames.Show(none);
    EXPECT_FALSE(io.PollInputs(input, state));
    frames.Show(both);
    // Both inputs differ from the stored state, but one call stores and returns just the first
    // difference. The bits therefore go from 0 to 1 here and to 3 only with the next call.
    ASSERT_TRUE(io.PollInputs(input, state));
    EXPECT_EQ(input, 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(io.GetInputBits(), 1);
    ASSERT_TRUE(io.PollInputs(input, state));
    EXPECT_EQ(input, 1);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(io.GetInputBits(), 3);
    EXPECT_FALSE(io.PollInputs(input, state));
    frames.Show(second);
    ASSERT_TRUE(io.PollInputs(input, state));
    EXPECT_EQ(input, 0);
    EXPECT_EQ(state, 0);
    EXPECT_FALSE(io.PollInputs(input, state));
    frames.Show(99);  // outside the list
    // Without a current status nothing counts as a change and the last known levels stay: input 1
    // is still on, hence 2.
    EXPECT_FALSE(io.PollInputs(input, state));
    EXPECT_EQ(io.GetInputBits(), 2);
}

TEST_F(IOTest, ChangeOfAnUnusedInputIsStoredAndLoggedButNotReported)
{
    FakeFrames frames;
    const int none = frames.Add(false, false);
    const int input1 = frames.Add(false, true);
    const int both = frames.Add(true, true);
    frames.Show(none);
    RecordingHandler handler;
    Settings settings;
    // Only input 0 is used, so changes of input 1 must appear in the log and in the stored bits
    // but not at the handler.
    settings.usedInputs = "0";
    CIO io(&frames);
    ASSERT_TRUE(io.Initialize(WriteGlobals(settings).c_str(), &handler));
    frames.Show(input1);
    ASSERT_TRUE(log_.WaitFor("IO PollChanges 1,1"));
    EXPECT_EQ(io.GetInput(1), 1);
    EXPECT_EQ(io.GetInputBits(), 2);
    // Input 1 is already on, so the only difference left is input 0, which gives the first report.
    frames.Show(both);
    ASSERT_TRUE(handler.WaitForCount(1));
    ASSERT_TRUE(log_.WaitFor("IO PollChanges 0,1"));
    frames.Show(none);
    ASSERT_TRUE(handler.WaitForCount(2));
    // Both inputs went off together, and input 1 is handled in a later poll than input 0. Waiting
    // for its line makes sure that poll has happened before the bits are compared with 0.
    ASSERT_TRUE(log_.WaitFor("IO PollChanges 1,0"));
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 1}, {0, 0}};
    EXPECT_EQ(handler.Changes(), expected);
    EXPECT_EQ(io.GetInputBits(), 0);
}

TEST_F(IOTest, BothInputsChangingInOneFrameAreReportedInTwoPollsInputZeroFirst)
{
    FakeFrames frames;
    const int none = frames.Add(false, false);
    const int both = frames.Add(true, true);
    frames.Show(none);
    RecordingHandler handler;
    CIO io(&frames);
    ASSERT_TRUE(io.Initialize(WriteGlobals(Settings()).c_str(), &handler));
    frames.Show(both);
    ASSERT_TRUE(handler.WaitForCount(2));
    // The two reports come from two polls of the same frame, since one poll hands out a single
    // change.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 1}, {1, 1}};
    EXPECT_EQ(handler.Changes(), expected);
    const int first = log_.Find("IO PollChanges 0,1");
    EXPECT_GT(log_.Find("IO PollChanges 1,1", first), first);
}

TEST_F(IOTest, StartPollReportsTheFrameAndTheTimerReportsItAgainAfterTheChannelRead)
{
    // The start-up poll finds input 0 on; the channel read that follows stores both inputs as
    // inactive, so the first timer poll finds and reports input 0 once more.
    FakeFrames frames;
    frames.Show(frames.Add(true, false));
    RecordingHandler handler;
    CIO io(&frames);
    ASSERT_TRUE(io.Initialize(WriteGlobals(Settings()).c_str(), &handler));
    const int poll = log_.Find("IO PollChanges 0,1");
    ASSERT_GE(poll, 0);
    // The channel read is logged after the start-up poll, and it is what makes the stored state
    // differ from the frame again.
    EXPECT_GT(log_.Find("IO.GetChannelChanged(0,0)", poll), poll);
    ASSERT_TRUE(handler.WaitForCount(2));
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 1}, {0, 1}};
    EXPECT_EQ(handler.Changes(), expected);
    EXPECT_EQ(io.GetInput(0), 1);
}

TEST_F(IOTest, StartPollWithoutAHandlerIsOnlyLogged)
{
    FakeFrames frames;
    frames.Show(frames.Add(false, true));
    CIO io(&frames);
    ASSERT_TRUE(io.Initialize(WriteGlobals(Settings()).c_str(), nullptr));
    EXPECT_TRUE(log_.Has("IO PollChanges 1,1"));
    // The second line comes from the timer: the start-up channel read cleared the stored state, so
    // the same frame counts as a change once more.
    ASSERT_TRUE(log_.WaitFor("IO PollChanges 1,1", 2));
    EXPECT_EQ(io.GetInput(1), 1);
}

TEST_F(IOTest, WithoutFrameStatusTheInputsStayInactive)
{
    RecordingHandler handler;
    // Built without a frame status source, so there is nothing for the polls to read and
    // Initialize still succeeds.
    CIO io;
    ASSERT_TRUE(io.Initialize(WriteGlobals(Settings()).c_str(), &handler));
    EXPECT_EQ(io.GetInputBits(), 0);
    EXPECT_TRUE(handler.Changes().empty());
}

TEST_F(IOTest, InputFilterHoldsAcrossTheTickWrap)
{
    // This start lies 256 ticks before the wrap: start + 500 reads as 244 and start + 1001 as 745.
    // Comparing raw counts would go wrong here; only the unsigned difference gives the time
    // passed.
    const uint32_t start = 0xFFFFFF00u;
    TickClock clock(start, 0);
    Settings settings;
    settings.inputFilterTime = "1000";
    CIO io;
    ASSERT_TRUE(io.Initialize(WriteGlobals(settings).c_str(), nullptr));
    // Both channels were found inactive at start; channel 0 now reads active.
    io.SetCurrentChannels(0x62);
    int32_t channel = -1;
    uint8_t state = 9;
    clock.Set(start + 500);  // wrapped past 0, inside the filter time
    EXPECT_FALSE(io.GetChannelChanged(channel, state));
    clock.Set(start + 1000);
    // The filter time has to be exceeded, not just reached: 1000 ticks are still refused and 1001
    // are accepted.
    EXPECT_FALSE(io.GetChannelChanged(channel, state));
    clock.Set(start + 1001);
    ASSERT_TRUE(io.GetChannelChanged(channel, state));
    EXPECT_EQ(channel, 0);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(io.GetInput(0), 1);
    EXPECT_TRUE(log_.Has("IO.GetChannelChanged(0,1)"));
    // An accepted change is stored, so it is handed out only once.
    EXPECT_FALSE(io.GetChannelChanged(channel, state));
}

// ---------------------------------------------------------------------------------------------
// Pulses

TEST_F(IOTest, PulseSwitchesOnAndEndsOnItsOwn)
{
    CIO io;
    ASSERT_TRUE(io.Initialize(WriteGlobals(Settings()).c_str(), nullptr));
    log_.Clear();
    ASSERT_TRUE(io.SetBit(2, 1000));
    // SetBit switches the output before it returns; only the end of the pulse happens on the
    // pulse's own thread.
    EXPECT_EQ(io.GetOutput(2), 1);
    EXPECT_EQ(io.GetActivePulseCount(), 1);
    EXPECT_TRUE(log_.Has("IO.SetBit(2,1000)"));
    ASSERT_TRUE(log_.WaitFor("IO.Write(2,1)=68 OutputType:normal"));
    EXPECT_EQ(io.GetOutput(2), 0);
    // The count may still be 1 for a moment after the last Write line, so it is polled instead of
    // being read once.
    ASSERT_TRUE(WaitUntil([&] { return io.GetActivePulseCount() == 0; }));
    // The end of a pulse writes the output directly and does not go through ResetBit, so that line
    // must not appear.
    EXPECT_FALSE(log_.Has("IO.ResetBit(2)"));
}

TEST_F(IOTest, InversePulseHoldsLevelZeroUntilItEnds)
{
    Settings settings;
    settings.outputType = "INVERSE";
    CIO io;
    ASSERT_TRUE(io.Initialize(WriteGlobals(settings).c_str(), nullptr));
    ASSERT_EQ(io.GetOutputBits(), 63);
    ASSERT_TRUE(io.SetBit(1, 200));
    // Output 1 carries the value 2, so the active level 0 leaves 63 - 2 = 61.
    EXPECT_EQ(io.GetOutputBits(), 61);
    ASSERT_TRUE(WaitUntil([&] { return io.GetActivePulseCount() == 0; }));
    EXPECT_EQ(io.GetOutputBits(), 63);
}

TEST_F(IOTest, OverlappingPulsesHoldTheOutputUntilTheLaterEnds)
{
    CIO io;
    ASSERT_TRUE(io.Initialize(WriteGlobals(Settings()).c_str(), nullptr));
    ASSERT_TRUE(io.SetBit(1, 100));
    ASSERT_TRUE(io.SetBit(1, 1500));
    // When the count drops from 2 to 1 the short pulse is over, yet the output stays on, because
    // only the last pulse still running on an output switches it off.
    ASSERT_TRUE(WaitUntil([&] { return io.GetActivePulseCount() == 1; }));
    EXPECT_EQ(io.GetOutput(1), 1);
    ASSERT_TRUE(WaitUntil([&] { return io.GetActivePulseCount() == 0; }));
    EXPECT_EQ(io.GetOutput(1), 0);
}

TEST_F(IOTest, SetBitZeroEndsARunningPulseAtOnce)
{
    CIO io;
    ASSERT_TRUE(io.Initialize(WriteGlobals(Settings()).c_str(), nullptr));
    // 600000 ms is ten minutes, far beyond the test's time limit, so an end seen below can only
    // come from SetBit(4,0).
    ASSERT_TRUE(io.SetBit(4, 600000));
    ASSERT_TRUE(io.SetBit(5, 600000));
    log_.Clear();
    ASSERT_TRUE(io.SetBit(4, 0));
    ASSERT_TRUE(WaitUntil([&] { return io.GetOutput(4) == 0; }));
    ASSERT_TRUE(WaitUntil([&] { return io.GetActivePulseCount() == 1; }));
    // With a pulse running, duration 0 leaves the switching off to that pulse. Without one, SetBit
    // calls ResetBit itself and this line would appear.
    EXPECT_FALSE(log_.Has("IO.ResetBit(4)"));
    EXPECT_EQ(io.GetOutput(5), 1);  // another output's pulse runs on
}

TEST_F(IOTest, SetBitForGoodDuringAPulseLastsOnlyUntilThePulseEnds)
{
    CIO io;
    ASSERT_TRUE(io.Initialize(WriteGlobals(Settings()).c_str(), nullptr));
    ASSERT_TRUE(io.SetBit(0, 200));
    // -1 does not cancel the running pulse, and the pulse switches the output off at its end as
    // usual.
    ASSERT_TRUE(io.SetBit(0, -1));
    ASSERT_TRUE(WaitUntil([&] { return io.GetActivePulseCount() == 0; }));
    EXPECT_EQ(io.GetOutput(0), 0);
}

TEST_F(IOTest, DurationBelowMinusOneEndsAtOnce)
{
    CIO io;
    ASSERT_TRUE(io.Initialize(WriteGlobals(Settings()).c_str(), nullptr));
    // Only -1 means for good. Other negative values are accepted as pulses whose time is already
    // over, down to INT_MIN.
    for (int32_t duration : {-2, -5, INT_MIN}) {
        SCOPED_TRACE(duration);
        ASSERT_TRUE(io.SetBit(3, duration));
        ASSERT_TRUE(WaitUntil([&] { return io.GetActivePulseCount() == 0; }));
        EXPECT_EQ(io.GetOutput(3), 0);
    }
}

TEST_F(IOTest, ResetDuringAPulseEndsItWithoutALaterWrite)
{
    CIO io;
    ASSERT_TRUE(io.Initialize(WriteGlobals(Settings()).c_str(), nullptr));
    ASSERT_TRUE(io.SetBit(2, 300));
    log_.Clear();
    ASSERT_TRUE(io.ResetBit(2));
    EXPECT_EQ(io.GetOutput(2), 0);
    ASSERT_TRUE(WaitUntil([&] { return io.GetActivePulseCount() == 0; }));
    // The single line is ResetBit's own. The count is taken after the pulse has gone, so a second
    // write at its end would be seen.
    EXPECT_EQ(log_.Count("IO.Write(2,1)=68 OutputType:normal"), 1);
}

TEST_F(IOTest, PulseStartedBeforeTheTickWrapEndsWhenItsTimeHasPassed)
{
    // The actuator's start reads 0xFFFFFF00; its thread reads the count 100 s later, past the wrap.
    TickClock clock(0xFFFFFF00u, 100000);
    // Declared after the clock, so its pulse thread has ended before the clock is uninstalled.
    // Initialize is left out; SetBit works without it.
    CIO io;
    // In real time this pulse would last 100 s and miss the ten second limit. It ends early only
    // if the wrapped count is read as 99744 - 0xFFFFFF00 = 100000 ticks passed.
    ASSERT_TRUE(io.SetBit(0, 100000));
    ASSERT_TRUE(WaitUntil([&] { return io.GetActivePulseCount() == 0; }));
    EXPECT_EQ(io.GetOutput(0), 0);
}

TEST_F(IOTest, PulsesBeyondTheCapAreRefusedUnchanged)
{
    CIO io;
    ASSERT_TRUE(io.Initialize(WriteGlobals(Settings()).c_str(), nullptr));
    // All pulses go to the same output, which shows that the cap counts pulses and not outputs in
    // use.
    for (int i = 0; i < CIO::kMaxActivePulses; ++i)
        ASSERT_TRUE(io.SetBit(0, 600000)) << i;
    EXPECT_EQ(io.GetActivePulseCount(), CIO::kMaxActivePulses);
    EXPECT_FALSE(io.SetBit(1, 600000));
    EXPECT_TRUE(log_.Has("IO: SetBit(1,600000) refused, 32 pulses running"));
    // The refusal comes before any switching: the output stays off and the usual SetBit line is
    // not logged.
    EXPECT_EQ(io.GetOutput(1), 0);
    EXPECT_FALSE(log_.Has("IO.SetBit(1,600000)"));
    // Switching for good and ending pulses still work at the cap.
    EXPECT_TRUE(io.SetBit(1, -1));
    EXPECT_EQ(io.GetOutput(1), 1);
    // One call with duration 0 ends every pulse on the output, here all of them at once.
    EXPECT_TRUE(io.SetBit(0, 0));
    ASSERT_TRUE(WaitUntil([&] { return io.GetActivePulseCount() == 0; }));
    EXPECT_EQ(io.GetOutput(0), 0);
    // With the old pulses gone there is room again, so a new one is accepted.
    EXPECT_TRUE(io.SetBit(1, 50));
}

// An actuator whose thread cannot be created.
class FailingActuator : public CIOOutputActuator {
public:
    explicit FailingActuator(CIO* owner) : CIOOutputActuator(owner) {}

protected:
    // Reports failure without creating anything, which lets the test reach the error path without
    // exhausting real threads.
    bool StartThread() override { return false; }
};

class FailingPulsesIO : public CIO {
protected:
    // CIO gets its actuators from this virtual method, so overriding it is enough to make every
    // pulse of this object fail to start.
    CIOOutputActuator* NewActuator() override { return new FailingActuator(this); }
};

TEST_F(IOTest, PulseWhoseThreadCannotStartIsUndone)
{
    std::unique_ptr<CIO> io(new FailingPulsesIO());
    ASSERT_TRUE(io->Initialize(WriteGlobals(Settings()).c_str(), nullptr));
    EXPECT_FALSE(io->SetBit(2, 500));
    EXPECT_TRUE(log_.Has("IO: SetBit(2,500) can't start the pulse thread"));
    // The output must be back at its old level and the pulse no longer counted. Destruction is
    // then tested too, because waiting for a thread that never ran would hang.
    EXPECT_EQ(io->GetOutput(2), 0);
    EXPECT_EQ(io->GetActivePulseCount(), 0);
    EXPECT_TRUE(DestroyWithinBound(io));
}

TEST_F(IOTest, DestructionEndsRunningPulsesAndWaitsForThem)
{
    std::unique_ptr<CIO> io(new CIO());
    ASSERT_TRUE(io->Initialize(WriteGlobals(Settings()).c_str(), nullptr));
    // Each output gets a ten-minute pulse, so destruction can finish in time only by ending the
    // pulses early and not by waiting them out.
    for (int output = 0; output < CIO::kOutputCount; ++output)
        ASSERT_TRUE(io->SetBit(output, 600000));
    EXPECT_TRUE(DestroyWithinBound(io));
}

TEST_F(IOTest, ManyShortPulsesThenImmediateDestruction)
{
    FakeFrames frames;
    const int none = frames.Add(false, false);
    const int both = frames.Add(true, true);
    frames.Show(none);
    // The fixed seed makes the sequence of outputs and durations repeat from run to run; only the
    // thread timing varies.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int32_t> duration(1, 200);
    std::uniform_int_distribution<int32_t> output(0, CIO::kOutputCount - 1);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Declared before the CIO, like the frames outside the loop, so both are still there for
        // any poll that runs during destruction.
        RecordingHandler handler;
        std::unique_ptr<CIO> io(new CIO(&frames));
        ASSERT_TRUE(io->Initialize(WriteGlobals(Settings()).c_str(), &handler));
        std::atomic<bool> stop(false);
        // Reads inputs and outputs while pulses and polls change them. The index round % 3
        // includes 2, which is no valid input, so the refusal path runs concurrently as well.
        std::thread reader([&] {
            while (!stop.load()) {
                (void)io->GetInputBits();
                (void)io->GetOutputBits();
                (void)io->GetInput(round % 3);
            }
        });
        // The shown frame alternates between rounds, so inputs change while the pulses below are
        // being started.
        frames.Show(round % 2 == 0 ? both : none);
        // Thirty pulses stay below the cap of 32, so the cap refuses none of them even if all are
        // still running.
        for (int i = 0; i < 30; ++i)
            io->SetBit(output(random), duration(random));
        io->SetBit(output(random), 0);
        io->ResetBit(output(random));
        stop.store(true);
        // The reader uses io, so it must have ended before io is destroyed; pulses may still be
        // running at that point, which is what the round is meant to cover.
        reader.join();
        ASSERT_TRUE(DestroyWithinBound(io));
    }
}

}  // namespace
