// Vehicle measurement: the runs of samples that GetPositions collects (its ambiguous step pinned by
// a table of synthetic histories), speeds from pairs of samples, and whole passages through a speed
// detector whose speed is worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CLoop.h"
#include "CRealTimeInfoData.h"
#include "CSpeedDetector.h"
#include "DetectionFixtures.h"
#include "PathFixtures.h"

namespace {

typedef CPathDetector P;

const int64_t kStart = 1800000000LL * 1000000;

std::vector<int32_t> Positions(const aList<SLoopSample>& samples)
{
    std::vector<int32_t> out;
    for (const SLoopSample& s : samples)
        out.push_back(s.position);
    return out;
}

aList<SLoopSample> Samples(const std::vector<std::pair<int64_t, int32_t>>& timePositions)
{
    aList<SLoopSample> list;
    for (const auto& tp : timePositions) {
        SLoopSample s;
        s.time = kStart + tp.first * 1000;
        s.frameId = static_cast<int32_t>(1000 + tp.first);  // frames in time order
        s.position = tp.second;
        s.state = 2;
        s.occupied = true;
        list.AddTail(s);
    }
    return list;
}

std::vector<int32_t> Values(const aList<int32_t>& list)
{
    std::vector<int32_t> out;
    for (int32_t v : list)
        out.push_back(v);
    return out;
}

struct Speed {
    Speed(IDetectorHost* host, const PathRecordOptions& options = {}) : detector(new CSpeedDetector())
    {
        const std::vector<uint8_t> record = SpeedRecord(options);
        detector->Initialize(host, record.data(), record.size(), kDefaultReserved1);
        detector->GetL1().SetEnginePosition(0);
        detector->GetL2().SetEnginePosition(1);
    }
    ~Speed() { detector->Release(); }
    CSpeedDetector* detector;
};

CRealTimeInfoData OnlyRecord(const FakeDetectorHost& host)
{
    CRealTimeInfoData record;
    const auto records = host.RealTimeRecords();
    EXPECT_EQ(records.size(), 1u);
    if (!records.empty())
        record.FromWire(records[0].data(), records[0].size(), 7);
    return record;
}

}  // namespace

TEST(VehicleMeasurement, GetPositionsRuns)
{
    struct Case {
        const char* name;
        std::vector<int32_t> percentages;  // oldest first
        int32_t state;
        bool forward;
        int32_t startIndex;  // -1 newest, -2 a frame not in the history
        int32_t firstIndex;
        int32_t lastIndex;  // -1 newest
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"front run from the on frame", {0, 20, 40, 60, 100, 100, -30, 0}, 2, true, 1, 1, -1, {600, 400, 200}},
        // The walk toward the run meets a sample of an earlier vehicle first: nothing, not that
        // vehicle's run.
        {"full start, run only in an earlier vehicle", {30, 60, 0, 0, 100, 100}, 2, true, 4, 4, -1, {}},
        {"full start, own run inside the window", {0, 30, 60, 100}, 2, true, 3, 1, -1, {600, 300}},
        {"back run toward older samples", {100, -80, -60, -40, 0}, 3, true, 3, 0, 3, {200, 400, 600}},
        {"start frame not in the history", {0, 20, 40}, 2, true, -2, 0, -1, {}},
        {"empty start walks to the run", {0, 0, 20, 40, 100}, 2, true, 0, 0, -1, {400, 200}},
        {"empty start meets another state", {0, 100, 20}, 2, true, 0, 0, -1, {}},
        {"back run past front samples", {-70, -50, 0, 30, 40}, 3, true, 4, 0, -1, {300, 500}},
        {"back run not forward from a front sample", {-50, 30}, 3, false, 1, 0, -1, {}},
        {"front run not forward walks toward older", {0, 100, 60, 30, 0}, 2, false, 3, 0, -1, {600, 300}},
    };
    for (const Case& c : cases) {
        TestClock clock(kStart);
        MemoryLog log;
        CLoop loop;
        loop.Initialize(nullptr, CRegion(), 1000, 0);
        loop.SetEnginePosition(0);
        std::vector<int32_t> ids;
        int64_t t = kStart;
        for (int32_t p : c.percentages) {
            CFrame* frame = MakeFrame(t);
            SetLoop(frame, 0, p, 2);
            loop.Update(*frame);
            ids.push_back(frame->GetId());
            frame->Release();
            t += 100000;
        }
        const int32_t start = c.startIndex == -1 ? -1 : (c.startIndex == -2 ? ids.back() + 1000 : ids[c.startIndex]);
        const int32_t last = c.lastIndex < 0 ? -1 : ids[c.lastIndex];
        aList<SLoopSample> out;
        const int32_t added = loop.GetPositions(last, start, out, c.state, c.forward, ids[c.firstIndex]);
        EXPECT_EQ(added, static_cast<int32_t>(c.expected.size())) << c.name;
        EXPECT_EQ(Positions(out), c.expected) << c.name;
        if (c.startIndex == -2) {
            EXPECT_TRUE(log.Contains("not found info from frame")) << c.name;
        }
    }
}

TEST(VehicleMeasurement, LoopSpeedsTakeEachPairOnceAndSkipPairsWithoutTime)
{
    TestClock clock(kStart);
    FakeDetectorHost host;
    Speed speed(&host);
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, int32_t>> samples;  // ms, mm
        bool forward;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"two fronts 100 ms apart", {{0, 1000}, {100, 2000}}, true, {10000}},
        {"three samples, three pairs", {{0, 1000}, {100, 2000}, {200, 3000}}, true, {10000, 10000, 10000}},
        {"order of the list does not matter", {{200, 3000}, {0, 1000}}, true, {10000}},
        {"same time: skipped", {{0, 1000}, {0, 2000}}, true, {}},
        {"shrinking positions going forward add nothing", {{0, 2000}, {100, 1000}}, true, {}},
        {"shrinking positions the other way", {{0, 2000}, {100, 1000}}, false, {10000}},
        {"sub-millisecond gap: skipped", {{0, 1000}}, true, {}},
    };
    for (const Case& c : cases) {
        aList<int32_t> out;
        speed.detector->CalculateLoopSpeeds(out, Samples(c.samples), c.forward);
        EXPECT_EQ(Values(out), c.expected) << c.name;
    }
}

TEST(VehicleMeasurement, LoopSpeedPairsFollowTheFrameOrder)
{
    TestClock clock(kStart);
    FakeDetectorHost host;
    Speed speed(&host);
    // The wall clock stepped back 100 ms between frames 1 and 2: the pair has no time to measure.
    aList<SLoopSample> samples;
    SLoopSample s;
    s.state = 2;
    s.occupied = true;
    s.frameId = 1;
    s.time = kStart + 100000;
    s.position = 1000;
    samples.AddTail(s);
    s.frameId = 2;
    s.time = kStart;
    s.position = 2000;
    samples.AddTail(s);
    aList<int32_t> out;
    speed.detector->CalculateLoopSpeeds(out, samples, true);
    EXPECT_TRUE(out.IsEmpty());
    speed.detector->CalculateLoopSpeeds(out, samples, false);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(VehicleMeasurement, CrossLoopSpeedPairs)
{
    TestClock clock(kStart);
    FakeDetectorHost host;
    Speed speed(&host);
    aList<int32_t> out;
    // s behind r is skipped; a pair without time repeats the value before it (0 for the first).
    speed.detector->CalculateCrossLoopValues(out, Samples({{0, 1000}, {100, 2000}}), Samples({{100, 3000}, {100, 500}}),
                                             true, 0, 0, 0, true);
    EXPECT_EQ(Values(out), (std::vector<int32_t>{20000, 20000}));
    aList<int32_t> first;
    speed.detector->CalculateCrossLoopValues(first, Samples({{100, 1000}}), Samples({{100, 3000}}), true, 0, 0, 0, true);
    EXPECT_EQ(Values(first), (std::vector<int32_t>{0}));
    // Length mode without height: distance driven plus the gap between the edges.
    aList<int32_t> length;
    speed.detector->CalculateCrossLoopValues(length, Samples({{0, 5000}}), Samples({{500, 4000}}), false, 10000, 0, 0,
                                             true);
    EXPECT_EQ(Values(length), (std::vector<int32_t>{5000 + 5000 - 4000}));
}

TEST(VehicleMeasurement, PerspectiveLengthValuesByHand)
{
    // Length 10000, Distance 5000, camera 6000 mm, angle 100 %: L1 10000, L2 5800, overlap 5800.
    // Front r at 5000 mm, back s at 4000 mm 500 ms later, 10000 mm/s: l = 5000 mm driven.
    struct Case {
        bool forward;
        int32_t height;
        int32_t extra;
        int32_t expected;
    };
    const Case cases[] = {
        // 5000 + 1400 x (5800 + 5000 + 10000 - 5800 - 4000) / 6000 + 5000 + 541 - 4000
        {true, 1400, 541, 5000 + 2566 + 5000 + 541 - 4000},
        // 5000 + 1400 x (5000 + 5000) / 6000 + 4000 + 541 - 5000
        {false, 1400, 541, 5000 + 2333 + 4000 + 541 - 5000},
        // no height: l + r - s
        {true, 0, 541, 5000 + 5000 - 4000},
    };
    for (const Case& c : cases) {
        TestClock clock(kStart);
        FakeDetectorHost host;
        PathRecordOptions options;
        options.region = c.forward ? ForwardRegion() : BackwardRegion();
        Speed speed(&host, options);
        ASSERT_EQ(speed.detector->GetDirection(), c.forward);
        ASSERT_EQ(speed.detector->GetAnglePercentage(), 100);
        aList<int32_t> out;
        speed.detector->CalculateCrossLoopValues(out, Samples({{0, 5000}}), Samples({{500, 4000}}), false, 10000,
                                                 c.height, c.extra, true);
        EXPECT_EQ(Values(out), (std::vector<int32_t>{c.expected})) << c.forward << " " << c.height;
    }
    // Speed x time beyond 32 bits: 10,000,000 mm/s over 7.6 s is 76,000,000 mm.
    TestClock clock(kStart);
    FakeDetectorHost host;
    Speed speed(&host);
    aList<int32_t> out;
    speed.detector->CalculateCrossLoopValues(out, Samples({{0, 5000}}), Samples({{7600, 4000}}), false, 10000000, 0, 0,
                                             true);
    EXPECT_EQ(Values(out), (std::vector<int32_t>{76000000 + 5000 - 4000}));
}

TEST(VehicleMeasurement, LengthOverTheVehicleClassesByHand)
{
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    Speed speed(&host);  // heights 1400, 2000, 3000; limits 6000, 11000, 500000; extras 541, 0, 0
    const aList<SLoopSample> none;
    int32_t error = -7;
    // Car class: 9107 (as above), not below 6000, so the van class adds 5000 + 2000 x 11000 / 6000
    // + 5000 - 4000 = 9666 to the same list: mean of (9107, 9666) = 9386, below 11000.
    // Standard error: m = 9386, ((279^2 + 280^2) / 2) = 78120, sqrt = 279.
    EXPECT_EQ(speed.detector->CalculateLengthVehicleLimits(Samples({{0, 5000}}), none, none, Samples({{500, 4000}}),
                                                           10000, error),
              9386);
    EXPECT_EQ(error, 279);
    EXPECT_TRUE(log.Contains("CalculateLengthVehicleLimits Height:2000 limit:11000 extraLen:0"));
    EXPECT_FALSE(log.Contains("CalculateLengthVehicleLimits Height:3000"));
    // The van class falling back below the car limit answers the car's length when it is nearer:
    // back edge at 14000 mm 1 s later, 14300 mm/s (l = 14300), along = 15000 - 14000 = 1000:
    // car 14300 + 1400 x 1000 / 6000 + 5000 + 541 - 14000 = 6074 (not below 6000); van 14300 + 333
    // + 5000 - 14000 = 5633; mean of both 5853 < 6000 and 6000 - 5853 = 147 > 6074 - 6000 = 74.
    EXPECT_EQ(speed.detector->CalculateLengthVehicleLimits(Samples({{0, 5000}}), none, none,
                                                           Samples({{1000, 14000}}), 14300, error),
              6074);
    EXPECT_EQ(error, 220);
    // Below the minimum vehicle length (1000): 0 + 2566 + 1000 + 541 - 4000 = 107.
    EXPECT_EQ(speed.detector->CalculateLengthVehicleLimits(Samples({{0, 1000}}), none, none, Samples({{0, 4000}}),
                                                           10000, error),
              -1);
    // No samples at all: length 0, below the minimum.
    log.Clear();
    EXPECT_EQ(speed.detector->CalculateLengthVehicleLimits(none, none, none, none, 10000, error), -1);
    EXPECT_TRUE(log.Contains("NO HAVE VALUES TO CALCULATE LENGTH (PERSPECTIVE) > length=0"));
}

TEST(VehicleMeasurement, ConstantSpeedOverL2GivesHandComputedSpeedAndEngineLength)
{
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    host.vehicleLengths[0] = 6000;
    PathRecordOptions options;
    options.calculateMetrics = true;
    Speed speed(&host, options);
    Road road(speed.detector, kStart);
    // L1 is covered whole at once (no front run on L1); L2's front advances 20 % of 5,800 mm per
    // 100 ms: 1,160 mm / 0.1 s = 11,600 mm/s, 41 km/h.
    road.Feed(100, 0);
    road.Feed(100, 20);
    road.Feed(100, 40);
    road.Feed(100, 60);
    road.Feed(100, 100);
    road.Feed(-50, 100);
    road.Feed(0, 100);
    road.Feed(0, -50);
    road.Feed(0, 0);
    road.Feed(0, 0);
    const CRealTimeInfoData record = OnlyRecord(host);
    EXPECT_EQ(record.GetSpeed(), 11600 * 36 / 10000);
    EXPECT_EQ(record.GetSpeed(), 41);
    EXPECT_EQ(record.GetLength(), 6000);
    EXPECT_FALSE(record.GetWrongWay());
    EXPECT_TRUE(log.Contains("VehicleValues Speed:41 (km/h) Length:6000 (mm) 'F1:0 F2:3"));
}

TEST(VehicleMeasurement, OneFrontSampleGivesNoSpeedButTheEngineLength)
{
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    host.vehicleLengths[0] = 4300;
    PathRecordOptions options;
    options.calculateMetrics = true;
    Speed speed(&host, options);
    Road road(speed.detector, kStart);
    road.Feed(30, 0);
    road.Feed(100, 100);
    road.Feed(0, 100);
    road.Feed(0, 0);
    road.Feed(0, 0);
    const CRealTimeInfoData record = OnlyRecord(host);
    EXPECT_EQ(record.GetSpeed(), -1);
    EXPECT_EQ(record.GetLength(), 4300);
    EXPECT_TRUE(log.Contains("NO HAVE ENOUGHT INFO TO CALCULATE SPEED"));
}

TEST(VehicleMeasurement, ADroppedFrameBeforeL1OffStillGivesASpeed)
{
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    host.vehicleLengths[0] = 5000;
    PathRecordOptions options;
    options.calculateMetrics = true;
    options.region = BackwardRegion();  // direction clear: the back edges measure the speed
    Speed speed(&host, options);
    ASSERT_FALSE(speed.detector->GetDirection());
    Road road(speed.detector, kStart);
    road.Feed(30, 0);
    road.Feed(100, 30);
    // L1's back edge: 2,000 mm per 100 ms = 20,000 mm/s, 72 km/h.
    road.Feed(-80, 100);
    road.Feed(-60, 100);
    road.Feed(-40, 100);
    // The frame before L1 goes free is dropped at the queue: its id is used, it never arrives.
    MakeFrame(road.Now())->Release();
    road.Skip(100000);
    road.Feed(0, 100);
    road.Feed(0, 0);
    road.Feed(0, 0);
    const CRealTimeInfoData record = OnlyRecord(host);
    EXPECT_EQ(record.GetSpeed(), 72);
    EXPECT_EQ(record.GetLength(), 5000);
}

TEST(VehicleMeasurement, NoCameraHeightSkipsTheLengthEstimate)
{
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    host.cameraHeight = 0;
    host.vehicleLengths[0] = 3900;
    PathRecordOptions options;
    options.calculateMetrics = true;
    Speed speed(&host, options);
    Road road(speed.detector, kStart);
    for (const auto& p : std::vector<std::pair<int32_t, int32_t>>{
             {20, 0}, {40, 0}, {60, 20}, {100, 40}, {-50, 60}, {0, 100}, {0, -50}, {0, 0}, {0, 0}})
        road.Feed(p.first, p.second);
    const CRealTimeInfoData record = OnlyRecord(host);
    EXPECT_GT(record.GetSpeed(), 0);
    EXPECT_EQ(record.GetLength(), 3900);
    EXPECT_TRUE(log.Contains("length estimate skipped: no camera height"));
}
