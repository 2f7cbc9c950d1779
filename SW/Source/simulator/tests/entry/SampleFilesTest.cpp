// The sample files of every product type read as the program reads them: the unit's settings and
// detectors, the scenario and the configuration server's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "CConfigurationServer.h"
#include "CLogicalDetector.h"
#include "CLogicalDetectorData.h"
#include "CLoop.h"
#include "CRedLightDetector.h"
#include "CRegion.h"
#include "CSimu.h"
#include "CStoppedCarDetector.h"
#include "CUnit.h"
#include "Comm.h"
#include "DetectionFixtures.h"
#include "IConfigurationServerHost.h"
#include "NetworkFixtures.h"
#include "ProductType.h"
#include "SEngineConfig.h"
#include "SampleFixtures.h"
#include "VersionInfo.h"
#include "aLog.h"

namespace {

// The server needs a host to construct; no scenario runs in the test that uses this one, so pause
// requests are simply dropped.
class PausingHost : public IConfigurationServerHost {
public:
    void SetSimulationPaused(bool) override {}
};

struct ProductCase {
    // Picks the sample folder to copy and is also the test name suffix, so it must stay unique and
    // hold only characters that gtest accepts in names.
    const char* word;
    ProductType productType;
    // Expected both in the configuration and in the runtime collection, and again in the server's
    // own count.
    int32_t detectors;
    int32_t trafficLights;
    // The total over all detectors of the product, which must not pass SEngineConfig::kLoopCount;
    // TenbrookeMRPlus, for example, spreads 8 loops over 3 detectors.
    int32_t engineLoops;
};

// gtest finds this overload by argument lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const ProductCase& product, std::ostream* out) { *out << product.word; }

const ProductCase kProducts[] = {
    {"TenbrookeMR", TenbrookeMR, 2, 0, 6},
    {"TenbrookeMRPlus", TenbrookeMRPlus, 3, 0, 8},
    {"DunmarrowPX", DunmarrowPX, 2, 1, 4},
    {"DunmarrowPXPlus", DunmarrowPXPlus, 2, 1, 4},
};

class SampleFilesTest : public ::testing::TestWithParam<ProductCase> {
protected:
    // A fatal failure here makes gtest skip the test body, but TearDown still runs, so TearDown
    // has to cope with a half-finished set-up.
    void SetUp() override
    {
        // The log opens first, so that whatever the later steps and the test write can be read
        // back through Log().
        log_.reset(new aLog((folder_.Path() + "/sample.log").c_str(), 0, false, false));
        ASSERT_TRUE(sampletest::CopySamples(GetParam().word, folder_.Path()));
        // The product type belongs to the whole process, not to one unit, which is why TearDown
        // puts it back to TenbrookeMR for the tests that follow.
        SetProcessProductType(GetParam().productType);
        // The units built here are not started and stopped: each test starts with no detector
        // counted as running, so that the limit on running detectors is not reached across tests.
        CRedLightDetector::ResetRunning();
        CStoppedCarDetector::ResetRunning();
    }
    void TearDown() override
    {
        CommCleanup();
        log_.reset();
        SetProcessProductType(TenbrookeMR);
    }
    std::string File(const char* name) const { return folder_.Path() + "/" + name; }
    // Reads the file from disk while log_ still has it open, so the text so far can be added to
    // any failure message.
    std::string Log() const { return TempFolder::Read(folder_.Path() + "/sample.log"); }

    // Declared before log_ and therefore destroyed after it: the folder object outlives the log
    // that writes into it.
    TempFolder folder_;
    std::unique_ptr<aLog> log_;
};

TEST_P(SampleFilesTest, TheUnitReadsTheSettingsAndBuildsTheDetectors)
{
    CUnit unit;
    ASSERT_TRUE(unit.ReadGlobalsFile(File("Globals.ini").c_str())) << Log();
    SEngineConfig engine{};
    ASSERT_TRUE(unit.CreateDetector(File("Detectors.ini").c_str(), engine)) << Log();
    EXPECT_EQ(unit.GetDetectors()->Count(), GetParam().detectors) << Log();
    EXPECT_EQ(unit.GetTrafficLights()->Count(), GetParam().trafficLights) << Log();
    EXPECT_EQ(engine.loopCount, GetParam().engineLoops);
    EXPECT_LE(engine.loopCount, SEngineConfig::kLoopCount);
    EXPECT_EQ(unit.GetPassPhrase(), aString("")) << "the samples speak plain datagrams";
    // The calls can return true and still have logged a problem with a single entry, so the whole
    // log is searched as well.
    EXPECT_EQ(Log().find("Error"), std::string::npos) << Log();
}

TEST_P(SampleFilesTest, TheRedLampSitsWhereTheEngineLooksForIt)
{
    // A product without a light would fail the lightCount check below, so it is reported as
    // skipped instead.
    if (GetParam().trafficLights == 0)
        GTEST_SKIP() << GetParam().word << " has no traffic light";
    CUnit unit;
    ASSERT_TRUE(unit.ReadGlobalsFile(File("Globals.ini").c_str())) << Log();
    SEngineConfig engine{};
    ASSERT_TRUE(unit.CreateDetector(File("Detectors.ini").c_str(), engine)) << Log();
    ASSERT_EQ(engine.lightCount, 1);
    bool found = false;
    for (int32_t j = 0; j < engine.lights[0].lampCount; ++j) {
        const SEngineLamp& lamp = engine.lights[0].lamps[j];
        if (lamp.type != 1)
            continue;
        found = true;
        // The tolerance is a circle, not a box: a lamp at (632, 54) is 12 across and 16 down,
        // exactly 20 away, and still passes.
        EXPECT_LE(std::hypot(lamp.x - 620, lamp.y - 38), 20.0) << "red lamp at (" << lamp.x << ", " << lamp.y << ")";
    }
    // Without this flag a light holding no lamp of type 1 would pass, since the loop would then
    // have checked nothing.
    EXPECT_TRUE(found) << "no red lamp";
}

// A detector read through the configuration server and set back unchanged must pass the region
// check the server applies: the detector's own region and every loop built from it, in both the
// configuration (full scale) and the runtime (quarter scale) detectors, and every loop the engine gets.
TEST_P(SampleFilesTest, EveryDetectorRegionAndLoopPassesTheRegionCheck)
{
    CUnit unit;
    ASSERT_TRUE(unit.ReadGlobalsFile(File("Globals.ini").c_str())) << Log();
    SEngineConfig engine{};
    ASSERT_TRUE(unit.CreateDetector(File("Detectors.ini").c_str(), engine)) << Log();
    struct DetectorsCase {
        const char* name;
        CCollection* detectors;
    };
    const DetectorsCase collections[] = {
        {"configuration", unit.GetConfDetectors()},
        {"runtime", unit.GetDetectors()},
    };
    for (const DetectorsCase& collection : collections) {
        SCOPED_TRACE(collection.name);
        // An empty collection would make the loop below pass without checking a single region, so
        // the count is asserted first.
        ASSERT_EQ(collection.detectors->Count(), GetParam().detectors) << Log();
        for (int32_t i = 0; i < collection.detectors->Count(); ++i) {
            auto* detector = static_cast<CLogicalDetector*>(collection.detectors->GetAt(i));
            ASSERT_NE(detector, nullptr);
            ASSERT_NE(detector->GetRecord(), nullptr);
            SCOPED_TRACE("detector " + std::to_string(detector->GetId()));
            uint8_t record[512] = {};
            // The record must reach past the end of the region; otherwise the check below would be
            // judging the zero bytes of the buffer instead of written coordinates.
            ASSERT_GE(detector->GetRecord()->ToWire(record, sizeof(record)),
                      CLogicalDetectorData::kOffsetCoordinatesV3 + CRegion::kWireSize);
            EXPECT_TRUE(CheckRegion(record + CLogicalDetectorData::kOffsetCoordinatesV3, CRegion::kWireSize))
                << "the detector's region";
            int32_t loops = 0;
            for (const CLoop* loop : detector->GetLoops()) {
                ++loops;
                EXPECT_TRUE(CheckRegion(loop->GetRegion())) << "loop " << loops;
            }
            // A detector with no loops would otherwise slip through the loop above unchecked.
            EXPECT_GT(loops, 0);
        }
    }
    for (int32_t i = 0; i < engine.loopCount; ++i) {
        const SEngineLoopRegion& loop = engine.loops[i];
        EXPECT_TRUE(CheckRegion(CRegion(loop.x1, loop.y1, loop.x2, loop.y2, loop.x3, loop.y3, loop.x4, loop.y4)))
            << "engine loop " << i;
    }
    // Covers the reading as well as the explicit checks above: a region refused at any point in
    // this test shows up here.
    EXPECT_EQ(Log().find("Check error"), std::string::npos) << Log();
}

TEST_P(SampleFilesTest, TheScenarioBuildsAboutFortySeconds)
{
    // The file name is static state of CSimu, so it is set before the object initializes and
    // cleared at the end, when the temporary folder is about to go.
    CSimu::SetSimulationFile(File("Simulation.ini").c_str());
    CSimu simu;
    ASSERT_TRUE(simu.Initialize()) << Log();
    // Integer division drops the part second, so a scenario of 45.9 seconds counts as 45 and
    // passes while one of 46 fails.
    const int32_t seconds = simu.GetFrameStatusCount() / CSimu::kFramesPerSecond;
    EXPECT_GE(seconds, 35);
    EXPECT_LE(seconds, 45);
    simu.Terminate();
    CSimu::SetSimulationFile("");
}

TEST_P(SampleFilesTest, TheConfigurationServerAcceptsTheFiles)
{
    VersionInfo::SetAt("Product name", "Kelto");
    VersionInfo::SetAt("Product version", "1.5.0");
    // Free ports go into the test's own copy of the file, so that tests running side by side do
    // not compete for the ports written in the samples.
    ASSERT_TRUE(sampletest::SetKey(File("Globals.ini"), "Communications", "ConfigurationServerPort",
                                   std::to_string(nettest::FreePort())));
    ASSERT_TRUE(sampletest::SetKey(File("Globals.ini"), "Communications", "ListeningPort",
                                   std::to_string(nettest::FreePort())));
    PausingHost host;
    CConfigurationServer server(&host);
    ASSERT_TRUE(server.Initialize(File("Globals.ini").c_str(), File("Detectors.ini").c_str(),
                                  File("Defaults.ini").c_str(), File("Password.ini").c_str(), GetParam().productType))
        << Log();
    EXPECT_EQ(server.GetDetectorsCount(), GetParam().detectors) << Log();
    EXPECT_EQ(server.GetTrafficLightsCount(), GetParam().trafficLights) << Log();
    server.Terminate();
    // Searched after Terminate, so warnings logged during the shutdown count too.
    EXPECT_EQ(Log().find("Warning"), std::string::npos) << Log();
}

// The generator puts the product word in the test name in place of an index, giving for example
// Products/SampleFilesTest.TheScenarioBuildsAboutFortySeconds/DunmarrowPX.
INSTANTIATE_TEST_SUITE_P(Products, SampleFilesTest, ::testing::ValuesIn(kProducts),
                         [](const ::testing::TestParamInfo<ProductCase>& info) { return std::string(info.param.word); });

}  // namespace
