// Traffic lights: amber timing of optical and IO lights, changes and repeats, the StaticIds of IO
// lights, the colour word a light reads from the frame, and the order in which bound detectors
// hear of a change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CFrame.h"
#include "CRedLightDetector.h"
#include "CTrafficLightIO.h"
#include "CTrafficLightOptical.h"
#include "DetectionFixtures.h"
#include "PathFixtures.h"

namespace {

// Light times are in microseconds, while amber durations are in milliseconds: amber at 10 s and
// red at 13.5 s give 3500.
const int64_t kSecond = 1000000;
// A base time that is added to the small offsets of the steps, so that the light sees times far
// from zero.
const int64_t kStart = 1800000000LL * kSecond;

// A red-light detector that only records the notifications it receives.
class ListeningDetector : public CRedLightDetector {
public:
    // Keeps only the pointer to the list, so the list must outlive the detector. In the test it is
    // declared before the detectors.
    ListeningDetector(std::vector<std::string>* heard, const char* tag) : heard_(heard), tag_(tag) {}
    void OnTrafficLightChange(CTrafficLight* light) override
    {
        // The colour is read from the light at the moment of the call, so the light must already
        // hold the new colour when it tells its detectors. The base class is called afterwards,
        // which keeps the normal reaction in place.
        heard_->push_back(tag_ + ":" + std::to_string(light->GetColour()));
        CRedLightDetector::OnTrafficLightChange(light);
    }

private:
    std::vector<std::string>* heard_;
    std::string tag_;
};

// Gives back the reference from new at the end of the scope. There is no check for null here, so
// it must be given an object, and it must not be copied.
template <class T>
struct Ref {
    explicit Ref(T* p) : ptr(p) {}
    ~Ref() { ptr->Release(); }
    T* operator->() const { return ptr; }
    T* ptr;
};

}  // namespace

// Colours are 1 red, 2 green, 3 amber and 0 none. The duration is set by a red that follows a
// timed amber and is back at 0 with the next green.
TEST(TrafficLight, OpticalAmberTiming)
{
    struct Step {
        int32_t colour;
        int64_t time;
        bool changed;
        int32_t amberDuration;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the last case amber starts at 1 s and red comes at 4 s, which gives 3000: the time
    // without colour in between is counted and does not stop the timing.
    const Case cases[] = {
        {"green, amber at 10.0 s, red at 13.5 s, green",
         {{2, 1 * kSecond, true, 0}, {3, 10 * kSecond, true, 0}, {1, 13500000, true, 3500}, {2, 20 * kSecond, true, 0}}},
        {"green straight to red", {{2, 1 * kSecond, true, 0}, {1, 5 * kSecond, true, 0}}},
        {"the same colour again changes nothing", {{2, 1 * kSecond, true, 0}, {2, 2 * kSecond, false, 0}}},
        {"the first report counts even with no colour", {{0, 1 * kSecond, true, 0}, {0, 2 * kSecond, false, 0}}},
        {"amber, none, red: optical timing goes on through none",
         {{3, 1 * kSecond, true, 0}, {0, 2 * kSecond, true, 0}, {1, 4 * kSecond, true, 3000}}},
    };
    for (const Case& c : cases) {
        MemoryLog log;
        FakeDetectorHost host;
        // Each case needs a new light, because the first report counts as a change whatever its
        // colour.
        Ref<CTrafficLightOptical> light(new CTrafficLightOptical());
        uint8_t record[40] = {};
        record[0] = 9;
        ASSERT_TRUE(light->Initialize(&host, record, sizeof(record), 1));
        int32_t frameId = 100;
        for (const Step& step : c.steps) {
            // The id also goes up on a repeat, so no two steps share one and the frame of a change
            // can be told from its neighbours.
            ++frameId;
            EXPECT_EQ(light->Update(step.colour, kStart + step.time, frameId), step.changed) << c.name;
            EXPECT_EQ(light->GetAmberDuration(), step.amberDuration) << c.name << " at " << step.time;
            if (step.changed) {
                EXPECT_EQ(light->GetLastChangeTime(), kStart + step.time) << c.name;
                EXPECT_EQ(light->GetLastChangeFrame(), frameId) << c.name;
            }
        }
        // A match of rfind at position 0 means that the name starts with this text. It picks the
        // first case, whose duration of 3500 is the one in the log line.
        if (std::string(c.name).rfind("green, amber", 0) == 0) {
            EXPECT_TRUE(log.Contains("TrafficLightOptical::Update RED Color (amber duration:3500)"));
        }
    }
}

// Timing starts at the first amber, 1 s, and runs on through the none at 2 s and the second amber
// at 3 s. Red at 5 s therefore gives 4000 and not the 2000 since the second amber.
TEST(TrafficLight, IOAmberTimingRunsFromTheFirstAmberUntilRed)
{
    MemoryLog log;
    FakeDetectorHost host;
    Ref<CTrafficLightIO> light(new CTrafficLightIO());
    light->Initialize(&host);
    EXPECT_TRUE(light->IsIO());
    EXPECT_TRUE(light->Update(false, true, kStart + 1 * kSecond));  // amber
    EXPECT_EQ(light->GetColour(), 3);
    EXPECT_TRUE(light->Update(false, false, kStart + 2 * kSecond));  // none
    EXPECT_EQ(light->GetAmberDuration(), 0);
    EXPECT_TRUE(light->Update(false, true, kStart + 3 * kSecond));  // amber again
    EXPECT_FALSE(light->Update(false, true, kStart + 4 * kSecond));
    EXPECT_TRUE(light->Update(true, true, kStart + 5 * kSecond));  // red wins over amber
    EXPECT_EQ(light->GetColour(), 1);
    EXPECT_EQ(light->GetAmberDuration(), 4000);
    EXPECT_EQ(light->GetLastChangeTime(), kStart + 5 * kSecond);
    EXPECT_TRUE(log.Contains("TrafficLightIO::Update RED Color (amber duration:4000)"));
    // Red straight after none, with no amber timed, keeps 0.
    EXPECT_TRUE(light->Update(false, false, kStart + 6 * kSecond));
    EXPECT_TRUE(light->Update(true, false, kStart + 7 * kSecond));
    EXPECT_EQ(light->GetAmberDuration(), 0);
}

TEST(TrafficLight, IOLightsTakeStaticIdsFrom100)
{
    MemoryLog log;
    FakeDetectorHost host;
    // The next id is shared by all IO lights, and lights made in other tests may have moved it on,
    // so it is set back before these two are made.
    CTrafficLightIO::SetNextStaticId(CTrafficLightIO::kFirstStaticId);
    Ref<CTrafficLightIO> first(new CTrafficLightIO());
    Ref<CTrafficLightIO> second(new CTrafficLightIO());
    first->Initialize(&host);
    second->Initialize(&host);
    EXPECT_EQ(first->GetId(), 100);
    EXPECT_EQ(second->GetId(), 101);
    EXPECT_TRUE(log.Contains("TrafficLightInfo Initialize StaticId:101 (IO)"));
}

// A light with id n reads word n - 1 of the engine result. The words are filled so that the colour
// found equals the id. Ids 0, 4 and 100 have no word: the update returns false and the colour
// stays 0.
TEST(TrafficLight, OpticalLightReadsTheColourWordOfItsStaticId)
{
    MemoryLog log;
    FakeDetectorHost host;
    uint8_t record[40] = {};
    for (int32_t staticId : {0, 1, 2, 3, 4, 100}) {
        Ref<CTrafficLightOptical> light(new CTrafficLightOptical());
        ASSERT_TRUE(light->Initialize(&host, record, sizeof(record), staticId));
        CFrame* frame = MakeFrame(kStart);
        frame->GetEngineResult().lightColour[0] = 1;
        frame->GetEngineResult().lightColour[1] = 2;
        frame->GetEngineResult().lightColour[2] = 3;
        const bool named = staticId >= 1 && staticId <= 3;
        EXPECT_EQ(light->UpdateFromFrame(*frame), named) << staticId;
        EXPECT_EQ(light->GetColour(), named ? staticId : 0) << staticId;
        frame->Release();
    }
}

// Ten bytes are too few, where the other tests pass with 40. The line with the id is logged even
// though Initialize returns false.
TEST(TrafficLight, ShortRecordIsRefused)
{
    MemoryLog log;
    FakeDetectorHost host;
    Ref<CTrafficLightOptical> light(new CTrafficLightOptical());
    uint8_t record[10] = {};
    EXPECT_FALSE(light->Initialize(&host, record, sizeof(record), 1));
    EXPECT_TRUE(log.Contains("TrafficLightInfo Initialize StaticId:1"));
}

TEST(TrafficLight, BoundDetectorsHearEveryChangeOnceInBindOrder)
{
    MemoryLog log;
    FakeDetectorHost host;
    std::vector<std::string> heard;
    Ref<CTrafficLightIO> light(new CTrafficLightIO());
    light->Initialize(&host);
    {
        Ref<ListeningDetector> a(new ListeningDetector(&heard, "a"));
        Ref<ListeningDetector> b(new ListeningDetector(&heard, "b"));
        // b is bound before a, although a was made first, so the expected order can come only from
        // the binding.
        CRedLightDetector::SetTrafficLight(light.ptr, b.ptr);
        CRedLightDetector::SetTrafficLight(light.ptr, a.ptr);
        // This first report is none and is still heard, as b:0 and a:0. The second is a repeat and
        // adds nothing, and red then adds b:1 and a:1.
        light->Update(false, false, kStart + kSecond);
        light->Update(false, false, kStart + 2 * kSecond);
        light->Update(true, false, kStart + 3 * kSecond);
        EXPECT_EQ(heard, (std::vector<std::string>{"b:0", "a:0", "b:1", "a:1"}));
    }
    // Released detectors are no longer bound.
    EXPECT_EQ(light->GetDetectors().GetCount(), 0);
    // None after red is a change, but nobody is bound any more, so the list stays at its 4
    // entries.
    light->Update(false, false, kStart + 4 * kSecond);
    EXPECT_EQ(heard.size(), 4u);
}

TEST(TrafficLight, ALightReleasedBeforeItsDetectorLeavesItUnbound)
{
    TestClock clock(kStart);
    MemoryLog log;
    FakeDetectorHost host;
    // Detectors share running state across tests. It is reset before and after, so that the
    // picture count read below starts clean and nothing is left for the next test.
    CRedLightDetector::ResetRunning();
    CTrafficLightIO* light = new CTrafficLightIO();
    light->Initialize(&host);
    CRedLightDetector* detector = new CRedLightDetector();
    CRedLightDetector::SetTrafficLight(light, detector);
    const std::vector<uint8_t> record = RedLightRecord();
    ASSERT_TRUE(detector->Initialize(&host, record.data(), record.size(), kDefaultReserved1, false));
    // Drops the light while the detector is still bound to it, so the detector must not hold on to
    // a pointer to it.
    light->Release();
    {
        // Frames still reaching the detector find no light: no pictures, no crash.
        Road road(detector, kStart);
        host.inputs[0] = true;
        // Takes a vehicle across both loops in driving order: the first, both together, then the
        // second.
        for (int32_t input : {CPathDetector::DT_L1, CPathDetector::DT_L1_L2, CPathDetector::DT_L2})
            road.FeedInput(input);
    }
    // Read before the release, since the index comes from the detector itself.
    EXPECT_EQ(CRedLightDetector::GetPictureCount(detector->GetIndex()), 0);
    detector->Release();
    CRedLightDetector::ResetRunning();
}
