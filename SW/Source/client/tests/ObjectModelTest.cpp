// The client's object model: reference counts, the keyed collection, the detector kinds filled from
// hand-built wire records, traffic lights, real-time information, the image and video views on an
// incidence, version information and the text-copy rule.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CCollection.h"
#include "CImage.h"
#include "CIncidence.h"
#include "CMsg.h"
#include "CPresenceDetector.h"
#include "CQueueDetector.h"
#include "CRealTimeInfo.h"
#include "CRedLightDetector.h"
#include "CSpeedDetector.h"
#include "CSpeedDetectorInfoMsgR.h"
#include "CStoppedCarDetector.h"
#include "CTrafficLight.h"
#include "CVersionInfo.h"
#include "CVideo.h"
#include "CapturedLog.h"
#include "CopyText.h"
#include "FakeUnit.h"
#include "aLog.h"

namespace {

using Bytes = std::vector<uint8_t>;

using fake::CapturedLog;

// A counted collection item that reports its deletion.
class Probe : public CRefCounter, public ICollectionItem {
public:
    // Keeps a pointer to the caller's counter, which must outlive the probe because the destructor
    // writes through it.
    Probe(int32_t id, int* deletions) : id_(id), deletions_(deletions) {}
    int32_t GetId() const override { return id_; }
    // Both bases offer AddRef and Release, so one override of each forwards to CRefCounter and the
    // two paths work on a single count.
    void AddRef() override { CRefCounter::AddRef(); }
    void Release() override { CRefCounter::Release(); }

protected:
    // Protected, so a test cannot delete a probe directly and has to go through Release. It
    // increments instead of setting a flag, so the tests can require exactly one deletion.
    ~Probe() override { ++*deletions_; }

private:
    int32_t id_;
    int* deletions_;
};

// An incidence that reports its deletion.
class ProbeIncidence : public CIncidence {
public:
    explicit ProbeIncidence(bool* deleted) : deleted_(deleted) {}

protected:
    // Writes through the pointer given at construction, so the flag must live longer than the
    // incidence and whatever still holds a reference on it.
    ~ProbeIncidence() override { *deleted_ = true; }

private:
    bool* deleted_;
};

// --- An encoder of detector and traffic-light records written here, from the record layouts. ---

void PutU8(Bytes& b, size_t at, uint8_t v) { b.at(at) = v; }
// Low byte first: 0x1234 is stored as 0x34, 0x12. The at() calls throw on an offset outside the
// record, so a wrong layout constant fails the test instead of overwriting memory.
void PutU16(Bytes& b, size_t at, uint16_t v)
{
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void PutI32(Bytes& b, size_t at, int32_t v)
{
    // Going through unsigned keeps the shifts free of sign extension; -1 becomes four 0xFF bytes
    // and 350 becomes 0x5E, 0x01, 0, 0.
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(u >> (8 * i));
}

// Corner i is the pair x[i], y[i]. The arrays count from 0 while CRegion's getters count from 1.
struct Quad {
    int32_t x[4];
    int32_t y[4];
};

// A distinct convex quadrilateral per n, so a loop read from the wrong place shows.
Quad LoopQuad(int n)
{
    // Example: n = 1 gives the corners 101,57, 301,59, 311,407 and 91,405. X moves by 1 and y by 7
    // per step, so two loops differ in all eight numbers.
    return Quad{{100 + n, 300 + n, 310 + n, 90 + n}, {50 + 7 * n, 52 + 7 * n, 400 + 7 * n, 398 + 7 * n}};
}

// Writes 16 bytes: four corners of 4 bytes, x before y. Corner 2 of a region at offset 30
// therefore has its x at 38 and its y at 40. Coordinates must fit 16 bits unsigned, since the
// casts drop anything above.
void PutRegion(Bytes& b, size_t at, const Quad& q)
{
    for (int i = 0; i < 4; ++i) {
        PutU16(b, at + 4 * i, static_cast<uint16_t>(q.x[i]));
        PutU16(b, at + 4 * i + 2, static_cast<uint16_t>(q.y[i]));
    }
}

// A version-3 record: the 30-byte base with every flag 1 and period 15, zeros after it.
Bytes DetectorRecord(int32_t id, uint8_t type, size_t size)
{
    // The size must be at least 30, because the base region written last covers bytes 14 to 29; a
    // smaller one makes at() throw. Shorter records are made by cutting a full one with Truncated.
    Bytes b(size, 0);
    PutI32(b, 0, id);
    PutU8(b, 4, type);
    for (size_t flag = 5; flag <= 9; ++flag) PutU8(b, flag, 1);
    PutI32(b, 10, 15);
    // These numbers differ from those of the LoopQuad values in use, so a base region mixed up
    // with a loop region shows in the comparisons.
    PutRegion(b, 14, Quad{{10, 1000, 1000, 10}, {10, 10, 900, 900}});
    return b;
}

bool SameQuad(const CRegion* r, const Quad& q)
{
    // The null check comes first so that a missing region fails the expectation instead of
    // crashing the test.
    return r != nullptr && r->GetX1() == q.x[0] && r->GetX2() == q.x[1] && r->GetX3() == q.x[2] &&
           r->GetX4() == q.x[3] && r->GetY1() == q.y[0] && r->GetY2() == q.y[1] && r->GetY3() == q.y[2] &&
           r->GetY4() == q.y[3];
}

// Produces the corner list as the detectors log it, with two blanks between corners: LoopQuad(0)
// becomes "100,50  300,52  310,400  90,398". Eight 32-bit numbers with their separators need at
// most 98 characters, so 128 is enough.
std::string QuadText(const Quad& q)
{
    char text[128];
    snprintf(text, sizeof(text), "%d,%d  %d,%d  %d,%d  %d,%d", q.x[0], q.y[0], q.x[1], q.y[1], q.x[2], q.y[2], q.x[3],
             q.y[3]);
    return text;
}

// The caller receives the new object's single reference and ends it with Release. An unknown type
// gives null, which the callers do not test for, so they pass 1 to 5.
CLogicalDetector* NewDetector(uint8_t type)
{
    switch (type) {
    case 1: return new CSpeedDetector();
    case 2: return new CQueueDetector();
    case 3: return new CPresenceDetector();
    case 4: return new CRedLightDetector();
    case 5: return new CStoppedCarDetector();
    default: return nullptr;
    }
}

// Describes one detector kind for the table-driven tests. The size is the full record length, and
// each offset is the start of a 16-byte region, so offset + 16 must not exceed the size.
struct KindCase {
    const char* name;
    uint8_t type;
    size_t size;
    std::vector<size_t> loopOffsets;  // in the order the wire carries them
};

// Entry i holds type i + 1, and tests pick kinds by position, such as kKinds[3] for the red light.
// Keep the order and add new kinds at the end. The speed, queue and presence records end with
// their last region (55 + 16 = 71), while the red-light and stopped-car records carry more fields
// after it.
const KindCase kKinds[] = {
    {"speed", 1, 71, {39, 55}},
    {"queue", 2, 110, {30, 46, 62, 78, 94}},
    {"presence", 3, 46, {30}},
    {"red light", 4, 100, {43, 59}},
    {"stopped car", 5, 67, {34}},
};

// A record of the kind with loop n's quadrilateral at the kind's n-th loop place.
Bytes KindRecord(const KindCase& kind, int32_t id)
{
    Bytes b = DetectorRecord(id, kind.type, kind.size);
    // The n-th offset gets LoopQuad(n), so a detector that answers index n with LoopQuad(n) has
    // followed the wire order.
    for (size_t n = 0; n < kind.loopOffsets.size(); ++n)
        PutRegion(b, kind.loopOffsets[n], LoopQuad(static_cast<int>(n)));
    return b;
}

// Takes its record by value, so cutting it leaves the caller's record untouched.
Bytes Truncated(Bytes record, size_t size)
{
    record.resize(size);
    return record;
}

// --- Reference counts ---

TEST(ClientRefCounterTest, ANewObjectReleasedOnceIsDeleted)
{
    int deletions = 0;
    Probe* probe = new Probe(1, &deletions);
    // A new object already carries its creator's reference; no AddRef is needed before the first
    // Release.
    EXPECT_EQ(probe->GetRefCount(), 1);
    probe->Release();
    EXPECT_EQ(deletions, 1);
}

TEST(ClientRefCounterTest, AddedToOnceItIsDeletedAtTheSecondRelease)
{
    int deletions = 0;
    Probe* probe = new Probe(1, &deletions);
    probe->AddRef();
    probe->Release();
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(probe->GetRefCount(), 1);
    probe->Release();
    EXPECT_EQ(deletions, 1);
}

// The detector is reached through its collection interface, its counter base and its own type. The
// count runs 1, 2, 3 and back to 1 whichever path is used; two separate counts would break the
// numbers read through the other path.
TEST(ClientRefCounterTest, BothReferencePathsOfADetectorShareOneCount)
{
    CSpeedDetector* speed = new CSpeedDetector();
    ICollectionItem* item = speed;
    CRefCounter* counter = speed;
    item->AddRef();
    EXPECT_EQ(counter->GetRefCount(), 2);
    counter->AddRef();
    EXPECT_EQ(speed->GetRefCount(), 3);
    item->Release();
    counter->Release();
    EXPECT_EQ(speed->GetRefCount(), 1);
    item->Release();  // deleted; LSan reports it otherwise
}

// --- The collection ---

class ClientCollectionTest : public ::testing::Test {
protected:
    Probe* Make(int32_t id)
    {
        // The counter is added before the probe takes its address. Counters stay in order of
        // creation, so deletions_[0] belongs to the first Make of the test.
        deletions_.push_back(0);
        return new Probe(id, &deletions_.back());
    }
    std::vector<int> Deleted() const { return std::vector<int>(deletions_.begin(), deletions_.end()); }
    // Empties the collection the way its owner does: take, remove, release twice.
    void Clear()
    {
        while (collection_.Count() > 0) {
            ICollectionItem* first = collection_.First();
            // The assertion also ends the loop: if Remove failed, Count would never drop and the
            // walk would not finish.
            ASSERT_TRUE(collection_.Remove(first));
            // One release is for the reference First added, the other for the collection's own,
            // which Remove hands over without releasing. With no outside handle the second one
            // deletes the item.
            first->Release();
            first->Release();
        }
    }
    std::vector<int32_t> Ids()
    {
        std::vector<int32_t> ids;
        // Next is asked to release the item it leaves, so the walk holds one reference at a time
        // and none once it gets null. The id has to be read before that step, as the release may
        // delete the item.
        for (ICollectionItem* item = collection_.First(); item != nullptr; item = collection_.Next(item, true))
            ids.push_back(item->GetId());
        return ids;
    }

    // A deque keeps its elements in place when it grows at the end; a vector could move them and
    // leave the probes writing to freed memory.
    std::deque<int> deletions_;  // stable places for the probes' counters
    CCollection collection_;
};

TEST_F(ClientCollectionTest, KeepsAppendOrderAndTakesTheCallersReference)
{
    Probe* a = Make(30);
    Probe* b = Make(10);
    Probe* c = Make(20);
    EXPECT_TRUE(collection_.Append(a));
    EXPECT_TRUE(collection_.Append(b));
    EXPECT_TRUE(collection_.Append(c));
    EXPECT_EQ(collection_.Count(), 3);
    // Still 1 after Append: the collection takes over the creator's reference instead of adding
    // its own. A caller that wants to keep using the item must AddRef first.
    EXPECT_EQ(a->GetRefCount(), 1);
    // The ids are deliberately out of order, so a collection that sorted by id would fail here.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{30, 10, 20}));
    // The walk gave back every reference it took.
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_EQ(c->GetRefCount(), 1);
    Clear();
    EXPECT_EQ(Deleted(), (std::vector<int>{1, 1, 1}));
}

TEST_F(ClientCollectionTest, AnItemWithAnIdAlreadyHeldReplacesItAtTheEndAndTheOldOneIsReleased)
{
    Probe* first = Make(5);
    Probe* other = Make(6);
    Probe* again = Make(5);
    collection_.Append(first);
    collection_.Append(other);
    // Raises the count to 2. Without it the replacement below would drop the last reference, and
    // the later checks on first would read a deleted object.
    first->AddRef();  // an application handle on the first one
    collection_.Append(again);
    EXPECT_EQ(collection_.Count(), 2);
    // The replacement does not take the old position: 5, 6 becomes 6, 5.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{6, 5}));
    ICollectionItem* found = collection_.GetById(5);
    EXPECT_EQ(found, again);
    found->Release();
    // The collection's reference on the replaced item was given back; the handle still holds it.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(deletions_[0], 0);
    first->Release();
    EXPECT_EQ(deletions_[0], 1);
    Clear();
    EXPECT_EQ(Deleted(), (std::vector<int>{1, 1, 1}));
}

TEST_F(ClientCollectionTest, TheSameItemAppendedTwiceHoldsOneEntryAndOneReference)
{
    Probe* item = Make(1);
    // Each Append consumes one reference, so two calls need two. The second call finds the id
    // held, gives the old entry's reference back and keeps the new one, which takes the count from
    // 2 to 1.
    item->AddRef();  // the second Append hands over this one
    collection_.Append(item);
    collection_.Append(item);
    EXPECT_EQ(collection_.Count(), 1);
    EXPECT_EQ(item->GetRefCount(), 1);
    Clear();
    EXPECT_EQ(deletions_[0], 1);
}

TEST_F(ClientCollectionTest, NextOnTheLastItemGivesNullAndReleasesItWhenAsked)
{
    Probe* a = Make(1);
    Probe* b = Make(2);
    collection_.Append(a);
    collection_.Append(b);
    b->AddRef();
    // With false the caller keeps its reference on b, so the count stays 2; with true the call
    // below gives it back and the count falls to 1, although both answer null.
    EXPECT_EQ(collection_.Next(b, false), nullptr);
    EXPECT_EQ(b->GetRefCount(), 2);
    EXPECT_EQ(collection_.Next(b, true), nullptr);
    EXPECT_EQ(b->GetRefCount(), 1);
    ICollectionItem* next = collection_.Next(a, false);
    EXPECT_EQ(next, b);
    // The item returned by Next carries a reference for the caller, here 1 + 1, which the caller
    // must release.
    EXPECT_EQ(b->GetRefCount(), 2);
    next->Release();
    Clear();
}

TEST_F(ClientCollectionTest, NextOfAnItemNoLongerHeldGivesNullAndStillReleasesItWhenAsked)
{
    Probe* a = Make(1);
    Probe* b = Make(2);
    collection_.Append(a);
    collection_.Append(b);
    // The count of a goes to 2 here, stays 2 through Remove, drops to 1 at the Release below, and
    // reaches 0 inside Next. The walk's reference is what lets a loop survive an item being taken
    // out under it.
    ICollectionItem* walking = collection_.First();  // a, with the caller's reference
    ASSERT_TRUE(collection_.Remove(a));              // a reload takes it out; its reference is now ours
    a->Release();
    // Next must release the item even when it finds no successor, otherwise an interrupted walk
    // would leak it.
    EXPECT_EQ(collection_.Next(walking, true), nullptr);
    EXPECT_EQ(deletions_[0], 1);
    // A null item is accepted even with the release flag set, so a walk over an empty collection
    // may call Next directly.
    EXPECT_EQ(collection_.Next(nullptr, true), nullptr);
    Clear();
}

TEST_F(ClientCollectionTest, RemoveTakesOutWithoutReleasingAndOnlyTheItemHeld)
{
    Probe* a = Make(1);
    Probe* stale = Make(2);
    Probe* fresh = Make(2);
    collection_.Append(a);
    collection_.Append(stale);
    stale->AddRef();
    collection_.Append(fresh);  // stale is out, our reference keeps it
    // Remove compares the item itself and not just its id. Matching on id 2 alone would take out
    // fresh, and the caller would then release the wrong object.
    EXPECT_FALSE(collection_.Remove(stale));
    EXPECT_EQ(collection_.Count(), 2);
    EXPECT_TRUE(collection_.Remove(a));
    EXPECT_FALSE(collection_.Remove(a));
    EXPECT_FALSE(collection_.Remove(nullptr));
    // Still 1 after Remove: the collection's reference now belongs to the caller, who has to
    // release it.
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(collection_.Count(), 1);
    a->Release();
    stale->Release();
    Clear();
    EXPECT_EQ(Deleted(), (std::vector<int>{1, 1, 1}));
}

TEST_F(ClientCollectionTest, LookUpsAddAReferenceAndAbsentOnesGiveNull)
{
    EXPECT_EQ(collection_.First(), nullptr);
    EXPECT_EQ(collection_.GetById(1), nullptr);
    EXPECT_FALSE(collection_.Append(nullptr));
    EXPECT_EQ(collection_.Count(), 0);
    Probe* a = Make(-4);
    collection_.Append(a);
    ICollectionItem* byId = collection_.GetById(-4);
    ICollectionItem* first = collection_.First();
    EXPECT_EQ(byId, a);
    EXPECT_EQ(first, a);
    // One reference from the collection and one from each look-up; both look-ups must be released
    // or Clear would not delete the probe.
    EXPECT_EQ(a->GetRefCount(), 3);
    // Asking for 4 while -4 is held shows that the sign is part of the key.
    EXPECT_EQ(collection_.GetById(4), nullptr);
    byId->Release();
    first->Release();
    Clear();
}

// The count stays at 2 when the collection goes out of scope, so an owner has to empty its
// collection before destroying it, as Clear does, or the items leak. The extra AddRef keeps the
// object readable if the destructor did release one.
TEST_F(ClientCollectionTest, DestroyingACollectionReleasesNothing)
{
    Probe* a = Make(1);
    {
        CCollection owned;
        owned.Append(a);
        a->AddRef();
    }
    EXPECT_EQ(a->GetRefCount(), 2);
    // Stands in for the release the collection did not make; the next one gives back the test's
    // own reference.
    a->Release();
    a->Release();
    EXPECT_EQ(deletions_[0], 1);
}

TEST_F(ClientCollectionTest, HoldsManyItemsAcrossTheIndexBuckets)
{
    for (int32_t id = 0; id < 200; ++id) collection_.Append(Make(id * 16));  // ids sharing hash buckets
    EXPECT_EQ(collection_.Count(), 200);
    for (int32_t id = 0; id < 200; ++id) {
        ICollectionItem* item = collection_.GetById(id * 16);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->GetId(), id * 16);
        item->Release();
    }
    std::vector<int32_t> ids = Ids();
    ASSERT_EQ(ids.size(), 200u);
    // The walk follows append order and not bucket order, even with 200 ids from 0 to 3184 in
    // steps of 16.
    for (int32_t n = 0; n < 200; ++n) EXPECT_EQ(ids[n], n * 16);
    Clear();
    for (int d : deletions_) EXPECT_EQ(d, 1);
}

// --- Detectors ---

TEST(ClientDetectorTest, LoopCoordinatesOfEveryKindFollowTheWireOrder)
{
    CapturedLog log;
    for (const KindCase& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        CLogicalDetector* detector = NewDetector(kind.type);
        // The ids run from 41 to 45 and so differ from the types 1 to 5, which keeps an id and a
        // type from being confused unnoticed.
        Bytes record = KindRecord(kind, 40 + kind.type);
        ASSERT_TRUE(detector->SetData(3, record.data(), record.size()));
        int32_t count = static_cast<int32_t>(kind.loopOffsets.size());
        EXPECT_EQ(detector->GetLoopsCount(), count);
        for (int32_t n = 0; n < count; ++n) EXPECT_TRUE(SameQuad(detector->GetLoopCoordinates(n), LoopQuad(n))) << n;
        // An index equal to the count is already out of range. Out-of-range and negative indexes
        // give null, so callers must check before reading a region.
        EXPECT_EQ(detector->GetLoopCoordinates(count), nullptr);
        EXPECT_EQ(detector->GetLoopCoordinates(-1), nullptr);
        EXPECT_EQ(detector->GetLoopCoordinates(1000), nullptr);
        EXPECT_EQ(detector->GetId(), 40 + kind.type);
        CLogicalDetectorData* data = CLogicalDetector::GetData(detector);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetType(), kind.type);
        // The unit id comes from the first argument of SetData; the record itself does not carry
        // it.
        EXPECT_EQ(data->GetUnitId(), 3);
        EXPECT_EQ(data->GetSummariesPeriod(), 15);
        EXPECT_TRUE(data->GetSendRealTimeInformation());
        EXPECT_EQ(data->GetCoordinates().GetX2(), 1000);
        detector->Release();
    }
}

TEST(ClientDetectorTest, SpeedIndexZeroIsTheLoopTheWireCarriesFirst)
{
    CapturedLog log;
    CSpeedDetector* speed = new CSpeedDetector();
    Bytes record = KindRecord(kKinds[0], 1);
    ASSERT_TRUE(speed->SetData(1, record.data(), record.size()));
    // The addresses are compared, so the call must hand out the loop's own region and not a copy.
    // Index 0 is the region at offset 39, which the object names its second loop; index 1, at
    // offset 55, is its first. Swapping them to match the names would break the wire order.
    EXPECT_EQ(speed->GetLoopCoordinates(0), speed->GetSecondLoop().GetRegion());
    EXPECT_EQ(speed->GetLoopCoordinates(1), speed->GetFirstLoop().GetRegion());
    speed->Release();
}

TEST(ClientDetectorTest, AQueueDetectorAnswersFiveLoops)
{
    CapturedLog log;
    CQueueDetector* queue = new CQueueDetector();
    Bytes record = KindRecord(kKinds[1], 9);
    ASSERT_TRUE(queue->SetData(1, record.data(), record.size()));
    EXPECT_EQ(queue->GetLoopsCount(), 5);
    // The fifth region starts at offset 94 and fills the record exactly to byte 110.
    EXPECT_TRUE(SameQuad(queue->GetLoopCoordinates(4), LoopQuad(4)));
    EXPECT_EQ(queue->GetLoopCoordinates(5), nullptr);
    EXPECT_EQ(queue->GetLoopCoordinates(-1), nullptr);
    queue->Release();
}

TEST(ClientDetectorTest, ALoopSentWithoutRegionAnswersAnAllZeroRegion)
{
    CapturedLog log;
    CQueueDetector* queue = new CQueueDetector();
    Bytes record = DetectorRecord(2, 2, 110);
    PutRegion(record, 30, LoopQuad(0));  // loops 2 to 5 are zeros on the wire
    ASSERT_TRUE(queue->SetData(1, record.data(), record.size()));
    EXPECT_TRUE(SameQuad(queue->GetLoopCoordinates(0), LoopQuad(0)));
    for (int32_t n = 1; n < 5; ++n) {
        const CRegion* region = queue->GetLoopCoordinates(n);
        // A region of zeros is still a region: an index below the count gives a non-null pointer,
        // and IsEmpty tells whether the loop was set.
        ASSERT_NE(region, nullptr) << n;
        EXPECT_TRUE(region->IsEmpty()) << n;
    }
    queue->Release();
}

TEST(ClientDetectorTest, SetDataLogsTheKindsLinesAtTheMessageLevel)
{
    struct LogCase {
        size_t kind;
        std::vector<std::string> lines;
    };
    const Quad q0 = LoopQuad(0);
    const Quad q1 = LoopQuad(1);
    // The texts are compared exactly, blanks included, and in the order they are logged. For the
    // speed detector the FIRST line shows the region the wire carries first, which is the one
    // GetSecondLoop returns. Queue and presence detectors log nothing.
    const LogCase cases[] = {
        {0, {"Unit 7, SPEED DETECTOR FIRST  " + QuadText(q0), "Unit 7,SPEED DETECTOR SECOND " + QuadText(q1)}},
        {1, {}},
        {2, {}},
        {3,
         {"Unit 7, RED DETECTOR FIRST TrafficId:12", "Unit 7, RED DETECTOR FIRST  " + QuadText(q0),
          "Unit 7, RED DETECTOR SECOND " + QuadText(q1)}},
        {4, {"Unit 7, STOPPED CAR DETECTOR TrafficId:-1", "Unit 7, STOPPED CAR DETECTOR Loop  " + QuadText(q0)}},
    };
    for (const LogCase& c : cases) {
        const KindCase& kind = kKinds[c.kind];
        SCOPED_TRACE(kind.name);
        Bytes record = KindRecord(kind, 1);
        // Byte 75 follows the second loop region, 59 + 16. For the stopped-car record below, byte
        // 50 follows its one region, 34 + 16, and -1 shows that the id is printed as signed.
        if (kind.type == 4) PutI32(record, 75, 12);  // TrafficLightId
        if (kind.type == 5) PutI32(record, 50, -1);
        // Made afresh for each case, so the lines of one kind are not counted for the next.
        CapturedLog log;
        CLogicalDetector* detector = NewDetector(kind.type);
        ASSERT_TRUE(detector->SetData(7, record.data(), record.size()));
        EXPECT_EQ(log.AtLevel(aLog::LevelMessage), c.lines);
        // The total equals the message-level lines, so nothing was logged at another level.
        EXPECT_EQ(log.Lines().size(), c.lines.size());
        detector->Release();
    }
}

TEST(ClientDetectorTest, ARecordOfAnotherKindOrTooShortIsRefusedAndChangesNothing)
{
    struct BadCase {
        const char* what;
        uint8_t detectorType;
        Bytes record;
    };
    // The refusals cover a wrong type byte and a wrong length. The short speed record lacks a
    // single byte, 70 of 71, and the presence record stops at the 30-byte base where 46 are
    // needed.
    const BadCase cases[] = {
        {"presence record to a speed detector", 1, KindRecord(kKinds[2], 5)},
        {"speed record to a red-light detector", 4, KindRecord(kKinds[0], 5)},
        {"short speed record", 1, Truncated(KindRecord(kKinds[0], 5), 70)},
        {"base only to a presence detector", 3, DetectorRecord(5, 3, 30)},
        {"empty", 5, Bytes()},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        CapturedLog log;
        CLogicalDetector* detector = NewDetector(c.detectorType);
        // The empty case passes null with size 0, so SetData must judge the length before it reads
        // the type byte.
        EXPECT_FALSE(detector->SetData(2, c.record.empty() ? nullptr : c.record.data(), c.record.size()));
        // The id and the unit id keep their initial -1, so a refused record has not been applied
        // in part. The type is known from construction and does not depend on a record.
        EXPECT_EQ(detector->GetId(), -1);
        EXPECT_EQ(CLogicalDetector::GetData(detector)->GetType(), c.detectorType);
        EXPECT_EQ(CLogicalDetector::GetData(detector)->GetUnitId(), -1);
        std::vector<std::string> errors = log.AtLevel(aLog::LevelError);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("Unit 2, "), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("refused"), std::string::npos) << errors[0];
        detector->Release();
    }
}

TEST(ClientDetectorTest, FilledFromAReceivedDetectorInformationResponse)
{
    CapturedLog log;
    Bytes record = KindRecord(kKinds[0], 21);
    // The two fields fill the gap between the 30-byte base and the first region: bytes 31 to 34
    // and 35 to 38, with the region starting at 39.
    PutI32(record, 31, 4500);  // Distance
    PutI32(record, 35, 6000);  // Length
    Bytes frame = fake::Encode(8, MT_SPEED_DETECTOR_INFORMATION_RESPONSE, 3, 1001, record);
    CMsg* message = CreateMsg(frame.data(), static_cast<int32_t>(frame.size()));
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->IsFrameOk());
    // CreateMsg returns the base type; the dynamic cast proves that it chose the response class
    // from the frame's message type.
    CSpeedDetectorInfoMsgR* response = dynamic_cast<CSpeedDetectorInfoMsgR*>(message);
    ASSERT_NE(response, nullptr);
    size_t size = 0;
    const uint8_t* payload = response->GetRecord(&size);
    CSpeedDetector* speed = new CSpeedDetector();
    ASSERT_TRUE(speed->SetData(static_cast<int32_t>(response->GetUnitId()), payload, size));
    // The record belongs to the message, so it is freed before the detector is read. The checks
    // below hold only if SetData copied what it needs.
    delete message;
    EXPECT_EQ(speed->GetUnitId(), 8);
    EXPECT_EQ(speed->GetId(), 21);
    EXPECT_EQ(speed->GetDistance(), 4500);
    EXPECT_EQ(speed->GetLength(), 6000);
    EXPECT_TRUE(SameQuad(speed->GetLoopCoordinates(1), LoopQuad(1)));
    speed->Release();
}

TEST(ClientDetectorTest, TheHandleIsTheLogicalDetectorPartAndReachesTheKindsRecord)
{
    CapturedLog log;
    CRedLightDetector* red = new CRedLightDetector();
    Bytes record = KindRecord(kKinds[3], 77);
    PutI32(record, 39, 350);  // DelayTime
    ASSERT_TRUE(red->SetData(4, record.data(), record.size()));
    // The conversion to CLogicalDetector comes before the one to void. With several bases the
    // parts can have different addresses, and a void pointer may be cast back only to the type it
    // was made from.
    void* handle = static_cast<CLogicalDetector*>(red);
    CLogicalDetector* back = static_cast<CLogicalDetector*>(handle);
    CLogicalDetectorData* data = CLogicalDetector::GetData(back);
    ASSERT_EQ(data->GetType(), CLogicalDetectorData::kTypeRedLight);
    // The downcast is valid only because the type was asserted just above; GetType is what tells a
    // caller which record class to cast to.
    EXPECT_EQ(static_cast<CRedLightDetectorData*>(data)->GetDelayTime(), 350);
    EXPECT_EQ(static_cast<CRedLightDetectorData*>(data), static_cast<CRedLightDetectorData*>(red));
    EXPECT_EQ(CLogicalDetector::GetData(nullptr), nullptr);
    back->Release();
}

TEST(ClientDetectorTest, TasksAreSetAndReadAsOneSet)
{
    CapturedLog log;
    CPresenceDetector* presence = new CPresenceDetector();
    Bytes record = KindRecord(kKinds[2], 3);
    ASSERT_TRUE(presence->SetData(1, record.data(), record.size()));
    // The record arrived with its flags at 1, so the false entries prove that SetTasks overwrites
    // the old values instead of only switching tasks on. The order is summaries and incidences
    // enabled, then send summaries, incidences and real-time information.
    CLogicalDetector::STasks tasks = {true, false, true, false, false};
    presence->SetTasks(tasks);
    CLogicalDetector::STasks read = presence->GetTasks();
    EXPECT_TRUE(read.areSummariesEnabled);
    EXPECT_FALSE(read.areIncidencesEnabled);
    EXPECT_TRUE(read.sendSummaries);
    EXPECT_FALSE(read.sendIncidences);
    EXPECT_FALSE(read.sendRealTimeInformation);
    EXPECT_TRUE(presence->GetAreSummariesEnabled());
    EXPECT_FALSE(presence->GetSendRealTimeInformation());
    presence->Release();
}

TEST(ClientDetectorTest, DetectorsLiveInACollectionUnderTheirIds)
{
    CapturedLog log;
    CCollection detectors;
    for (const KindCase& kind : kKinds) {
        CLogicalDetector* detector = NewDetector(kind.type);
        Bytes record = KindRecord(kind, 100 + kind.type);
        ASSERT_TRUE(detector->SetData(1, record.data(), record.size()));
        detectors.Append(detector);
    }
    ICollectionItem* item = detectors.GetById(104);
    ASSERT_NE(item, nullptr);
    // A static cast checks nothing; it is right here because this collection holds logical
    // detectors and nothing else.
    CLogicalDetector* red = static_cast<CLogicalDetector*>(item);
    EXPECT_EQ(CLogicalDetector::GetData(red)->GetType(), 4);
    EXPECT_EQ(red->GetRefCount(), 2);
    // The handle outlives the collection's reference.
    ASSERT_TRUE(detectors.Remove(item));
    // Gives back the collection's reference, leaving the one from GetById. The detector must still
    // answer its loops with that alone.
    item->Release();
    EXPECT_EQ(red->GetLoopsCount(), 2);
    red->Release();
    while (detectors.Count() > 0) {
        ICollectionItem* first = detectors.First();
        detectors.Remove(first);
        first->Release();
        first->Release();
    }
}

// --- Traffic lights ---

Bytes TrafficLightRecord(int32_t id, const std::vector<std::vector<int>>& lamps)
{
    // Room for a 5-byte head and five lamps of 7 bytes, 5 + 35 = 40. A sixth lamp would start at
    // byte 40 and make at() throw.
    Bytes b(40, 0);
    PutI32(b, 0, id);
    PutU8(b, 4, static_cast<uint8_t>(lamps.size()));
    for (size_t i = 0; i < lamps.size(); ++i) {
        // Lamp 1 starts at 5 + 7 = 12. Each lamp is a type byte and three 16-bit numbers, the
        // second of which is read back as y.
        size_t at = 5 + 7 * i;
        PutU8(b, at, static_cast<uint8_t>(lamps[i][0]));
        PutU16(b, at + 1, static_cast<uint16_t>(lamps[i][1]));
        PutU16(b, at + 3, static_cast<uint16_t>(lamps[i][2]));
        PutU16(b, at + 5, static_cast<uint16_t>(lamps[i][3]));
    }
    return b;
}

TEST(ClientTrafficLightTest, IsACollectionItemUnderItsTrafficLightId)
{
    CTrafficLight* light = new CTrafficLight();
    Bytes record = TrafficLightRecord(9, {{0, 1200, 340, 20}, {2, 1200, 390, 20}});
    ASSERT_TRUE(light->FromWire(record.data(), record.size(), 6));
    EXPECT_EQ(CTrafficLight::GetData(light), static_cast<CTrafficLightData*>(light));
    EXPECT_EQ(CTrafficLight::GetData(nullptr), nullptr);
    CTrafficLightData* data = CTrafficLight::GetData(light);
    EXPECT_EQ(data->GetUnitId(), 6);
    ASSERT_EQ(data->GetLightsCount(), 2);
    EXPECT_EQ(data->GetLight(1)->GetType(), 2);
    EXPECT_EQ(data->GetLight(1)->GetY(), 390);

    CCollection lights;
    lights.Append(light);
    ICollectionItem* found = lights.GetById(9);
    EXPECT_EQ(found, static_cast<ICollectionItem*>(light));
    EXPECT_EQ(light->GetRefCount(), 2);
    // 6 is the unit's id, not the light's, so it must find nothing; lights of different units with
    // the same id would replace each other in one collection.
    EXPECT_EQ(lights.GetById(6), nullptr);
    ASSERT_TRUE(lights.Remove(found));
    found->Release();
    found->Release();
}

// --- Real-time information ---

TEST(ClientRealTimeInfoTest, OnlySpeedQueueAndPresenceTypesAreValid)
{
    struct TypeCase {
        int32_t type;
        bool valid;
    };
    // Types 4 and 5 are real detector kinds but are refused like the unknown numbers, because they
    // deliver no real-time information.
    const TypeCase cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, false},
                              {5, false}, {6, false}, {255, false}, {-1, false}};
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.type);
        CapturedLog log;
        CRealTimeInfo* info = new CRealTimeInfo();
        info->Set(9, 3, c.type, 1700000000u, 250000u, false, 52, 4300, 30, true);
        EXPECT_EQ(info->IsValid(), c.valid);
        std::vector<std::string> errors = log.AtLevel(aLog::LevelError);
        if (c.valid) {
            EXPECT_TRUE(log.Lines().empty());
        } else {
            // Set reports a refusal through the log, exactly once, and the object stays usable;
            // the caller learns of it by asking IsValid.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], "Unit 9, RealTimeInfo Invalid real time info (can't handle real time informations "
                                 "from detectorType " +
                                     std::to_string(c.type) + ")");
        }
        info->Release();
    }
}

TEST(ClientRealTimeInfoTest, TheHandleIsTheRecordPartAndTheCountIsItsOwn)
{
    CRealTimeInfo* info = new CRealTimeInfo();
    // The object and its record part must share one address, since a handle made from either is
    // read as the record. Putting another base with data or virtual functions ahead of it would
    // shift the record and fail here.
    EXPECT_EQ(static_cast<void*>(info), static_cast<void*>(static_cast<CRealTimeInfoData*>(info)));
    info->AddRef();
    EXPECT_EQ(info->GetRefCount(), 2);
    info->Release();
    info->Release();
}

// --- Images and videos ---

class ClientIncidenceViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        incidence_ = new ProbeIncidence(&deleted_);
        incidence_->SetUnitId(2);
        incidence_->SetId(42);
        incidence_->SetImagesCount(3);
        for (int32_t n = 0; n < 3; ++n) {
            incidence_->SetImageTimestamp(n, 1700000000u + n, 1000u * (n + 1));
            int32_t size = 10 * (n + 1);
            uint8_t* picture = new uint8_t[size];
            // Picture n has 10 * (n + 1) bytes counting up from 50 * n, so picture 1 holds 50 to
            // 69. The highest value is 129 and fits a byte.
            for (int32_t i = 0; i < size; ++i) picture[i] = static_cast<uint8_t>(n * 50 + i);
            // The array passes to the incidence, which is why the test never frees it.
            ASSERT_TRUE(incidence_->AddImage(picture, size));
        }
    }
    void TearDown() override
    {
        // Releases the fixture's reference unless the test already did. A test that gives it up
        // must therefore also release its views, so that deleted_ is true by now; otherwise this
        // would release it twice.
        if (!deleted_ && incidence_ != nullptr) incidence_->Release();
    }

    bool deleted_ = false;
    ProbeIncidence* incidence_ = nullptr;
};

TEST_F(ClientIncidenceViewTest, AnImageReadsItsPictureAndItsTimeStamp)
{
    CImage* image = new CImage(incidence_, 1);
    EXPECT_EQ(image->GetTimestampSeconds(), 1700000001u);
    EXPECT_EQ(image->GetTimestampUSeconds(), 2000u);
    char buffer[64];
    memset(buffer, 0x7E, sizeof(buffer));
    // The buffer needs just the 20 bytes of the picture. The guard byte checked below shows that
    // no terminator is added.
    EXPECT_EQ(image->GetBuffer(buffer, 20), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(static_cast<uint8_t>(buffer[i]), 50 + i) << i;
    EXPECT_EQ(buffer[20], 0x7E);
    image->Release();
}

TEST_F(ClientIncidenceViewTest, APictureThatDoesNotFitOrDoesNotExistGivesMinusOne)
{
    struct BufferCase {
        int32_t index;
        int32_t size;
        int32_t result;
    };
    // Picture 2 has 30 bytes: 29 is refused outright, with no partial copy, and 64 returns the
    // real length of 30. Zero and negative sizes fail too, as do the indexes 3 and -1 on either
    // side of the three pictures.
    const BufferCase cases[] = {{2, 29, -1}, {2, 30, 30}, {2, 64, 30}, {0, 0, -1},
                                {3, 64, -1}, {-1, 64, -1}, {0, -5, -1}};
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "index " << c.index << " size " << c.size);
        CImage* image = new CImage(incidence_, c.index);
        char buffer[64];
        memset(buffer, 0x7E, sizeof(buffer));
        EXPECT_EQ(image->GetBuffer(buffer, c.size), c.result);
        if (c.result < 0) {
            // A refused call leaves the start of the buffer as it was, so the caller must go by
            // the result and not by the contents.
            EXPECT_EQ(buffer[0], 0x7E);
        }
        EXPECT_EQ(image->GetBuffer(nullptr, 64), -1);
        image->Release();
    }
    // Outside the record's three time stamps the time is 0.
    CImage* fourth = new CImage(incidence_, 3);
    EXPECT_EQ(fourth->GetTimestampSeconds(), 0u);
    EXPECT_EQ(fourth->GetTimestampUSeconds(), 0u);
    fourth->Release();
}

TEST_F(ClientIncidenceViewTest, AnImageStaysReadableAfterTheIncidenceIsReleasedUntilItIsReleasedItself)
{
    CImage* image = new CImage(incidence_, 0);
    // The view adds its own reference. The count goes from 2 to 1 when the application lets go,
    // and to 0 when the image is released, which deletes the incidence.
    EXPECT_EQ(incidence_->GetRefCount(), 2);
    incidence_->Release();  // the application gives its incidence back
    EXPECT_FALSE(deleted_);
    char buffer[16];
    EXPECT_EQ(image->GetBuffer(buffer, sizeof(buffer)), 10);
    EXPECT_EQ(image->GetTimestampSeconds(), 1700000000u);
    image->Release();
    EXPECT_TRUE(deleted_);
}

TEST_F(ClientIncidenceViewTest, AVideoReadsTheVideoInformationAndHoldsTheIncidence)
{
    SVideoInfo video;
    video.Width = 640;
    video.Height = 480;
    video.StartSeconds = 1700000010u;
    video.StartMicroseconds = 125000u;
    video.EndSeconds = 1700000014u;
    video.EndMicroseconds = 875000u;
    video.Duration = 4750u;
    // 250 lies above 127, so a signed 8-bit reading would come back as -6.
    video.Framerate = 250;  // widened as unsigned
    incidence_->SetVideoInfo(video);
    incidence_->SetVideoLocation(aString("/tmp/unit02/Incidences/00000042.avi"));
    CVideo* view = new CVideo(incidence_);
    incidence_->Release();
    EXPECT_FALSE(deleted_);
    EXPECT_EQ(view->GetWidth(), 640);
    EXPECT_EQ(view->GetHeight(), 480);
    EXPECT_EQ(view->GetIniTimestampSeconds(), 1700000010u);
    EXPECT_EQ(view->GetIniTimestampUSeconds(), 125000u);
    EXPECT_EQ(view->GetEndTimestampSeconds(), 1700000014u);
    EXPECT_EQ(view->GetEndTimestampUSeconds(), 875000u);
    EXPECT_EQ(view->GetDuration(), 4750u);
    EXPECT_EQ(view->GetFramerate(), 250);
    char buffer[64];
    // The result is the text length without its terminator; the 64-byte buffer leaves room for the
    // zero that the string comparison needs.
    EXPECT_EQ(view->GetLocation(buffer, sizeof(buffer)), 35);
    EXPECT_STREQ(buffer, "/tmp/unit02/Incidences/00000042.avi");
    view->Release();
    EXPECT_TRUE(deleted_);
}

TEST_F(ClientIncidenceViewTest, AVideoOfANewRecordWidensItsSignedSizes)
{
    CVideo* view = new CVideo(incidence_);
    EXPECT_EQ(view->GetWidth(), -1);
    EXPECT_EQ(view->GetHeight(), -1);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(view->GetLocation(buffer, sizeof(buffer)), 0);
    // An empty location returns 0 but still fills the given size with zeros, so all four x
    // characters are gone.
    EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
    view->Release();
}

TEST(ClientIncidenceTest, RefusesAnEmptyPicture)
{
    CapturedLog log;
    bool deleted = false;
    ProbeIncidence* incidence = new ProbeIncidence(&deleted);
    // A null picture is refused even with a positive size, and a real one with size 0; each
    // refusal logs one error and leaves the held count at 0.
    EXPECT_FALSE(incidence->AddImage(nullptr, 10));
    EXPECT_FALSE(incidence->AddImage(new uint8_t[4], 0));  // freed by the refusal
    EXPECT_EQ(incidence->GetImagesHeld(), 0);
    EXPECT_EQ(log.AtLevel(aLog::LevelError).size(), 2u);
    incidence->Release();
    EXPECT_TRUE(deleted);
}

// --- Version information ---

TEST(ClientVersionInfoTest, StartsEmptyAndDumpsItsFields)
{
    CVersionInfo version;
    EXPECT_EQ(version.GetName().GetLength(), 0);
    EXPECT_EQ(version.GetMajor(), 0);
    EXPECT_EQ(version.GetMinor(), 0);
    EXPECT_EQ(version.GetRevision(), 0);
    version.SetName(aString("Dunmarrow PX Plus Simu"));
    version.SetMajor(1);
    version.SetMinor(5);
    version.SetRevision(0);
    testing::internal::CaptureStdout();
    version.Dump();
    // The dump is compared as a whole, so the column padding and the blank line at the end are
    // part of the expected output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CVersionInfo::Dump() BEGIN ...\n"
              "Name     = Dunmarrow PX Plus Simu\n"
              "Major    = 1\n"
              "Minor    = 5\n"
              "Revision = 0\n"
              "CVersionInfo::Dump() END\n\n");
    EXPECT_EQ(version.GetName().Compare("Dunmarrow PX Plus Simu"), 0);
}

// --- The text rule ---

TEST(CopyTextTest, CopiesAsStrncpyAndWritesNothingForNoRoom)
{
    struct TextCase {
        int32_t size;
        std::string expected;  // the first size bytes of the buffer afterwards
    };
    const std::string text = "abcdef";
    // Size 5 cuts the text and size 6 fits it exactly; neither leaves a terminator, so such a
    // buffer must not be used as a C string. From 7 on the rest is filled with zeros. The expected
    // strings give their length explicitly because a plain literal would stop at the first zero.
    const TextCase cases[] = {
        {-1, ""},
        {0, ""},
        {5, "abcde"},
        {6, "abcdef"},
        {7, std::string("abcdef\0", 7)},
        {12, std::string("abcdef\0\0\0\0\0\0", 12)},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[16];
        memset(buffer, '#', sizeof(buffer));
        // The result is the full source length, 6, whatever the size. A caller detects missing
        // room for the terminator when the result is not below the size it passed.
        EXPECT_EQ(CopyText(text.c_str(), buffer, c.size), 6);
        // Negative sizes count as 0 here, so the guard check reads buffer[0]. The largest case is
        // 12, which keeps that check inside the 16 bytes.
        size_t written = c.size > 0 ? static_cast<size_t>(c.size) : 0;
        EXPECT_EQ(std::string(buffer, written), c.expected);
        EXPECT_EQ(buffer[written], '#');  // nothing past size
    }
    char buffer[4] = {'#', '#', '#', '#'};
    // A null source acts as an empty text: length 0, and the three bytes allowed are zeroed.
    EXPECT_EQ(CopyText(nullptr, buffer, 3), 0);
    EXPECT_EQ(std::string(buffer, 4), std::string("\0\0\0#", 4));
    // A null buffer is not written to even with a positive size, so this form can be used to ask
    // for the length alone.
    EXPECT_EQ(CopyText("abc", nullptr, 10), 3);
}

}  // namespace
