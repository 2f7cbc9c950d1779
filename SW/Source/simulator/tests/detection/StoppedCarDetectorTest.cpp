// The stopped-car detector: its machine from ST_SC_WAITING_CAR to ST_SC_WAITING_EMPTY_ROAD with an
// IO light, the stopped time and the decision, the record it keeps, and the limit of three.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CDetectorStoppedCarEvent.h"
#include "CIncidenceStoppedCar.h"
#include "CStoppedCarDetector.h"
#include "CStoppedCarDetectorData.h"
#include "CTrafficLightIO.h"
#include "DetectionFixtures.h"
#include "PathFixtures.h"

namespace {

// Synthetic loop readings are fed frame by frame to a detector, and its state, its pictures and
// the incidences that reach a recording host are checked. Rig wires host, light and detector
// together, Road supplies the timed frames, and ArriveAndStand and StandUntil bring the machine to
// the state a test starts from. The red input is switched on the host first and shows its effect
// in the next fed frame. The count of running detectors is static and outlives a test, so it is
// reset before and after use. Expected times depend on exact frame counts: an extra Feed shifts
// them by 100 ms.
typedef CStoppedCarDetector S;

// Frame times are in microseconds and this is one millisecond of them. Stopped times in an
// incidence are in milliseconds, hence the divisions by 1000 below.
const int64_t kMs = 1000;
const int64_t kStart = 1800000000LL * 1000000;
// Stationary flag of a fed loop. The tables also pass 2, undetermined, which keeps a stop going
// but does not refresh the third picture.
const int32_t kStill = 1;
const int32_t kMoving = 0;

// One detector with its host and light. The host is a member, so it exists before the constructor
// body hands out its address and is destroyed only after the destructor body has released detector
// and light.
struct Rig {
    explicit Rig(const PathRecordOptions& options = {}, bool withLight = true)
    {
        // Detectors left counted by an earlier test would use up the limit of three and make
        // Initialize fail here.
        CStoppedCarDetector::ResetRunning();
        light = nullptr;
        if (withLight) {
            light = new CTrafficLightIO();
            light->Initialize(&host);
        }
        detector = new CStoppedCarDetector();
        // Set before Initialize, which writes the light's id into its log line. Without a light
        // the pointer is null, and the detector then treats a stop as one in red.
        detector->SetTrafficLight(light);
        record = StoppedCarRecord(options);
        // The false makes this a running detector rather than a copy, so it takes one of the three
        // places. The result is kept, not asserted, because one test expects a refusal.
        initialized = detector->Initialize(&host, record.data(), record.size(), false);
        // L1 reads position 0 of a frame's loop results and L2 position 1. This is done even after
        // a refused Initialize, so frames can still be fed to such a detector.
        detector->GetL1().SetEnginePosition(0);
        detector->GetL2().SetEnginePosition(1);
    }
    ~Rig()
    {
        // The detector goes before the light because it was given a pointer to it.
        detector->Release();
        if (light != nullptr)
            light->Release();
        CStoppedCarDetector::ResetRunning();
    }
    void Red(bool on) { host.inputs[0] = on; }
    // Gives 0 both without an event and for an event that has no picture yet. A test that must
    // tell these apart checks GetEvent as well.
    int32_t Pictures() const
    {
        CDetectorStoppedCarEvent* event = detector->GetEvent();
        return event != nullptr ? event->GetIncidence()->GetFramesCount() : 0;
    }

    RecordingHost host;
    CTrafficLightIO* light;
    CStoppedCarDetector* detector;
    std::vector<uint8_t> record;
    bool initialized;
};

// Arrives during green and stands on both loops: the time it became still.
int64_t ArriveAndStand(Rig& rig, Road& road)
{
    // A frame with both loops free comes first, so the arrival on L1 is a change from an empty
    // road.
    road.Feed(0, 0);
    road.Feed(50, 0);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_L1);
    // One moving frame on both loops separates arrival from standing, so the stop begins exactly
    // at the next frame, whose time is returned.
    road.Feed(50, 50, kMoving);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_L1_L2);
    // The state is left to the caller to check: it is ST_SC_STOPPED with a green light but
    // ST_SC_STOPPED_RED when there is no light.
    road.Feed(50, 50, kStill);
    return road.LastTime();
}

// Stands still until the frame at or after the given time.
void StandUntil(Road& road, int64_t time)
{
    // A frame due exactly at the given time is still fed. With frames 100 ms apart, red + 5000 ms
    // ends on the 5.0 s frame and the next Feed is the 5.1 s one.
    while (road.Now() <= time)
        road.Feed(50, 50, kStill);
}

}  // namespace

// A stop of 4.0 s in red stays under the limit of 5 s, so the event is dropped as soon as the
// vehicle moves.
TEST(StoppedCarDetector, StandingFourSecondsInRedThenLeavingGivesNothing)
{
    TestClock clock(kStart);
    MemoryLog log;
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    Road road(rig.detector, kStart);
    ArriveAndStand(rig, road);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_STOPPED);
    rig.Red(true);
    road.Feed(50, 50, kStill);
    const int64_t red = road.LastTime();
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_STOPPED_RED);
    EXPECT_EQ(rig.Pictures(), 1);
    StandUntil(road, red + 4000 * kMs);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_STOPPED_RED);
    // The loops are still occupied, so the machine waits for them to be free before it can follow
    // another vehicle.
    road.Feed(50, 50, kMoving);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_WAITING_EMPTY_ROAD);
    road.Feed(0, 50, kMoving);
    road.Feed(0, 0);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_WAITING_CAR);
    EXPECT_TRUE(rig.host.incidences.empty());
    // Dropping the event must also give back the frame held for its picture. The rig still exists
    // here, so its destructor cannot hide a kept frame.
    EXPECT_EQ(CFrame::GetReservedCount(), 0);
}

// Two clocks matter here: the limit runs from the first red picture, while the reported total runs
// from the moment the vehicle became still, green time included.
TEST(StoppedCarDetector, StandingSixSecondsInRedThenLeavingOverL2GivesOneIncidence)
{
    TestClock clock(kStart);
    MemoryLog log;
    Rig rig;
    Road road(rig.detector, kStart);
    const int64_t still = ArriveAndStand(rig, road);
    // Standing in green: no picture yet.
    StandUntil(road, still + 1000 * kMs);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_STOPPED);
    EXPECT_EQ(rig.Pictures(), 0);
    rig.Red(true);
    road.Feed(50, 50, kStill);
    const int64_t red = road.LastTime();
    // The limit is exclusive: at exactly 5.0 s in red the stop is not yet exceeded.
    StandUntil(road, red + 5000 * kMs);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_STOPPED_RED);
    road.Feed(50, 50, kStill);  // 5.1 s: exceeded
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_STOP_EXCEEDED);
    // The second and third pictures are both added in the frame that exceeds the limit. The third
    // is then replaced by later still frames, the second stays.
    EXPECT_EQ(rig.Pictures(), 3);
    StandUntil(road, red + 6000 * kMs);
    road.Feed(50, 50, kMoving);
    const int64_t left = road.LastTime();
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_LEAVING);
    // Passing over L2 alone shows that the vehicle went forwards. The decision comes only with the
    // next frame, when both loops are free.
    road.Feed(0, 50, kMoving);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_LEAVING_L2);
    road.Feed(0, 0);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_WAITING_CAR);
    ASSERT_EQ(rig.host.incidences.size(), 1u);
    CIncidenceStoppedCar* incidence = static_cast<CIncidenceStoppedCar*>(rig.host.incidences[0]);
    EXPECT_EQ(incidence->GetMaxStopTime(), 5000);
    // From the moment it became still (during green) to the frame it moved again.
    EXPECT_EQ(incidence->GetTotalStoppedTime(), static_cast<int32_t>((left - still) / 1000));
    EXPECT_EQ(incidence->GetTotalStoppedTime(), 7200);  // 1.1 s in green, 6.1 s in red
    ASSERT_EQ(incidence->GetFramesCount(), 3);
    EXPECT_EQ(incidence->GetFrameTime(0), red);
    EXPECT_EQ(incidence->GetFrameTime(1), red + 5100 * kMs);
    EXPECT_EQ(incidence->GetFrameTime(2), red + 6000 * kMs);  // refreshed while it stood
    EXPECT_GT(incidence->GetId(), 0);
    EXPECT_TRUE(log.Contains("Stopped car Incidence, Validate (maxStopTime:5000 totalStoppedTime:7200)"));
}

// How the vehicle leaves decides whether an exceeded stop counts. L2 alone means forwards and L1
// alone means backwards; when both loops free at once there is no such evidence and the detector's
// direction settles it.
TEST(StoppedCarDetector, LeavingTable)
{
    struct Case {
        const char* name;
        bool forwardRegion;
        std::vector<LoopPair> leave;  // after the stop was exceeded
        int32_t incidences;
    };
    const Case cases[] = {
        {"both loops free at once, direction set: decided", true, {{0, 0}}, 1},
        {"both loops free at once, direction clear: dropped", false, {{0, 0}}, 0},
        {"over L2, direction clear: decided", false, {{0, 50}, {0, 0}}, 1},
        {"backwards over L1: dropped", true, {{50, 0}, {0, 0}}, 0},
        {"moving on both, then free at once, direction set", true, {{50, 50}, {0, 0}}, 1},
        {"moving on both, then free at once, direction clear", false, {{50, 50}, {0, 0}}, 0},
        {"moving on both, then back to L1: dropped", true, {{50, 50}, {50, 0}, {0, 0}}, 0},
    };
    for (const Case& c : cases) {
        TestClock clock(kStart);
        MemoryLog log;
        PathRecordOptions options;
        // The direction is not an option of its own but follows from the region's orientation,
        // which the assertion below confirms before the row is played.
        options.region = c.forwardRegion ? ForwardRegion() : BackwardRegion();
        Rig rig(options);
        ASSERT_EQ(rig.detector->GetDirection(), c.forwardRegion);
        Road road(rig.detector, kStart);
        ArriveAndStand(rig, road);
        rig.Red(true);
        road.Feed(50, 50, kStill);
        StandUntil(road, road.LastTime() + 5100 * kMs);
        ASSERT_EQ(rig.detector->GetState(), S::ST_SC_STOP_EXCEEDED) << c.name;
        for (const LoopPair& p : c.leave)
            road.Feed(p.l1, p.l2, kMoving);
        // A further free frame after rows that already end free: it must neither add a second
        // incidence nor move the machine out of ST_SC_WAITING_CAR.
        road.Feed(0, 0);
        EXPECT_EQ(static_cast<int32_t>(rig.host.incidences.size()), c.incidences) << c.name;
        EXPECT_EQ(rig.detector->GetState(), S::ST_SC_WAITING_CAR) << c.name;
        EXPECT_EQ(rig.detector->GetEvent(), nullptr) << c.name;
    }
}

// A vehicle still arriving when red starts is let go, and no new one is followed during red. Only
// a vehicle that had already stopped in green can be measured.
TEST(StoppedCarDetector, RedResetsAndDoesNothingMoreInThatFrame)
{
    TestClock clock(kStart);
    MemoryLog log;
    Rig rig;
    Road road(rig.detector, kStart);
    road.Feed(0, 0);
    road.Feed(50, 0);
    ASSERT_EQ(rig.detector->GetState(), S::ST_SC_L1);
    rig.Red(true);
    road.Feed(50, 50, kMoving);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_WAITING_EMPTY_ROAD);
    // Standing still does not start a stop from this state; only an empty road ends it.
    road.Feed(50, 50, kStill);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_WAITING_EMPTY_ROAD);
    road.Feed(0, 0);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_WAITING_CAR);
    // In red an arriving vehicle is not followed.
    road.Feed(50, 0);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_WAITING_EMPTY_ROAD);
    EXPECT_EQ(rig.detector->GetEvent(), nullptr);
}

// With no light there is no green phase, so the first picture, the start of the limit and the
// start of the total are all the same frame.
TEST(StoppedCarDetector, WithoutALightTheStopIsMeasuredFromThePictureTakenWhenItBegins)
{
    TestClock clock(kStart);
    MemoryLog log;
    Rig rig({}, false);
    Road road(rig.detector, kStart);
    const int64_t still = ArriveAndStand(rig, road);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_STOPPED_RED);
    ASSERT_EQ(rig.Pictures(), 1);
    EXPECT_EQ(rig.detector->GetEvent()->GetIncidence()->GetFrameTime(0), still);
    StandUntil(road, still + 5100 * kMs);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_STOP_EXCEEDED);
    // This frame comes 100 ms after the last still one, at 5.2 s, and it ends the stop, which
    // gives the total of 5200 below.
    road.Feed(0, 50, kMoving);
    road.Feed(0, 0);
    ASSERT_EQ(rig.host.incidences.size(), 1u);
    EXPECT_EQ(static_cast<CIncidenceStoppedCar*>(rig.host.incidences[0])->GetTotalStoppedTime(), 5200);
}

TEST(StoppedCarDetector, IncidencesDisabledFollowsNothing)
{
    TestClock clock(kStart);
    MemoryLog log;
    PathRecordOptions options;
    options.areIncidencesEnabled = false;
    Rig rig(options);
    Road road(rig.detector, kStart);
    road.Feed(50, 0);
    road.Feed(50, 50, kStill);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_WAITING_CAR);
    EXPECT_EQ(rig.detector->GetEvent(), nullptr);
    // The combined loop still shows whether either loop is occupied.
    EXPECT_EQ(rig.detector->GetLoopsState(), 1u);
    road.Feed(0, 0);
    EXPECT_EQ(rig.detector->GetLoopsState(), 0u);
    road.Feed(0, 50);
    EXPECT_EQ(rig.detector->GetLoopsState(), 1u);
}

// Non-default binding values are sent through Initialize and back out with ToWire, to show that
// the attached light's own id does not overwrite the one in the record.
TEST(StoppedCarDetector, InitialisationKeepsTheLightBindingOfTheRecord)
{
    TestClock clock(kStart);
    MemoryLog log;
    PathRecordOptions options;
    options.trafficLightId = -3;
    options.redInput = 1;
    Rig rig(options);
    ASSERT_TRUE(rig.initialized);
    const CStoppedCarDetectorData& data = rig.detector->GetData();
    EXPECT_EQ(data.GetTrafficLightId(), -3);
    EXPECT_EQ(data.GetRedInput(), 1);
    EXPECT_EQ(data.GetMaxStopTime(), 5000);
    // The buffer is 8 bytes longer than the record and filled with a marker, so a write past the
    // record's end shows up in the byte after it.
    std::vector<uint8_t> wire(CStoppedCarDetectorData::kWireSizeV3 + 8, 0xEE);
    ASSERT_EQ(data.ToWire(wire.data(), wire.size()), CStoppedCarDetectorData::kWireSizeV3);
    EXPECT_EQ(wire[CStoppedCarDetectorData::kWireSizeV3], 0xEE);
    // The one loop region at 34 is L1's; the light binding at 50 and 54 is the record's.
    const CRegion& l1 = rig.detector->GetL1().GetRegion();
    EXPECT_EQ(wire[34] | (wire[35] << 8), l1.GetX1());
    EXPECT_EQ(wire[36] | (wire[37] << 8), l1.GetY1());
    EXPECT_EQ(static_cast<int32_t>(wire[50] | (wire[51] << 8) | (wire[52] << 16) | (wire[53] << 24)), -3);
    EXPECT_EQ(wire[54], 1);
    // The detector presents one loop to the outside but gives the engine two, with L1 at the head
    // of the list.
    EXPECT_EQ(rig.detector->GetLoops().GetCount(), 1);
    aList<CLoop*> engine;
    rig.detector->GetEngineLoops(engine);
    ASSERT_EQ(engine.GetCount(), 2);
    EXPECT_EQ(engine.GetHeadPosition()->GetValue(), &rig.detector->GetL1());
    EXPECT_TRUE(log.Contains("Loops(" + std::to_string(rig.detector->GetL1().GetId()) + "," +
                             std::to_string(rig.detector->GetL2().GetId()) + ") TrafficLight " +
                             std::to_string(rig.light->GetStaticId()) + " Initialized"));
    // The numbers fit together as 13 + 87 = 100: both loops are 87 rows long, shifted by 13, and
    // so overlap in rows 13 to 87.
    EXPECT_TRUE(log.Contains("FIRST  LoopEndPos:100 LoopSize:87 LoopIniPos:13"));
    // L1 covers rows 13 to 100, L2 rows 0 to 87 of the region.
    EXPECT_NEAR(l1.GetY1(), 361, 2);
    EXPECT_NEAR(rig.detector->GetL2().GetRegion().GetY4(), 139, 2);
}

// A summaries period makes Initialize fail. The refused detector takes no running place, ignores
// frames and must still be releasable by the rig.
TEST(StoppedCarDetector, SummariesAreRefused)
{
    TestClock clock(kStart);
    MemoryLog log;
    PathRecordOptions options;
    options.summariesPeriod = 15;
    Rig rig(options);
    EXPECT_FALSE(rig.initialized);
    EXPECT_TRUE(log.Contains("StoppedCarDetector can't create summaries. (value:15)"));
    EXPECT_EQ(CStoppedCarDetector::GetRunningCount(), 0);
    Road road(rig.detector, kStart);
    road.Feed(50, 50, kStill);
    EXPECT_EQ(rig.detector->GetState(), S::ST_SC_WAITING_CAR);
    EXPECT_EQ(rig.detector->CreateRTInfo(nullptr, kStart), nullptr);
}

// Only running detectors count towards the limit. Each of the four ids is initialized once as a
// running detector and once as a copy, and copies succeed even when the limit is reached.
TEST(StoppedCarDetector, ThreeRunAFourthIsRefusedAndFramesReachThemAllSafely)
{
    TestClock clock(kStart);
    MemoryLog log;
    CStoppedCarDetector::ResetRunning();
    RecordingHost host;
    PathRecordOptions options;
    options.redInput = 9;  // hand-edited: an input the unit does not have
    std::vector<CTrafficLightIO*> lights;
    std::vector<CStoppedCarDetector*> detectors;
    for (int32_t i = 0; i < 4; ++i) {
        options.id = 40 + i;
        const std::vector<uint8_t> record = StoppedCarRecord(options);
        for (bool copy : {false, true}) {
            CTrafficLightIO* light = new CTrafficLightIO();
            light->Initialize(&host);
            CStoppedCarDetector* detector = new CStoppedCarDetector();
            detector->SetTrafficLight(light);
            // Just one of the eight calls fails: the running detector of i = 3, which is index 6
            // in the list and keeps the id -1.
            EXPECT_EQ(detector->Initialize(&host, record.data(), record.size(), copy), copy || i < 3) << i;
            lights.push_back(light);
            detectors.push_back(detector);
        }
    }
    EXPECT_EQ(CStoppedCarDetector::GetRunningCount(), 3);
    EXPECT_TRUE(log.Contains("CStoppedCarDetector::Initialize: 3 stopped-car detectors already run"));
    EXPECT_EQ(detectors[6]->GetId(), -1);
    int64_t t = kStart;
    for (int32_t step = 0; step < 80; ++step) {
        CFrame* frame = MakeFrame(t);
        // Loops are occupied in steps 3 to 74, moving in steps 3 and 4 and still from step 5. That
        // is 6.9 s of standing, longer than the limit, yet no incidence may result.
        for (int32_t position = 0; position < 8; ++position)
            SetLoop(frame, position, step > 2 && step < 75 ? 50 : 0, step < 5 ? 2 : 0, step < 5 ? 0 : 1);
        for (CStoppedCarDetector* detector : detectors)
            detector->HandleFrame(*frame);
        frame->Release();
        t += 100 * kMs;
    }
    EXPECT_TRUE(host.incidences.empty());
    for (CStoppedCarDetector* detector : detectors)
        detector->Release();
    for (CTrafficLightIO* light : lights)
        light->Release();
    CStoppedCarDetector::ResetRunning();
}

// One frame is applied to a vehicle standing in green, with the light switched for that same
// frame. A change to red and what the loops show are thus judged together.
TEST(StoppedCarDetector, StoppedStateTable)
{
    struct Case {
        const char* name;
        bool red;
        LoopPair loops;
        int32_t stationary;
        int32_t state;
        int32_t pictures;
    };
    const Case cases[] = {
        {"standing in green stays", false, {50, 50}, kStill, S::ST_SC_STOPPED, 0},
        {"undetermined standing in green stays", false, {50, 50}, 2, S::ST_SC_STOPPED, 0},
        {"moving in green follows again", false, {50, 50}, kMoving, S::ST_SC_L1_L2, 0},
        {"moving as red starts lets go", true, {50, 50}, kMoving, S::ST_SC_WAITING_EMPTY_ROAD, 0},
        {"standing as red starts: first picture", true, {50, 50}, kStill, S::ST_SC_STOPPED_RED, 1},
        {"L2 only lets go", false, {0, 50}, kStill, S::ST_SC_WAITING_EMPTY_ROAD, 0},
        {"both free lets go", false, {0, 0}, kStill, S::ST_SC_WAITING_CAR, 0},
    };
    for (const Case& c : cases) {
        TestClock clock(kStart);
        MemoryLog log;
        Rig rig;
        Road road(rig.detector, kStart);
        ArriveAndStand(rig, road);
        ASSERT_EQ(rig.detector->GetState(), S::ST_SC_STOPPED) << c.name;
        rig.Red(c.red);
        road.Feed(c.loops.l1, c.loops.l2, c.stationary);
        // Names are compared instead of numbers so that a failure prints readable states.
        EXPECT_STREQ(S::GetStateName(rig.detector->GetState()), S::GetStateName(c.state)) << c.name;
        EXPECT_EQ(rig.Pictures(), c.pictures) << c.name;
        // An event exists exactly from ST_SC_L1_L2 to ST_SC_LEAVING_L2. The check relies on the
        // numeric order of the state constants, so reordering them breaks it.
        EXPECT_EQ(rig.detector->GetEvent() != nullptr, c.state >= S::ST_SC_L1_L2 && c.state <= S::ST_SC_LEAVING_L2)
            << c.name;
    }
}

// Before the limit, any sign of leaving or a green light drops the stop. Once it is exceeded, the
// same signs end the measurement and keep the event, except a return onto L1 alone.
TEST(StoppedCarDetector, StoppedRedAndStopExceededTables)
{
    struct Case {
        const char* name;
        bool exceeded;  // start in ST_SC_STOP_EXCEEDED, else in ST_SC_STOPPED_RED
        bool red;
        LoopPair loops;
        int32_t stationary;
        int32_t state;
        int32_t pictures;
        // True when the tested frame ends the stop and so fixes the total; until then the event
        // reports -1.
        bool stopTimeSet;
    };
    const Case cases[] = {
        {"red: light back to green lets go", false, false, {50, 50}, kStill, S::ST_SC_WAITING_EMPTY_ROAD, 0, false},
        {"red: moving lets go", false, true, {50, 50}, kMoving, S::ST_SC_WAITING_EMPTY_ROAD, 0, false},
        {"red: undetermined standing still counts", false, true, {50, 50}, 2, S::ST_SC_STOPPED_RED, 1, false},
        {"red: L2 only lets go", false, true, {0, 50}, kStill, S::ST_SC_WAITING_EMPTY_ROAD, 0, false},
        {"red: both free", false, true, {0, 0}, kStill, S::ST_SC_WAITING_CAR, 0, false},
        {"exceeded: standing through green is leaving", true, false, {50, 50}, kStill, S::ST_SC_LEAVING, 3, true},
        {"exceeded: undetermined standing keeps picture 2", true, true, {50, 50}, 2, S::ST_SC_STOP_EXCEEDED, 3,
         false},
        {"exceeded: moving is leaving", true, true, {50, 50}, kMoving, S::ST_SC_LEAVING, 3, true},
        {"exceeded: L2 only", true, true, {0, 50}, kMoving, S::ST_SC_LEAVING_L2, 3, true},
        {"exceeded: back onto L1 is dropped", true, true, {50, 0}, kMoving, S::ST_SC_WAITING_EMPTY_ROAD, 0, false},
    };
    for (const Case& c : cases) {
        TestClock clock(kStart);
        MemoryLog log;
        Rig rig;
        Road road(rig.detector, kStart);
        const int64_t still = ArriveAndStand(rig, road);
        rig.Red(true);
        road.Feed(50, 50, kStill);
        if (c.exceeded)
            StandUntil(road, road.LastTime() + 5100 * kMs);
        ASSERT_EQ(rig.detector->GetState(), c.exceeded ? S::ST_SC_STOP_EXCEEDED : S::ST_SC_STOPPED_RED) << c.name;
        // Taken before the tested frame, because that frame must not replace the third picture in
        // the rows that keep three.
        const int64_t lastStill = road.LastTime();
        rig.Red(c.red);
        road.Feed(c.loops.l1, c.loops.l2, c.stationary);
        EXPECT_STREQ(S::GetStateName(rig.detector->GetState()), S::GetStateName(c.state)) << c.name;
        EXPECT_EQ(rig.Pictures(), c.pictures) << c.name;
        CDetectorStoppedCarEvent* event = rig.detector->GetEvent();
        if (c.pictures == 3) {
            ASSERT_NE(event, nullptr) << c.name;
            EXPECT_EQ(event->GetIncidence()->GetFrameTime(2), lastStill) << c.name;
            // Red starts 100 ms after the vehicle became still and the stand ends 5100 ms later,
            // so the tested frame is at 5300 ms and that is the total expected.
            EXPECT_EQ(event->GetTotalStoppedTime(), c.stopTimeSet ? (road.LastTime() - still) / 1000 : -1) << c.name;
        }
    }
}

TEST(StoppedCarDetector, VideoOnlyWhenBothTheUnitAndTheDetectorAskForIt)
{
    struct Case {
        bool unitVideos;
        bool detectorVideo;
        bool video;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        TestClock clock(kStart);
        MemoryLog log;
        PathRecordOptions options;
        options.isVideoEnabled = c.detectorVideo;
        options.preVideoTimeMs = 3000;
        options.postVideoTimeMs = 2000;
        Rig rig(options);
        // Set after Initialize has run, so the detector has to ask the host later, not remember
        // its answer from initialization.
        rig.host.videoEnabled = c.unitVideos;
        Road road(rig.detector, kStart);
        ArriveAndStand(rig, road);
        rig.Red(true);
        road.Feed(50, 50, kStill);
        // The video window is placed around the first red picture, not around the moment the limit
        // is exceeded.
        const int64_t first = road.LastTime();
        StandUntil(road, first + 5100 * kMs);
        road.Feed(0, 50, kMoving);
        road.Feed(0, 0);
        ASSERT_EQ(rig.host.incidences.size(), 1u);
        CIncidence* incidence = rig.host.incidences[0];
        EXPECT_EQ(incidence->HasVideo(), c.video);
        if (c.video) {
            EXPECT_EQ(incidence->GetVideoStart(), first - 3000 * kMs);
            // From 3 s before to 2 s after the first picture makes the 5000 ms below. The window
            // therefore ends 3.1 s before the stop is exceeded at 5.1 s.
            EXPECT_EQ(incidence->GetVideoEnd(), first + 2000 * kMs);
            EXPECT_EQ(incidence->GetVideoDuration(), 5000);
            EXPECT_EQ(incidence->GetVideoFrameRate(), 1);
        }
    }
}
