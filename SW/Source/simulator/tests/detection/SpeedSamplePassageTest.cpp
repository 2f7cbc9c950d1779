// A car driven by the scenario through the speed detector of the TenbrookeMRPlus sample, through
// the camera, the simulated engine and the detectors the unit builds from the sample file: each
// passage yields the car's speed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DetectionFixtures.h"
#include "ProductType.h"
#include "SamplePipeline.h"

namespace {

// The passage went over L1, both, then L2, never the reverse way.
void ExpectTheExpectedWay(const MemoryLog& log)
{
    EXPECT_TRUE(log.Contains("State(Prev:ST_WAITING_CAR Curr:ST_L1)"));
    EXPECT_TRUE(log.Contains("State(Prev:ST_L1 Curr:ST_L1_L2)"));
    EXPECT_TRUE(log.Contains("State(Prev:ST_L1_L2 Curr:ST_L2)"));
    EXPECT_FALSE(log.Contains("REVERSE"));
    EXPECT_TRUE(log.Contains("WrngWay:NO"));
}

struct PassageCase {
    const char* kind;
    int32_t from;    // scenario positions of the car's top edge, up the image
    int32_t to;
    int32_t millis;  // between them
};

TEST(SpeedSamplePassage, OneCarsPassageYieldsItsScenarioSpeed)
{
    const PassageCase cases[] = {
        {"CAR1", -8000, 40000, 4000},
        {"CAR2", -8000, 40000, 6000},
        {"VAN1", -8000, 40000, 5000},
        {"TRUCK1", -9000, 40000, 7000},
    };
    for (const PassageCase& c : cases) {
        SCOPED_TRACE(c.kind);
        TempFolder folder;
        MemoryLog log;
        const std::string scenario = "0,TRAFFICLIGHT,GREEN\n0,STATUS,1\n0," + std::string(c.kind) + ",1," +
                                     std::to_string(c.from) + "\n" + std::to_string(c.millis) + "," + c.kind +
                                     ",1," + std::to_string(c.to) + "\n4000,STATUS,1\n";
        SamplePipeline pipeline(TenbrookeMRPlus, "TenbrookeMRPlus");
        ASSERT_TRUE(pipeline.Start(folder.Path(), scenario));
        ASSERT_TRUE(pipeline.RunFor(c.millis + 2000));
        const std::vector<int> speeds = LoggedSpeeds(log);
        ASSERT_EQ(speeds.size(), 1u);
        ExpectTheExpectedWay(log);
        const double expected = ScenarioSpeed(c.from, c.to, c.millis);
        EXPECT_GT(speeds[0], 0);
        // L1 maps its rows onto the whole Length, so pairs across the loops read somewhat slower.
        EXPECT_GE(speeds[0], expected * 0.5) << "expected about " << expected;
        EXPECT_LE(speeds[0], expected * 1.1) << "expected about " << expected;
    }
}

TEST(SpeedSamplePassage, TheSampleScenariosFirstCarIsMeasured)
{
    TempFolder folder;
    MemoryLog log;
    SamplePipeline pipeline(TenbrookeMRPlus, "TenbrookeMRPlus");
    ASSERT_TRUE(pipeline.Start(folder.Path(), TempFolder::Read(pipeline.SampleScenario())));
    ASSERT_TRUE(pipeline.RunFor(6000));
    const std::vector<int> speeds = LoggedSpeeds(log);
    ASSERT_EQ(speeds.size(), 1u);
    EXPECT_GT(speeds[0], 0);
    ExpectTheExpectedWay(log);
}

}  // namespace
