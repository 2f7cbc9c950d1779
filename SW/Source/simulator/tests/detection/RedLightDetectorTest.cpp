// The red-light detector: pictures of a vehicle crossing on red, the incidence decision and its
// values, the process-wide frame budget, reservations released after an abort, and the limit of
// three running detectors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CDetectorRedLightEvent.h"
#include "CIncidenceData.h"
#include "CIncidenceRedLight.h"
#include "CRedLightDetector.h"
#include "CTrafficLightIO.h"
#include "CTrafficLightOptical.h"
#include "DetectionFixtures.h"
#include "PathFixtures.h"

namespace {

// Short for the class that holds the DT_ loop inputs and the ST_ states used throughout.
typedef CPathDetector P;

// Microseconds in a millisecond: frame times are in microseconds, the expected values mostly in
// milliseconds.
const int64_t kMs = 1000;
// The LL makes the product 64 bits wide; in int it would overflow.
const int64_t kStart = 1800000000LL * 1000000;

// A red-light detector bound to an IO light (red on input 0, amber on input 1).
struct Rig {
    explicit Rig(const PathRecordOptions& options = {}, int32_t productType = 3, bool reset = true)
    {
        // The running detectors are counted for the whole process, so a rig normally starts from
        // none. Tests with two rigs pass false, because a second reset would give both detectors
        // index 0.
        if (reset)
            CRedLightDetector::ResetRunning();
        // Set before the light and the detector are initialised with this host, so that neither
        // sees another product type first.
        host.productType = productType;
        light = new CTrafficLightIO();
        light->Initialize(&host);
        detector = new CRedLightDetector();
        // The light is bound before Initialize, which already logs which kind of light the
        // detector uses.
        CRedLightDetector::SetTrafficLight(light, detector);
        const std::vector<uint8_t> record = RedLightRecord(options);
        // The last argument is false for a detector that runs and takes one of the three places;
        // the test with four detectors passes true for copies, which take none.
        initialized = detector->Initialize(&host, record.data(), record.size(), kDefaultReserved1, false);
        // L1 reads position 0 and L2 position 1, the positions the hand-made frames below fill.
        detector->GetL1().SetEnginePosition(0);
        detector->GetL2().SetEnginePosition(1);
    }
    ~Rig()
    {
        // The detector goes first, as it is bound to the light. The host is a member and is
        // destroyed only after this body, so both can still reach it here.
        detector->Release();
        light->Release();
    }
    // Only changes the host's input. The light sees it when the next frame is fed, so the change
    // gets that frame's time.
    void Red(bool on) { host.inputs[0] = on; }
    void Amber(bool on) { host.inputs[1] = on; }
    // The counts are kept per running index, not in the detector object, so this needs a detector
    // that got a place.
    int32_t Pictures() const { return CRedLightDetector::GetPictureCount(detector->GetIndex()); }

    RecordingHost host;
    CTrafficLightIO* light;
    CRedLightDetector* detector;
    // Kept for the test to check, since a fatal assertion can't be used in a constructor.
    bool initialized;
};

// Frames held elsewhere (another incidence's pictures): each reserved once.
struct HeldFrames {
    explicit HeldFrames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            CFrame* frame = MakeFrame(kStart);
            // Can be refused when the budget is full, and then fewer frames are held than asked
            // for. Tests therefore check the reserved count after making one of these.
            if (frame->ReserveImage())
                frames.push_back(frame);
            else
                frame->Release();
        }
    }
    ~HeldFrames() { ReleaseAll(); }
    void ReleaseAll()
    {
        for (CFrame* frame : frames) {
            // One release for the reservation and one for the reference MakeFrame gave.
            frame->Release();
            frame->Release();
        }
        // Leaves nothing for the destructor to release again after an explicit call.
        frames.clear();
    }
    std::vector<CFrame*> frames;
};

// Green at first, red from the second frame: the red time is the time of that frame.
int64_t TurnRed(Rig& rig, Road& road)
{
    // The green frame comes first so that the light is seen to change; the red time is the time of
    // a change.
    rig.Red(false);
    road.FeedInput(P::DT_NONE);
    rig.Red(true);
    road.FeedInput(P::DT_NONE);
    // Frames are 100 ms apart, so the n-th frame fed after this one is n * 100 ms after red.
    return road.LastTime();
}

// L1 for n frames, both loops, L2, then free twice (the second free frame decides).
void Cross(Road& road, int32_t framesOnL1)
{
    // With n frames on L1, picture 0 falls (n + 1) * 100 ms after red, picture 1 on the L2 frame
    // 100 ms later and picture 2 on the first free frame. For n = 7 these are 800, 900 and 1000
    // ms.
    for (int32_t i = 0; i < framesOnL1; ++i)
        road.FeedInput(P::DT_L1);
    road.FeedInput(P::DT_L1_L2);
    road.FeedInput(P::DT_L2);
    road.FeedInput(P::DT_NONE);
    road.FeedInput(P::DT_NONE);
}

}  // namespace

TEST(RedLightDetector, CrossingOnRedGivesOneIncidenceWithItsPicturesAndValues)
{
    TestClock clock(kStart);
    MemoryLog log;
    // Compared and not assumed to be 0, as the count covers every frame in the process.
    const int32_t baseline = CFrame::GetReservedCount();
    {
        // In a block of its own, so that the rig and the incidences its host holds are gone before
        // the last check of the reserved count.
        Rig rig;
        ASSERT_TRUE(rig.initialized);
        EXPECT_TRUE(log.Contains("TrafficLightId -1 UseIOInput YES Initialized"));
        Road road(rig.detector, kStart);
        const int64_t red = TurnRed(rig, road);
        // Picture 0 when the vehicle covers both loops, 800 ms after red.
        Cross(road, 7);
        ASSERT_EQ(rig.host.incidences.size(), 1u);
        CIncidenceRedLight* incidence = static_cast<CIncidenceRedLight*>(rig.host.incidences[0]);
        ASSERT_EQ(incidence->GetFramesCount(), 3);
        EXPECT_EQ(incidence->GetFrameTime(0), red + 800 * kMs);
        EXPECT_EQ(incidence->GetFrameTime(1), red + 900 * kMs);
        EXPECT_EQ(incidence->GetFrameTime(2), red + 1000 * kMs);
        EXPECT_EQ(incidence->GetElapsedTime(), 800);
        // The delay comes from the record's default and the elapsed time from picture 0: 800 is
        // greater than 500, so the incidence is validated. Amber is 0 because the light went from
        // green straight to red.
        EXPECT_EQ(incidence->GetDelayTime(), 500);
        EXPECT_EQ(incidence->GetAmberLightTime(), 0);
        EXPECT_EQ(incidence->GetSpeed(), -1);
        EXPECT_GT(incidence->GetId(), 0);
        EXPECT_FALSE(incidence->HasVideo());
        EXPECT_TRUE(log.Contains("RedLight incidence decision, Validate (RedLight Active, delay:500 elapsed:800 amber:0)"));
        CIncidenceData data;
        incidence->GetData(data);
        EXPECT_EQ(data.GetUnitId(), 7);
        EXPECT_EQ(data.GetDetectorId(), 21);
        EXPECT_EQ(data.GetDetectorType(), 4);
        EXPECT_EQ(data.GetType(), 1);
        EXPECT_EQ(data.GetImagesCount(), 3);
        EXPECT_EQ(data.GetElapsedTime(), 800);
        uint32_t seconds = 0, microseconds = 0;
        // Image times are split into whole seconds and the rest in microseconds; joined again they
        // have to give the frame's time exactly.
        data.GetImageTimestamp(2, seconds, microseconds);
        EXPECT_EQ(static_cast<int64_t>(seconds) * 1000000 + microseconds, red + 1000 * kMs);
        // The incidence keeps its three pictures reserved after the detector is back to waiting.
        // They return to the budget only when the incidence goes.
        EXPECT_EQ(CFrame::GetReservedCount(), baseline + 3);
        EXPECT_EQ(rig.detector->GetState(), P::ST_WAITING_CAR);
    }
    EXPECT_EQ(CFrame::GetReservedCount(), baseline);
}

TEST(RedLightDetector, DecisionTable)
{
    // Each row changes one thing against the first: the delay, the product type or the light. The
    // log line tells why a row has no incidence, which the count alone couldn't.
    struct Case {
        const char* name;
        int32_t delayTime;
        int32_t productType;
        int32_t framesOnL1;
        bool redOn;
        int32_t incidences;
        const char* logLine;
    };
    // The comparison with the delay is strict. Picture 0 is at 800 ms in every red row, so a delay
    // of 500 passes while 800 and 1000 are both ignored.
    const Case cases[] = {
        {"delay 500, picture 800 ms after red", 500, 3, 7, true, 1, "delay:500 elapsed:800"},
        {"delay 1000: previous to DelayTime", 1000, 3, 7, true, 0, "RedLight incidence ignored, previous to DelayTime"},
        {"delay 800 equals elapsed: ignored", 800, 3, 7, true, 0, "previous to DelayTime"},
        {"DunmarrowPX decides", 500, 2, 7, true, 1, "Validate"},
        {"TenbrookeMRPlus follows but decides nothing", 500, 1, 7, true, 0, "HandledFrame"},
        {"green crossing: no pictures", 500, 3, 7, false, 0, "HandledFrame"},
        // A negative delay compares as a huge unsigned value: never after it.
        {"negative delay", -1, 3, 7, true, 0, "previous to DelayTime"},
    };
    for (const Case& c : cases) {
        TestClock clock(kStart);
        MemoryLog log;
        PathRecordOptions options;
        options.delayTime = c.delayTime;
        Rig rig(options, c.productType);
        Road road(rig.detector, kStart);
        if (c.redOn) {
            TurnRed(rig, road);
        } else {
            // Two frames here as well, so the vehicle arrives at the same frame number as in the
            // red rows.
            road.FeedInput(P::DT_NONE);
            road.FeedInput(P::DT_NONE);
        }
        // Fed step by step and not through Cross, because the pictures have to be counted after
        // the first free frame and before the second one decides.
        for (int32_t i = 0; i < c.framesOnL1; ++i)
            road.FeedInput(P::DT_L1);
        road.FeedInput(P::DT_L1_L2);
        road.FeedInput(P::DT_L2);
        road.FeedInput(P::DT_NONE);
        // Pictures depend on the light alone in these rows: product type 1 and the rows with too
        // long a delay also take three, and the decision then drops them.
        EXPECT_EQ(rig.Pictures(), c.redOn ? 3 : 0) << c.name;
        road.FeedInput(P::DT_NONE);
        EXPECT_EQ(static_cast<int32_t>(rig.host.incidences.size()), c.incidences) << c.name;
        EXPECT_TRUE(log.Contains(c.logLine)) << c.name;
    }
}

TEST(RedLightDetector, OverlappedVehiclesEachGiveTheirIncidence)
{
    struct Case {
        const char* name;
        std::vector<int32_t> after;  // inputs once the second vehicle is on L1 and the first on L2
        // Picture times of both incidences, in ms after red, worked out frame by frame.
        std::vector<int64_t> first;
        // In the first case the second vehicle enters L1 at 1000 ms and gets a picture 0 there. At
        // 1100 it is alone on L1, and at 1200 it covers both loops, which replaces that picture.
        // In the second case it goes straight to L2 at 1100, so the picture of 1000 stays.
        std::vector<int64_t> second;
        int32_t secondElapsed;
    };
    const Case cases[] = {
        // The first leaves L2 while the second is on L1 alone: the second's picture 0 is replaced
        // when it reaches L2.
        {"first leaves, second still on L1", {P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_NONE, P::DT_NONE},
         {800, 900, 1100}, {1200, 1300, 1400}, 1200},
        // The first leaves L2 as the second leaves L1: one frame is picture 2 of the first and
        // picture 1 of the second.
        {"both move on in one frame", {P::DT_L2, P::DT_NONE, P::DT_NONE}, {800, 900, 1100}, {1000, 1100, 1200},
         1000},
    };
    for (const Case& c : cases) {
        TestClock clock(kStart);
        MemoryLog log;
        {
            Rig rig;
            Road road(rig.detector, kStart);
            const int64_t red = TurnRed(rig, road);
            for (int32_t i = 0; i < 7; ++i)
                road.FeedInput(P::DT_L1);
            road.FeedInput(P::DT_L1_L2);
            road.FeedInput(P::DT_L2);
            // L1 occupied again while L2 still is can only be a second vehicle here, because the
            // first had already left L1 in the frame before.
            road.FeedInput(P::DT_L1_L2);  // the second vehicle enters L1: picture 0 of its own
            ASSERT_EQ(rig.detector->GetState(), P::ST_OVERLAPPED_CAR) << c.name;
            for (int32_t input : c.after)
                road.FeedInput(input);
            ASSERT_EQ(rig.host.incidences.size(), 2u) << c.name;
            // Incidences arrive in the order the vehicles leave, so the first vehicle's is at 0 in
            // both cases.
            const std::vector<int64_t>* expected[2] = {&c.first, &c.second};
            for (int32_t n = 0; n < 2; ++n) {
                CIncidence* incidence = rig.host.incidences[n];
                ASSERT_EQ(incidence->GetFramesCount(), 3) << c.name;
                for (int32_t i = 0; i < 3; ++i)
                    EXPECT_EQ(incidence->GetFrameTime(i), red + (*expected[n])[i] * kMs) << c.name << " " << n << " " << i;
            }
            EXPECT_EQ(static_cast<CIncidenceRedLight*>(rig.host.incidences[0])->GetElapsedTime(), 800) << c.name;
            EXPECT_EQ(static_cast<CIncidenceRedLight*>(rig.host.incidences[1])->GetElapsedTime(), c.secondElapsed)
                << c.name;
            EXPECT_EQ(rig.detector->GetState(), P::ST_WAITING_CAR) << c.name;
        }
        // Also proves that a frame used as a picture by both vehicles is given back by both
        // incidences.
        EXPECT_EQ(CFrame::GetReservedCount(), 0) << c.name;
    }
}

TEST(RedLightDetector, WithoutTheEngineFlagPictureZeroIsTakenOnL1AndKept)
{
    TestClock clock(kStart);
    MemoryLog log;
    Rig rig;
    int64_t t = kStart;
    // Frames whose engine did not mark occupancy as computed (flag word 0).
    auto feed = [&](int32_t input) {
        CFrame* frame = MakeFrame(t);
        // Cleared before the frame is handled, since the detector chooses from this flag when to
        // take picture 0.
        frame->GetEngineResult().flag = 0;
        const LoopPair p = ForInput(input);
        SetLoop(frame, 0, p.l1, 2);
        SetLoop(frame, 1, p.l2, 2);
        rig.detector->HandleFrame(*frame);
        // Drops only this function's reference; a frame taken as a picture lives on through its
        // reservation.
        frame->Release();
        t += 100 * kMs;
    };
    rig.Red(false);
    feed(P::DT_NONE);
    rig.Red(true);
    feed(P::DT_NONE);
    // feed has already moved t on, so the red frame is one step back.
    const int64_t red = t - 100 * kMs;
    // Six free frames put the vehicle's first L1 frame at 700 ms, past the delay of 500. With the
    // flag set, picture 0 would be the frame at 800 that covers both loops.
    for (int32_t i = 0; i < 6; ++i)
        feed(P::DT_NONE);
    feed(P::DT_L1);  // 700 ms after red: picture 0 at once
    EXPECT_EQ(rig.Pictures(), 1);
    feed(P::DT_L1_L2);  // no replacement without the flag
    EXPECT_EQ(rig.Pictures(), 1);
    for (int32_t input : {P::DT_L2, P::DT_NONE, P::DT_NONE})
        feed(input);
    ASSERT_EQ(rig.host.incidences.size(), 1u);
    CIncidenceRedLight* incidence = static_cast<CIncidenceRedLight*>(rig.host.incidences[0]);
    EXPECT_EQ(incidence->GetFrameTime(0), red + 700 * kMs);
    EXPECT_EQ(incidence->GetFrameTime(1), red + 900 * kMs);
    EXPECT_EQ(incidence->GetFrameTime(2), red + 1000 * kMs);
    EXPECT_EQ(incidence->GetElapsedTime(), 700);
}

TEST(RedLightDetector, DecisionLinesAndALightThatIsGreenAgainWhenTheVehicleLeaves)
{
    struct Case {
        const char* name;
        bool greenBeforeLeaving;
        // Fragments and not whole lines, because the decision line also carries the event's own
        // text between them.
        std::vector<std::string> lines;
        int32_t incidences;
    };
    const Case cases[] = {
        {"red throughout", false,
         {"RedLight Incidence (elapsedTime:800 Inc.FramesCount:3)", "RedLight Incidence decision (isRed:YES event(",
          ") elapsed:800 ms)"},
         1},
        // Green 1000 ms after red, between pictures 1 and 2: picture 2 is still taken, the event
        // follows the light, and its red time is now the change to green.
        {"green before the vehicle leaves L2", true,
         {"RedLight Incidence (elapsedTime:-200 Inc.FramesCount:3)", "isRed:NO",
          "RedLight incidence ignored, last image hasn't red light"},
         0},
    };
    for (const Case& c : cases) {
        TestClock clock(kStart);
        MemoryLog log;
        Rig rig;
        Road road(rig.detector, kStart);
        TurnRed(rig, road);
        for (int32_t i = 0; i < 7; ++i)
            road.FeedInput(P::DT_L1);
        road.FeedInput(P::DT_L1_L2);  // picture 0, 800 ms after red
        road.FeedInput(P::DT_L2);     // picture 1
        // Changed after picture 1, so the frame of picture 2 is the first green one, 1000 ms after
        // red. The elapsed time is then counted from that change: 800 - 1000 = -200.
        if (c.greenBeforeLeaving)
            rig.Red(false);
        // The pictures follow the vehicle once picture 0 is taken, so a green light doesn't stop
        // this one. Only the decision on the next frame looks at the light again.
        road.FeedInput(P::DT_NONE);  // picture 2
        EXPECT_EQ(rig.Pictures(), 3) << c.name;
        road.FeedInput(P::DT_NONE);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(log.Contains(line)) << c.name << ": " << line;
        EXPECT_EQ(static_cast<int32_t>(rig.host.incidences.size()), c.incidences) << c.name;
    }
}

TEST(RedLightDetector, TenbrookeMRReservesOnlyTheFirstPicture)
{
    TestClock clock(kStart);
    MemoryLog log;
    // Product type 0, with all record options at their defaults.
    Rig rig({}, 0);
    Road road(rig.detector, kStart);
    TurnRed(rig, road);
    road.FeedInput(P::DT_L1);
    road.FeedInput(P::DT_L1_L2);
    EXPECT_EQ(rig.Pictures(), 1);
    road.FeedInput(P::DT_L2);
    EXPECT_EQ(rig.Pictures(), 1);  // the incidence refuses further pictures
    // Picture 1 was refused, so picture 2 would follow picture 0 directly. That breaks the order,
    // and the picture already reserved is given back.
    road.FeedInput(P::DT_NONE);
    EXPECT_EQ(rig.Pictures(), 0);  // picture 2 out of order: the first goes too
    road.FeedInput(P::DT_NONE);
    EXPECT_TRUE(rig.host.incidences.empty());
}

TEST(RedLightDetector, AmberBeforeRedIsInTheValues)
{
    TestClock clock(kStart);
    MemoryLog log;
    Rig rig;
    Road road(rig.detector, kStart);
    road.FeedInput(P::DT_NONE);
    rig.Amber(true);
    road.FeedInput(P::DT_NONE);
    // The step to the next frame adds the remaining 100 ms to make 3000. Amber stays on when red
    // comes, and still only the time from the start of amber to the start of red counts.
    road.Skip(2900 * kMs);
    rig.Red(true);
    road.FeedInput(P::DT_NONE);  // 3 s after amber
    Cross(road, 7);
    ASSERT_EQ(rig.host.incidences.size(), 1u);
    EXPECT_EQ(static_cast<CIncidenceRedLight*>(rig.host.incidences[0])->GetAmberLightTime(), 3000);
}

TEST(RedLightDetector, VideoWindowWhenTheUnitMakesVideos)
{
    TestClock clock(kStart);
    MemoryLog log;
    PathRecordOptions options;
    // Video is switched on in two places, here in the detector's record and below in the host.
    options.isVideoEnabled = true;
    Rig rig(options);
    rig.host.videoEnabled = true;
    Road road(rig.detector, kStart);
    TurnRed(rig, road);
    Cross(road, 7);
    ASSERT_EQ(rig.host.incidences.size(), 1u);
    CIncidence* incidence = rig.host.incidences[0];
    ASSERT_TRUE(incidence->HasVideo());
    // The window is laid around picture 0 and not around the decision: 3 s before it and 2 s after
    // it, which makes the 5000 ms of duration.
    EXPECT_EQ(incidence->GetVideoStart(), incidence->GetFrameTime(0) - 3000 * kMs);
    EXPECT_EQ(incidence->GetVideoEnd(), incidence->GetFrameTime(0) + 2000 * kMs);
    EXPECT_EQ(incidence->GetVideoDuration(), 5000);
    EXPECT_EQ(incidence->GetVideoFrameRate(), 13);
}

TEST(RedLightDetector, AVehicleCoveringBothLoopsInItsFirstFrameNeverGetsPictureZero)
{
    TestClock clock(kStart);
    MemoryLog log;
    Rig rig;
    Road road(rig.detector, kStart);
    TurnRed(rig, road);
    // Eight free frames put the vehicle at 900 ms after red, well past the delay, so the missing
    // picture can't be put down to the delay.
    for (int32_t i = 0; i < 8; ++i)
        road.FeedInput(P::DT_NONE);
    road.FeedInput(P::DT_L1_L2);
    EXPECT_EQ(rig.Pictures(), 0);
    // Without picture 0 the later positions give none either. The vehicle is still followed to the
    // end, and the detector is ready for the next one.
    road.FeedInput(P::DT_L2);
    road.FeedInput(P::DT_NONE);
    road.FeedInput(P::DT_NONE);
    EXPECT_EQ(rig.Pictures(), 0);
    EXPECT_TRUE(rig.host.incidences.empty());
    EXPECT_EQ(rig.detector->GetState(), P::ST_WAITING_CAR);
}

TEST(RedLightDetector, RedStartingWhileTheVehicleIsOnTheLoopsReleasesItsPictures)
{
    TestClock clock(kStart);
    MemoryLog log;
    const int32_t baseline = CFrame::GetReservedCount();
    Rig rig;
    Road road(rig.detector, kStart);
    TurnRed(rig, road);
    for (int32_t i = 0; i < 7; ++i)
        road.FeedInput(P::DT_L1);
    road.FeedInput(P::DT_L1_L2);
    EXPECT_EQ(rig.Pictures(), 1);
    EXPECT_EQ(CFrame::GetReservedCount(), baseline + 1);
    rig.Red(false);
    // The light has to be seen green in a frame of its own; otherwise the inputs would go from red
    // to red and no new red would start.
    road.FeedInput(P::DT_L1_L2);
    rig.Red(true);
    road.FeedInput(P::DT_L1_L2);  // a new red: the vehicle was already there
    EXPECT_EQ(CFrame::GetReservedCount(), baseline);
    // The vehicle finishes its crossing in the usual order, but with its pictures gone there is
    // nothing to decide on.
    road.FeedInput(P::DT_L2);
    road.FeedInput(P::DT_NONE);
    road.FeedInput(P::DT_NONE);
    EXPECT_TRUE(rig.host.incidences.empty());
}

TEST(RedLightDetector, NoReservationOutlivesAnAbort)
{
    TestClock clock(kStart);
    MemoryLog log;
    const int32_t baseline = CFrame::GetReservedCount();
    Rig rig;
    Road road(rig.detector, kStart);
    TurnRed(rig, road);
    road.FeedInput(P::DT_L1);
    road.FeedInput(P::DT_L1_L2);
    EXPECT_EQ(CFrame::GetReservedCount(), baseline + 1);
    // Going from both loops to none skips the L2 step, so the path can't be trusted and the one
    // picture is given back at once.
    road.FeedInput(P::DT_NONE);  // both loops free at once: abort, lost
    EXPECT_EQ(rig.detector->GetState(), P::ST_LOST);
    EXPECT_EQ(CFrame::GetReservedCount(), baseline);
    // An overlapped vehicle with its own picture, dropped with the first.
    road.FeedInput(P::DT_NONE);
    road.FeedInput(P::DT_L1);
    road.FeedInput(P::DT_L1_L2);
    road.FeedInput(P::DT_L2);
    road.FeedInput(P::DT_L1_L2);
    ASSERT_EQ(rig.detector->GetState(), P::ST_OVERLAPPED_CAR);
    // Two pictures of the first vehicle and picture 0 of the second.
    EXPECT_EQ(CFrame::GetReservedCount(), baseline + 3);
    road.FeedInput(P::DT_NONE);
    // Both vehicles are dropped together, but unlike the single vehicle above this ends in waiting
    // and not in lost.
    EXPECT_EQ(rig.detector->GetState(), P::ST_WAITING_CAR);
    EXPECT_EQ(CFrame::GetReservedCount(), baseline);
    EXPECT_TRUE(rig.host.incidences.empty());
}

TEST(RedLightDetector, FrameBudgetAt23And24HeldFrames)
{
    TestClock clock(kStart);
    MemoryLog log;
    const int32_t baseline = CFrame::GetReservedCount();
    // The budget counts in absolute numbers, so a single frame left reserved by an earlier test
    // would move the limit met below.
    ASSERT_EQ(baseline, 0);
    Rig rig;
    Road road(rig.detector, kStart);
    TurnRed(rig, road);
    // Declared after the rig, so these frames are released before the rig is taken down.
    HeldFrames held(23);
    ASSERT_EQ(CFrame::GetReservedCount(), 23);
    road.FeedInput(P::DT_L1);
    road.FeedInput(P::DT_L1_L2);  // 23 held, nobody ahead: picture 0 is the 24th
    EXPECT_EQ(rig.Pictures(), 1);
    EXPECT_EQ(CFrame::GetReservedCount(), 24);
    EXPECT_FALSE(log.Contains("can't reserve frame too many requests"));
    road.FeedInput(P::DT_L2);  // 24 held: refused, the count stays
    EXPECT_TRUE(log.Contains(std::string(rig.detector->GetNameText()) + " : can't reserve frame too many requests"));
    EXPECT_EQ(rig.Pictures(), 1);
    EXPECT_EQ(CFrame::GetReservedCount(), 24);
    road.FeedInput(P::DT_NONE);
    // One picture isn't enough for an incidence, so a crossing on red ends here without one.
    road.FeedInput(P::DT_NONE);
    EXPECT_TRUE(rig.host.incidences.empty());
}

TEST(RedLightDetector, DetectorsAheadKeepTheFramesTheyStillNeed)
{
    TestClock clock(kStart);
    MemoryLog log;
    ASSERT_EQ(CFrame::GetReservedCount(), 0);
    // Reset once for both rigs, which then take index 0 and 1 in the order they are made. A lower
    // index is ahead and has first claim on the frames.
    CRedLightDetector::ResetRunning();
    Rig ahead({}, 3, false);
    PathRecordOptions second;
    // A different id gives a different name, so the refusal in the log can be tied to the detector
    // behind.
    second.id = 22;
    Rig behind(second, 3, false);
    ASSERT_EQ(ahead.detector->GetIndex(), 0);
    ASSERT_EQ(behind.detector->GetIndex(), 1);
    Road roadAhead(ahead.detector, kStart);
    Road roadBehind(behind.detector, kStart);
    TurnRed(ahead, roadAhead);
    TurnRed(behind, roadBehind);
    // Five frames on L1 put picture 0 at 600 ms, still past the delay of 500. With picture 1 taken
    // as well, this detector needs one more.
    for (int32_t input : {P::DT_L1, P::DT_L1, P::DT_L1, P::DT_L1, P::DT_L1, P::DT_L1_L2, P::DT_L2})
        roadAhead.FeedInput(input);
    ASSERT_EQ(ahead.Pictures(), 2);
    HeldFrames held(21);
    ASSERT_EQ(CFrame::GetReservedCount(), 23);
    // The detector behind would take the frame the one ahead still needs: 1 + 23 reaches 24.
    roadBehind.FeedInput(P::DT_L1);
    roadBehind.FeedInput(P::DT_L1_L2);
    EXPECT_EQ(behind.Pictures(), 0);
    EXPECT_TRUE(log.Contains(std::string(behind.detector->GetNameText()) + " : can't reserve frame too many requests"));
    // Nobody is ahead of index 0, so with 23 frames reserved it may take the 24th, the one that
    // was refused to the detector behind.
    roadAhead.FeedInput(P::DT_NONE);
    roadAhead.FeedInput(P::DT_NONE);
    ASSERT_EQ(ahead.host.incidences.size(), 1u);
    EXPECT_EQ(ahead.host.incidences[0]->GetFramesCount(), 3);
    CRedLightDetector::ResetRunning();
}

TEST(RedLightDetector, ThreeRunAFourthIsRefusedAndFramesReachThemAllSafely)
{
    TestClock clock(kStart);
    MemoryLog log;
    CRedLightDetector::ResetRunning();
    RecordingHost host;
    // Hand-edited inputs: red on an input the unit does not have, amber "not used".
    PathRecordOptions options;
    options.redInput = 7;
    options.amberInput = -1;
    std::vector<CTrafficLightIO*> lights;
    std::vector<CRedLightDetector*> detectors;
    for (int32_t i = 0; i < 4; ++i) {
        options.id = 30 + i;
        const std::vector<uint8_t> record = RedLightRecord(options);
        // Each record is given first to a detector that wants to run and then to a copy, so even
        // places in the list are running ones and odd places copies.
        for (bool copy : {false, true}) {
            CTrafficLightIO* light = new CTrafficLightIO();
            light->Initialize(&host);
            CRedLightDetector* detector = new CRedLightDetector();
            CRedLightDetector::SetTrafficLight(light, detector);
            const bool ok = detector->Initialize(&host, record.data(), record.size(), kDefaultReserved1, copy);
            // Copies are accepted even when three detectors run; only the fourth that wants to run
            // is refused.
            EXPECT_EQ(ok, copy || i < 3) << i << " copy " << copy;
            lights.push_back(light);
            detectors.push_back(detector);
        }
    }
    EXPECT_EQ(CRedLightDetector::GetRunningCount(), 3);
    EXPECT_TRUE(log.Contains("CRedLightDetector::Initialize: 3 red-light detectors already run"));
    EXPECT_EQ(detectors[6]->GetId(), -1);
    // The copy of the fourth record has read its id, 30 + 3, but has no index as it holds no
    // running place.
    EXPECT_EQ(detectors[7]->GetId(), 33);
    EXPECT_EQ(detectors[7]->GetIndex(), -1);
    int64_t t = kStart;
    for (int32_t input : {P::DT_NONE, P::DT_L1, P::DT_L1_L2, P::DT_L2, P::DT_NONE, P::DT_NONE}) {
        CFrame* frame = MakeFrame(t);
        const LoopPair p = ForInput(input);
        // No engine positions were set on these detectors, so positions 0 to 7 are all filled,
        // even ones as L1 and odd ones as L2.
        for (int32_t position = 0; position < 8; ++position)
            SetLoop(frame, position, position % 2 == 0 ? p.l1 : p.l2, 2);
        // The refused detector and the copies get the frames as well: handling a frame must not
        // depend on Initialize having succeeded or on having an index.
        for (CRedLightDetector* detector : detectors)
            detector->HandleFrame(*frame);
        frame->Release();
        t += 100 * kMs;
    }
    EXPECT_TRUE(host.incidences.empty());
    // All detectors are released before any light, since each is bound to one.
    for (CRedLightDetector* detector : detectors)
        detector->Release();
    for (CTrafficLightIO* light : lights)
        light->Release();
    CRedLightDetector::ResetRunning();
}

TEST(RedLightDetector, OpticalLightSeenInTheFramesBeforeTheDetectors)
{
    TestClock clock(kStart);
    MemoryLog log;
    CRedLightDetector::ResetRunning();
    RecordingHost host;
    CTrafficLightOptical* light = new CTrafficLightOptical();
    uint8_t lightRecord[40] = {};
    lightRecord[0] = 3;
    ASSERT_TRUE(light->Initialize(&host, lightRecord, sizeof(lightRecord), 1));
    CRedLightDetector* detector = new CRedLightDetector();
    CRedLightDetector::SetTrafficLight(light, detector);
    PathRecordOptions options;
    options.trafficLightId = 3;
    const std::vector<uint8_t> record = RedLightRecord(options);
    ASSERT_TRUE(detector->Initialize(&host, record.data(), record.size(), kDefaultReserved1, false));
    EXPECT_TRUE(log.Contains("TrafficLightId 3 UseIOInput NO Initialized"));
    detector->GetL1().SetEnginePosition(0);
    detector->GetL2().SetEnginePosition(1);
    int64_t t = kStart;
    int64_t redTime = -1;
    // The frame processor's order: lights from the frame, then the detectors.
    auto feed = [&](int32_t input, int32_t colour) {
        CFrame* frame = MakeFrame(t);
        const LoopPair p = ForInput(input);
        SetLoop(frame, 0, p.l1, 2);
        SetLoop(frame, 1, p.l2, 2);
        frame->GetEngineResult().lightColour[0] = colour;
        // The update stands first in the condition because it has to run for every frame, whatever
        // the colour. It answers true on a change, so redTime keeps the first red frame and isn't
        // moved by later ones.
        if (light->UpdateFromFrame(*frame) && colour == 1)
            redTime = t;
        detector->HandleFrame(*frame);
        frame->Release();
        t += 100 * kMs;
    };
    // Colour 3 is amber and 1 is red. Amber starts at 100 ms and red at 300 ms, which gives the
    // amber time of 200.
    feed(P::DT_NONE, 2);
    feed(P::DT_NONE, 3);
    feed(P::DT_L1, 3);  // on L1 during amber
    // A vehicle on L1 alone when red begins is still followed, unlike one that already covers both
    // loops at that moment.
    feed(P::DT_L1, 1);  // red while on L1
    EXPECT_TRUE(log.Contains("CRedLightDetector::HandleSpecificFrameInfo frame:"));
    // Frames at 400 to 1000 ms on L1, then both loops at 1100: picture 0 is 800 ms after the red
    // at 300.
    for (int32_t i = 0; i < 7; ++i)
        feed(P::DT_L1, 1);
    feed(P::DT_L1_L2, 1);
    feed(P::DT_L2, 1);
    feed(P::DT_NONE, 1);
    feed(P::DT_NONE, 1);
    ASSERT_EQ(host.incidences.size(), 1u);
    CIncidenceRedLight* incidence = static_cast<CIncidenceRedLight*>(host.incidences[0]);
    EXPECT_EQ(incidence->GetElapsedTime(), static_cast<int32_t>((incidence->GetFrameTime(0) - redTime) / 1000));
    EXPECT_EQ(incidence->GetElapsedTime(), 800);
    EXPECT_EQ(incidence->GetAmberLightTime(), 200);
    detector->Release();
    light->Release();
    CRedLightDetector::ResetRunning();
}

TEST(RedLightDetector, AnAmberInputNotUsedIsNeverAskedFor)
{
    // A host that notes every input it is asked for.
    class InputHost : public RecordingHost {
    public:
        bool GetInput(int32_t index) const override
        {
            // Noted before the call is passed on, so an index the unit doesn't have would show up
            // as well.
            asked.push_back(index);
            return RecordingHost::GetInput(index);
        }
        // Mutable because GetInput is const in the host's interface.
        mutable std::vector<int32_t> asked;
    };
    TestClock clock(kStart);
    MemoryLog log;
    CRedLightDetector::ResetRunning();
    InputHost host;
    CTrafficLightIO* light = new CTrafficLightIO();
    light->Initialize(&host);
    CRedLightDetector* detector = new CRedLightDetector();
    CRedLightDetector::SetTrafficLight(light, detector);
    PathRecordOptions options;
    options.redInput = 1;
    options.amberInput = -1;
    const std::vector<uint8_t> record = RedLightRecord(options);
    ASSERT_TRUE(detector->Initialize(&host, record.data(), record.size(), kDefaultReserved1, false));
    {
        Road road(detector, kStart);
        road.FeedInput(P::DT_NONE);
        // Input 1 is the red light here, not amber as in the rig.
        host.inputs[1] = true;
        road.FeedInput(P::DT_NONE);
    }
    // One question per frame, both for the red input, and none during Initialize. An entry of -1
    // would mean that the unused amber input was looked up as if it were a real one.
    EXPECT_EQ(host.asked, (std::vector<int32_t>{1, 1}));
    EXPECT_TRUE(light->IsRed());
    detector->Release();
    light->Release();
    CRedLightDetector::ResetRunning();
}
