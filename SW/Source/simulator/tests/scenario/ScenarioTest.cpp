// The scenario: Simulation.ini read into frame statuses (thirteen per second), cars moved between
// their keyframes, the light, communication and inputs switched, bad files refused with their log
// line; the frame status's own operations; the zoom request, pause flag and snapshot hand-over.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CFrameStatus.h"
#include "CSimu.h"
#include "CSimuSnapshot.h"
#include "DetectionFixtures.h"
#include "ISimuSnapshotEH.h"
#include "ISimuSnapshotSource.h"
#include "aLog.h"

namespace {

// A log kept in memory with each line's level, current while it lives.
class LevelLog : public aLog {
public:
    // The level is opened to Debug so that the Verbose lines compared by some tests are let
    // through to Write.
    LevelLog() : aLog("", 0, false, false) { SetLevel(LevelDebug); }
    // A null text is kept as an empty string, because std::string can't be built from a null
    // pointer.
    void Write(int32_t level, const char* text) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.emplace_back(level, text != nullptr ? text : "");
    }
    // Level of the first line that holds the text, or -1.
    int32_t LevelOf(const std::string& text) const
    {
        // The lines are searched from the oldest, so a text logged twice at different levels gives
        // the level of its first appearance.
        std::lock_guard<std::mutex> hold(mutex_);
        for (const auto& line : lines_) {
            if (line.second.find(text) != std::string::npos)
                return line.first;
        }
        return -1;
    }
    // Relies on stored levels being zero or higher, since LevelOf answers -1 for a text it doesn't
    // find.
    bool Has(const std::string& text) const { return LevelOf(text) >= 0; }
    // Picks one exact level, not that level and above, and keeps the order of logging, so a test
    // can compare a whole sequence of lines.
    std::vector<std::string> Texts(int32_t level) const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        std::vector<std::string> texts;
        for (const auto& line : lines_) {
            if (line.first == level)
                texts.push_back(line.second);
        }
        return texts;
    }
    // Joined only for failure messages, so that a failed check shows what was logged instead.
    std::string All() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        std::string all;
        for (const auto& line : lines_)
            all += "  [" + std::to_string(line.first) + "] " + line.second + "\n";
        return all;
    }
    // Needed between two loads in one test: a line left from the first would otherwise satisfy or
    // miscount the checks of the second.
    void Clear()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.clear();
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<std::pair<int32_t, std::string>> lines_;
};

// Gives each test its own folder, log and simulation. The log is declared before the simulation,
// so it is destroyed after it and can still take lines while the simulation goes away.
class ScenarioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test writes its file to
        // a path without a folder.
        ASSERT_FALSE(folder_.Path().empty());
        path_ = folder_.Path() + "/Simulation.ini";
        // The file name is set through a static function and isn't tied to simu_, so it has to be
        // in place before Initialize and be cleared again in TearDown.
        CSimu::SetSimulationFile(path_.c_str());
    }
    void TearDown() override { CSimu::SetSimulationFile(""); }

    void Write(const std::string& content)
    {
        // Binary mode keeps "\r\n" and "\n" byte for byte on every platform, which the line-end
        // cases need. Truncation lets a second Load in one test replace the first file completely.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out << content;
    }
    bool Load(const std::string& content)
    {
        // The stream inside Write is closed when Write returns, so Initialize reads the full
        // content.
        Write(content);
        return simu_.Initialize();
    }
    // A missing frame status is recorded as a failure and replaced by an empty one with index -1,
    // so that the caller's chain of calls doesn't go through a null pointer. EXPECT is used
    // because googletest's fatal checks can't stand in a function that returns a value.
    const CFrameStatus& Status(int32_t index)
    {
        const CFrameStatus* status = simu_.GetFrameStatus(index);
        EXPECT_NE(status, nullptr) << "frame status " << index;
        static CFrameStatus none(-1);
        return status != nullptr ? *status : none;
    }
    // Null when the frame status has no car with this id. The pointer belongs to a frame status of
    // the current load, so it must not be kept across another Load or Terminate.
    const SCarStatus* Car(int32_t index, int32_t id) { return Status(index).FindCar(id); }

    TempFolder folder_;
    std::string path_;
    LevelLog log_;
    CSimu simu_;
};

// ---- Files refused, each with its Error line ----

struct RefusedCase {
    const char* name;
    const char* content;
    // Looked up as a part of a logged line, so a row may give just the beginning of a long
    // message.
    const char* errorLine;      // an Error line that must be logged
    const char* alsoLogged;     // another Error line, or null
};

const RefusedCase kRefused[] = {
    {"Empty", "", "Simulation: Simulation.ini hasn't any simulation event.", nullptr},
    {"OnlyComments", "# a comment\n/ another\n\n   \n",
     "Simulation: Simulation.ini hasn't any simulation event.", nullptr},
    {"CarOnOneLineOnly", "0,CAR1,7,0\n1000,STATUS,1\n",
     "Simulation: Car with id = 7 not initialized correctly.", "Simulation: Initialize, invalid simulation check '"},
    {"CarUnderTwoKinds", "0,CAR1,3,0\n1000,VAN1,3,100\n",
     "Simulation: Car with id = 3 has a different type (file line:1) '1000,VAN1,3,100'.",
     "Simulation: Initialize, invalid simulation check '"},
    {"UnknownLight", "0,TRAFFICLIGHT,blue\n",
     "Simulation: Can't create (file line:0) '0,TRAFFICLIGHT,blue' unrecognized light 'blue'", nullptr},
    {"UnknownKeyword", "0,BICYCLE,1,100\n", "Simulation: Can't create (file line:0) '0,BICYCLE,1,100'",
     "Simulation: No valid line:0 strType:BICYCLE '0,BICYCLE,1,100'."},
    {"CommentNotInFirstColumn", "0,STATUS,1\n  # indented\n", "Simulation: Can't create (file line:1) '  # indented'",
     "Simulation: No valid line:1 strType: '  # indented'."},
    {"TimeOffTheSecond", "1500,STATUS,0\n1500,STATUS,1\n",
     "Simulation: Time 1500 ms is not a whole second (file line:0) '1500,STATUS,0'", nullptr},
    {"StrayShortLineShiftsTime", "0,STATUS,0\n500\n1000,STATUS,1\n",
     "Simulation: Time 1500 ms is not a whole second (file line:2) '1000,STATUS,1'", nullptr},
    {"NegativeDelay", "2000,STATUS,0\n-1000,STATUS,1\n",
     "Simulation: Negative delay -1000 (file line:1) '-1000,STATUS,1'", nullptr},
    {"TimeBackThroughShortLines", "2000,STATUS,0\n-99\n-99\n-99\n-99\n-99\n-99\n-99\n-99\n-99\n-99\n-10\n0,STATUS,1\n",
     "Simulation: Time 1000 ms comes before the previous line's 2000 ms (file line:12) '0,STATUS,1'", nullptr},
    {"LongerThanAnHour", "0,STATUS,1\n3601000,STATUS,0\n",
     "Simulation: Time 3601000 ms is past the longest scenario of 3600000 ms (file line:1) '3601000,STATUS,0'", nullptr},
    {"DelayThatWouldWrap", "2000000000,STATUS,0\n2000000000,STATUS,1\n",
     "Simulation: Time 2000000000 ms is past the longest scenario", nullptr},
    {"DelayBeyond32Bits", "99999999999999,STATUS,0\n",
     "Simulation: Time 2147483647 ms is past the longest scenario", nullptr},
    {"PositionOutOfRange", "0,CAR1,1,5000000\n1000,CAR1,1,0\n",
     "Simulation: Car position 5000000 outside -1000000..1000000 (file line:0) '0,CAR1,1,5000000'", nullptr},
    {"NegativePositionOutOfRange", "0,CAR1,1,0\n1000,CAR1,1,-2147483648\n",
     "Simulation: Car position -2147483648 outside -1000000..1000000 (file line:1)", nullptr},
};

class ScenarioRefusedTest : public ScenarioTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ScenarioRefusedTest, RefusesWithItsErrorLineAndKeepsNoFrameStatus)
{
    const RefusedCase& c = GetParam();
    // A plain EXPECT, so that the log and the count are still checked when a file is taken by
    // mistake.
    EXPECT_FALSE(Load(c.content)) << log_.All();
    // One comparison covers text and level: a line never logged gives -1, and a line logged first
    // as a warning gives another level than Error.
    EXPECT_EQ(log_.LevelOf(c.errorLine), aLog::LevelError) << "wanted: " << c.errorLine << "\ngot:\n" << log_.All();
    if (c.alsoLogged != nullptr) {
        EXPECT_EQ(log_.LevelOf(c.alsoLogged), aLog::LevelError) << "wanted: " << c.alsoLogged << "\ngot:\n"
                                                                << log_.All();
    }
    // A refused file must leave nothing half built: the count is 0 and even index 0 has no frame
    // status.
    EXPECT_EQ(simu_.GetFrameStatusCount(), 0);
    EXPECT_EQ(simu_.GetFrameStatus(0), nullptr);
}

// The row's name becomes part of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ScenarioRefusedTest, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST_F(ScenarioTest, MissingFileIsRefusedWithItsPath)
{
    // Replaces the path set by SetUp with one that is never written, so opening the file is what
    // fails.
    CSimu::SetSimulationFile((folder_.Path() + "/absent.ini").c_str());
    EXPECT_FALSE(simu_.Initialize());
    const std::string absent = folder_.Path() + "/absent.ini";
    EXPECT_EQ(log_.LevelOf("Simulation: Initialize Not found '" + absent + "'"), aLog::LevelError) << log_.All();
    EXPECT_EQ(log_.LevelOf("Simulation: Initialize, invalid simulation check '" + absent + "'"), aLog::LevelError);
    EXPECT_EQ(simu_.GetFrameStatusCount(), 0);
}

TEST_F(ScenarioTest, CarOnOneLineIsNamedInTheOrderOfTheMapWalk)
{
    // Ids hash to bucket id >> 4 of 17; one bucket walks newest first.
    const struct {
        const char* content;
        int32_t named;
    } cases[] = {
        {"0,CAR1,40,0\n0,CAR1,1,0\n", 1},
        {"0,CAR1,3,0\n0,CAR1,5,0\n", 5},
        {"0,CAR1,3,0\n0,CAR1,5,0\n1000,CAR1,5,9\n", 3},
    };
    // 40 >> 4 is bucket 2 and 1 >> 4 is bucket 0, so car 1 is named although its line comes
    // second. Cars 3 and 5 share bucket 0, where the newer 5 comes first. In the last row car 5
    // has its two lines, which leaves car 3.
    for (const auto& c : cases) {
        log_.Clear();
        EXPECT_FALSE(Load(c.content));
        const std::string line = "Simulation: Car with id = " + std::to_string(c.named) + " not initialized correctly.";
        EXPECT_TRUE(log_.Has(line)) << c.content << "\n" << log_.All();
        // In the first two rows both cars have a single line, yet just two Error lines are
        // expected: the one naming a car and the one for the failed check. The walk therefore ends
        // at the first bad car.
        EXPECT_EQ(static_cast<int>(log_.Texts(aLog::LevelError).size()), 2) << log_.All();
    }
}

TEST_F(ScenarioTest, TwentyCarsAreTakenAndTheTwentyFirstIsRefused)
{
    std::string twenty;
    for (int id = 1; id <= 20; ++id)
        twenty += "0,CAR1," + std::to_string(id) + ",0\n";
    // Only car 1's second line carries the delay of 1000. Delays add up, so giving it to each car
    // would spread the second lines over twenty seconds instead of putting them all at 1000 ms.
    for (int id = 1; id <= 20; ++id)
        twenty += (id == 1 ? "1000" : "0") + std::string(",CAR1,") + std::to_string(id) + ",100\n";
    ASSERT_TRUE(Load(twenty)) << log_.All();
    // Frame 13 is the first of second 1, where all twenty second lines take effect.
    EXPECT_EQ(Status(13).GetCarCount(), 20);

    EXPECT_FALSE(Load(twenty + "0,CAR2,21,0\n0,CAR2,21,5\n"));
    EXPECT_EQ(log_.LevelOf("Simulation: Car with id = 21 is one car too many, at most 20 (file line:40) "
                           "'0,CAR2,21,0'."),
              aLog::LevelError)
        << log_.All();
    // The failed load also drops the frame statuses of the successful one before it.
    EXPECT_EQ(simu_.GetFrameStatusCount(), 0);
}

TEST_F(ScenarioTest, CheckPassOnlyLogsAnUnknownKeywordOnAShortLineThatInitializeSkips)
{
    // "0,X" is three characters: the check pass skips it, and Initialize skips a short unknown line.
    ASSERT_TRUE(Load("0,X\n0,STATUS,1\n")) << log_.All();
    // The short line isn't merely tolerated: it leaves no Error line at all.
    EXPECT_TRUE(log_.Texts(aLog::LevelError).empty()) << log_.All();
    // Four characters: the check logs it, Initialize refuses it.
    EXPECT_FALSE(Load("0,XY\n0,STATUS,1\n"));
    EXPECT_TRUE(log_.Has("Simulation: No valid line:0 strType:XY '0,XY'."));
    EXPECT_TRUE(log_.Has("Simulation: Can't create (file line:0) '0,XY'"));
}

// ---- Frame statuses built ----

TEST_F(ScenarioTest, ThirteenFrameStatusesForEverySecondUpToTheLastLine)
{
    // The count is (last time in seconds + 1) * 13, since the last line's second is built in full:
    // 5000 ms gives 6 * 13 = 78. The third row reaches the same 5000 ms as 3000 + 2000, which
    // shows that the delays are summed.
    const struct {
        const char* content;
        int32_t count;
    } cases[] = {
        {"0,STATUS,1\n", 13},
        {"0,STATUS,1\n5000,STATUS,0\n", 78},
        {"3000,STATUS,1\n2000,STATUS,0\n", 78},
        {"0,STATUS,1\n1000,STATUS,0\n", 26},
        {"0,STATUS,1\n3600000,STATUS,0\n", 3601 * 13},  // the longest scenario taken
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Load(c.content)) << c.content << log_.All();
        EXPECT_EQ(simu_.GetFrameStatusCount(), c.count) << c.content;
        // The index stored in a frame status must equal its place in the list. ASSERT ends the
        // loop at the first mismatch, as the longest row has 46813 of them to go through.
        for (int32_t i = 0; i < simu_.GetFrameStatusCount(); ++i)
            ASSERT_EQ(Status(i).GetIndex(), i);
        // Both neighbours of the valid range 0 to count - 1 answer null.
        EXPECT_EQ(simu_.GetFrameStatus(-1), nullptr);
        EXPECT_EQ(simu_.GetFrameStatus(c.count), nullptr);
    }
}

TEST_F(ScenarioTest, LogsItsVerboseStepsOnSuccess)
{
    ASSERT_TRUE(Load("0,STATUS,1\n"));
    // The whole list is compared, so the order counts and one more Verbose line during Initialize
    // would fail the test. The double spaces before the dots are part of the texts.
    const std::vector<std::string> expected = {
        "CSimu::Initialize CheckSimulation...",
        "CSimu::Initialize read Simulation.ini  ...",
        "CSimu::Initialize build simulation info  ...",
        "CSimu::Initialize completed",
    };
    EXPECT_EQ(log_.Texts(aLog::LevelVerbose), expected);
}

TEST_F(ScenarioTest, CarMovesUpBetweenTwoKeyframes)
{
    ASSERT_TRUE(Load("0,CAR1,7,0\n2000,CAR1,7,2600\n")) << log_.All();
    ASSERT_EQ(simu_.GetFrameStatusCount(), 39);
    // The keyframes at 0 and 2000 ms are frames 0 and 26, so the step is 2600 / 26 = 100 per
    // frame, and frame 25 stands at 2500.
    for (int32_t j = 0; j <= 25; ++j) {
        const SCarStatus* car = Car(j, 7);
        ASSERT_NE(car, nullptr) << j;
        EXPECT_EQ(car->position, 100 * j) << j;
        EXPECT_FALSE(car->heading) << j;
        EXPECT_FALSE(car->continued) << j;
        EXPECT_EQ(car->kind, CT_CAR_1);
    }
    // From its last keyframe on the car isn't removed but keeps its position to the end of the
    // scenario, with continued set.
    for (int32_t j = 26; j < 39; ++j) {
        EXPECT_EQ(Car(j, 7)->position, 2600) << j;
        EXPECT_TRUE(Car(j, 7)->continued) << j;
        EXPECT_FALSE(Car(j, 7)->heading) << j;
    }
}

TEST_F(ScenarioTest, CarMovingDownHasItsHeadingSetUntilItsSecondKeyframe)
{
    ASSERT_TRUE(Load("0,VAN2,3,2000\n1000,VAN2,3,700\n")) << log_.All();
    // The step is (700 - 2000) / 13 = -100, so frame 12 stands at 800 and the keyframe at frame 13
    // brings 700.
    for (int32_t j = 0; j <= 12; ++j) {
        EXPECT_EQ(Car(j, 3)->position, 2000 - 100 * j) << j;
        EXPECT_TRUE(Car(j, 3)->heading) << j;
        EXPECT_EQ(Car(j, 3)->kind, CT_VAN_2);
    }
    // At the second keyframe two flags change together: heading is cleared and continued is set.
    EXPECT_EQ(Car(13, 3)->position, 700);
    EXPECT_FALSE(Car(13, 3)->heading);
    EXPECT_TRUE(Car(13, 3)->continued);
}

TEST_F(ScenarioTest, StepIsTruncatedAndTheKeyframeSetsTheExactPosition)
{
    // Keyframes fall on frames 0, 13 and 26. With a step of 76 the car has come only to 912 at
    // frame 12; the keyframe then sets 1000, a jump of 88, so the lost remainder isn't carried
    // into the next segment.
    ASSERT_TRUE(Load("0,TRUCK2,1,0\n1000,TRUCK2,1,1000\n1000,TRUCK2,1,0\n")) << log_.All();
    for (int32_t j = 0; j <= 12; ++j)
        EXPECT_EQ(Car(j, 1)->position, 76 * j) << j;  // 1000 / 13 = 76
    EXPECT_EQ(Car(13, 1)->position, 1000);
    // Going down starts from the exact 1000, not from 13 * 76 = 988. Integer division truncates
    // towards zero, so -1000 / 13 is -76 and both directions use the same step size.
    for (int32_t j = 13; j <= 25; ++j)
        EXPECT_EQ(Car(j, 1)->position, 1000 - 76 * (j - 13)) << j;
    EXPECT_EQ(Car(26, 1)->position, 0);
}

TEST_F(ScenarioTest, HeadingIsClearFromTheSecondKeyframeOnEvenWhenTheCarGoesOnDown)
{
    ASSERT_TRUE(Load("0,CAR2,1,2600\n1000,CAR2,1,1300\n1000,CAR2,1,0\n")) << log_.All();
    for (int32_t j = 0; j <= 12; ++j)
        EXPECT_TRUE(Car(j, 1)->heading) << j;
    // Frames 13 to 25 still go down by 100 each, but heading is set only in the segment after a
    // car's first keyframe. Code that needs the direction later can't read it from this flag.
    for (int32_t j = 13; j < 39; ++j) {
        EXPECT_FALSE(Car(j, 1)->heading) << j;
        EXPECT_TRUE(Car(j, 1)->continued) << j;
    }
    EXPECT_EQ(Car(26, 1)->position, 0);
}

TEST_F(ScenarioTest, StandingCarFirstSegmentHasItsHeadingSet)
{
    // Equal positions count with the downward case: heading stays clear in the first segment only
    // when the second position is higher than the first.
    ASSERT_TRUE(Load("0,CAR1,1,500\n1000,CAR1,1,500\n"));
    for (int32_t j = 0; j <= 12; ++j) {
        EXPECT_EQ(Car(j, 1)->position, 500);
        EXPECT_TRUE(Car(j, 1)->heading) << j;
    }
    EXPECT_FALSE(Car(13, 1)->heading);
}

TEST_F(ScenarioTest, TwoLinesOfOneCarInOneSecondDoNotDivideByZero)
{
    // The first two lines both fall on frame 0, so the segment between them has no frames to
    // divide its 500 by. Such a file is still taken, with a warning rather than an error.
    ASSERT_TRUE(Load("0,CAR1,1,0\n0,CAR1,1,500\n1000,CAR1,1,1000\n")) << log_.All();
    EXPECT_EQ(log_.LevelOf("Simulation: Car with id = 1 has two lines at 0 ms; the later position stands."),
              aLog::LevelWarning)
        << log_.All();
    EXPECT_EQ(Car(0, 1)->position, 500);
    // The second line at 0 ms is already the car's second keyframe, so frame 0 shows continued set
    // and heading clear.
    EXPECT_TRUE(Car(0, 1)->continued);
    EXPECT_FALSE(Car(0, 1)->heading);
    EXPECT_EQ(Car(1, 1)->position, 538);  // (1000 - 500) / 13 = 38
    EXPECT_EQ(Car(13, 1)->position, 1000);
}

TEST_F(ScenarioTest, LargestPositionsInterpolateWithoutOverflow)
{
    // These are the two ends of the accepted position range and so the widest move there can be.
    // 13 * 153846 is 1999998; the missing 2 are made up by the keyframe at frame 13.
    ASSERT_TRUE(Load("0,CAR1,1,1000000\n1000,CAR1,1,-1000000\n")) << log_.All();
    EXPECT_EQ(Car(1, 1)->position, 1000000 - 153846);  // -2000000 / 13 = -153846
    EXPECT_EQ(Car(13, 1)->position, -1000000);
}

TEST_F(ScenarioTest, CarsKeepTheOrderOfTheirFirstAppearance)
{
    // The times are 0, 1000, 1000 and 2000 ms, so car 5 has keyframes at frames 0 and 13, car 2 at
    // frames 13 and 26. Car 2 isn't in any frame status before its first line.
    ASSERT_TRUE(Load("0,CAR1,5,0\n1000,VAN1,2,100\n0,CAR1,5,50\n1000,VAN1,2,300\n")) << log_.All();
    EXPECT_EQ(Status(0).GetCarCount(), 1);
    ASSERT_EQ(Status(13).GetCarCount(), 2);
    // Cars are listed by first appearance in the file, not by id, so 5 comes before 2.
    EXPECT_EQ(Status(13).GetCar(0)->id, 5);
    EXPECT_EQ(Status(13).GetCar(1)->id, 2);
    // An index past the last car or below zero gives null.
    EXPECT_EQ(Status(13).GetCar(2), nullptr);
    EXPECT_EQ(Status(13).GetCar(-1), nullptr);
    EXPECT_EQ(Car(13, 5)->position, 50);
    EXPECT_EQ(Car(26, 2)->position, 300);
    EXPECT_EQ(Car(20, 2)->position, 100 + 7 * 15);  // 200 / 13 = 15
}

// ---- Light, communication and inputs ----

struct SwitchCase {
    const char* name;
    const char* content;
    // Index of the frame status looked at. A line at second s takes effect from frame 13 * s.
    int32_t frame;
    int32_t light;
    bool communication;
    int32_t input0;
    int32_t input1;
};

// Without a line that says otherwise the light is LC_NONE, communication is on and the inputs are
// 0. Frames 12 and 13, or 25 and 26, are used in pairs to show that a switch holds until the last
// frame before the next line's second. For STATUS and INPUT only the value 1 means on, so 2 and 7
// switch off. In NumbersReadAsAtoiDoes "1000xyz" counts as 1000, so the change shows at frame 13;
// "abc" counts as 0.
const SwitchCase kSwitches[] = {
    {"DefaultsAtTheStart", "0,CAR1,1,0\n1000,CAR1,1,0\n", 0, CFrameStatus::LC_NONE, true, 0, 0},
    {"InputOneSetFromTheFirstStatus", "0,INPUT,1,1\n1000,STATUS,1\n", 0, CFrameStatus::LC_NONE, true, 0, 1},
    {"InputOneStaysSet", "0,INPUT,1,1\n1000,STATUS,1\n", 25, CFrameStatus::LC_NONE, true, 0, 1},
    {"InputOutsideZeroAndOneIgnored", "0,INPUT,5,1\n0,INPUT,-1,1\n0,INPUT,2,1\n", 12, CFrameStatus::LC_NONE, true, 0, 0},
    {"InputValueOtherThanOneIsOff", "0,INPUT,0,1\n1000,INPUT,0,7\n", 13, CFrameStatus::LC_NONE, true, 0, 0},
    {"InputBeforeItsSecond", "0,INPUT,0,1\n1000,INPUT,0,0\n", 12, CFrameStatus::LC_NONE, true, 1, 0},
    {"StatusOff", "0,STATUS,0\n2000,STATUS,1\n", 25, CFrameStatus::LC_NONE, false, 0, 0},
    {"StatusBackOn", "0,STATUS,0\n2000,STATUS,1\n", 26, CFrameStatus::LC_NONE, true, 0, 0},
    {"StatusTwoIsOff", "0,STATUS,2\n", 0, CFrameStatus::LC_NONE, false, 0, 0},
    {"LightRed", "0,TRAFFICLIGHT,RED\n", 5, CFrameStatus::LC_RED, true, 0, 0},
    {"LightAnyCase", "0,trafficlight,Green\n", 5, CFrameStatus::LC_GREEN, true, 0, 0},
    {"LightAmber", "0,TRAFFICLIGHT, amber\n", 5, CFrameStatus::LC_AMBER, true, 0, 0},
    {"LightNone", "0,TRAFFICLIGHT,RED\n1000,TRAFFICLIGHT,none\n", 13, CFrameStatus::LC_NONE, true, 0, 0},
    {"LightKeptBeforeTheChange", "0,TRAFFICLIGHT,RED\n1000,TRAFFICLIGHT,none\n", 12, CFrameStatus::LC_RED, true, 0, 0},
    {"LaterLineOfTheSameSecondWins", "0,TRAFFICLIGHT,RED\n0,TRAFFICLIGHT,GREEN\n", 0, CFrameStatus::LC_GREEN, true, 0, 0},
    {"EmptyFieldsSkippedAndKeywordTrimmed", "1000,, traffiClight ,,red  \r\n", 13, CFrameStatus::LC_RED, true, 0, 0},
    {"CommentsAndBlankLinesSkipped", "# header\r\n/ note\r\n\r\n   \t\r\n0,STATUS,0\r\n", 0, CFrameStatus::LC_NONE, false, 0, 0},
    {"NumbersReadAsAtoiDoes", "1000xyz,STATUS,0\n", 13, CFrameStatus::LC_NONE, false, 0, 0},
    {"DelayThatIsNoNumberReadsZero", "abc,STATUS,0\n", 0, CFrameStatus::LC_NONE, false, 0, 0},
};

class ScenarioSwitchTest : public ScenarioTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(ScenarioSwitchTest, FrameStatusShowsTheSwitches)
{
    const SwitchCase& c = GetParam();
    // Stops here on a refused file, because Status would then return its empty stand-by object and
    // its defaults could match the row.
    ASSERT_TRUE(Load(c.content)) << log_.All();
    const CFrameStatus& status = Status(c.frame);
    EXPECT_EQ(status.GetLightColour(), c.light);
    EXPECT_EQ(status.GetCommunicationStatus(), c.communication);
    EXPECT_EQ(status.GetInput(0), c.input0);
    EXPECT_EQ(status.GetInput(1), c.input1);
    // Scenario lines reach inputs 0 and 1 only. Inputs 2 and 3 can be read but stay 0, even in the
    // row whose line names input 2.
    EXPECT_EQ(status.GetInput(2), 0);
    EXPECT_EQ(status.GetInput(3), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, ScenarioSwitchTest, ::testing::ValuesIn(kSwitches),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

TEST_F(ScenarioTest, CommunicationIsOffOnlyWhereAFrameStatusSwitchesItOff)
{
    ASSERT_TRUE(Load("0,STATUS,0\n1000,STATUS,1\n"));
    // The file gives frames 0 to 25. Frames -1 and 26 don't exist and count as on, so a caller
    // with an index out of range isn't cut off.
    const struct {
        int32_t frame;
        bool on;
    } cases[] = {{-1, true}, {0, false}, {12, false}, {13, true}, {25, true}, {26, true}};
    for (const auto& c : cases)
        EXPECT_EQ(simu_.IsCommunicationOn(c.frame), c.on) << "frame " << c.frame;
}

// ---- The frame status's own operations ----

SCarStatus MakeCar(int32_t id, int32_t kind, int32_t position, bool heading = false, bool continued = false)
{
    SCarStatus car;
    car.id = id;
    car.kind = kind;
    car.position = position;
    car.heading = heading;
    car.continued = continued;
    return car;
}

TEST(FrameStatusTest, SetCarReplacesAllButTheKindOrAppends)
{
    LevelLog log;
    CFrameStatus status(4);
    EXPECT_TRUE(status.SetCar(MakeCar(9, CT_VAN_1, 100)));
    // The same id again is an update: position and both flags are taken over, while the kind stays
    // the one the car was added with.
    EXPECT_TRUE(status.SetCar(MakeCar(9, CT_TRUCK_2, 300, true, true)));
    ASSERT_EQ(status.GetCarCount(), 1);
    EXPECT_EQ(status.GetCar(0)->kind, CT_VAN_1);
    EXPECT_EQ(status.GetCar(0)->position, 300);
    EXPECT_TRUE(status.GetCar(0)->heading);
    EXPECT_TRUE(status.GetCar(0)->continued);

    // Car 9 already takes one place, so ids 100 to 118 fill the other nineteen.
    for (int32_t id = 100; status.GetCarCount() < CFrameStatus::kMaxCars; ++id)
        ASSERT_TRUE(status.SetCar(MakeCar(id, CT_CAR_1, 0)));
    EXPECT_FALSE(status.SetCar(MakeCar(500, CT_CAR_1, 0)));
    EXPECT_EQ(status.GetCarCount(), CFrameStatus::kMaxCars);
    EXPECT_EQ(log.LevelOf("Simulation: Frame 4 holds 20 cars already, car with id = 500 left out."),
              aLog::LevelError);
    EXPECT_TRUE(status.SetCar(MakeCar(9, CT_CAR_1, 1)));  // a car already there is still moved
}

TEST(FrameStatusTest, CopyFromTakesCarsLightCommunicationAndTwoInputsButNotTheIndex)
{
    CFrameStatus source(3);
    source.SetCar(MakeCar(1, CT_CAR_2, 10));
    source.SetCar(MakeCar(2, CT_TRUCK_1, 20, true));
    source.SetLightColour(CFrameStatus::LC_AMBER);
    source.SetCommunicationStatus(false);
    source.SetInput(0, true);
    source.SetInput(1, true);
    // Set so that the checks below can show that CopyFrom leaves input 2 behind.
    source.SetInput(2, true);

    CFrameStatus target(8);
    target.SetCar(MakeCar(7, CT_VAN_1, 70));
    // Input 3 of the target must survive the copy, while car 7, added just before, must not: the
    // car list is replaced, not merged.
    target.SetInput(3, true);
    target.CopyFrom(source);
    EXPECT_EQ(target.GetIndex(), 8);
    ASSERT_EQ(target.GetCarCount(), 2);
    EXPECT_EQ(target.FindCar(7), nullptr);
    EXPECT_EQ(target.GetCar(1)->kind, CT_TRUCK_1);
    EXPECT_TRUE(target.GetCar(1)->heading);
    EXPECT_NE(target.GetCar(0), source.GetCar(0));  // copies, not shared records
    EXPECT_EQ(target.GetLightColour(), CFrameStatus::LC_AMBER);
    EXPECT_FALSE(target.GetCommunicationStatus());
    EXPECT_EQ(target.GetInput(0), 1);
    EXPECT_EQ(target.GetInput(1), 1);
    EXPECT_EQ(target.GetInput(2), 0);
    EXPECT_EQ(target.GetInput(3), 1);

    // A change to the source after the copy must not show in the target, whose car 1 stays at 10.
    source.SetCar(MakeCar(1, CT_CAR_2, 99));
    EXPECT_EQ(target.GetCar(0)->position, 10);
    // Copying onto itself must keep the cars; clearing the target's list before reading the source
    // would lose them.
    target.CopyFrom(target);
    EXPECT_EQ(target.GetCarCount(), 2);
}

TEST(FrameStatusTest, InputsOutsideZeroToThreeAreIgnored)
{
    CFrameStatus status(0);
    // Inputs are numbered 0 to 3. Writing just outside that range has no effect, and reading there
    // gives 0.
    status.SetInput(4, true);
    status.SetInput(-1, true);
    EXPECT_EQ(status.GetInput(4), 0);
    EXPECT_EQ(status.GetInput(-1), 0);
}

TEST_F(ScenarioTest, IsCarMovingComparesWithThePreviousFrameStatus)
{
    // Car 1 stands at 100 until frame 13 and then goes up by 1300 / 13 = 100 per frame to 1400 at
    // frame 26. Car 2 first appears at frame 13 and moves with the same step. The last frame is
    // 38.
    ASSERT_TRUE(Load("0,CAR1,1,100\n1000,CAR1,1,100\n0,CAR2,2,0\n1000,CAR1,1,1400\n0,CAR2,2,1300\n"))
        << log_.All();
    const struct {
        int32_t frame;
        int32_t id;
        bool moving;
    } cases[] = {
        {0, 1, false},   // frame status 0: nothing moves
        {1, 1, false},   // standing
        {13, 1, false},  // still standing at its keyframe
        {13, 2, true},   // first seen here: not in the previous frame status
        {14, 2, true},
        {14, 1, true},
        {26, 1, true},   // its keyframe, a step on from the frame before
        {27, 1, false},  // after its last keyframe
        {38, 1, false},
    };
    for (const auto& c : cases) {
        const SCarStatus* car = Car(c.frame, c.id);
        ASSERT_NE(car, nullptr) << c.frame << "/" << c.id;
        EXPECT_EQ(Status(c.frame).IsCarMoving(*car), c.moving) << "frame " << c.frame << " car " << c.id;
    }
}

TEST(FrameStatusTest, DumpWritesItsVerboseLinesWithTheFirstCarOnly)
{
    LevelLog log;
    CFrameStatus status(12);
    status.SetLightColour(CFrameStatus::LC_GREEN);
    status.SetCommunicationStatus(false);
    status.SetInput(1, true);
    status.SetCar(MakeCar(4, CT_TRUCK_2, -250, true, true));
    // The second car is counted in NumCars but gets no line of its own in the dump.
    status.SetCar(MakeCar(5, CT_CAR_1, 7));
    status.Dump();
    const std::vector<std::string> expected = {
        "FrameId = 12 ---------------------------",
        "TrafficLightStatus = Green",
        "CommunicationStatus = false",
        "Inputs = 0,1,0,0",
        "NumCars = 2",
        "Car[0]=4,'CT_TRUCK_2',-250, F (*)",
    };
    EXPECT_EQ(log.Texts(aLog::LevelVerbose), expected);

    log.Clear();
    CFrameStatus empty(0);
    empty.Dump();
    // Without cars the Car line is left out altogether, and a light never set is written as Other.
    const std::vector<std::string> emptyLines = {
        "FrameId = 0 ---------------------------", "TrafficLightStatus = Other", "CommunicationStatus = true",
        "Inputs = 0,0,0,0", "NumCars = 0",
    };
    EXPECT_EQ(log.Texts(aLog::LevelVerbose), emptyLines);
}

TEST(FrameStatusTest, NamesOfKindsAndColours)
{
    // The place in this array is the numeric value of the kind, so renumbering the CT_ constants
    // or reordering the names fails here. Values on either side of 0 to 5 give Unknown.
    const char* kinds[] = {"CT_CAR_1", "CT_CAR_2", "CT_VAN_1", "CT_VAN_2", "CT_TRUCK_1", "CT_TRUCK_2"};
    for (int32_t kind = 0; kind < 6; ++kind)
        EXPECT_STREQ(GetCarTypeName(kind), kinds[kind]);
    EXPECT_STREQ(GetCarTypeName(6), "Unknown");
    EXPECT_STREQ(GetCarTypeName(-1), "Unknown");
    // Codes 0 to 2 have names of their own; 3 and codes outside the range share Other.
    const char* colours[] = {"Red", "Green", "Amber", "Other"};
    for (int32_t colour = 0; colour < 4; ++colour)
        EXPECT_STREQ(CFrameStatus::GetLightColourName(colour), colours[colour]);
    EXPECT_STREQ(CFrameStatus::GetLightColourName(9), "Other");
}

// ---- Run-time switches, life cycle and snapshots ----

TEST_F(ScenarioTest, StartsUnpausedWithoutZoomAndAtSpeedOne)
{
    EXPECT_FALSE(simu_.IsPaused());
    EXPECT_FALSE(simu_.GetZoomRequest());
    EXPECT_DOUBLE_EQ(simu_.GetSpeedFactor(), 1.0);
    EXPECT_EQ(simu_.GetFrameStatusCount(), 0);
    simu_.SetPause(true);
    EXPECT_TRUE(simu_.IsPaused());
    simu_.SetPause(false);
    EXPECT_FALSE(simu_.IsPaused());
}

TEST_F(ScenarioTest, ZoomRequestEndsOnceMoreThanTwoSecondsHavePassed)
{
    // Starting 900000 microseconds into a second shows that the stamp drops the fraction: it is
    // the whole second 10:00:00, not the moment of the request.
    TestClock clock(UtcSeconds(2026, 12, 18, 10, 0, 0) * 1000000 + 900000);
    simu_.SetZoomRequest(true);
    EXPECT_TRUE(simu_.GetZoomRequest());
    EXPECT_EQ(simu_.GetZoomStamp(), UtcSeconds(2026, 12, 18, 10, 0, 0));
    // The steps bring the clock to 1.0, 2.0, 2.999999 and 3.0 seconds after the stamp. Whole
    // seconds are compared, so 2.999999 still counts as 2 and the request ends at 3, here 2.1
    // seconds after it was made.
    const struct {
        int64_t advanceMicroseconds;
        bool stillSet;
    } steps[] = {{100000, true}, {1000000, true}, {999999, true}, {1, false}};  // whole seconds: stamp + 3 ends it
    for (const auto& step : steps) {
        clock.Advance(step.advanceMicroseconds);
        simu_.CheckZoomRequest();
        EXPECT_EQ(simu_.GetZoomRequest(), step.stillSet) << "at " << clock.NowMicroseconds();
    }
    // Once cleared by hand, a later check must not bring the request back.
    simu_.SetZoomRequest(false);
    simu_.CheckZoomRequest();
    EXPECT_FALSE(simu_.GetZoomRequest());
}

TEST_F(ScenarioTest, TerminateDeletesEveryFrameStatusAndASecondInitializeStartsAfresh)
{
    ASSERT_TRUE(Load("0,STATUS,1\n2000,STATUS,0\n"));
    EXPECT_EQ(simu_.GetFrameStatusCount(), 39);
    // Loaded again without Terminate in between: the count must be 26 for the new file, not 39 +
    // 26 = 65.
    ASSERT_TRUE(Load("0,CAR1,1,0\n1000,CAR1,1,26\n"));
    EXPECT_EQ(simu_.GetFrameStatusCount(), 26);
    EXPECT_EQ(Car(1, 1)->position, 2);
    simu_.Terminate();
    EXPECT_EQ(simu_.GetFrameStatusCount(), 0);
    EXPECT_EQ(simu_.GetFrameStatus(0), nullptr);
    // A second Terminate finds nothing left to delete and has to pass without harm.
    simu_.Terminate();
}

// Copies what it needs out of the snapshot during the call, because after its Release it may no
// longer touch the object.
class RecordingSink : public ISimuSnapshotEH {
public:
    void OnSnapshot(CSimuSnapshot* snapshot) override
    {
        ++calls;
        refCount = snapshot->GetRefCount();
        jpeg = snapshot->GetJpeg();
        loops = snapshot->GetLoopCount();
        output5 = snapshot->GetOutput(5);
        input1 = snapshot->GetInput(1);
        red0 = snapshot->GetRedLight(0);
        // The reference handed over belongs to the sink, which has to give it back; without this
        // the snapshot would never be freed.
        snapshot->Release();
    }
    int calls = 0;
    int32_t refCount = 0;
    std::vector<uint8_t> jpeg;
    // The numbers start at -1, a value the source never delivers, so a field that wasn't filled
    // can't pass for a correct one.
    int32_t loops = -1;
    int32_t output5 = -1;
    int32_t input1 = -1;
    bool red0 = false;
};

class FixedSource : public ISimuSnapshotSource {
public:
    bool FillSnapshot(CSimuSnapshot& snapshot) override
    {
        const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
        const int32_t loops[] = {1, 0, 1};
        // Only the last of the six outputs is set, so reading output 5 as 1 shows that the whole
        // array was taken.
        const int32_t outputs[] = {0, 0, 0, 0, 0, 1};
        const int32_t inputs[] = {0, 1};
        const bool red[] = {true};
        // With fill switched off the snapshot isn't touched and false is returned, which must keep
        // SendSnapshot from calling the sink.
        return fill && snapshot.Fill(jpeg, 4, loops, 3, outputs, inputs, red, 1);
    }
    bool fill = true;
};

TEST_F(ScenarioTest, SendSnapshotDoesNothingWithoutASinkAndHandsOneOverWithIt)
{
    // No sink is installed yet, so the call has to return without doing anything.
    simu_.SendSnapshot();

    RecordingSink sink;
    FixedSource source;
    // A sink without a source is turned down with a log line and isn't installed, so the next
    // SendSnapshot leaves its call count at 0.
    simu_.SetSnapshotSink(&sink, nullptr);
    EXPECT_TRUE(log_.Has("Simulation: A snapshot sink needs a snapshot source; none installed."));
    simu_.SendSnapshot();
    EXPECT_EQ(sink.calls, 0);

    simu_.SetSnapshotSink(&sink, &source);
    simu_.SendSnapshot();
    ASSERT_EQ(sink.calls, 1);
    EXPECT_EQ(sink.refCount, 2);  // the sender's and the one handed over
    EXPECT_EQ(sink.jpeg, (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}));
    EXPECT_EQ(sink.loops, 3);
    EXPECT_EQ(sink.output5, 1);
    EXPECT_EQ(sink.input1, 1);
    EXPECT_TRUE(sink.red0);

    // When the source reports failure, no snapshot reaches the sink and the count stays at 1.
    source.fill = false;
    simu_.SendSnapshot();
    EXPECT_EQ(sink.calls, 1);
    // The sink and the source are locals and go away before simu_, a member of the fixture, so
    // they are taken out first.
    simu_.SetSnapshotSink(nullptr, nullptr);
}

TEST(SimuSnapshotTest, FillRefusesCountsOutOfRangeAndKeepsTheJpegOnlyWithBufferAndLength)
{
    const uint8_t jpeg[] = {1, 2, 3};
    // The arrays are one longer than the largest accepted counts, 15 loops and 3 red lights, so
    // that even the refused counts of 16 and 4 have real memory behind them.
    const int32_t loops[16] = {};
    const bool red[4] = {true, true, true, true};
    // The picture is optional: a null buffer or a length of 0 is accepted and keeps length 0. A
    // negative length or a count out of range refuses the whole call, and then no picture is kept
    // either, although a valid one was passed.
    const struct {
        const uint8_t* jpeg;
        int32_t jpegLength;
        int32_t loopCount;
        int32_t redCount;
        bool accepted;
        int32_t keptLength;
    } cases[] = {
        {jpeg, 3, 15, 3, true, 3},  {jpeg, 0, 0, 0, true, 0},    {nullptr, 3, 0, 0, true, 0},
        {jpeg, 3, 16, 0, false, 0}, {jpeg, 3, -1, 0, false, 0},  {jpeg, 3, 0, 4, false, 0},
        {jpeg, 3, 0, -1, false, 0}, {jpeg, -3, 0, 0, false, 0},
    };
    for (const auto& c : cases) {
        CSimuSnapshot* snapshot = new CSimuSnapshot();
        // Outputs and inputs are null in each row, which Fill has to accept.
        EXPECT_EQ(snapshot->Fill(c.jpeg, c.jpegLength, loops, c.loopCount, nullptr, nullptr, red, c.redCount),
                  c.accepted)
            << c.jpegLength << "/" << c.loopCount << "/" << c.redCount;
        EXPECT_EQ(snapshot->GetJpegLength(), c.keptLength);
        // The numbers of outputs and inputs are fixed at 6 and 2, whatever Fill was given and
        // whether or not it accepted.
        EXPECT_EQ(snapshot->GetOutputCount(), 6);
        EXPECT_EQ(snapshot->GetInputCount(), 2);
        // Loops go from 0 to 14, so 15 is the first index outside and reads as 0.
        EXPECT_EQ(snapshot->GetLoopState(15), 0);
        snapshot->Release();
    }
}

}  // namespace
