// The logical detector: angle and direction, minutes to summary and the due minutes on a set clock
// (UTC), the road from an event to real-time information, loop states and recent incidences.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "CDetectorPresenceEvent.h"
#include "CLogicalDetectorData.h"
#include "CPresenceDetector.h"
#include "CPresenceDetectorData.h"
#include "CQueueDetector.h"
#include "CRealTimeInfoPresence.h"
#include "CSummaryPresence.h"
#include "DetectionFixtures.h"

namespace {

// A kind that only wraps the base, so the base's own rules can be driven directly.
class BareDetector : public CLogicalDetector {
public:
    // The host is set here because Init goes straight to the base with a finished record, without
    // the Initialize call that hands the other kinds their host and bytes.
    explicit BareDetector(IDetectorHost* host) { host_ = host; }
    void Init(CLogicalDetectorData* record) { CLogicalDetector::Initialize(record); }
    void InitializeSummary(CSummary*) override {}
    void HandleFrame(const CFrame&) override {}
    // The cast is unchecked, so this kind may only be driven with presence events.
    CRealTimeInfo* CreateRTInfo(CDetectorEvent* event, int64_t time) override
    {
        CRealTimeInfoPresence* info = new CRealTimeInfoPresence();
        info->SetInfo(7, GetId(), 3, time);
        info->SetOccupied(static_cast<CDetectorPresenceEvent*>(event)->IsOccupied());
        return info;
    }
    void SetSummary(CSummary* summary) { summary_ = summary; }

protected:
    ~BareDetector() override = default;
};

// Holds the caller's reference and releases it at the end of the scope.
template <class T>
struct Ref {
    // Takes over a reference without adding one, so it must be given one that the caller owns: a
    // new object, or a result returned with a reference, such as that of ConcludeSummary.
    explicit Ref(T* p) : ptr(p) {}
    ~Ref() { if (ptr != nullptr) ptr->Release(); }
    T* operator->() const { return ptr; }
    T* ptr;
};

// Clock and frame times are in microseconds on one fixed day. Summaries hold whole seconds, so
// their times are compared with UtcSeconds directly.
int64_t At(int hour, int minute, int second = 0) { return UtcSeconds(2026, 12, 18, hour, minute, second) * 1000000; }

// Points 3 and 4 are points 2 and 1 moved by the same (dx, dy), so both sides have exactly that
// slope and the expected angle follows from it alone.
CRegion RegionWithSlope(int32_t dx, int32_t dy)
{
    return CRegion(100, 400, 300, 400, 300 + dx, 400 + dy, 100 + dx, 400 + dy);
}

}  // namespace

TEST(LogicalDetector, AngleAndDirectionAgainstIndependentAtan)
{
    struct Case {
        int32_t dx, dy, expected;
        bool direction;
    };
    // For (1, 3) the axis is 18.43 degrees from the vertical, 20.48 percent of 90, which leaves
    // 79.52 and is cut to 79. Direction is true only for a negative dy. A dy of 0 gives 0 even
    // when dx is 0 too, where atan2(0, 0) alone would lead to 100.
    const Case cases[] = {
        {0, -300, 100, true}, {1, 3, 79, false}, {100, -100, 50, true}, {300, 100, 20, false},
        {200, 0, 0, false},   {0, 0, 0, false},  {-90, -300, 81, true}, {7, -2, 17, true},
    };
    FakeDetectorHost host;
    for (const Case& c : cases) {
        CPresenceDetectorData record;
        record.SetId(1);
        record.SetCoordinates(RegionWithSlope(c.dx, c.dy));
        Ref<BareDetector> detector(new BareDetector(&host));
        detector->Init(&record);
        // Independent: the angle of the region's axis from the vertical, as a share of 90 degrees.
        const int32_t independent =
            c.dy == 0 ? 0 : static_cast<int32_t>(100.0 - std::atan2(std::abs(c.dx), std::abs(c.dy)) * 200.0 / std::acos(-1.0));
        EXPECT_EQ(detector->GetAnglePercentage(), c.expected) << c.dx << "," << c.dy;
        EXPECT_EQ(detector->GetAnglePercentage(), independent) << c.dx << "," << c.dy;
        EXPECT_EQ(detector->GetDirection(), c.direction) << c.dx << "," << c.dy;
    }
}

TEST(LogicalDetector, IdIsMinusOneWithoutRecord)
{
    FakeDetectorHost host;
    // Without Initialize there is no record, loop or information yet. The getters must answer with
    // neutral values instead of reaching through a missing record.
    Ref<CPresenceDetector> detector(new CPresenceDetector());
    EXPECT_EQ(detector->GetId(), -1);
    EXPECT_EQ(detector->GetLoopsState(), 0u);
    EXPECT_EQ(detector->GetCurrentRTInfo(), nullptr);
}

TEST(LogicalDetector, TypeAndSummariesFollowTheRecord)
{
    FakeDetectorHost host;
    Ref<BareDetector> bare(new BareDetector(&host));
    // With no record the type is -1, and the detector does not count as one without summaries.
    EXPECT_EQ(bare->GetDetectorType(), -1);
    EXPECT_FALSE(bare->HasNoSummaries());
    // Only the red light and stopped car types go without summaries. The unknown type 0 shows that
    // anything unlisted is treated as having them.
    const struct {
        int32_t type;
        bool hasNoSummaries;
    } cases[] = {
        {CLogicalDetectorData::kTypeSpeed, false},   {CLogicalDetectorData::kTypeQueue, false},
        {CLogicalDetectorData::kTypePresence, false}, {CLogicalDetectorData::kTypeRedLight, true},
        {CLogicalDetectorData::kTypeStoppedCar, true}, {0, false},
    };
    for (const auto& c : cases) {
        // A presence record carries each type in turn, as only its type field matters here. It is
        // declared before the detector and so outlives it.
        CPresenceDetectorData record;
        record.SetId(1);
        record.SetType(c.type);
        Ref<BareDetector> detector(new BareDetector(&host));
        detector->Init(&record);
        EXPECT_EQ(detector->GetDetectorType(), c.type);
        EXPECT_EQ(detector->HasNoSummaries(), c.hasNoSummaries) << "type " << c.type;
    }
}

TEST(LogicalDetector, MinutesToSummaryAtInitialisation)
{
    TestClock clock(At(10, 7, 30));
    FakeDetectorHost host;
    struct Case {
        int32_t period, presence, queue;
    };
    // Presence aligns multiples of 5 and whole hours; the queue counts the full period.
    const Case cases[] = {{15, 8, 15}, {60, 53, 60}, {90, 53, 90}, {7, 7, 7}, {10, 3, 10}, {0, -1, -1}, {-1, -1, -1}};
    // At 10:07 a period of 15 has 8 minutes left to 10:15, and 60 and 90 both have 53 left to the
    // full hour. Period 7 is not aligned and waits all 7. A period of 0 or less gives -1 and no
    // summary object.
    for (const Case& c : cases) {
        DetectorRecordOptions options;
        options.summariesPeriod = c.period;
        const CRegion region(100, 400, 500, 400, 500, 100, 100, 100);
        Ref<CPresenceDetector> presence(new CPresenceDetector());
        const std::vector<uint8_t> p = PresenceRecord(region, options);
        ASSERT_TRUE(presence->Initialize(&host, p.data(), p.size()));
        EXPECT_EQ(presence->GetMinutesToSummary(), c.presence) << "period " << c.period;
        EXPECT_EQ(presence->GetSummary() != nullptr, c.period > 0);
        Ref<CQueueDetector> queue(new CQueueDetector());
        const std::vector<uint8_t> q = QueueRecord(region, options);
        ASSERT_TRUE(queue->Initialize(&host, q.data(), q.size()));
        EXPECT_EQ(queue->GetMinutesToSummary(), c.queue) << "period " << c.period;
    }
}

TEST(LogicalDetector, MinutesToSummaryAtEveryMinuteOfTheHour)
{
    FakeDetectorHost host;
    const CRegion region(100, 400, 500, 400, 500, 100, 100, 100);
    for (int32_t period : {5, 10, 15, 20, 30, 45, 55, 60, 120, 7, 12, 1}) {
        for (int minute = 0; minute < 60; ++minute) {
            // Second 59 shows that only the minute counts: the part of the minute already gone is
            // not deducted.
            TestClock clock(At(10, minute, 59));
            DetectorRecordOptions options;
            options.summariesPeriod = period;
            const std::vector<uint8_t> p = PresenceRecord(region, options);
            Ref<CPresenceDetector> detector(new CPresenceDetector());
            ASSERT_TRUE(detector->Initialize(&host, p.data(), p.size()));
            // Independent: aligned periods count the minutes up to the next minute of the hour that
            // the period (or the hour) divides; the others wait the whole period.
            int32_t expected = period;
            if (period >= 60 || period % 5 == 0) {
                // Periods of an hour or more align to the hour, so 120 at minute 7 gives 53, not
                // 113.
                const int32_t step = period >= 60 ? 60 : period;
                // Counting starts at 1, so a minute already on a multiple waits a whole period: 15
                // at minute 15 gives 15, never 0. The count may also pass the hour: 45 at minute
                // 50 gives 40, since 90 is the next multiple.
                expected = 1;
                while ((minute + expected) % step != 0)
                    ++expected;
            }
            EXPECT_EQ(detector->GetMinutesToSummary(), expected) << "period " << period << " at minute " << minute;
        }
    }
}

namespace {

// The minutes (of the hour) at which IsSummaryDue answers true when the timer asks once per
// minute from 10:08 to 10:38 (31 minutes) after an initialisation at 10:07.
std::vector<int> DueMinutes(int32_t period)
{
    TestClock clock(At(10, 7, 10));
    FakeDetectorHost host;
    DetectorRecordOptions options;
    options.summariesPeriod = period;
    const std::vector<uint8_t> p = PresenceRecord(CRegion(100, 400, 500, 400, 500, 100, 100, 100), options);
    Ref<CPresenceDetector> detector(new CPresenceDetector());
    detector->Initialize(&host, p.data(), p.size());
    std::vector<int> due;
    // Each call of IsSummaryDue counts one minute down, so it is asked exactly once per minute and
    // without gaps. With period 15 the 8 minutes set at 10:07 run out at 10:15, and the count then
    // starts again at 15.
    for (int minute = 8; minute <= 38; ++minute) {
        clock.Set(At(10, minute, 1));
        if (detector->IsSummaryDue())
            due.push_back(minute);
    }
    return due;
}

// Independent: aligned periods fall due on the minutes that are multiples of the period (or of
// the hour); others every period minutes from the initialisation.
std::vector<int> ExpectedDueMinutes(int32_t period)
{
    std::vector<int> due;
    for (int minute = 8; minute <= 38; ++minute) {
        // Three rules in order: whole hours, multiples of 5, then counting from minute 7. A period
        // of 7 gives 14, 21, 28 and 35, while one of 60 has no due minute in this window.
        if (period >= 60 ? minute % 60 == 0 : period % 5 == 0 ? minute % period == 0 : (minute - 7) % period == 0)
            due.push_back(minute);
    }
    return due;
}

}  // namespace

TEST(LogicalDetector, DueMinutesOverThirtyOneMinutes)
{
    for (int32_t period : {5, 10, 15, 30, 7, 12}) {
        EXPECT_EQ(DueMinutes(period), ExpectedDueMinutes(period)) << "period " << period;
    }
    // Literal lists back up the helper, so an error shared by the detector and the helper's
    // formula would still show.
    EXPECT_EQ(DueMinutes(15), (std::vector<int>{15, 30}));
    EXPECT_EQ(DueMinutes(7), (std::vector<int>{14, 21, 28, 35}));
}

TEST(LogicalDetector, ClockJumpRearmsFromTheNewMinute)
{
    TestClock clock(At(10, 7));
    FakeDetectorHost host;
    const std::vector<uint8_t> p = PresenceRecord(CRegion(100, 400, 500, 400, 500, 100, 100, 100));
    Ref<CPresenceDetector> detector(new CPresenceDetector());
    detector->Initialize(&host, p.data(), p.size());
    // The default record has a period of 15, which leaves 8 minutes at 10:07.
    ASSERT_EQ(detector->GetMinutesToSummary(), 8);
    std::vector<int> due;
    for (int minute : {8, 9, 10, 11, 12, 13, 14, 15}) {
        clock.Set(At(10, minute));
        if (detector->IsSummaryDue()) due.push_back(minute);
    }
    EXPECT_EQ(due, std::vector<int>{15});
    EXPECT_EQ(detector->GetMinutesToSummary(), 15);
    clock.Set(At(10, 17));  // minute 16 never seen
    EXPECT_FALSE(detector->IsSummaryDue());
    // The clock went from minute 15 to 17, so the countdown is worked out afresh instead of being
    // lowered by one: 15 - 17 % 15 = 13, which aims at 10:30. Nothing falls due on the jump
    // itself.
    EXPECT_EQ(detector->GetMinutesToSummary(), 13);
    // A jump onto a multiple of 5 takes the whole period (unlike the initialisation's alignment).
    clock.Set(At(10, 40));
    EXPECT_FALSE(detector->IsSummaryDue());
    EXPECT_EQ(detector->GetMinutesToSummary(), 15);
    // Minute by minute on to the next hour: from minute 59, minute 0 is no jump.
    due.clear();
    // The 15 minutes set at 10:40 run out at 10:55. Minutes 56 to 59 take the new count to 11, and
    // minute 0 to 10. Had the hour change been taken for a jump, the count would be 15 again.
    for (int minute = 41; minute <= 59; ++minute) {
        clock.Set(At(10, minute));
        if (detector->IsSummaryDue()) due.push_back(minute);
    }
    clock.Set(At(11, 0));
    EXPECT_FALSE(detector->IsSummaryDue());
    EXPECT_EQ(due, std::vector<int>{55});
    EXPECT_EQ(detector->GetMinutesToSummary(), 10);
}

TEST(LogicalDetector, ConcludeSummaryHandsOverTheRunningSummaryAndInstallsANewOne)
{
    TestClock clock(At(10, 7));
    FakeDetectorHost host;
    MemoryLog log;
    const std::vector<uint8_t> p = PresenceRecord(CRegion(100, 400, 500, 400, 500, 100, 100, 100));
    Ref<CPresenceDetector> detector(new CPresenceDetector());
    detector->Initialize(&host, p.data(), p.size());
    // A borrowed pointer: GetSummary adds no reference, which the count of 1 further down relies
    // on.
    CSummary* running = detector->GetSummary();
    // The clock moves before the hand-over, so the end of the old summary can be told from its
    // beginning.
    clock.Set(At(10, 15));
    Ref<CSummary> concluded(detector->ConcludeSummary());
    ASSERT_EQ(concluded.ptr, running);
    EXPECT_EQ(concluded->GetRefCount(), 1) << "the detector's reference passes to the caller";
    EXPECT_EQ(concluded->GetEnd(), UtcSeconds(2026, 12, 18, 10, 15, 0));
    ASSERT_NE(detector->GetSummary(), nullptr);
    // The comparison is meaningful because the old summary is still held by the test, so its
    // address cannot have been used again for the new one.
    EXPECT_NE(detector->GetSummary(), running);
    // The new summary begins at the very second the old one ends, so no time falls between them or
    // is counted twice.
    EXPECT_EQ(detector->GetSummary()->GetBegin(), UtcSeconds(2026, 12, 18, 10, 15, 0));
    EXPECT_TRUE(log.Contains("Detc 11 Prs ("));
    EXPECT_TRUE(log.Contains("Conclude Sumary"));
}

TEST(LogicalDetector, RealTimeInformationWithoutSendingStillUpdatesSummaryAndCurrentInfo)
{
    TestClock clock(At(10, 7));
    FakeDetectorHost host;
    MemoryLog log;
    DetectorRecordOptions options;
    options.sendRealTimeInformation = false;
    const std::vector<uint8_t> p = PresenceRecord(CRegion(100, 400, 500, 400, 500, 100, 100, 100), options);
    Ref<CPresenceDetector> detector(new CPresenceDetector());
    detector->Initialize(&host, p.data(), p.size());
    // Connects the detector's loop to engine position 0, the same position that SetLoop fills in
    // the frames below.
    detector->GetLoop().SetEnginePosition(0);
    Ref<CFrame> occupied(MakeFrame(At(10, 8)));
    SetLoop(occupied.ptr, 0, 100, 0);
    detector->HandleFrame(*occupied.ptr);  // first sample: no change yet
    Ref<CFrame> free1(MakeFrame(At(10, 8, 1)));
    detector->HandleFrame(*free1.ptr);
    Ref<CFrame> occupied2(MakeFrame(At(10, 8, 2)));
    SetLoop(occupied2.ptr, 0, 100, 0);
    detector->HandleFrame(*occupied2.ptr);
    EXPECT_TRUE(host.RealTimeRecords().empty());
    EXPECT_TRUE(log.Contains("HandleInfoChange No SendRealTimeinfo (option deactivated)"));
    // The first frame only sets the starting state. The second reports free, and the third,
    // occupied again, is the one arrival counted.
    EXPECT_EQ(static_cast<CSummaryPresence*>(detector->GetSummary())->GetVolume(), 1);
    Ref<CRealTimeInfo> current(detector->GetCurrentRTInfo());
    ASSERT_NE(current.ptr, nullptr);
    // One reference belongs to the detector and one to the caller, so each result of
    // GetCurrentRTInfo must be released, as Ref does here.
    EXPECT_EQ(current->GetRefCount(), 2);
    EXPECT_TRUE(static_cast<CRealTimeInfoPresence*>(current.ptr)->IsOccupied());
    // The time is that of the frame that brought the change; the clock still stands at 10:07.
    EXPECT_EQ(current->GetTime(), At(10, 8, 2));
    // The task flag switched on by the receiver's thread takes effect at the next change.
    detector->SetTaskFlags(true, false, true, false, true);
    Ref<CFrame> free2(MakeFrame(At(10, 8, 3)));
    detector->HandleFrame(*free2.ptr);
    // Exactly one record: the changes made while sending was off are not sent later.
    EXPECT_EQ(host.RealTimeRecords().size(), 1u);
}

TEST(LogicalDetector, UpdateWithoutSummaryIsSkipped)
{
    FakeDetectorHost host;
    CPresenceDetectorData record;
    record.SetId(3);
    record.SetSummariesPeriod(15);
    Ref<BareDetector> detector(new BareDetector(&host));
    detector->Init(&record);
    // The record has a period of 15, but this path installs no summary, which is the state the
    // test needs.
    ASSERT_EQ(detector->GetSummary(), nullptr);
    CDetectorPresenceEvent event(detector.ptr);
    event.SetOccupied(true);
    // The missing summary must cost only its own update. The information object is still created
    // and kept, and the event still receives the time passed in.
    detector->HandleInfoChange(&event, At(10, 0));
    Ref<CRealTimeInfo> current(detector->GetCurrentRTInfo());
    ASSERT_NE(current.ptr, nullptr);
    EXPECT_EQ(event.GetTime(), At(10, 0));
    // The id travels from the record through GetId into CreateRTInfo and from there into the
    // stored data.
    EXPECT_EQ(detector->GetLastRTData()->GetDetectorId(), 3);
}

TEST(LogicalDetector, LoopsStateHasTheFirstLoopMostSignificant)
{
    FakeDetectorHost host;
    const std::vector<uint8_t> q = QueueRecord(CRegion(100, 400, 500, 400, 500, 100, 100, 100));
    Ref<CQueueDetector> detector(new CQueueDetector());
    detector->Initialize(&host, q.data(), q.size());
    // Gives band i the engine position i, so that the band numbers in the cases below are also
    // positions in the frame.
    for (int i = 0; i < 5; ++i)
        detector->GetBand(i).SetEnginePosition(i);
    struct Case {
        std::vector<int> occupied;
        uint32_t state;
    };
    // Band i of the five stands for bit 4 - i, so bands 0 and 2 give 16 + 4 = 20. The empty row
    // follows an occupied one and shows that bits are cleared again.
    const Case cases[] = {{{0}, 16u}, {{1}, 8u}, {{0, 2}, 20u}, {{4}, 1u}, {{}, 0u}, {{0, 1, 2, 3, 4}, 31u}};
    int64_t time = At(10, 0);
    for (const Case& c : cases) {
        // Each frame is 76 ms after the previous one. The state follows it at once, without
        // waiting for a second sample.
        Ref<CFrame> frame(MakeFrame(time += 76000));
        for (int band : c.occupied)
            SetLoop(frame.ptr, band, 100, 2);
        detector->HandleFrame(*frame.ptr);
        EXPECT_EQ(detector->GetLoopsState(), c.state);
    }
}

namespace {

class CountedItem : public ICollectionItem {
public:
    // The counter belongs to the test and must outlive the item, because the destructor writes to
    // it.
    explicit CountedItem(int32_t id, int* destroyed) : id_(id), destroyed_(destroyed) {}
    int32_t GetId() const override { return id_; }

protected:
    // Counts real destruction, not calls of Release, which is how a reference given up too often
    // or too rarely shows. Being protected, it leaves Release as the way to end an item.
    ~CountedItem() override { ++*destroyed_; }

private:
    int32_t id_;
    int* destroyed_;
};

}  // namespace

TEST(LogicalDetector, ThirdIncidenceReleasesTheFirstExactlyOnce)
{
    int destroyed = 0;
    FakeDetectorHost host;
    CPresenceDetectorData record;
    record.SetId(5);
    CountedItem* first = new CountedItem(1, &destroyed);
    CountedItem* second = new CountedItem(2, &destroyed);
    CountedItem* third = new CountedItem(3, &destroyed);
    first->AddRef();  // the test keeps one reference to watch the count
    {
        Ref<BareDetector> detector(new BareDetector(&host));
        detector->Init(&record);
        detector->AddIncidence(first);
        detector->AddIncidence(second);
        // One reference from new and one from the test. AddIncidence adds none but takes over the
        // one passed in, so the test must not release second and third itself.
        EXPECT_EQ(first->GetRefCount(), 2);
        // The detector keeps two incidences, and a third pushes out the oldest.
        detector->AddIncidence(third);
        EXPECT_EQ(first->GetRefCount(), 1) << "the collection's reference went, only once";
        EXPECT_EQ(detector->GetIncidences().Count(), 2);
        ICollectionItem* oldest = detector->GetIncidences().First();
        EXPECT_EQ(oldest, second);
        // First returns its item with a reference of its own. Without this release the second item
        // would outlive the detector, and the count of 2 after the scope would be 1.
        oldest->Release();
        // The first item has left the collection, but the test's reference keeps it alive.
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 2) << "the detector released its two incidences";
    // Gives up the last reference, so the counter reaches 3: each item destroyed once.
    first->Release();
    EXPECT_EQ(destroyed, 3);
}
