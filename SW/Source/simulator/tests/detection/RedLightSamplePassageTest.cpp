// Vehicles driven by the scenario over the red-light detector of the Dunmarrow samples, through the
// camera, the simulated engine, the optical traffic light and the detectors the unit builds from the
// sample file: every red-light incidence carries the vehicle's measured speed, and the truck of the
// sample scenario that stops in the box still raises its stopped-car incidence.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "DetectionFixtures.h"
#include "ProductType.h"
#include "SamplePipeline.h"

namespace {

struct ProductCase {
    const char* word;
    ProductType product;
};

void PrintTo(const ProductCase& product, std::ostream* out) { *out << product.word; }

const ProductCase kProducts[] = {
    {"DunmarrowPX", DunmarrowPX},
    {"DunmarrowPXPlus", DunmarrowPXPlus},
};

const char kRedLightIncidence[] = "RedLight incidence decision, Validate";
const char kStoppedCarIncidence[] = "Stopped car Incidence, Validate";

struct PassageCase {
    const char* kind;
    int32_t from;    // scenario positions of the vehicle's top edge, up the image
    int32_t to;
    int32_t millis;  // between them
};

// One measured speed, above 0 and near the vehicle's motion. L1 maps its rows onto the whole Length,
// so the pairs across the loops read somewhat slower than the motion.
void ExpectOneSpeedFor(const MemoryLog& log, const PassageCase& passage)
{
    const std::vector<int> speeds = LoggedSpeeds(log);
    ASSERT_EQ(speeds.size(), 1u) << "speeds measured";
    const double expected = ScenarioSpeed(passage.from, passage.to, passage.millis);
    EXPECT_GT(speeds[0], 0);
    EXPECT_GE(speeds[0], expected * 0.5) << "expected about " << expected;
    EXPECT_LE(speeds[0], expected * 1.1) << "expected about " << expected;
}

// The passage went over L1, both, then L2, and was not lost on the way.
void ExpectTheExpectedWay(const MemoryLog& log)
{
    EXPECT_TRUE(log.Contains("State(Prev:ST_WAITING_CAR Curr:ST_L1)"));
    EXPECT_TRUE(log.Contains("State(Prev:ST_L1 Curr:ST_L1_L2)"));
    EXPECT_TRUE(log.Contains("State(Prev:ST_L1_L2 Curr:ST_L2)"));
    EXPECT_FALSE(log.Contains("Curr:ST_LOST"));
    EXPECT_TRUE(log.Contains("WrngWay:NO"));
}

class RedLightSamplePassage : public ::testing::TestWithParam<ProductCase> {};

TEST_P(RedLightSamplePassage, EveryVehicleKindRunningTheRedIsMeasured)
{
    const PassageCase cases[] = {
        {"CAR1", -8000, 40000, 4000}, {"CAR2", -8000, 40000, 6000},   {"VAN1", -8000, 40000, 5000},
        {"VAN2", -8000, 40000, 3000}, {"TRUCK1", -8000, 40000, 7000}, {"TRUCK2", -8000, 40000, 5000},
    };
    for (const PassageCase& c : cases) {
        SCOPED_TRACE(c.kind);
        TempFolder folder;
        MemoryLog log;
        const std::string kind = c.kind;
        const std::string scenario = "0,TRAFFICLIGHT,GREEN\n0,STATUS,1\n1000,TRAFFICLIGHT,AMBER\n"
                                     "1000,TRAFFICLIGHT,RED\n1000," +
                                     kind + ",1," + std::to_string(c.from) + "\n" + std::to_string(c.millis) + "," +
                                     kind + ",1," + std::to_string(c.to) + "\n2000,TRAFFICLIGHT,GREEN\n1000,STATUS,1\n";
        SamplePipeline pipeline(GetParam().product, GetParam().word);
        ASSERT_TRUE(pipeline.Start(folder.Path(), scenario));
        ASSERT_TRUE(pipeline.RunFor(3000 + c.millis + 1000));
        EXPECT_EQ(log.Count(kRedLightIncidence), 1);
        ExpectOneSpeedFor(log, c);
        ExpectTheExpectedWay(log);
    }
}

TEST_P(RedLightSamplePassage, TheSampleScenarioMeasuresTheVanOnRedAndRaisesTheStoppedTrucksIncidence)
{
    // The van of the sample scenario that crosses during the red.
    const PassageCase van = {"VAN1", -8000, 40000, 4000};
    TempFolder folder;
    MemoryLog log;
    SamplePipeline pipeline(GetParam().product, GetParam().word);
    ASSERT_TRUE(pipeline.Start(folder.Path(), TempFolder::Read(pipeline.SampleScenario())));
    ASSERT_TRUE(pipeline.RunFor(39000));
    EXPECT_EQ(log.Count(kRedLightIncidence), 1);
    ExpectOneSpeedFor(log, van);
    ExpectTheExpectedWay(log);
    EXPECT_EQ(log.Count(kStoppedCarIncidence), 1);
}

INSTANTIATE_TEST_SUITE_P(Samples, RedLightSamplePassage, ::testing::ValuesIn(kProducts),
                         [](const ::testing::TestParamInfo<ProductCase>& info) { return std::string(info.param.word); });

}  // namespace
