// The path detector machine through the speed and red-light kinds: input sequences to state names
// and counts of reports, aborts and decisions; the loops cut out of the region; and the vehicle
// measurement (Reserved1, sample runs, speeds) against hand and independent calculations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CDetectorPathEvent.h"
#include "CLoop.h"
#include "CRealTimeInfo.h"
#include "CRealTimeInfoData.h"
#include "CRedLightDetector.h"
#include "CSpeedDetector.h"
#include "CSummaryPath.h"
#include "CSummaryRedLight.h"
#include "CTrafficLightIO.h"
#include "DetectionFixtures.h"
#include "PathFixtures.h"

namespace {

// Shortens the ST_ and DT_ constants in the tables below.
typedef CPathDetector P;

// Microseconds again, as a 64-bit product. Clocks and roads both start here, so frame times and
// wall clock agree at the beginning of a test.
const int64_t kStart = 1800000000LL * 1000000;

// A speed detector with L1 at engine position 0 and L2 at 1.
CSpeedDetector* MakeSpeed(IDetectorHost* host, const PathRecordOptions& options = {},
                          const char* reserved1 = kDefaultReserved1)
{
    // The caller owns the returned reference; SpeedDetectorRef releases it. The result of
    // Initialize is not looked at here, so a test about a refused text has to build its detector
    // itself.
    CSpeedDetector* detector = new CSpeedDetector();
    const std::vector<uint8_t> record = SpeedRecord(options);
    detector->Initialize(host, record.data(), record.size(), reserved1);
    detector->GetL1().SetEnginePosition(0);
    detector->GetL2().SetEnginePosition(1);
    return detector;
}

// Owns one reference to the detector. Declare it after the host and the log: locals are destroyed
// in reverse order, so the detector is released while the host it was given still exists.
struct SpeedDetectorRef {
    explicit SpeedDetectorRef(CSpeedDetector* d) : detector(d) {}
    ~SpeedDetectorRef() { detector->Release(); }
    CSpeedDetector* operator->() const { return detector; }
    CSpeedDetector* detector;
};

// Comparing names instead of numbers makes a failed table row print readable states. An unknown
// number becomes "Unknown" instead of failing here.
std::vector<std::string> Names(const std::vector<int32_t>& states)
{
    std::vector<std::string> names;
    for (int32_t s : states)
        names.push_back(P::GetStateName(s));
    return names;
}

// Runs the inputs through the detector; the state after each frame.
std::vector<int32_t> Drive(CPathDetector* detector, Road& road, const std::vector<int32_t>& inputs)
{
    // The result has one state per input, so it lines up with a table row. The road keeps its time
    // between calls, and a second call on it continues the same traffic.
    std::vector<int32_t> states;
    for (int32_t input : inputs) {
        road.FeedInput(input);
        states.push_back(detector->GetState());
    }
    return states;
}

}  // namespace

// States run from 0 to 11 and inputs from 0 to 3; the values just outside must give "Unknown" and
// not read past the names. GetDetectionType takes L1 first, then L2.
TEST(PathDetector, NamesOfStatesAndInputs)
{
    EXPECT_STREQ(P::GetStateName(0), "ST_WAITING_CAR");
    EXPECT_STREQ(P::GetStateName(11), "ST_OVERLAPPED_CAR_REVERSE");
    EXPECT_STREQ(P::GetStateName(12), "Unknown");
    EXPECT_STREQ(P::GetStateName(-1), "Unknown");
    EXPECT_STREQ(P::GetDetectionTypeName(0), "DT_L1");
    EXPECT_STREQ(P::GetDetectionTypeName(3), "DT_NONE");
    EXPECT_STREQ(P::GetDetectionTypeName(4), "Unknown");
    EXPECT_EQ(P::GetDetectionType(true, false), P::DT_L1);
    EXPECT_EQ(P::GetDetectionType(true, true), P::DT_L1_L2);
    EXPECT_EQ(P::GetDetectionType(false, true), P::DT_L2);
    EXPECT_EQ(P::GetDetectionType(false, false), P::DT_NONE);
}

TEST(PathDetector, LoopsOfATenMetreRegion)
{
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    // Read before the detector is made, because the id counter is shared and its value depends on
    // the tests that ran earlier.
    const int32_t firstId = CLoop::PeekNextId();
    SpeedDetectorRef detector(MakeSpeed(&host));
    // L1 spans the whole 10000 mm. L2 takes 58 % of it, 5800 mm, and ends at the same point, so it
    // starts at 10000 - 5800 = 4200. The overlap is 10000 + 5800 - 10000 = 5800.
    EXPECT_EQ(detector->GetL1().GetLengthScale(), 10000);
    EXPECT_EQ(detector->GetL1().GetOffset(), 0);
    EXPECT_EQ(detector->GetL2().GetLengthScale(), 5800);
    EXPECT_EQ(detector->GetL2().GetOffset(), 4200);
    EXPECT_EQ(detector->GetOverlapLength(), 5800);
    EXPECT_TRUE(log.Contains("OverlappedLength:5800=(FirstRegionLength:10000+SecondRegionLength:5800)-length:10000"));
    // L1 takes its id first; the loop list is L2, L1; the engine gets L1, L2.
    EXPECT_EQ(detector->GetL1().GetId(), firstId);
    EXPECT_EQ(detector->GetL2().GetId(), firstId + 1);
    // Must hold before the head is read below, and the order matters as well as the count: the
    // detector's own list and the engine's list are in opposite order.
    ASSERT_EQ(detector->GetLoops().GetCount(), 2);
    EXPECT_EQ(detector->GetLoops().GetHeadPosition()->GetValue(), &detector->GetL2());
    aList<CLoop*> engine;
    detector->GetEngineLoops(engine);
    ASSERT_EQ(engine.GetCount(), 2);
    EXPECT_EQ(engine.GetHead(), &detector->GetL1());
    // L1 is the band on the side of points 4 and 3 (y = 100), L2 on the side of points 1 and 2.
    EXPECT_NEAR(detector->GetL1().GetRegion().GetY4(), 100, 2);
    // In the image each band takes 174 of the 300 rows between 100 and 400, again 58 %: 100 + 174
    // = 274 for L1 and 400 - 174 = 226 for L2. They share the rows from 226 to 274; the tolerance
    // of 2 leaves room for rounding.
    EXPECT_NEAR(detector->GetL1().GetRegion().GetY1(), 274, 2);
    EXPECT_NEAR(detector->GetL2().GetRegion().GetY1(), 400, 2);
    EXPECT_NEAR(detector->GetL2().GetRegion().GetY4(), 226, 2);
    // The record carries the loops' points: L1 in the first loop region, L2 in the second.
    const CRegion* first = detector->GetData().GetFirstLoop().GetRegion();
    // Stops the test before the pointer is used in the next check.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetY1(), detector->GetL1().GetRegion().GetY1());
    EXPECT_TRUE(log.Contains("Loops(" + std::to_string(firstId) + "," + std::to_string(firstId + 1) + ") Initialized"));
}

TEST(PathDetector, LoopsOfAHugeConfiguredLength)
{
    // A hand-edited Length near the top of the int range: first + second passes 2^31 on the way.
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    PathRecordOptions options;
    // 2000000000 + 1160000000 = 3160000000 is above the 32-bit limit of 2147483647, although the
    // overlap left after subtracting the length fits again. The sum therefore needs a wider type.
    options.length = 2000000000;
    SpeedDetectorRef detector(MakeSpeed(&host, options));
    EXPECT_EQ(detector->GetL1().GetLengthScale(), 2000000000);
    EXPECT_EQ(detector->GetL2().GetLengthScale(), 1160000000);
    EXPECT_EQ(detector->GetL2().GetOffset(), 840000000);
    EXPECT_EQ(detector->GetOverlapLength(), 1160000000);
    // A measured passage over it: positions and speeds stay in range.
    PathRecordOptions metrics = options;
    // Metrics are chosen in the record, so measuring needs a second detector. It shares the host,
    // but the first one is never fed and sends no report of its own.
    metrics.calculateMetrics = true;
    SpeedDetectorRef measured(MakeSpeed(&host, metrics));
    Road road(measured.detector, kStart);
    // The pairs are the L1 and L2 percentages. Percentage times length passes 32 bits as well: 40
    // x 2000000000 is 80000000000. The last two empty frames are both needed, since the report
    // comes on the frame after the road is first empty.
    for (const auto& p : std::vector<std::pair<int32_t, int32_t>>{
             {20, 0}, {40, 0}, {60, 20}, {100, 40}, {-50, 60}, {0, 100}, {0, -50}, {0, 0}, {0, 0}})
        road.Feed(p.first, p.second);
    EXPECT_EQ(host.RealTimeRecords().size(), 1u);
}

TEST(PathDetector, SpeedTableSequences)
{
    struct Case {
        const char* name;
        std::vector<int32_t> inputs;
        std::vector<int32_t> states;
        // Number of real-time records the host has received by the end of the row.
        int32_t reports;
        // Number of abort lines in the log; a passage that is given up leaves no real-time record.
        int32_t aborts;
    };
    // In the overlapped rows DT_L1_L2 after ST_L2 means a second vehicle has entered L1 while the
    // first is still on L2. When DT_L1 follows, the first has left: it is reported and the second
    // becomes the current one, giving two reports by the end. The directions differ when both
    // loops free at once: ST_L1_L2 goes on to wait for the empty road and reports, while
    // ST_L2_L1_REVERSE aborts.
    const Case cases[] = {
        {"normal passage, announced the frame after both loops are free",
         {P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_NONE, P::DT_NONE},
         {P::ST_L1, P::ST_L1_L2, P::ST_L2, P::ST_WAITING_EMPTY_ROAD, P::ST_WAITING_CAR},
         1, 0},
        {"L1 only aborts", {P::DT_L1, P::DT_L1, P::DT_NONE}, {P::ST_L1, P::ST_L1, P::ST_WAITING_CAR}, 0, 1},
        {"both loops freed from ST_L1_L2 end normally",
         {P::DT_L1, P::DT_L1_L2, P::DT_NONE, P::DT_NONE},
         {P::ST_L1, P::ST_L1_L2, P::ST_WAITING_EMPTY_ROAD, P::ST_WAITING_CAR},
         1, 0},
        {"overlapped second vehicle promoted to ST_L1",
         {P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_L1_L2, P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_NONE, P::DT_NONE},
         {P::ST_L1, P::ST_L1_L2, P::ST_L2, P::ST_OVERLAPPED_CAR, P::ST_L1, P::ST_L1_L2, P::ST_L2,
          P::ST_WAITING_EMPTY_ROAD, P::ST_WAITING_CAR},
         2, 0},
        {"L2 first runs the reverse states and is reported",
         {P::DT_L2, P::DT_L1_L2, P::DT_L1, P::DT_NONE, P::DT_NONE},
         {P::ST_L2_REVERSE, P::ST_L2_L1_REVERSE, P::ST_L1_REVERSE, P::ST_WAITING_EMPTY_ROAD_REVERSE,
          P::ST_WAITING_CAR},
         1, 0},
        {"L2 then L1 alone is lost until the road is empty",
         {P::DT_L2, P::DT_L1, P::DT_L1, P::DT_NONE},
         {P::ST_L2_REVERSE, P::ST_LOST, P::ST_LOST, P::ST_WAITING_CAR},
         0, 1},
        {"from ST_L1_L2 back to L1: the passage ends and the next starts at once",
         {P::DT_L1, P::DT_L1_L2, P::DT_L1},
         {P::ST_L1, P::ST_L1_L2, P::ST_L1},
         1, 0},
        {"a waiting-empty-road frame with a new vehicle reports and follows it",
         {P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_NONE, P::DT_L1},
         {P::ST_L1, P::ST_L1_L2, P::ST_L2, P::ST_WAITING_EMPTY_ROAD, P::ST_L1},
         1, 0},
        {"overlapped pair leaving both loops at once",
         {P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_L1_L2, P::DT_NONE, P::DT_NONE},
         {P::ST_L1, P::ST_L1_L2, P::ST_L2, P::ST_OVERLAPPED_CAR, P::ST_WAITING_EMPTY_ROAD, P::ST_WAITING_CAR},
         2, 0},
        {"L1 straight to L2", {P::DT_L1, P::DT_L2, P::DT_NONE, P::DT_NONE},
         {P::ST_L1, P::ST_L2, P::ST_WAITING_EMPTY_ROAD, P::ST_WAITING_CAR}, 1, 0},
        {"overlapped: the first leaves as the second reaches L2",
         {P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_L1_L2, P::DT_L2, P::DT_NONE, P::DT_NONE},
         {P::ST_L1, P::ST_L1_L2, P::ST_L2, P::ST_OVERLAPPED_CAR, P::ST_L2, P::ST_WAITING_EMPTY_ROAD,
          P::ST_WAITING_CAR},
         2, 0},
        {"reverse: back to L2 alone aborts and follows anew", {P::DT_L2, P::DT_L1_L2, P::DT_L2},
         {P::ST_L2_REVERSE, P::ST_L2_L1_REVERSE, P::ST_L2_REVERSE}, 0, 1},
        {"reverse: L1 alone then L2 again reports and follows anew", {P::DT_L2, P::DT_L1_L2, P::DT_L1, P::DT_L2},
         {P::ST_L2_REVERSE, P::ST_L2_L1_REVERSE, P::ST_L1_REVERSE, P::ST_L2_REVERSE}, 1, 0},
        {"reverse overlapped, promoted to L1",
         {P::DT_L2, P::DT_L1_L2, P::DT_L1, P::DT_L1_L2, P::DT_L1, P::DT_NONE, P::DT_NONE},
         {P::ST_L2_REVERSE, P::ST_L2_L1_REVERSE, P::ST_L1_REVERSE, P::ST_OVERLAPPED_CAR_REVERSE, P::ST_L1_REVERSE,
          P::ST_WAITING_EMPTY_ROAD_REVERSE, P::ST_WAITING_CAR},
         2, 0},
        {"reverse overlapped, promoted to L2, then gone",
         {P::DT_L2, P::DT_L1_L2, P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_NONE},
         {P::ST_L2_REVERSE, P::ST_L2_L1_REVERSE, P::ST_L1_REVERSE, P::ST_OVERLAPPED_CAR_REVERSE, P::ST_L2_REVERSE,
          P::ST_WAITING_CAR},
         1, 1},
        {"reverse overlapped, both free at once", {P::DT_L2, P::DT_L1_L2, P::DT_L1, P::DT_L1_L2, P::DT_NONE},
         {P::ST_L2_REVERSE, P::ST_L2_L1_REVERSE, P::ST_L1_REVERSE, P::ST_OVERLAPPED_CAR_REVERSE, P::ST_WAITING_CAR},
         0, 1},
        {"L2 alone, gone", {P::DT_L2, P::DT_NONE}, {P::ST_L2_REVERSE, P::ST_WAITING_CAR}, 0, 1},
        {"reverse, both loops freed at once", {P::DT_L2, P::DT_L1_L2, P::DT_NONE},
         {P::ST_L2_REVERSE, P::ST_L2_L1_REVERSE, P::ST_WAITING_CAR}, 0, 1},
        {"reverse waiting for the empty road, a new vehicle", {P::DT_L2, P::DT_L1_L2, P::DT_L1, P::DT_NONE, P::DT_L1},
         {P::ST_L2_REVERSE, P::ST_L2_L1_REVERSE, P::ST_L1_REVERSE, P::ST_WAITING_EMPTY_ROAD_REVERSE, P::ST_L1}, 1, 0},
    };
    // Log, host and detector are new for each row, because the reports and aborts are counted from
    // zero.
    for (const Case& c : cases) {
        TestClock clock(kStart);
        MemoryLog log;
        FakeDetectorHost host;
        SpeedDetectorRef detector(MakeSpeed(&host));
        Road road(detector.detector, kStart);
        const std::vector<int32_t> states = Drive(detector.detector, road, c.inputs);
        EXPECT_EQ(Names(states), Names(c.states)) << c.name;
        EXPECT_EQ(static_cast<int32_t>(host.RealTimeRecords().size()), c.reports) << c.name;
        EXPECT_EQ(log.Count("ABORT !!!!!"), c.aborts) << c.name;
        // The two sides are compared as booleans: no event may be held in ST_WAITING_CAR or
        // ST_LOST, and at least one must be held in the other states. A row ending in ST_L1
        // therefore fails if the vehicle now being followed has no event.
        EXPECT_EQ(detector->GetCurrentEvent() == nullptr && detector->GetOverlappedEvent() == nullptr,
                  detector->GetState() == P::ST_WAITING_CAR || detector->GetState() == P::ST_LOST)
            << c.name;
    }
}

TEST(PathDetector, StateChangesAreLoggedByName)
{
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    SpeedDetectorRef detector(MakeSpeed(&host));
    Road road(detector.detector, kStart);
    // FeedInput returns the id of the frame it sent, which the log line must carry. Occ(10) shows
    // L1 occupied and L2 free.
    const int32_t id = road.FeedInput(P::DT_L1);
    // The same input leaves the state at ST_L1, so it must not add a second line; the count below
    // stays at 1.
    road.FeedInput(P::DT_L1);
    EXPECT_TRUE(log.Contains(detector->GetName().CStr() + std::string(" HandledFrame ") + std::to_string(id) +
                             " Occ(10) State(Prev:ST_WAITING_CAR Curr:ST_L1)"));
    EXPECT_EQ(log.Count("State(Prev:"), 1);
}

TEST(PathDetector, OverlappedEventIsDroppedWhenItsPassageIsLost)
{
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    SpeedDetectorRef detector(MakeSpeed(&host));
    Road road(detector.detector, kStart);
    // A right-way passage first, so a wrong-way one right after is dropped.
    Drive(detector.detector, road, {P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_NONE, P::DT_NONE});
    // This one record has to exist before the wrong-way passage starts, and it is also the only
    // one allowed at the end.
    ASSERT_EQ(host.RealTimeRecords().size(), 1u);
    Drive(detector.detector, road, {P::DT_L2, P::DT_L1_L2, P::DT_L1});
    ASSERT_EQ(detector->GetState(), P::ST_L1_REVERSE);
    // The event exists only once a vehicle is being followed, and the flag must be set before the
    // next input, which adds the overlapped event for the second vehicle.
    detector->GetCurrentEvent()->SetWrongWay(true);
    road.FeedInput(P::DT_L1_L2);
    ASSERT_EQ(detector->GetState(), P::ST_OVERLAPPED_CAR_REVERSE);
    ASSERT_NE(detector->GetOverlappedEvent(), nullptr);
    road.FeedInput(P::DT_L2);
    // The same five inputs in the speed table end in ST_L2_REVERSE with one report. Here the first
    // vehicle's passage is refused, so the second is not promoted: both events go and the detector
    // waits in ST_LOST.
    EXPECT_EQ(detector->GetState(), P::ST_LOST);
    EXPECT_TRUE(log.Contains("is too short"));
    EXPECT_EQ(detector->GetCurrentEvent(), nullptr);
    EXPECT_EQ(detector->GetOverlappedEvent(), nullptr);
    EXPECT_EQ(host.RealTimeRecords().size(), 1u);
}

TEST(PathDetector, RedLightTableSequences)
{
    struct Case {
        const char* name;
        std::vector<int32_t> inputs;
        std::vector<int32_t> states;
        // Abort lines in the log. Going to ST_LOST from ST_WAITING_CAR does not add one, because
        // no vehicle was being followed yet.
        int32_t aborts;
        int32_t decisions;
    };
    // This kind is stricter than the speed kind. L2 first is lost instead of running the reverse
    // states, L1 straight to L2 aborts, and so does freeing both loops from ST_L1_L2. An
    // overlapped pair leaving at once gives one abort and no decision, where the speed table has
    // two reports.
    const Case cases[] = {
        {"normal passage", {P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_NONE, P::DT_NONE},
         {P::ST_L1, P::ST_L1_L2, P::ST_L2, P::ST_WAITING_EMPTY_ROAD, P::ST_WAITING_CAR}, 0, 1},
        {"both loops freed from ST_L1_L2 abort and lose the vehicle",
         {P::DT_L1, P::DT_L1_L2, P::DT_NONE, P::DT_L1, P::DT_NONE},
         {P::ST_L1, P::ST_L1_L2, P::ST_LOST, P::ST_LOST, P::ST_WAITING_CAR}, 1, 0},
        {"L2 first is lost until the road is empty", {P::DT_L2, P::DT_L1_L2, P::DT_NONE, P::DT_L1},
         {P::ST_LOST, P::ST_LOST, P::ST_WAITING_CAR, P::ST_L1}, 0, 0},
        {"L1 then L2 alone aborts", {P::DT_L1, P::DT_L2}, {P::ST_L1, P::ST_LOST}, 1, 0},
        {"overlapped pair with the second leaving at once", {P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_L1_L2, P::DT_NONE},
         {P::ST_L1, P::ST_L1_L2, P::ST_L2, P::ST_OVERLAPPED_CAR, P::ST_WAITING_CAR}, 1, 0},
        {"overlapped second vehicle promoted", {P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_L1_L2, P::DT_L1},
         {P::ST_L1, P::ST_L1_L2, P::ST_L2, P::ST_OVERLAPPED_CAR, P::ST_L1}, 0, 1},
        {"a new vehicle while waiting for the empty road is decided and followed",
         {P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_NONE, P::DT_L1},
         {P::ST_L1, P::ST_L1_L2, P::ST_L2, P::ST_WAITING_EMPTY_ROAD, P::ST_L1}, 0, 1},
        {"back to L1 from both loops aborts and follows anew", {P::DT_L1, P::DT_L1_L2, P::DT_L1},
         {P::ST_L1, P::ST_L1_L2, P::ST_L1}, 1, 0},
    };
    for (const Case& c : cases) {
        TestClock clock(kStart);
        MemoryLog log;
        FakeDetectorHost host;
        // Clears state that red-light detectors share across instances, so a row does not depend
        // on the one before it.
        CRedLightDetector::ResetRunning();
        CTrafficLightIO* light = new CTrafficLightIO();
        light->Initialize(&host);
        CRedLightDetector* detector = new CRedLightDetector();
        // The light is attached before Initialize, and the test keeps its own references to both
        // objects, which it releases at the end of the row.
        CRedLightDetector::SetTrafficLight(light, detector);
        // With incidences disabled every decision says so in the log: the log counts them.
        PathRecordOptions options;
        options.areIncidencesEnabled = false;
        const std::vector<uint8_t> record = RedLightRecord(options);
        ASSERT_TRUE(detector->Initialize(&host, record.data(), record.size(), kDefaultReserved1, false));
        // The same entries as in MakeSpeed: L1 reads position 0 and L2 position 1.
        detector->GetL1().SetEnginePosition(0);
        detector->GetL2().SetEnginePosition(1);
        {
            // The inner scope ends the road before the detector it feeds is released.
            Road road(detector, kStart);
            EXPECT_EQ(Names(Drive(detector, road, c.inputs)), Names(c.states)) << c.name;
        }
        EXPECT_EQ(log.Count("ABORT !!!!!"), c.aborts) << c.name;
        EXPECT_EQ(log.Count("Incidence detection disabled (AreIncidenceEnabled false)"), c.decisions) << c.name;
        // Picks rows whose last step leaves ST_LOST, so that the log lines for that exit can be
        // checked. The size test comes first because size() - 2 is unsigned and would wrap for a
        // shorter row. Of the rows above, only the one that frees both loops from ST_L1_L2
        // qualifies.
        if (c.states.size() > 2 && c.states[c.states.size() - 2] == P::ST_LOST &&
            c.states.back() == P::ST_WAITING_CAR) {
            EXPECT_TRUE(log.Contains("dt(DT_NONE) fr:")) << c.name;
            EXPECT_TRUE(log.Contains("ST_LOST Terminate, return to ST_WAITING_CAR")) << c.name;
        }
        detector->Release();
        light->Release();
    }
    // Leaves the shared state cleared for the tests that follow.
    CRedLightDetector::ResetRunning();
}

TEST(PathDetector, ParseReserved1AgainstIndependentCalculation)
{
    struct Case {
        bool forward;
        int32_t distance;
        int32_t cameraHeight;
        int32_t height;
        int32_t extra;
    };
    // Independent: the formulas worked by hand for the default text (CBH 900, CFH 1150, CH 1500,
    // CFL 1800, CBL 650), Length 10000 (end = 10000 + 5800 + Distance - 5800).
    const Case cases[] = {
        {true, 5000, 6000, 1400, 541},   // cT 4875, dP 6500, end 15000
        {true, 7000, 6000, 1500, 650},   // dP below Distance
        {false, 0, 6000, 1150, 0},       // back part: end below dP
        {true, 5000, 1500, 1500, 650},   // camera at the car's height: no correction, no crash
        {true, 5000, 0, 1500, 650},      // no camera height (TenbrookeMR)
    };
    for (const Case& c : cases) {
        TestClock clock(kStart);
        MemoryLog log;
        FakeDetectorHost host;
        host.cameraHeight = c.cameraHeight;
        PathRecordOptions options;
        options.distance = c.distance;
        options.region = c.forward ? ForwardRegion() : BackwardRegion();
        SpeedDetectorRef detector(MakeSpeed(&host, options));
        // The direction selects which pair of height and length goes into the calculation below,
        // so a wrong one must stop the test here.
        ASSERT_EQ(detector->GetDirection(), c.forward);
        ASSERT_EQ(detector->GetHeights().GetCount(), 3);
        // Recompute step 3 and 4 independently in double precision where it applies.
        const double C = c.cameraHeight, CH = 1500, pH = c.forward ? 900 : 1150, pL = c.forward ? 650 : 1800;
        // Leaves out the inputs for which the formulas would divide by zero, and a camera height
        // of 0. The last two rows fall out here and are checked against the table alone.
        if (C != CH && C > 0 && (CH * (C - pH) / (C - CH) - pH) != 0) {
            const double cT = C * pL / (CH * (C - pH) / (C - CH) - pH);
            const int dP = static_cast<int>(cT * (CH / (C - CH) + 1));
            // Both 5800 terms cancel, the second region's length against the overlap, so the end
            // is simply 10000 plus the distance.
            const int end = 10000 + 5800 + c.distance - 5800;
            int h, e;
            if (dP < c.distance) {
                h = 1500;
                e = static_cast<int>(pL);
            } else if (end < dP) {
                h = static_cast<int>(pH);
                e = 0;
            } else {
                // At dP equal to the distance p is 0 and the full car height results; at dP equal
                // to the end w is 0 and only the part's height counts. In between the two are
                // weighted.
                const double f = (C - pH) / (C - CH), w = end - dP, p = (dP - c.distance) * f;
                h = static_cast<int>((CH * w + p * pH) / (p + w));
                e = static_cast<int>(pL * w / (p + w));
            }
            EXPECT_EQ(h, c.height) << "independent " << c.distance;
            EXPECT_EQ(e, c.extra) << "independent " << c.distance;
        }
        EXPECT_EQ(detector->GetHeights().GetHeadPosition()->GetValue(), c.height) << c.forward << " " << c.distance << " " << c.cameraHeight;
        EXPECT_EQ(detector->GetExtraLengths().GetHeadPosition()->GetValue(), c.extra) << c.forward << " " << c.distance;
        // The camera height changes only the first entry; the second and third are the same in all
        // five rows.
        const int32_t heights[3] = {c.height, 2000, 3000};
        const int32_t limits[3] = {6000, 11000, 500000};
        const int32_t extras[3] = {c.extra, 0, 0};
        int32_t i = 0;
        // GetNext returns the value and moves the position on, so the three lists are walked side
        // by side. Only the heights position ends the loop, which needs the other two lists to be
        // at least as long.
        for (aList<int32_t>::Position h = detector->GetHeights().GetHeadPosition(),
                                      l = detector->GetLengthLimits().GetHeadPosition(),
                                      e = detector->GetExtraLengths().GetHeadPosition();
             h != nullptr; ++i) {
            EXPECT_EQ(detector->GetHeights().GetNext(h), heights[i]);
            EXPECT_EQ(detector->GetLengthLimits().GetNext(l), limits[i]);
            EXPECT_EQ(detector->GetExtraLengths().GetNext(e), extras[i]);
        }
        EXPECT_EQ(detector->GetPerspective(7), 1000);
    }
}

TEST(PathDetector, ParseReserved1WhenThePartEndsWhereTheDetectorDoes)
{
    // Camera at the back part's height (900 mm), Length 975 mm, Distance 0: by hand cT = -650,
    // dP = 975 = the detector's end, so w = 0 and p = 975 x 0 = 0; the mixed height would be 0 / 0.
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    // With the camera at 900 the factor (900 - 900) / (900 - 1500) is 0, so cT = 900 x 650 / (0 -
    // 900) = -650 and dP = -650 x (1500 / -600 + 1) = 975.
    host.cameraHeight = 900;
    PathRecordOptions options;
    options.distance = 0;
    options.length = 975;
    SpeedDetectorRef detector(MakeSpeed(&host, options));
    ASSERT_TRUE(detector->GetDirection());
    EXPECT_TRUE(log.Contains("Path Detector  cT:-650.000000 dP:975  endDetector:975"));
    // Both weights are zero, so the mixture has no divisor; the log shows that this very case was
    // reached and not one of the earlier branches.
    EXPECT_TRUE(log.Contains("(vehicleWorkFactor+partWorkFactor):0.000000"));
    ASSERT_EQ(detector->GetHeights().GetCount(), 3);
    // The result falls back to the plain car height and the full back length, as it does when the
    // camera is at the car's height.
    EXPECT_EQ(detector->GetHeights().GetHeadPosition()->GetValue(), 1500);
    EXPECT_EQ(detector->GetExtraLengths().GetHeadPosition()->GetValue(), 650);
}

TEST(PathDetector, Reserved1WithoutTenValuesFailsTheDetectorAfterLoopsAndName)
{
    // Three, nine, no and eleven values: exactly ten are needed, so one too many is refused just
    // like one too few.
    for (const char* text : {"900,1150,1500", "900,1150,1500,2000,3000,1800,650,1000,6000", "", "1,2,3,4,5,6,7,8,9,10,11"}) {
        TestClock clock(kStart);
        MemoryLog log;
        FakeDetectorHost host;
        // Built by hand because the test needs the result of Initialize, which MakeSpeed does not
        // pass on.
        CSpeedDetector* detector = new CSpeedDetector();
        const std::vector<uint8_t> record = SpeedRecord();
        EXPECT_FALSE(detector->Initialize(&host, record.data(), record.size(), text)) << text;
        EXPECT_TRUE(log.Contains("Invalid values Reserved1")) << text;
        // The loops and the name are set before the text is parsed, so they remain readable on a
        // detector whose Initialize returned false.
        EXPECT_EQ(detector->GetL1().GetLengthScale(), 10000);
        EXPECT_EQ(detector->GetAnglePercentage(), 100);
        EXPECT_NE(std::string(detector->GetNameText()).find("spd ("), std::string::npos);
        // Frames reaching the failed detector do nothing and crash nothing.
        {
            Road road(detector, kStart);
            road.FeedInput(P::DT_L1);
            road.FeedInput(P::DT_NONE);
        }
        EXPECT_EQ(detector->GetState(), P::ST_WAITING_CAR);
        EXPECT_TRUE(host.RealTimeRecords().empty());
        detector->Release();
    }
}

TEST(PathDetector, BeforeTheFirstVehicleTheRealTimeInformationIsUnmeasuredWrongWay)
{
    TestClock clock(kStart);
    FakeDetectorHost host;
    SpeedDetectorRef detector(MakeSpeed(&host));
    // The caller gets a reference of its own and must release it. The values are taken into the
    // record first, so the checks do not need the object any more.
    CRealTimeInfo* info = detector->GetCurrentRTInfo();
    ASSERT_NE(info, nullptr);
    CRealTimeInfoData record;
    info->FillData(record);
    info->Release();
    EXPECT_TRUE(record.GetWrongWay());
    // -1 marks a value that was not measured, which keeps it apart from a real speed or length of
    // 0.
    EXPECT_EQ(record.GetSpeed(), -1);
    EXPECT_EQ(record.GetLength(), -1);
}

TEST(PathDetector, WithoutMetricsEveryPassageIsUnmeasured)
{
    TestClock clock(kStart);
    FakeDetectorHost host;
    // The host could supply a length for this vehicle, yet with metrics off the report must still
    // say -1.
    host.vehicleLengths[0] = 6000;
    PathRecordOptions options;
    options.summariesPeriod = 15;
    SpeedDetectorRef detector(MakeSpeed(&host, options));
    Road road(detector.detector, kStart);
    Drive(detector.detector, road, {P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_NONE, P::DT_NONE});
    const auto records = host.RealTimeRecords();
    ASSERT_EQ(records.size(), 1u);
    CRealTimeInfoData record;
    // Reading the record back from the bytes the host received checks the sent form and not just
    // the detector's own objects.
    ASSERT_TRUE(record.FromWire(records[0].data(), records[0].size(), 7));
    EXPECT_FALSE(record.GetWrongWay());
    EXPECT_EQ(record.GetSpeed(), -1);
    EXPECT_EQ(record.GetLength(), -1);
    EXPECT_EQ(record.GetDetectorId(), 21);
}

TEST(PathDetector, AWrongWayFirstPassageWithoutSpeedIsRefusedWithoutAPreviousRecord)
{
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    SpeedDetectorRef detector(MakeSpeed(&host));
    Road road(detector.detector, kStart);
    road.FeedInput(P::DT_L1);
    // There is no event before the first occupied frame, so the flag can only be set after this
    // input.
    detector->GetCurrentEvent()->SetWrongWay(true);
    Drive(detector.detector, road, {P::DT_L1_L2, P::DT_L2, P::DT_NONE, P::DT_NONE});
    // The refusal comes on the frame that would have announced the passage. No second vehicle is
    // involved, so the detector goes back to waiting for a car and not to ST_LOST.
    EXPECT_EQ(detector->GetState(), P::ST_WAITING_CAR);
    EXPECT_TRUE(log.Contains("CreateRTInfo, Invalid wrong way event, null speed"));
    EXPECT_TRUE(log.Contains("HandleInfoChange NULL RTINFO"));
    EXPECT_TRUE(host.RealTimeRecords().empty());
}

TEST(PathDetector, WrongWayPassageIsMeasuredAgainstTheWay)
{
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    // The length comes from the host and must appear unchanged in the report.
    host.vehicleLengths[0] = 4500;
    PathRecordOptions options;
    options.calculateMetrics = true;
    SpeedDetectorRef detector(MakeSpeed(&host, options));
    Road road(detector.detector, kStart);
    // The front moves back along L2: 60 %, 40 %, 20 % of 5,800 mm, 100 ms apart: 11,600 mm/s.
    road.Feed(0, 60);
    // Set after the first frame has created the event and before the next position arrives, so
    // that the following movement is measured against the way.
    detector->GetCurrentEvent()->SetWrongWay(true);
    road.Feed(0, 40);
    road.Feed(30, 20);
    road.Feed(100, 0);
    road.Feed(0, 0);
    road.Feed(0, 0);
    const auto records = host.RealTimeRecords();
    ASSERT_EQ(records.size(), 1u);
    CRealTimeInfoData record;
    ASSERT_TRUE(record.FromWire(records[0].data(), records[0].size(), 7));
    EXPECT_TRUE(record.GetWrongWay());
    // 20 % of 5800 mm is 1160 mm in 100 ms, or 11.6 m/s; times 3.6 that is 41.76 km/h, cut to 41
    // and not rounded.
    EXPECT_EQ(record.GetSpeed(), 41);
    EXPECT_EQ(record.GetLength(), 4500);
}

TEST(PathDetector, SpeedSummaryCountsEveryReportedPassage)
{
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    PathRecordOptions options;
    options.summariesPeriod = 15;
    SpeedDetectorRef detector(MakeSpeed(&host, options));
    EXPECT_EQ(detector->GetMinutesToSummary(), 15);
    // The summary exists because the record asks for a period; it must be there before it is cast
    // below.
    ASSERT_NE(detector->GetSummary(), nullptr);
    Road road(detector.detector, kStart);
    for (int32_t vehicle = 0; vehicle < 3; ++vehicle)
        Drive(detector.detector, road, {P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_NONE, P::DT_NONE});
    // Every passage ends with two empty frames, and the second one announces it, so the third
    // vehicle is already counted when the loop ends. The clock is not moved by this test, so the
    // 15 minutes do not run out and clear the count.
    EXPECT_EQ(static_cast<CSummaryPath*>(detector->GetSummary())->GetVolume(), 3);
    EXPECT_EQ(host.RealTimeRecords().size(), 3u);
}

TEST(PathDetector, RedLightSummaryFollowsTheLight)
{
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    CRedLightDetector::ResetRunning();
    CTrafficLightIO* light = new CTrafficLightIO();
    light->Initialize(&host);
    CRedLightDetector* detector = new CRedLightDetector();
    // Attached before Initialize, as in the table test above, so the detector can follow the light
    // from its first frame.
    CRedLightDetector::SetTrafficLight(light, detector);
    PathRecordOptions options;
    options.summariesPeriod = 15;
    const std::vector<uint8_t> record = RedLightRecord(options);
    ASSERT_TRUE(detector->Initialize(&host, record.data(), record.size(), kDefaultReserved1, false));
    ASSERT_NE(detector->GetSummary(), nullptr);
    {
        // One second between frames, so that the number of red frames can be read directly as
        // seconds.
        Road road(detector, kStart, 1000000);
        // The summary times the red phase on the wall clock, which follows the frames here.
        for (int32_t second = 0; second < 13; ++second) {
            // The input is on for seconds 1 to 11. Red begins at second 1 and ends at second 12,
            // which gives 12 - 1 = 11.
            host.inputs[0] = second >= 1 && second < 12;
            // The clock has to be set before the frame is fed, since the change of light is timed
            // while that frame is handled.
            clock.Set(road.Now());
            // No vehicle is needed: empty frames alone carry the red time into the summary.
            road.FeedInput(P::DT_NONE);
        }
    }
    EXPECT_EQ(static_cast<CSummaryRedLight*>(detector->GetSummary())->GetRedTotal(), 11);
    detector->Release();
    light->Release();
    CRedLightDetector::ResetRunning();
}
