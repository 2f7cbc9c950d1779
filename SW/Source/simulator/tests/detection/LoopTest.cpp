// Loops and queue bands: samples from the engine result, the history of the latest 100 frames,
// the change answer and the band timing machine driven by frames 76 ms apart.
#include <gtest/gtest.h>

#include "CLoop.h"
#include "CLoopQueue.h"
#include "DetectionFixtures.h"

namespace {

// Microseconds; the LL suffix makes the product 64-bit, since 1.7e15 does not fit a 32-bit int.
const int64_t kStart = 1700000000LL * 1000000;
// Neither 1 s nor 1.5 s is a multiple of this gap, so in the frame-driven tests a threshold falls
// between two frames and is seen at the later one.
const int64_t kFrameGap = 76000;

// A region whose far side (points 3, 4) lies higher in the image: front capture.
const CRegion kFrontRegion(100, 400, 500, 400, 500, 100, 100, 100);
// The same rectangle with its two horizontal edges swapped: points 3 and 4 now lie lower in the
// image (y = 400), so a loop made from it is not a front capture.
const CRegion kBackRegion(100, 100, 500, 100, 500, 400, 100, 400);

// Holds the reference that MakeFrame hands over and gives it back at the end of the scope, so a
// test can leave early on a failed ASSERT without keeping the frame.
struct FrameRef {
    explicit FrameRef(CFrame* f) : frame(f) {}
    ~FrameRef() { frame->Release(); }
    CFrame* frame;
};

}  // namespace

TEST(Loop, InitializeCutsCoordinatesTakesConsecutiveIdsAndFindsCaptureSide)
{
    MemoryLog log;
    // The id counter is shared by all loops, so it is set here to make the two ids and the log
    // lines below predictable whatever ran before.
    CLoop::SetNextId(40);
    CLoop front, back;
    // 65636 is 0x10064; its low 16 bits are 0x64 = 100, which is what GetX1 and the log line must
    // show.
    front.Initialize(nullptr, CRegion(65536 + 100, 400, 500, 400, 500, 100, 100, 100), 1000, 0);
    back.Initialize(nullptr, kBackRegion, 1000, 0);
    EXPECT_EQ(front.GetId(), 40);
    EXPECT_EQ(back.GetId(), 41);
    EXPECT_EQ(front.GetRegion().GetX1(), 100) << "cut to 16 bits";
    EXPECT_TRUE(front.IsFrontCapture());
    EXPECT_FALSE(back.IsFrontCapture());
    EXPECT_TRUE(log.Contains("Loop 40 (100,400,500,400,500,100,100,100) IsFrontCapture:YES Initialized"));
    EXPECT_TRUE(log.Contains("Loop 41 (100,100,500,100,500,400,100,400) IsFrontCapture:NO Initialized"));
}

// Position is offset + scale x p / 100 for p of zero or more, and offset + scale x (100 - |p|) /
// 100 below zero: 37 gives 200 + 1850 = 2050, -30 gives 200 + 3500 = 3700. With the engine flag at
// 1 the sign of a partial cover picks state 2 or 3; otherwise the capture side picks it, 2 for
// front and 3 for back, and the sign only affects the position.
TEST(Loop, CreateInfoTable)
{
    struct Case {
        int32_t percentage;
        bool engineFlag;
        bool front;
        int32_t state;
        int32_t position;  // scale 5000, offset 200
    };
    const Case cases[] = {
        {0, true, true, 0, 200},      {100, true, true, 1, 5200},   {-100, true, true, 3, 200},
        {-30, true, true, 3, 3700},   {37, true, true, 2, 2050},    {37, true, false, 2, 2050},
        {-30, true, false, 3, 3700},  {37, false, true, 2, 2050},   {37, false, false, 3, 2050},
        {-30, false, true, 2, 3700},  {100, false, false, 1, 5200}, {0, false, false, 0, 200},
    };
    // A new loop for each case, so that the tail sample and the stationary value cannot come from
    // an earlier row.
    for (const Case& c : cases) {
        CLoop loop;
        loop.Initialize(nullptr, c.front ? kFrontRegion : kBackRegion, 5000, 200);
        // Has to match the index given to SetLoop below, because Update reads the loop's values
        // from this entry of the engine result.
        loop.SetEnginePosition(3);
        FrameRef f(MakeFrame(kStart));
        f.frame->GetEngineResult().flag = c.engineFlag ? 1 : 5;  // a buffer index when not computed
        SetLoop(f.frame, 3, c.percentage, 2, 0);
        loop.Update(*f.frame);
        // New samples are appended, so the tail is the one Update has just made from this frame.
        const CLoopInfo* sample = loop.GetHistory().GetTailPosition()->GetValue();
        EXPECT_EQ(loop.GetState(), c.state) << "p " << c.percentage << " flag " << c.engineFlag << " front " << c.front;
        EXPECT_EQ(loop.GetPosition(), c.position) << "p " << c.percentage;
        EXPECT_EQ(loop.IsOccupied(), c.state != 0);
        EXPECT_EQ(sample->state, c.state);
        EXPECT_EQ(sample->position, c.position);
        EXPECT_EQ(sample->frameId, f.frame->GetId());
        EXPECT_EQ(sample->time, kStart);
        EXPECT_EQ(sample->motion, 2);
        EXPECT_EQ(loop.GetStationary(), 0);
    }
}

// Valid entries are 0 to 14. The positions -1 and 15 are the nearest ones outside; an unchecked
// read at 15 would land on the word set to 1 below.
TEST(Loop, PositionOutsideTheFifteenEntriesReadsEmpty)
{
    for (int32_t position : {-1, 15, 16, 1000}) {
        CLoop loop;
        loop.Initialize(nullptr, kFrontRegion, 5000, 0);
        loop.SetEnginePosition(position);
        FrameRef f(MakeFrame(kStart));
        // All valid entries are occupied and moving, so a bad position that was clamped or wrapped
        // into the table would show up as a non-empty loop.
        for (int i = 0; i < 15; ++i)
            SetLoop(f.frame, i, 100, 2, 0);
        f.frame->GetEngineResult().lightColour[0] = 1;  // the word after the table
        loop.Update(*f.frame);
        EXPECT_EQ(loop.GetState(), 0) << position;
        EXPECT_FALSE(loop.IsOccupied()) << position;
        EXPECT_EQ(loop.GetMotion(), 0) << position;
    }
}

TEST(Loop, HistoryKeepsTheLatestHundredFrames)
{
    CLoop loop;
    loop.Initialize(nullptr, kFrontRegion, 5000, 0);
    loop.SetEnginePosition(0);
    std::vector<int32_t> ids;
    for (int i = 0; i < 150; ++i) {
        FrameRef f(MakeFrame(kStart + i * kFrameGap));
        ids.push_back(f.frame->GetId());
        loop.Update(*f.frame);
        // Shows that Initialize leaves the history empty and the first frame adds exactly one
        // sample.
        if (i == 0) {
            EXPECT_EQ(loop.GetHistory().GetCount(), 1);
        }
    }
    // Must stop the test on failure: with more than 100 samples the loop below would index past
    // the 150 stored ids.
    ASSERT_EQ(loop.GetHistory().GetCount(), 100);
    // 150 frames less the 100 kept leaves index 50 as the oldest surviving id; the history runs
    // from oldest to newest.
    int i = 50;
    for (const CLoopInfo* sample : loop.GetHistory())
        EXPECT_EQ(sample->frameId, ids[i++]);
}

// The answer adds 1 when occupancy changed and 2 when motion changed, each taken as zero or
// non-zero. From {50, 2} to {0, 0} both change, giving 3; from movement 2 to 4 nothing does,
// giving 0.
TEST(Loop, GetChangeComparesTheTwoNewestSamples)
{
    struct Step {
        int32_t percentage, movement, change;
    };
    const Step steps[] = {
        {0, 0, 0},     // one sample only
        {0, 0, 0},     // nothing changed
        {50, 0, 1},    // occupied
        {50, 2, 2},    // moving
        {0, 0, 3},     // free and still
        {0, 2, 2},     // motion alone
        {0, 4, 0},     // still moving (non-zero either way)
    };
    // One loop serves all the steps, because each row's expected change is relative to the row
    // before it; reordering the rows changes the answers.
    CLoop loop;
    loop.Initialize(nullptr, kFrontRegion, 5000, 0);
    loop.SetEnginePosition(0);
    int frame = 0;
    for (const Step& s : steps) {
        FrameRef f(MakeFrame(kStart + frame++ * kFrameGap));
        SetLoop(f.frame, 0, s.percentage, s.movement);
        loop.Update(*f.frame);
        EXPECT_EQ(loop.GetChange(), s.change) << "frame " << frame;
    }
}

namespace {

// Drives a band with frames 76 ms apart; occupied (and still) from frame `from` to frame `to`
// (exclusive), moving on frame `movingAt`.
class BandDriver {
public:
    BandDriver() { band_.Initialize(nullptr, kFrontRegion, 0, 0); band_.SetEnginePosition(0); }
    // Returns the band state after one more frame. The stationary value is the opposite of moving,
    // so a vehicle that does not move counts as standing still.
    int32_t Step(bool occupied, bool moving = false)
    {
        FrameRef f(MakeFrame(kStart + frame_++ * kFrameGap));
        SetLoop(f.frame, 0, occupied ? 100 : 0, moving ? 2 : 0, moving ? 0 : 1);
        band_.Update(*f.frame);
        // The cast holds because a CLoopQueue fills its history with CLoopInfoQueue samples; the
        // check then ties the stored band state to the live one on every step.
        const CLoopInfoQueue* sample =
            static_cast<const CLoopInfoQueue*>(band_.GetHistory().GetTailPosition()->GetValue());
        EXPECT_EQ(sample->bandState, band_.GetBandState());
        return band_.GetBandState();
    }
    int64_t Elapsed(int frameIndex) const { return frameIndex * kFrameGap; }
    CLoopQueue band_;
    int frame_ = 0;
};

}  // namespace

TEST(LoopQueue, StillVehicleIsQueuedAtTheFirstFrameAfterOneAndAHalfSeconds)
{
    BandDriver d;
    EXPECT_EQ(d.Step(false), CLoopQueue::BandFree);
    EXPECT_EQ(d.Step(true), CLoopQueue::BandTiming);  // frame 1: timer starts
    // 1.5 s after frame 1 is reached at frame 1 + ceil(1500 / 76) = frame 21 (1520 ms).
    for (int i = 2; i < 21; ++i)
        EXPECT_EQ(d.Step(true), CLoopQueue::BandTiming) << "frame " << i;
    // Frame 20 was only 1444 ms after the timer started, so this is the first frame past the
    // limit.
    EXPECT_EQ(d.Step(true), CLoopQueue::BandQueued);
}

TEST(LoopQueue, QueuedOverridesAMovingVehicleInTheSameFrame)
{
    BandDriver d;
    d.Step(true);  // frame 0 starts the timer
    // Runs up to frame 19 at 1444 ms, which leaves the band still timing when the deciding frame
    // arrives.
    for (int i = 1; i < 20; ++i)
        d.Step(true);
    // Frame 20 is at 1520 ms: the vehicle moves, yet the threshold is passed in the same frame.
    EXPECT_EQ(d.Step(true, true), CLoopQueue::BandQueued);
}

// The vehicle moves at frame 10, 760 ms in, and the band is freed. Standing still again at frame
// 11 has to start a new timer, and leaving at frame 12 frees the band at once, without the
// emptying second that a queued band gets.
TEST(LoopQueue, MovingOrLeavingBeforeTheThresholdFreesTheBand)
{
    BandDriver d;
    d.Step(true);
    for (int i = 1; i < 10; ++i)
        d.Step(true);
    EXPECT_EQ(d.Step(true, true), CLoopQueue::BandFree);
    EXPECT_EQ(d.Step(true), CLoopQueue::BandTiming);
    EXPECT_EQ(d.Step(false), CLoopQueue::BandFree);
}

TEST(LoopQueue, EmptiedBandIsFreeAfterOneSecondEvenIfOccupiedAgainThen)
{
    BandDriver d;
    d.Step(true);
    for (int i = 1; i <= 20; ++i)
        d.Step(true);
    ASSERT_EQ(d.band_.GetBandState(), CLoopQueue::BandQueued);
    EXPECT_EQ(d.Step(false), CLoopQueue::BandEmptying);  // frame 21 starts the timer
    // A vehicle standing on it again before 1 s queues it again.
    EXPECT_EQ(d.Step(true), CLoopQueue::BandQueued);
    // The emptying timer starts anew here. Had it kept running from frame 21, the band would be
    // free at frame 35, which the loop below rules out.
    EXPECT_EQ(d.Step(false), CLoopQueue::BandEmptying);  // frame 23
    // 1 s after frame 23 is frame 23 + ceil(1000 / 76) = frame 37 (1064 ms).
    for (int i = 24; i < 37; ++i)
        EXPECT_EQ(d.Step(false), CLoopQueue::BandEmptying) << "frame " << i;
    EXPECT_EQ(d.Step(true), CLoopQueue::BandFree) << "the 1 s rule wins over the vehicle of this frame";
}

// Both limits are inclusive: one microsecond less keeps the old state and the exact value changes
// it.
TEST(LoopQueue, ThresholdsHoldAtExactlyOneAndAHalfAndOneSecond)
{
    struct Case {
        int64_t after;  // microseconds after the timer started
        int32_t queuedState, emptiedState;
    };
    const Case cases[] = {
        {999999, CLoopQueue::BandTiming, CLoopQueue::BandEmptying},
        {1000000, CLoopQueue::BandTiming, CLoopQueue::BandFree},
        {1499999, CLoopQueue::BandTiming, CLoopQueue::BandFree},
        {1500000, CLoopQueue::BandQueued, CLoopQueue::BandFree},
    };
    for (const Case& c : cases) {
        // Sends one still frame at an exact time, since the 76 ms steps of BandDriver cannot land
        // on the limits.
        const auto step = [](CLoopQueue& band, int64_t time, bool occupied) {
            FrameRef f(MakeFrame(time));
            SetLoop(f.frame, 0, occupied ? 100 : 0, 0, 1);
            band.Update(*f.frame);
            return band.GetBandState();
        };
        CLoopQueue band;
        band.Initialize(nullptr, kFrontRegion, 0, 0);
        band.SetEnginePosition(0);
        ASSERT_EQ(step(band, kStart, true), CLoopQueue::BandTiming);
        EXPECT_EQ(step(band, kStart + c.after, true), c.queuedState) << "still for " << c.after << " us";

        // A second band is needed because the emptying limit can only be tried on one that is
        // already queued.
        CLoopQueue emptied;
        emptied.Initialize(nullptr, kFrontRegion, 0, 0);
        emptied.SetEnginePosition(0);
        step(emptied, kStart, true);
        ASSERT_EQ(step(emptied, kStart + 1500000, true), CLoopQueue::BandQueued);
        // Half a second after queuing, so that a timer wrongly counted from the queued moment, 1.5
        // s, would free the band too early in the 999999 row.
        const int64_t leftAt = kStart + 2000000;
        ASSERT_EQ(step(emptied, leftAt, false), CLoopQueue::BandEmptying);
        EXPECT_EQ(step(emptied, leftAt + c.after, false), c.emptiedState) << "empty for " << c.after << " us";
    }
}
