// Presence and queue detectors end to end against the fake host: frames in, decoded real-time
// events and summaries out, with the band timing of real frame times.
#include <gtest/gtest.h>

#include "CPresenceDetector.h"
#include "CQueueDetector.h"
#include "CRealTimeInfo.h"
#include "CSummaryPresence.h"
#include "CSummaryQueue.h"
#include "DetectionFixtures.h"

namespace {

// Microseconds, as frame and clock times are. Seven minutes past the hour keeps the first summary,
// a full period later at 10:22, apart from the next quarter hour at 10:30.
const int64_t kStart = UtcSeconds(2026, 12, 18, 10, 7, 0) * 1000000;
// 76 ms in microseconds; Hold divides it by 1000 to step in milliseconds.
const int64_t kFrameGap = 76000;
// Corners in order, point 1 to 2 along y = 400 and points 3 and 4 along y = 100. The height of 300
// gives the five queue bands 60 each.
const CRegion kRegion(100, 400, 500, 400, 500, 100, 100, 100);

// Takes over the reference the caller already holds and gives it back in the destructor, so a test
// that leaves early through an ASSERT still releases its object.
template <class T>
struct Ref {
    explicit Ref(T* p) : ptr(p) {}
    ~Ref() { if (ptr != nullptr) ptr->Release(); }
    T* operator->() const { return ptr; }
    T* ptr;
};

// The real-time wire record read back field by field, independently of the record class.
struct DecodedRealTime {
    int32_t detectorId;
    int32_t detectorType;
    uint32_t seconds;
    uint32_t microseconds;
    int32_t speed;
    int32_t length;
    bool wrongWay;
    int32_t occupation;
    bool occupied;
};

// Least significant byte first: 2E 00 00 00 reads as 46. Each byte is widened before its shift, so
// a top byte of 0x80 or more doesn't shift into an int's sign bit. The caller makes sure that four
// bytes follow.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

DecodedRealTime Decode(const std::vector<uint8_t>& b)
{
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_EQ(b.size(), 27u);
    // The fields follow one another without padding: 4 + 1 + 4 + 4 + 4 + 4 + 1 + 4 + 1 = 27 bytes.
    // That puts the seconds at the odd offset 5 and the occupied flag in the last byte.
    return DecodedRealTime{int32_t(U32(b, 0)), b[4], U32(b, 5), U32(b, 9), int32_t(U32(b, 13)), int32_t(U32(b, 17)),
                           b[21] != 0, int32_t(U32(b, 22)), b[26] != 0};
}

class PresenceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<uint8_t> record = PresenceRecord(kRegion);
        ASSERT_TRUE(detector->Initialize(&host, record.data(), record.size()));
        // Has to be the position Frame fills with SetLoop, otherwise the detector reads a loop the
        // test never set.
        detector->GetLoop().SetEnginePosition(2);
    }
    // Feeds one frame and then moves time on, so between calls the member time is that of the next
    // frame, not of the one just handled. The last SetLoop value is 1 only when there is no
    // movement, as for the standing vehicles of the queue tests.
    void Frame(int32_t percentage, int32_t movement)
    {
        Ref<CFrame> frame(MakeFrame(time));
        SetLoop(frame.ptr, 2, percentage, movement, movement != 0 ? 0 : 1);
        detector->HandleFrame(*frame.ptr);
        time += kFrameGap;
    }
    // Members are built in this order and destroyed in reverse: the clock is set before the
    // detector is constructed, and the detector is released while the host it was initialised with
    // still exists.
    TestClock clock{kStart};
    FakeDetectorHost host;
    Ref<CPresenceDetector> detector{new CPresenceDetector()};
    int64_t time = kStart + 1000000;
};

}  // namespace

TEST_F(PresenceFixture, VehicleOverTheLoopGivesTwoEventsAndOneVolume)
{
    Frame(0, 0);
    Frame(30, 2);    // front edge enters
    Frame(100, 2);
    Frame(-40, 2);   // back edge leaves
    // Frame has already moved time on, so this is the time of the first empty frame. The leave
    // event carries that time and not the time of the -40 frame.
    const int64_t leaveTime = time;
    Frame(0, 0);
    Frame(0, 0);
    const std::vector<std::vector<uint8_t>> records = host.RealTimeRecords();
    ASSERT_EQ(records.size(), 2u);
    const DecodedRealTime entered = Decode(records[0]);
    const DecodedRealTime left = Decode(records[1]);
    EXPECT_EQ(entered.detectorId, 11);
    EXPECT_EQ(entered.detectorType, 3);
    EXPECT_TRUE(entered.occupied);
    // The second frame, the first with any coverage, dates the entry: one second and 76000
    // microseconds after kStart. The leave event is three frames later, at 304000 microseconds.
    EXPECT_EQ(entered.seconds, uint32_t((kStart + 1000000 + kFrameGap) / 1000000));
    EXPECT_EQ(entered.microseconds, uint32_t((kStart + 1000000 + kFrameGap) % 1000000));
    EXPECT_FALSE(left.occupied);
    EXPECT_EQ(left.seconds, uint32_t(leaveTime / 1000000));
    EXPECT_EQ(left.microseconds, uint32_t(leaveTime % 1000000));
    EXPECT_EQ(static_cast<CSummaryPresence*>(detector->GetSummary())->GetVolume(), 1);
    EXPECT_FALSE(detector->GetStatus());
}

TEST_F(PresenceFixture, RealTimeEventsAreWholeFramesForTheCentralSystem)
{
    Frame(0, 0);
    Frame(100, 2);
    const std::vector<std::vector<uint8_t>> datagrams = host.Datagrams();
    ASSERT_EQ(datagrams.size(), 1u);
    const std::vector<uint8_t>& d = datagrams[0];
    // The 27-byte record starts at offset 17 and ends at 43, followed by the check byte at 44 and
    // the end byte at 45. An offset n of the record is therefore n + 17 here.
    ASSERT_EQ(d.size(), 46u);
    EXPECT_EQ(d[0], 0x02);
    EXPECT_EQ(U32(d, 1), 7u) << "unit id";
    EXPECT_EQ(U32(d, 5), 46u) << "length";
    EXPECT_EQ(d[9] | d[10] << 8, 4) << "real-time information event";
    uint8_t check = 0;
    // XOR of bytes 0 to 43, start byte included; the check byte itself and the end byte stay out.
    for (size_t i = 0; i + 2 < d.size(); ++i)
        check ^= d[i];
    EXPECT_EQ(d[44], check);
    EXPECT_EQ(d[45], 0x03);
    EXPECT_EQ(int32_t(U32(d, 17)), 11) << "detector id";
    EXPECT_EQ(d[43], 1) << "occupied";
}

// Coverage is 100 in all three frames and only the movement changes. The same movement with
// coverage going from 0 to 100 does raise an event in the test above.
TEST_F(PresenceFixture, MotionAloneRaisesNothing)
{
    Frame(100, 0);
    Frame(100, 2);
    Frame(100, 0);
    EXPECT_TRUE(host.RealTimeRecords().empty());
}

TEST_F(PresenceFixture, NamesAndInitialInformation)
{
    // Read back and not fixed, since this fixture doesn't set the loop id counter and the number
    // depends on the loops made before.
    const int32_t loopId = detector->GetLoop().GetId();
    EXPECT_EQ(std::string(detector->GetNameText()), "Detc 11 Prs (" + std::to_string(loopId) + "):");
    EXPECT_EQ(detector->GetLoop().GetRegion(), kRegion) << "the loop covers the whole region";
    Ref<CRealTimeInfo> info(detector->GetCurrentRTInfo());
    ASSERT_NE(info.ptr, nullptr);
    // Before any frame the information carries the clock's time at initialisation, not the
    // fixture's first frame time a second later.
    EXPECT_EQ(info->GetTime(), kStart);
    EXPECT_EQ(info->GetDetectorType(), 3);
    EXPECT_EQ(info->GetUnitId(), 7);
}

TEST(PresenceDetector, RefusesARecordOfAnotherKind)
{
    MemoryLog log;
    FakeDetectorHost host;
    const std::vector<uint8_t> queue = QueueRecord(kRegion);
    Ref<CPresenceDetector> detector(new CPresenceDetector());
    // The same queue record is offered with two lengths. Both calls fail, and the id stays at -1
    // after them.
    EXPECT_FALSE(detector->Initialize(&host, queue.data(), 46));
    EXPECT_FALSE(detector->Initialize(&host, queue.data(), 20));
    EXPECT_EQ(detector->GetId(), -1);
}

namespace {

class QueueFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The detector was constructed with the fixture, so the bands draw their ids during
        // Initialize. The counter has to be set before that call for them to become 4 to 8.
        CLoop::SetNextId(4);
        const std::vector<uint8_t> record = QueueRecord(kRegion);
        ASSERT_TRUE(detector->Initialize(&host, record.data(), record.size()));
        for (int i = 0; i < 5; ++i)
            detector->GetBand(i).SetEnginePosition(i);
    }
    // One frame with the given bands (1..5) covered by a standing vehicle.
    void Frame(std::initializer_list<int> bands)
    {
        Ref<CFrame> frame(MakeFrame(time));
        // Bands count from 1 and engine positions from 0. Bands not in the list keep what
        // MakeFrame put there.
        for (int band : bands)
            SetLoop(frame.ptr, band - 1, 100, 0, 1);
        detector->HandleFrame(*frame.ptr);
        time += kFrameGap;
    }
    // Frames for at least the given milliseconds.
    void Hold(std::initializer_list<int> bands, int milliseconds)
    {
        // The first frame is at 0 and the bound is inclusive: 1600 gives 22 frames, the last 1596
        // ms after the first, and 1100 gives 15 frames over 1064 ms.
        for (int elapsed = 0; elapsed <= milliseconds; elapsed += kFrameGap / 1000)
            Frame(bands);
    }
    std::vector<int32_t> Levels() const
    {
        // Covers every record since the fixture was set up, so expected lists grow through a test.
        std::vector<int32_t> levels;
        for (const std::vector<uint8_t>& record : host.RealTimeRecords())
            levels.push_back(Decode(record).occupation);
        return levels;
    }
    TestClock clock{kStart};
    FakeDetectorHost host;
    Ref<CQueueDetector> detector{new CQueueDetector()};
    int64_t time = kStart + 1000000;
};

}  // namespace

TEST_F(QueueFixture, BandIdsNameAndBandGeometry)
{
    EXPECT_EQ(std::string(detector->GetNameText()), "Dect 11 Que (4,5,6,7,8):");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(detector->GetBand(i).GetId(), 4 + i);
        // The band's offset grows by 200 per band, while its region moves 60 down; the tolerance
        // of 2 below leaves room for rounding.
        EXPECT_EQ(detector->GetBand(i).GetOffset(), 200 * i);
        // Band 1 lies along the side from point 1 to point 2 (y = 400), band 5 along y = 100.
        EXPECT_NEAR(detector->GetBand(i).GetRegion().GetY1(), 400 - 60 * i, 2) << i;
        EXPECT_NEAR(detector->GetBand(i).GetRegion().GetY4(), 340 - 60 * i, 2) << i;
        const CRegion* written = detector->GetData().GetLoop(i)->GetRegion();
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(*written, detector->GetBand(i).GetRegion()) << "the record carries the band";
    }
    // The list holds pointers to the detector's own bands, band 1 at the head, so it is usable
    // only while the detector lives.
    aList<CLoop*> engine;
    detector->GetEngineLoops(engine);
    ASSERT_EQ(engine.GetCount(), 5);
    EXPECT_EQ(engine.GetHead(), &detector->GetBand(0));
}

// In these cases the furthest queued band sets the level at 20 per band, gaps included: bands 1
// and 5 give 100. A band beyond the first that is queued alone gives 0, but bands 2 and 4 together
// give 80.
TEST(QueueDetector, LevelRuleTable)
{
    struct Case {
        bool queued[5];
        int32_t level;
    };
    const Case cases[] = {
        {{false, false, true, false, false}, 0}, {{true, true, false, false, false}, 40},
        {{false, true, false, true, false}, 80}, {{true, false, false, false, false}, 20},
        {{true, true, true, true, true}, 100},   {{false, false, false, false, false}, 0},
        {{false, false, false, false, true}, 0}, {{true, false, false, false, true}, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQueueDetector::LevelOf(c.queued), c.level);
}

TEST_F(QueueFixture, LevelTableThroughBandTiming)
{
    struct Case {
        std::initializer_list<int> bands;
        int32_t level;
    };
    const Case cases[] = {{{3}, 0}, {{1, 2}, 40}, {{2, 4}, 80}, {{1}, 20}, {{1, 2, 3, 4, 5}, 100}};
    for (const Case& c : cases) {
        // 1596 ms of coverage is just past the time of about 1.5 s a band needs to count as
        // queued.
        Hold(c.bands, 1600);
        EXPECT_EQ(detector->GetLevel(), c.level);
        Hold({}, 1100);  // every band free again
        EXPECT_EQ(detector->GetLevel(), 0);
    }
    // Five cases but eight records: band 3 alone leaves the level at 0, and only changes are sent.
    // Bands that fill or empty together go straight to the final level, with no steps between.
    EXPECT_EQ(Levels(), (std::vector<int32_t>{40, 0, 80, 0, 20, 0, 100, 0}));
}

TEST_F(QueueFixture, QueueFormingAndLeaving)
{
    Hold({1}, 1600);
    EXPECT_EQ(Levels(), std::vector<int32_t>{20});
    Hold({1, 2}, 1600);
    EXPECT_EQ(Levels(), (std::vector<int32_t>{20, 40}));
    Hold({1, 2}, 3000);
    EXPECT_EQ(Levels().size(), 2u) << "a level that stays raises nothing";
    // Band 1 empties: it stays counted for a second, then the level falls to 0 with band 2 queued.
    Hold({2}, 900);
    EXPECT_EQ(detector->GetLevel(), 40);
    Hold({2}, 200);
    EXPECT_EQ(detector->GetLevel(), 0);
    EXPECT_TRUE(detector->GetBand(1).IsQueued());
    EXPECT_EQ(Levels(), (std::vector<int32_t>{20, 40, 0}));
}

TEST_F(QueueFixture, SecondBandFirstRaisesNothingUntilTheFirstJoins)
{
    Hold({2}, 2000);
    EXPECT_TRUE(Levels().empty());
    // The level goes from 0 to 40 without passing 20, because band 2 is already queued when band 1
    // starts to count.
    Hold({1, 2}, 1600);
    EXPECT_EQ(Levels(), std::vector<int32_t>{40});
    const DecodedRealTime last = Decode(host.RealTimeRecords().back());
    EXPECT_EQ(last.detectorType, 2);
    EXPECT_EQ(last.detectorId, 11);
}

TEST_F(QueueFixture, SummaryTimesTheLevels)
{
    clock.Set(kStart);
    Hold({1}, 1600);  // level 20 after about 1.5 s
    const int64_t at20 = time;
    // Hold moves frame times only, so the clock still stood at kStart. The level change is dated
    // by its frame, but the conclusion by the clock, which therefore has to be put 30 s past the
    // last frame.
    clock.Set(at20 + 30 * 1000000);
    Ref<CSummary> concluded(detector->ConcludeSummary());
    CSummaryQueue* queue = static_cast<CSummaryQueue*>(concluded.ptr);
    // Level 0 from initialisation to the change (about 2.6 s), then 20 until the conclusion.
    EXPECT_EQ(queue->GetBandSeconds(1), 2);
    // Index 1 is level 0 and index 2 is level 20. The 94 below is the share of whole seconds: 30
    // of 2 + 30 is 93.75, rounded.
    EXPECT_EQ(queue->GetBandSeconds(2), 30);
    EXPECT_EQ(queue->GetBandPercentage(2), 94);
}

TEST_F(QueueFixture, FirstSummaryIsAFullPeriodAfterInitialisation)
{
    std::vector<int> due;
    for (int minute = 8; minute <= 30; ++minute) {
        clock.Set(UtcSeconds(2026, 12, 18, 10, minute, 0) * 1000000);
        // A call that answers true also arms the next period, so minutes 23 to 29 answer false
        // without any call to ConcludeSummary.
        if (detector->IsSummaryDue())
            due.push_back(minute);
    }
    // 15 minutes after 10:07, then re-armed onto the quarter hour.
    EXPECT_EQ(due, (std::vector<int>{22, 30}));
}

// A region without extent isn't a reason to refuse the record: Initialize succeeds, logs the
// problem and leaves the bands at the default region. The log has to exist before Initialize to
// catch the line.
TEST(QueueDetector, DegenerateRegionLeavesBandsEmpty)
{
    MemoryLog log;
    FakeDetectorHost host;
    const std::vector<uint8_t> record = QueueRecord(CRegion());
    Ref<CQueueDetector> detector(new CQueueDetector());
    ASSERT_TRUE(detector->Initialize(&host, record.data(), record.size()));
    EXPECT_TRUE(log.Contains("degenerate region"));
    EXPECT_EQ(detector->GetBand(0).GetRegion(), CRegion());
}
