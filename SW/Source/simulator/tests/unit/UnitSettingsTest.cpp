// The unit's settings from the globals file and its detectors, traffic lights and engine
// configuration from the detectors file, both written by the tests into a temporary folder.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "CLight.h"
#include "CLogicalDetector.h"
#include "CLogicalDetectorData.h"
#include "CLoop.h"
#include "CPresenceDetector.h"
#include "CQueueDetector.h"
#include "CRedLightDetector.h"
#include "CRedLightDetectorData.h"
#include "CRegion.h"
#include "CSpeedDetector.h"
#include "CStoppedCarDetector.h"
#include "CStoppedCarDetectorData.h"
#include "CTrafficLight.h"
#include "CTrafficLightIO.h"
#include "CUnit.h"
#include "DetectionFixtures.h"
#include "ProductType.h"
#include "SEngineConfig.h"

namespace {

// Marks a setting to be left out of the written file, as opposed to an empty string, which writes
// the key with no value. The literal is split in two because a hex escape takes every hex digit
// that follows: joined, the a and b of absent would become part of the escape.
const char* const kAbsent = "\x01" "absent";

// "Section/Key" -> value, written as an INI file in key order.
typedef std::map<std::string, std::string> Settings;

// Writes one header and one key per entry, so a section with several keys has its header repeated
// in the file. Global/LogLevel with -1 becomes the line [Global] followed by LogLevel=-1. The
// reader under test therefore has to find keys in repeated sections.
void WriteSettings(const std::string& path, const Settings& settings)
{
    // Opening truncates an existing file, so a test can write the same path again with other
    // settings. The stream is flushed and closed when the function returns, before the unit opens
    // the file.
    std::ofstream out(path);
    for (const auto& entry : settings) {
        // Compares text, since the left side is a std::string; a copy of the marker held in the
        // map is recognised too.
        if (entry.second == kAbsent)
            continue;
        const size_t slash = entry.first.find('/');
        out << "[" << entry.first.substr(0, slash) << "]\n" << entry.first.substr(slash + 1) << "=" << entry.second << "\n";
    }
}

// A complete set of globals that the tests' products accept. Tests take a copy and alter single
// entries, so a refusal can be put down to the altered key. The password key is present but empty,
// which is the plain communications case.
Settings BaseGlobals()
{
    return {
        {"Global/LogLevel", "-1"},
        {"Global/SystemId", "42"},
        {"Global/Description1", "Main street"},
        {"Global/Description2", "North"},
        {"Global/Description3", "Lane 1"},
        {"Global/Description4", "Camera 7"},
        {"Global/GenerateVideos", "1"},
        {"Global/CompressionQuality", "75"},
        {"Engine/DistributionLengths", "5000,8000,12000"},
        {"Engine/DistributionSpeeds", "50,80,120,150,200"},
        {"Engine/CameraHeight", "6500"},
        {"Communications/MaxPacketSize", "1400"},
        {"Communications/Password", ""},
    };
}

// Assembles a little-endian 32-bit value byte by byte, so the offset needs no alignment. Each byte
// is widened to uint32_t before its shift, because a byte promoted to int and shifted by 24 could
// run into the sign bit.
int32_t LoadI32(const uint8_t* bytes, size_t offset)
{
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
                                static_cast<uint32_t>(bytes[offset + 2]) << 16 |
                                static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// Copies the list in iteration order into a type that gtest can compare and print, so one
// EXPECT_EQ checks both the values and their count.
std::vector<int32_t> ToVector(const aList<int32_t>& list)
{
    std::vector<int32_t> values;
    for (int32_t value : list)
        values.push_back(value);
    return values;
}

// Fixture holding one unit, one engine configuration and one captured log per test. Tests for the
// globals call ReadGlobals; tests for the detectors call Create, which reads valid globals first
// and then the detectors file.
class UnitSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The running detectors, the product type and the largest packet size are held outside the
        // unit and outlive a test. They are put back to known values here so that the result
        // doesn't depend on which tests ran before in the same process.
        CRedLightDetector::ResetRunning();
        CStoppedCarDetector::ResetRunning();
        SetProcessProductType(DunmarrowPXPlus);
        CUnit::SetMaxPacketSize(CUnit::kMinMaxPacketSize);
        globalsPath_ = folder_.Path() + "/Globals.ini";
        detectorsPath_ = folder_.Path() + "/Detectors.ini";
        // Fills the configuration with a recognisable pattern instead of zeros. A byte still equal
        // to 0xAB after CreateDetector was left alone, and a count of 0 can't come from the fill.
        std::memset(&engine_, 0xAB, sizeof(engine_));
    }
    void TearDown() override
    {
        // Clears the running state again so that tests of other fixtures in this process start
        // without it. The unit itself is destroyed later, with the fixture.
        CRedLightDetector::ResetRunning();
        CStoppedCarDetector::ResetRunning();
    }

    // Sets the product before the read because it decides which keys are required. It can be
    // called several times in one test: the file is replaced and the same unit reads it again,
    // while the log keeps the lines of all the reads.
    bool ReadGlobals(ProductType product, const Settings& globals)
    {
        SetProcessProductType(product);
        WriteSettings(globalsPath_, globals);
        return unit_.ReadGlobalsFile(globalsPath_.c_str());
    }
    bool Create(ProductType product, const Settings& detectors)
    {
        // A non-fatal check, since gtest's fatal assertions can only be used in functions that
        // return void. If the globals fail, the test is marked failed but carries on.
        EXPECT_TRUE(ReadGlobals(product, BaseGlobals()));
        // Drops the lines logged by the globals, so that later log checks see what CreateDetector
        // wrote.
        log_.Clear();
        WriteSettings(detectorsPath_, detectors);
        return unit_.CreateDetector(detectorsPath_.c_str(), engine_);
    }
    // Builds the start of the lines that name the detectors file. The path differs with the
    // temporary folder, so expected texts can't hold it as a constant.
    std::string InFile(const std::string& text) const { return "Unit: '" + detectorsPath_ + "' " + text; }
    // Views the configuration as raw bytes so that tests can check the offsets of its binary
    // layout without going through the field names. Reading an object through an unsigned byte
    // pointer is allowed by the language.
    const uint8_t* EngineBytes() const { return reinterpret_cast<const uint8_t*>(&engine_); }

    // Members are destroyed in reverse order, so the unit goes before the log and the folder. Keep
    // these two ahead of it: what the unit does while being destroyed then still finds them alive.
    TempFolder folder_;
    MemoryLog log_;
    CUnit unit_;
    SEngineConfig engine_;
    std::string globalsPath_;
    std::string detectorsPath_;
};

// ---- globals file ----

TEST_F(UnitSettingsTest, ReadsEverySettingOfTheGlobalsFile)
{
    Settings globals = BaseGlobals();
    ASSERT_TRUE(ReadGlobals(TenbrookeMRPlus, globals));
    EXPECT_EQ(unit_.GetUnitId(), 42);
    EXPECT_EQ(unit_.GetProductType(), TenbrookeMRPlus);
    EXPECT_STREQ(unit_.GetDescription(0).CStr(), "Main street");
    EXPECT_STREQ(unit_.GetDescription(3).CStr(), "Camera 7");
    // Indexes 0 to 3 hold Description1 to Description4. An index past the end or below zero gives
    // an empty text instead of failing.
    EXPECT_STREQ(unit_.GetDescription(4).CStr(), "");
    EXPECT_STREQ(unit_.GetDescription(-1).CStr(), "");
    // The unit puts a 0 in front of the configured values, so the three lengths of the file become
    // four entries. The first interval thus starts at zero without being written in the file.
    EXPECT_EQ(ToVector(unit_.GetDistributionLengths()), (std::vector<int32_t>{0, 5000, 8000, 12000}));
    EXPECT_EQ(ToVector(unit_.GetDistributionSpeeds()), (std::vector<int32_t>{0, 50, 80, 120, 150, 200}));
    EXPECT_EQ(unit_.GetCompressionQuality(), 75);
    EXPECT_EQ(unit_.GetCameraHeight(), 6500);
    EXPECT_EQ(CUnit::GetMaxPacketSize(), 1400);
    EXPECT_FALSE(unit_.IsVideoEnabled());  // only read on DunmarrowPXPlus
    EXPECT_TRUE(log_.Contains("Unit: Unit identifier is 42"));
    EXPECT_TRUE(log_.Contains("Global/SystemId:42"));
    EXPECT_TRUE(log_.Contains("Engine/DistributionLengths:5000,8000,12000"));
    EXPECT_TRUE(log_.Contains("Unit: Compression quality (for JPEGs) is 75"));
    EXPECT_TRUE(log_.Contains("Engine/CameraHeight:6500"));
    EXPECT_TRUE(log_.Contains("Unit: Using plain communications"));
}

TEST_F(UnitSettingsTest, ProductRulesDecideWhichKeysAreRead)
{
    Settings globals = BaseGlobals();
    globals["Engine/DistributionLengths"] = kAbsent;
    globals["Engine/DistributionSpeeds"] = kAbsent;
    globals["Engine/CameraHeight"] = kAbsent;
    globals["Global/GenerateVideos"] = kAbsent;
    // TenbrookeMR reads neither distributions, camera height nor the video switch.
    EXPECT_TRUE(ReadGlobals(TenbrookeMR, globals));
    // The height stays 0 and the lengths stay empty, although the read succeeds. Other code can't
    // take a successful read as proof that these values are set.
    EXPECT_EQ(unit_.GetCameraHeight(), 0);
    EXPECT_TRUE(unit_.GetDistributionLengths().IsEmpty());

    globals = BaseGlobals();
    globals["Global/GenerateVideos"] = "1";
    ASSERT_TRUE(ReadGlobals(DunmarrowPXPlus, globals));
    EXPECT_TRUE(unit_.IsVideoEnabled());
    EXPECT_TRUE(log_.Contains("Global/GenerateVideos:1"));
    // The value 2 turns the video off again, so the switch isn't a test for non-zero. The unit
    // read 1 just before, which also shows that a second read replaces the earlier state.
    globals["Global/GenerateVideos"] = "2";
    ASSERT_TRUE(ReadGlobals(DunmarrowPXPlus, globals));
    EXPECT_FALSE(unit_.IsVideoEnabled());
}

// One row replaces a single entry of BaseGlobals and gives the expected result, so each row tests
// one rule for one product.
struct GlobalsCase {
    // Becomes the last part of the gtest name, so it has to be unique within the table and hold
    // letters and digits only.
    const char* name;
    ProductType product;
    const char* key;
    // kAbsent removes the key from the file, while an empty string keeps it without a value. The
    // rows for Communications/Password show the difference: absent is refused, empty is accepted.
    const char* value;
    bool accepted;
    const char* line;  // expected log line (a substring), or null
};

// Distribution values have to rise strictly from above zero, with one to five of them, so 0,100
// and 100,100 are both refused. Both numbers in HugeLengthsRepeated lie beyond the int32_t maximum
// of 2147483647, so once held to the range the second can't exceed the first. Quality is accepted
// from 10 to 90, with the rows at 9 and 91 just outside. A small packet size is raised, not
// refused. Rows with a null line check the result alone.
const GlobalsCase kGlobalsCases[] = {
    {"NoLogLevel", DunmarrowPX, "Global/LogLevel", kAbsent, false, "Can't initialize log levels"},
    {"NoSystemId", DunmarrowPX, "Global/SystemId", kAbsent, false,
     "Unit: Missing or wrong configuration parameter (Global/SystemId)"},
    {"TextSystemId", DunmarrowPX, "Global/SystemId", "seven", false,
     "Unit: Missing or wrong configuration parameter (Global/SystemId)"},
    {"ZeroSystemId", DunmarrowPX, "Global/SystemId", "0", false,
     "Unit: Invalid configuration parameter (Global/SystemId=0)"},
    {"NegativeSystemId", DunmarrowPX, "Global/SystemId", "-3", false,
     "Unit: Invalid configuration parameter (Global/SystemId=-3)"},
    {"NoDescription3", DunmarrowPX, "Global/Description3", kAbsent, false,
     "Unit: Missing or wrong configuration parameter (Global/Description3)"},
    {"EmptyDescriptionPasses", DunmarrowPX, "Global/Description2", "", true, nullptr},
    {"NoGenerateVideosOnPXPlus", DunmarrowPXPlus, "Global/GenerateVideos", kAbsent, false,
     "Unit: Missing or wrong configuration parameter (Global/GenerateVideos)"},
    {"NoGenerateVideosOnPX", DunmarrowPX, "Global/GenerateVideos", kAbsent, true, nullptr},
    {"LengthsNotIncreasing", TenbrookeMRPlus, "Engine/DistributionLengths", "100,200,150", false,
     "Engine/DistributionLengths invalid."},
    {"LengthsStartingAtZero", TenbrookeMRPlus, "Engine/DistributionLengths", "0,100", false,
     "Engine/DistributionLengths invalid."},
    {"LengthsRepeated", TenbrookeMRPlus, "Engine/DistributionLengths", "100,100", false,
     "Engine/DistributionLengths invalid."},
    {"SixLengths", TenbrookeMRPlus, "Engine/DistributionLengths", "1,2,3,4,5,6", false,
     "Engine/DistributionLengths too many values, max allowed 5"},
    {"FiveLengths", TenbrookeMRPlus, "Engine/DistributionLengths", "1,2,3,4,5", true, nullptr},
    {"NoLengthValues", TenbrookeMRPlus, "Engine/DistributionLengths", ",,", false,
     "Engine/DistributionLengths not enough values, min allowed 1"},
    {"NoLengths", TenbrookeMRPlus, "Engine/DistributionLengths", kAbsent, false,
     "Unit: Missing or wrong configuration parameter (Engine/DistributionLengths)"},
    {"NoSpeeds", TenbrookeMRPlus, "Engine/DistributionSpeeds", kAbsent, false,
     "Unit: Missing or wrong configuration parameter (Engine/DistributionSpeeds)"},
    {"SpeedsDecreasing", TenbrookeMRPlus, "Engine/DistributionSpeeds", "90,80", false,
     "Engine/DistributionSpeeds invalid."},
    {"SixSpeeds", TenbrookeMRPlus, "Engine/DistributionSpeeds", "10,20,30,40,50,60", false,
     "Engine/DistributionSpeeds too many values, max allowed 5"},
    {"HugeLengthHeldToRange", TenbrookeMRPlus, "Engine/DistributionLengths", "99999999999999999999", true, nullptr},
    {"HugeLengthsRepeated", TenbrookeMRPlus, "Engine/DistributionLengths", "99999999999999999999,3000000000", false,
     "Engine/DistributionLengths invalid."},
    {"BadLengthsIgnoredOnPX", DunmarrowPX, "Engine/DistributionLengths", "100,50", true, nullptr},
    {"Quality9", DunmarrowPX, "Global/CompressionQuality", "9", false,
     "Unit: Invalid configuration parameter (Global/CompressionQuality=9)"},
    {"Quality10", DunmarrowPX, "Global/CompressionQuality", "10", true, "Unit: Compression quality (for JPEGs) is 10"},
    {"Quality90", DunmarrowPX, "Global/CompressionQuality", "90", true, "Unit: Compression quality (for JPEGs) is 90"},
    {"Quality91", DunmarrowPX, "Global/CompressionQuality", "91", false,
     "Unit: Invalid configuration parameter (Global/CompressionQuality=91)"},
    {"NoQuality", DunmarrowPX, "Global/CompressionQuality", kAbsent, false,
     "Unit: Missing or wrong configuration parameter (Global/CompressionQuality)"},
    {"NoCameraHeightOnMRPlus", TenbrookeMRPlus, "Engine/CameraHeight", kAbsent, false,
     "Unit: Missing or wrong configuration parameter (Engine/CameraHeight)"},
    {"NoCameraHeightOnMR", TenbrookeMR, "Engine/CameraHeight", kAbsent, true, nullptr},
    {"NoMaxPacketSize", DunmarrowPX, "Communications/MaxPacketSize", kAbsent, false,
     "Unit: Missing or wrong configuration parameter (Communications/MaxPacketSize)"},
    {"SmallMaxPacketSize", DunmarrowPX, "Communications/MaxPacketSize", "100", true,
     "Unit: Communications/MaxPacketSize is too small 100 bytes. Adapt to min size 500 bytes"},
    {"NoPassword", DunmarrowPX, "Communications/Password", kAbsent, false,
     "Unit: Missing configuration parameter (Communications/Password)"},
    {"EmptyPassword", DunmarrowPX, "Communications/Password", "", true, "Unit: Using plain communications"},
    {"Password", DunmarrowPX, "Communications/Password", "Sesame42", true, "Unit: Using encrypted communications"},
};

// Adds the table parameter in a class of its own, because gtest doesn't let TEST_F and TEST_P
// share one fixture name. The plain tests stay on UnitSettingsTest.
class GlobalsCaseTest : public UnitSettingsTest, public ::testing::WithParamInterface<GlobalsCase> {};

TEST_P(GlobalsCaseTest, AcceptsOrRefusesWithItsLine)
{
    const GlobalsCase& c = GetParam();
    Settings globals = BaseGlobals();
    // Overwrites the entry of the valid base; with kAbsent the entry remains in the map and
    // WriteSettings skips it.
    globals[c.key] = c.value;
    EXPECT_EQ(ReadGlobals(c.product, globals), c.accepted);
    // The result alone can't tell which rule refused the file. Checking the logged line as well
    // makes sure that the intended key caused it.
    if (c.line != nullptr) {
        EXPECT_TRUE(log_.Contains(c.line)) << "missing line: " << c.line;
    }
}

// The lambda names each instance after its row, giving for example
// Table/GlobalsCaseTest.AcceptsOrRefusesWithItsLine/Quality9 instead of a number, so a row can be
// run alone with a filter.
INSTANTIATE_TEST_SUITE_P(Table, GlobalsCaseTest, ::testing::ValuesIn(kGlobalsCases),
                         [](const ::testing::TestParamInfo<GlobalsCase>& info) { return std::string(info.param.name); });

TEST_F(UnitSettingsTest, MaxPacketSizeBelowTheMinimumBecomes500)
{
    Settings globals = BaseGlobals();
    globals["Communications/MaxPacketSize"] = "100";
    ASSERT_TRUE(ReadGlobals(DunmarrowPX, globals));
    EXPECT_EQ(CUnit::GetMaxPacketSize(), 500);
    globals["Communications/MaxPacketSize"] = "500";
    ASSERT_TRUE(ReadGlobals(DunmarrowPX, globals));
    EXPECT_EQ(CUnit::GetMaxPacketSize(), 500);
    // The log covers both reads, so a count of 1 means that 100 was reported and 500 was not: the
    // minimum itself is accepted as it stands.
    EXPECT_EQ(log_.Count("is too small"), 1);
}

TEST_F(UnitSettingsTest, PassPhraseIsKeptButNeverLogged)
{
    Settings globals = BaseGlobals();
    globals["Communications/Password"] = "Sesame42";
    ASSERT_TRUE(ReadGlobals(DunmarrowPX, globals));
    EXPECT_STREQ(unit_.GetPassPhrase().CStr(), "Sesame42");
    // Searches the whole captured log, unlike the other globals, whose values are logged next to
    // their key. A new log line that prints all settings would fail here.
    EXPECT_FALSE(log_.Contains("Sesame42"));
}

// The log levels are the first thing read, so a file that doesn't exist gives the same line as the
// NoLogLevel row, not one about opening a file.
TEST_F(UnitSettingsTest, MissingGlobalsFileIsRefusedCleanly)
{
    SetProcessProductType(DunmarrowPX);
    EXPECT_FALSE(unit_.ReadGlobalsFile((folder_.Path() + "/none.ini").c_str()));
    EXPECT_TRUE(log_.Contains("Can't initialize log levels"));
}

// ---- detectors file ----

// Full-scale region of the file; its quarter is (100,400) (500,400) (500,100) (100,99).
const char* const kCoordinates = "403,1601,2002,1603,2001,402,401,399";
// The eight numbers of kCoordinates as a region, kept exact: the configuration copy of a detector
// has to return what the file holds.
const CRegion kFullRegion(403, 1601, 2002, 1603, 2001, 402, 401, 399);
// Each number divided by 4 with the fraction dropped: 403 gives 100, 2002 gives 500 and 399 gives
// 99. The source values are mostly not multiples of 4, so rounding to nearest would give other
// results, such as 501 for 2002.
const CRegion kQuarterRegion(100, 400, 500, 400, 500, 100, 100, 99);

// Adds one light and its lamps. k is the light's place in the file, counted from 1, and is
// separate from id, the number that detectors refer to. Each lamp needs four texts in the order
// type, X, Y, radius; a shorter row would be read out of bounds.
void AddLight(Settings& s, int32_t k, int32_t id, const std::vector<std::vector<std::string>>& lamps)
{
    const std::string section = "TrafficLight" + std::to_string(k) + "/";
    s[section + "Id"] = std::to_string(id);
    s[section + "NumLights"] = std::to_string(lamps.size());
    for (size_t j = 0; j < lamps.size(); ++j) {
        // Lamp sections count from 1 while j counts from 0, so the first lamp of light 1 goes to
        // Light1_1.
        const std::string lamp = "Light" + std::to_string(k) + "_" + std::to_string(j + 1) + "/";
        s[lamp + "Type"] = lamps[j][0];
        s[lamp + "X"] = lamps[j][1];
        s[lamp + "Y"] = lamps[j][2];
        s[lamp + "Radius"] = lamps[j][3];
    }
}

// Adds the keys that a detector type needs, so that a test can then remove or alter one. i is the
// place in the file from 1, and id is the detector's own number. A negative lightId names no light
// of the file.
void AddDetector(Settings& s, int32_t i, int32_t id, const std::string& type, int32_t lightId = -1)
{
    const std::string d = "Detector" + std::to_string(i) + "/";
    s[d + "Id"] = std::to_string(id);
    s[d + "Type"] = type;
    s[d + "Coordinates"] = kCoordinates;
    // These two types report incidences and get the light and video keys; other types get the
    // summary keys. The video keys are written for all products, which lets tests show that some
    // products ignore them.
    if (type == "RED_LIGHT" || type == "STOPPED_CAR") {
        s[d + "AreIncidencesEnabled"] = "1";
        s[d + "SendIncidences"] = "1";
        s[d + "TrafficLightId"] = std::to_string(lightId);
        s[d + "RedInput"] = "0";
        s[d + "IsVideoEnabled"] = "1";
        s[d + "PreVideoTimeMs"] = "3000";
        s[d + "PostVideoTimeMs"] = "2000";
    } else {
        s[d + "AreSummariesEnabled"] = "1";
        s[d + "SendSummaries"] = "1";
        s[d + "SendRealTimeInfo"] = "1";
        s[d + "SummariesPeriod"] = "15";
    }
    // This group cuts across the one above: RED_LIGHT gets both the incidence keys and the metric
    // keys, while SPEED gets the summary keys and these.
    if (type == "SPEED" || type == "RED_LIGHT") {
        s[d + "CalculateMetrics"] = "1";
        s[d + "Distance"] = "5000";
        s[d + "Length"] = "10000";
    }
    if (type == "RED_LIGHT") {
        s[d + "DelayTime"] = "500";
        s[d + "AmberInput"] = "1";
    }
    if (type == "STOPPED_CAR")
        s[d + "MaxStopTime"] = "5000";
}

// Starts a detectors file with the two counts. AddLight and AddDetector don't update them, so the
// caller has to pass the numbers it goes on to add.
Settings Counts(int32_t detectors, int32_t lights)
{
    return {{"Global/NumDetectors", std::to_string(detectors)}, {"Global/NumTrafficLights", std::to_string(lights)}};
}

// Red at (2483, 152) radius 48, green and amber below; quarter scale (620, 38) radius 12.
const std::vector<std::vector<std::string>> kThreeLamps = {
    {"RED", "2483", "152", "48"}, {"GREEN", "2480", "279", "50"}, {"AMBER", "2482", "405", "259"}};

TEST_F(UnitSettingsTest, EngineConfigurationHoldsEveryLoopAndLampInOrder)
{
    Settings file = Counts(3, 1);
    AddLight(file, 1, 9, kThreeLamps);
    AddDetector(file, 1, 11, "SPEED");
    AddDetector(file, 2, 12, "PRESENCE");
    AddDetector(file, 3, 13, "QUEUE");
    ASSERT_TRUE(Create(TenbrookeMRPlus, file));
    EXPECT_TRUE(log_.Contains("CUnit::CreateDetector '" + detectorsPath_ + "'"));
    const uint8_t* bytes = EngineBytes();

    // CreateDetector must not write the first 16 bytes, so the fill from SetUp has to survive
    // there. The loop count follows at byte 16 and the light count at byte 20.
    for (size_t offset = 0; offset < 16; ++offset)
        EXPECT_EQ(bytes[offset], 0xAB) << "byte " << offset << " is the engine's own";
    EXPECT_EQ(LoadI32(bytes, 16), 8);  // 2 speed loops, 1 presence loop, 5 queue bands
    EXPECT_EQ(LoadI32(bytes, 20), 1);

    // Every detector loop, in detector and loop order, holds its engine position and its region.
    std::vector<CLoop*> loops;
    // Collects the loops by asking the detectors in file order, independently of the engine table.
    // The two can then be compared index by index.
    for (int32_t id : {11, 12, 13}) {
        CLogicalDetector* detector = static_cast<CLogicalDetector*>(unit_.GetDetectors()->GetById(id));
        ASSERT_NE(detector, nullptr);
        aList<CLoop*> engineLoops;
        detector->GetEngineLoops(engineLoops);
        for (CLoop* loop : engineLoops)
            loops.push_back(loop);
    }
    // Fatal, because the offsets and the index checks below assume exactly eight loops.
    ASSERT_EQ(loops.size(), 8u);
    for (size_t i = 0; i < loops.size(); ++i) {
        EXPECT_EQ(loops[i]->GetEnginePosition(), static_cast<int32_t>(i));
        const CRegion& r = loops[i]->GetRegion();
        const int32_t expected[8] = {r.GetX1(), r.GetY1(), r.GetX2(), r.GetY2(),
                                     r.GetX3(), r.GetY3(), r.GetX4(), r.GetY4()};
        // A loop takes eight 32-bit values, 32 bytes, and the table starts at byte 24. Loop 2,
        // value 3 is therefore at 24 + 64 + 12 = 100.
        for (int32_t n = 0; n < 8; ++n)
            EXPECT_EQ(LoadI32(bytes, 24 + 32 * i + 4 * n), expected[n]) << "loop " << i << " value " << n;
    }
    // The presence loop is the detector's whole quarter-scale region.
    const int32_t presence[8] = {100, 400, 500, 400, 500, 100, 100, 99};
    // Checks loop 2 against fixed numbers as well. The comparison above would still pass if the
    // loop and the table held the same wrong region.
    for (int32_t n = 0; n < 8; ++n)
        EXPECT_EQ(LoadI32(bytes, 24 + 32 * 2 + 4 * n), presence[n]);
    // The speed detector's L1 comes before its L2.
    CSpeedDetector* speed = static_cast<CSpeedDetector*>(unit_.GetDetectors()->GetById(11));
    EXPECT_EQ(speed->GetL1().GetEnginePosition(), 0);
    EXPECT_EQ(speed->GetL2().GetEnginePosition(), 1);
    // The two speed loops take positions 0 and 1 and the presence loop position 2, so the first
    // queue band is at 3 and the last of the five at 7.
    CQueueDetector* queue = static_cast<CQueueDetector*>(unit_.GetDetectors()->GetById(13));
    for (int32_t band = 0; band < CQueueDetector::kBandCount; ++band)
        EXPECT_EQ(queue->GetBand(band).GetEnginePosition(), 3 + band);

    // The light: lamp count, then colour code, X, Y and radius at quarter scale.
    EXPECT_EQ(LoadI32(bytes, 504), 3);
    // The division by 4 drops the fraction: 279 becomes 69, 405 becomes 101 and the radius 259
    // becomes 64. The codes 1, 2 and 3 stand for RED, GREEN and AMBER.
    const int32_t lamps[3][4] = {{1, 620, 38, 12}, {2, 620, 69, 12}, {3, 620, 101, 64}};
    for (int32_t j = 0; j < 3; ++j)
        for (int32_t n = 0; n < 4; ++n)
            EXPECT_EQ(LoadI32(bytes, 508 + 16 * j + 4 * n), lamps[j][n]) << "lamp " << j << " value " << n;
}

TEST_F(UnitSettingsTest, RuntimeCopiesAreAtQuarterScaleConfigurationCopiesAtFullScale)
{
    Settings file = Counts(2, 1);
    AddLight(file, 1, 9, kThreeLamps);
    AddDetector(file, 1, 21, "RED_LIGHT", 9);
    AddDetector(file, 2, 22, "PRESENCE");
    ASSERT_TRUE(Create(DunmarrowPXPlus, file));

    for (int32_t id : {21, 22}) {
        auto* runtime = static_cast<CLogicalDetector*>(unit_.GetDetectors()->GetById(id));
        auto* conf = static_cast<CLogicalDetector*>(unit_.GetConfDetectors()->GetById(id));
        ASSERT_NE(runtime, nullptr);
        ASSERT_NE(conf, nullptr);
        // The two collections hold separate objects under the same id. If they shared one, it
        // could not have both scales.
        EXPECT_NE(runtime, conf);
        EXPECT_EQ(runtime->GetRecord()->GetCoordinates(), kQuarterRegion) << id;
        EXPECT_EQ(conf->GetRecord()->GetCoordinates(), kFullRegion) << id;
        EXPECT_EQ(runtime->GetRecord()->GetUnitId(), 42);
    }
    // Only the runtime copy's loops are in the engine table: 2 + 1.
    EXPECT_EQ(engine_.loopCount, 3);

    // The collections look a light up by its place in the file, from 1, so the light with Id 9 is
    // found under 1. The qualified CTrafficLightData::GetId below reads the number from the file.
    // Mixing up the two gives null or the wrong light.
    auto* light = static_cast<CTrafficLight*>(unit_.GetTrafficLights()->GetById(1));
    auto* confLight = static_cast<CTrafficLight*>(unit_.GetConfTrafficLights()->GetById(1));
    ASSERT_NE(light, nullptr);
    ASSERT_NE(confLight, nullptr);
    EXPECT_EQ(light->CTrafficLightData::GetId(), 9);
    EXPECT_EQ(confLight->CTrafficLightData::GetId(), 9);
    const int32_t quarter[3][4] = {{CLight::kTypeRed, 620, 38, 12}, {CLight::kTypeGreen, 620, 69, 12},
                                   {CLight::kTypeAmber, 620, 101, 64}};
    ASSERT_EQ(light->GetLightsCount(), 3);
    ASSERT_EQ(confLight->GetLightsCount(), 3);
    for (int32_t j = 0; j < 3; ++j) {
        EXPECT_EQ(light->GetLight(j)->GetType(), quarter[j][0]);
        EXPECT_EQ(light->GetLight(j)->GetX(), quarter[j][1]);
        EXPECT_EQ(light->GetLight(j)->GetY(), quarter[j][2]);
        EXPECT_EQ(light->GetLight(j)->GetRadius(), quarter[j][3]);
        // The configuration copy is the quarter multiplied by 4 again: 2483 comes back as 2480.
        EXPECT_EQ(confLight->GetLight(j)->GetType(), quarter[j][0]);
        // The expected value is computed from the rounded quarter, not from the file: 2483 / 4 =
        // 620 and 620 * 4 = 2480. Unlike detector coordinates, lamp values of the configuration
        // copy can therefore be up to 3 less than configured.
        EXPECT_EQ(confLight->GetLight(j)->GetX(), quarter[j][1] * 4);
        EXPECT_EQ(confLight->GetLight(j)->GetY(), quarter[j][2] * 4);
        EXPECT_EQ(confLight->GetLight(j)->GetRadius(), quarter[j][3] * 4);
    }
    auto* red = static_cast<CRedLightDetector*>(unit_.GetDetectors()->GetById(21));
    auto* confRed = static_cast<CRedLightDetector*>(unit_.GetConfDetectors()->GetById(21));
    // Each copy of the detector points to the light of its own collection, so the scales aren't
    // mixed.
    EXPECT_EQ(red->GetTrafficLight(), light);
    EXPECT_EQ(confRed->GetTrafficLight(), confLight);
    // The runtime copy holds the first index, while -1 shows that the configuration copy has none
    // and doesn't use up one of the few running places.
    EXPECT_EQ(red->GetIndex(), 0);
    EXPECT_EQ(confRed->GetIndex(), -1);
    EXPECT_TRUE(red->GetData().GetIsVideoEnabled());
    EXPECT_EQ(red->GetData().GetPreVideoTimeMs(), 3000);
    EXPECT_EQ(red->GetData().GetPostVideoTimeMs(), 2000);
    EXPECT_EQ(red->GetData().GetDelayTime(), 500);
    EXPECT_EQ(red->GetData().GetAmberInput(), 1);
    // The expected text has to match the logged spelling letter for letter, and so do the two
    // spaces in the lines below.
    EXPECT_TRUE(log_.Contains("CUnit::CreateDetector Create TrafficLight id:9 numLinghts:3"));
    EXPECT_TRUE(log_.Contains("CUnit::CreateDetector Create ConfTrafficLight id:9 numLinghts:3"));
    EXPECT_TRUE(log_.Contains("CUnit::CreateDetector  Create detector Id:21 Red light"));
    EXPECT_TRUE(log_.Contains("CUnit::CreateDetector  Create detector Id:22 Presence  2"));
}

TEST_F(UnitSettingsTest, FlagsAreTheLowByteOfTheirValue)
{
    Settings file = Counts(1, 0);
    AddDetector(file, 1, 5, "PRESENCE");
    // 257 is 0x101 and its low byte is 1, so the flag is on. The low byte of 2 is 2, which counts
    // as off: the flag needs exactly 1 there.
    file["Detector1/AreSummariesEnabled"] = "257";
    file["Detector1/SendSummaries"] = "2";
    file["Detector1/SendRealTimeInfo"] = "0";
    ASSERT_TRUE(Create(TenbrookeMR, file));
    auto* detector = static_cast<CLogicalDetector*>(unit_.GetDetectors()->GetById(5));
    ASSERT_NE(detector, nullptr);
    EXPECT_TRUE(detector->GetRecord()->GetAreSummariesEnabled());
    EXPECT_FALSE(detector->GetRecord()->GetSendSummaries());
    EXPECT_FALSE(detector->GetRecord()->GetSendRealTimeInformation());
    // The file has no such key for a PRESENCE detector, so this checks the value left when a flag
    // isn't read.
    EXPECT_FALSE(detector->GetRecord()->GetAreIncidencesEnabled());
    EXPECT_EQ(detector->GetRecord()->GetSummariesPeriod(), 15);
}

// A negative TrafficLightId isn't an error and needs no light in the file: the runtime detector is
// given an input/output light, and its configuration copy has none. Code that uses the
// configuration copy has to allow for a null light.
TEST_F(UnitSettingsTest, RedLightWithNegativeLightIdGetsAnIOLightOfItsOwn)
{
    Settings file = Counts(2, 0);
    AddDetector(file, 1, 31, "RED_LIGHT", -1);
    AddDetector(file, 2, 32, "STOPPED_CAR", -1);
    ASSERT_TRUE(Create(DunmarrowPX, file));
    auto* red = static_cast<CRedLightDetector*>(unit_.GetDetectors()->GetById(31));
    auto* confRed = static_cast<CRedLightDetector*>(unit_.GetConfDetectors()->GetById(31));
    ASSERT_NE(red, nullptr);
    ASSERT_NE(confRed, nullptr);
    ASSERT_NE(red->GetTrafficLight(), nullptr);
    EXPECT_TRUE(red->GetTrafficLight()->IsIO());
    EXPECT_EQ(confRed->GetTrafficLight(), nullptr);
    // One for each of the two detectors, held apart from the optical lights, whose collections
    // stay empty.
    EXPECT_EQ(unit_.GetIOTrafficLights().GetCount(), 2);
    EXPECT_EQ(unit_.GetTrafficLights()->Count(), 0);
    EXPECT_EQ(unit_.GetConfTrafficLights()->Count(), 0);
    EXPECT_NE(unit_.GetDetectors()->GetById(32), nullptr);
    // Not DunmarrowPXPlus: the video keys are not read and the video is off.
    EXPECT_FALSE(red->GetData().GetIsVideoEnabled());
    // The file says 3000, so 0 shows that the key was skipped rather than read and ignored later.
    EXPECT_EQ(red->GetData().GetPreVideoTimeMs(), 0);
    // Two loops for the red-light detector and two for the stopped-car detector.
    EXPECT_EQ(engine_.loopCount, 4);
}

TEST_F(UnitSettingsTest, TwoOpticalLightsAreBothKeptAndFound)
{
    Settings file = Counts(2, 2);
    AddLight(file, 1, 7, {{"RED", "2480", "152", "48"}});
    AddLight(file, 2, 8, {{"OTHER", "1000", "400", "40"}, {"RED", "1000", "500", "40"}});
    AddDetector(file, 1, 41, "RED_LIGHT", 7);
    AddDetector(file, 2, 42, "STOPPED_CAR", 8);
    ASSERT_TRUE(Create(DunmarrowPX, file));
    EXPECT_EQ(unit_.GetTrafficLights()->Count(), 2);
    EXPECT_EQ(unit_.GetConfTrafficLights()->Count(), 2);
    auto* first = static_cast<CTrafficLight*>(unit_.GetTrafficLights()->GetById(1));
    auto* second = static_cast<CTrafficLight*>(unit_.GetTrafficLights()->GetById(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->CTrafficLightData::GetId(), 7);
    EXPECT_EQ(second->CTrafficLightData::GetId(), 8);
    auto* red = static_cast<CRedLightDetector*>(unit_.GetDetectors()->GetById(41));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->GetTrafficLight(), first);
    EXPECT_TRUE(log_.Contains("dtStop.TrafficLightId:8  FOUND id:8"));
    const uint8_t* bytes = EngineBytes();
    EXPECT_EQ(LoadI32(bytes, 20), 2);
    EXPECT_EQ(LoadI32(bytes, 504), 1);
    // A light record is 84 bytes: a 4-byte count and room for five lamps of 16 bytes. The second
    // light starts there even though the first uses one lamp.
    EXPECT_EQ(LoadI32(bytes, 504 + 84), 2);
    // OTHER has the code 4, and 1000, 400 and 40 divided by 4 give 250, 100 and 10.
    const int32_t second0[4] = {4, 250, 100, 10};
    const int32_t second1[4] = {1, 250, 125, 10};
    for (int32_t n = 0; n < 4; ++n) {
        EXPECT_EQ(LoadI32(bytes, 508 + 84 + 4 * n), second0[n]);
        EXPECT_EQ(LoadI32(bytes, 508 + 84 + 16 + 4 * n), second1[n]);
    }
}

TEST_F(UnitSettingsTest, RepeatedTrafficLightIdIsRefused)
{
    Settings file = Counts(0, 2);
    AddLight(file, 1, 7, {{"RED", "2480", "152", "48"}});
    AddLight(file, 2, 7, {{"RED", "1000", "500", "40"}});
    EXPECT_FALSE(Create(DunmarrowPX, file));
    EXPECT_TRUE(log_.Contains(InFile("Invalid configuration parameter (TrafficLight2/Id=7)")));
    // The refusal comes at the second light and doesn't undo the first, so a failed CreateDetector
    // leaves what was built before it in both collections.
    EXPECT_EQ(unit_.GetTrafficLights()->Count(), 1);
    EXPECT_EQ(unit_.GetConfTrafficLights()->Count(), 1);
}

// Shows that the detector type isn't tied to the Dunmarrow products used by the other red-light
// tests: both copies are built here as well.
TEST_F(UnitSettingsTest, TenbrookeMRBuildsARedLightDetectorToo)
{
    Settings file = Counts(1, 1);
    AddLight(file, 1, 3, {{"RED", "2480", "152", "48"}});
    AddDetector(file, 1, 51, "RED_LIGHT", 3);
    ASSERT_TRUE(Create(TenbrookeMR, file));
    EXPECT_NE(unit_.GetDetectors()->GetById(51), nullptr);
    EXPECT_NE(unit_.GetConfDetectors()->GetById(51), nullptr);
}

TEST_F(UnitSettingsTest, VideoKeysAreReadOnlyOnDunmarrowPXPlusAndOnlyWhenOn)
{
    Settings file = Counts(1, 0);
    AddDetector(file, 1, 61, "STOPPED_CAR", -1);
    file["Detector1/IsVideoEnabled"] = "0";
    // The two times may be missing only because the switch is 0. With the switch on, the same
    // product refuses the file, as the NoPreVideoTimeOnPXPlus row shows.
    file["Detector1/PreVideoTimeMs"] = kAbsent;
    file["Detector1/PostVideoTimeMs"] = kAbsent;
    ASSERT_TRUE(Create(DunmarrowPXPlus, file));
    auto* stopped = static_cast<CStoppedCarDetector*>(unit_.GetDetectors()->GetById(61));
    ASSERT_NE(stopped, nullptr);
    EXPECT_FALSE(stopped->GetData().GetIsVideoEnabled());
    EXPECT_EQ(stopped->GetData().GetMaxStopTime(), 5000);
    EXPECT_TRUE(log_.Contains("dtStop.TrafficLightId:-1"));
}

// One row changes a single key of the three-detector file built in the test below, in the same way
// as GlobalsCase does for the globals.
struct DetectorsCase {
    const char* name;
    ProductType product;
    const char* key;
    const char* value;
    bool accepted;
    const char* line;  // "@" stands for "Unit: '<file>' "
};

// The radius limits apply after the division by 4: 31 gives 7 and is refused, 32 gives 8, 259
// gives 64, and 260 gives 65 and is refused. A lamp count of 257 would be 1 in a byte, so the full
// value has to be checked before it is narrowed. A period of -1 is accepted although the minimum
// is 5. An unknown or lower-case detector type is reported like a missing key, while an unknown
// lamp type has a line of its own.
const DetectorsCase kDetectorsCases[] = {
    {"NoNumDetectors", DunmarrowPXPlus, "Global/NumDetectors", kAbsent, false,
     "@Missing or wrong configuration parameter (Global/NumDetectors)"},
    {"NoNumTrafficLights", DunmarrowPXPlus, "Global/NumTrafficLights", kAbsent, false,
     "@Missing or wrong configuration parameter (Global/NumTrafficLights)"},
    {"FourTrafficLights", DunmarrowPXPlus, "Global/NumTrafficLights", "4", false,
     "@Invalid configuration parameter (Global/NumTrafficLights=4)"},
    {"NegativeTrafficLights", DunmarrowPXPlus, "Global/NumTrafficLights", "-1", false,
     "@Invalid configuration parameter (Global/NumTrafficLights=-1)"},
    {"NoLightId", DunmarrowPXPlus, "TrafficLight1/Id", kAbsent, false,
     "@Missing or wrong configuration parameter (TrafficLight1/Id)"},
    {"ZeroLamps", DunmarrowPXPlus, "TrafficLight1/NumLights", "0", false,
     "@Invalid configuration parameter (TrafficLight1/NumLights=0)"},
    {"SixLamps", DunmarrowPXPlus, "TrafficLight1/NumLights", "6", false,
     "@Invalid configuration parameter (TrafficLight1/NumLights=6)"},
    {"LampsWrapInAByte", DunmarrowPXPlus, "TrafficLight1/NumLights", "257", false,
     "@Invalid configuration parameter (TrafficLight1/NumLights=257)"},
    {"UnknownLampType", DunmarrowPXPlus, "Light1_2/Type", "BLUE", false,
     "CUnit::CreateDetector  UNKNOWN TRAFFIC LIGHT TYPE 'BLUE'"},
    {"NoLampRadius", DunmarrowPXPlus, "Light1_1/Radius", kAbsent, false,
     "@Missing or wrong configuration parameter (Light1_1/Radius)"},
    {"Radius31", DunmarrowPXPlus, "Light1_1/Radius", "31", false,
     "CUnit::CreateDetector  TrafficLight 9 invalid light radius (limits:8,64)"},
    {"Radius32", DunmarrowPXPlus, "Light1_1/Radius", "32", true, nullptr},
    {"Radius259", DunmarrowPXPlus, "Light1_1/Radius", "259", true, nullptr},
    {"Radius260", DunmarrowPXPlus, "Light1_1/Radius", "260", false,
     "CUnit::CreateDetector  TrafficLight 9 invalid light radius (limits:8,64)"},
    {"NoDetectorId", DunmarrowPXPlus, "Detector1/Id", kAbsent, false,
     "@Missing or wrong configuration parameter (Detector1/Id)"},
    {"UnknownDetectorType", DunmarrowPXPlus, "Detector2/Type", "BICYCLE", false,
     "@Missing or wrong configuration parameter (Detector2/Type)"},
    {"LowerCaseDetectorType", DunmarrowPXPlus, "Detector2/Type", "presence", false,
     "@Missing or wrong configuration parameter (Detector2/Type)"},
    {"RepeatedDetectorId", DunmarrowPXPlus, "Detector2/Id", "21", false,
     "@Invalid configuration parameter (Detector2/Id=21)"},
    {"SevenCoordinates", DunmarrowPXPlus, "Detector1/Coordinates", "1,2,3,4,5,6,7", false,
     "@Invalid number of coordinates (Detector1/Coordinates)"},
    {"NineCoordinates", DunmarrowPXPlus, "Detector2/Coordinates", "1,2,3,4,5,6,7,8,9", false,
     "@Invalid number of coordinates (Detector2/Coordinates)"},
    {"HugeCoordinatesPass", DunmarrowPXPlus, "Detector2/Coordinates", "99999999999999999999,-5,3,4,5,6,7,8", true,
     nullptr},
    {"Period4", DunmarrowPXPlus, "Detector2/SummariesPeriod", "4", false,
     "@wrong configuration parameter (Detector2/SummariesPeriod), minimum value 5"},
    {"Period5", DunmarrowPXPlus, "Detector2/SummariesPeriod", "5", true, nullptr},
    {"PeriodMinus1", DunmarrowPXPlus, "Detector2/SummariesPeriod", "-1", true, nullptr},
    {"NoSendRealTimeInfo", DunmarrowPXPlus, "Detector2/SendRealTimeInfo", kAbsent, false,
     "@Missing or wrong configuration parameter (Detector2/SendRealTimeInfo)"},
    {"NoDistance", DunmarrowPXPlus, "Detector1/Distance", kAbsent, false,
     "@Missing or wrong configuration parameter (Detector1/Distance)"},
    {"NoAmberInput", DunmarrowPXPlus, "Detector1/AmberInput", kAbsent, false,
     "@Missing or wrong configuration parameter (Detector1/AmberInput)"},
    {"RedLightNamesNoLight", DunmarrowPXPlus, "Detector1/TrafficLightId", "5", false,
     "CUnit::CreateDetector Red Detector 21 not found TrafficLight 5"},
    {"StoppedCarNamesNoLight", DunmarrowPXPlus, "Detector3/TrafficLightId", "6", false,
     "CUnit::CreateDetector Stopped car detector 23 not found TrafficLight 6"},
    {"NoVideoSwitchOnPXPlus", DunmarrowPXPlus, "Detector1/IsVideoEnabled", kAbsent, false,
     "@Missing or wrong configuration parameter (Detector1/IsVideoEnabled)"},
    {"NoPreVideoTimeOnPXPlus", DunmarrowPXPlus, "Detector3/PreVideoTimeMs", kAbsent, false,
     "@Missing or wrong configuration parameter (Detector3/PreVideoTimeMs)"},
    {"NoVideoSwitchOnPX", DunmarrowPX, "Detector1/IsVideoEnabled", kAbsent, true, nullptr},
    {"NoMaxStopTime", DunmarrowPX, "Detector3/MaxStopTime", kAbsent, false,
     "@Missing or wrong configuration parameter (Detector3/MaxStopTime)"},
};

class DetectorsCaseTest : public UnitSettingsTest, public ::testing::WithParamInterface<DetectorsCase> {};

TEST_P(DetectorsCaseTest, AcceptsOrRefusesWithItsLine)
{
    const DetectorsCase& c = GetParam();
    // The valid base has a light and three detectors, 21, 22 and 23, of types that between them
    // cover the light, video, metric and summary keys. Rows name these by their place in the file,
    // so changing the order here changes what the rows test.
    Settings file = Counts(3, 1);
    AddLight(file, 1, 9, kThreeLamps);
    AddDetector(file, 1, 21, "RED_LIGHT", 9);
    AddDetector(file, 2, 22, "PRESENCE");
    AddDetector(file, 3, 23, "STOPPED_CAR", 9);
    file[c.key] = c.value;
    EXPECT_EQ(Create(c.product, file), c.accepted);
    if (c.line != nullptr) {
        // Copied into a string because the full text, with the path of the temporary folder, is
        // known only while the test runs.
        std::string line = c.line;
        if (line[0] == '@')
            line = InFile(line.substr(1));
        EXPECT_TRUE(log_.Contains(line)) << "missing line: " << line;
    }
    // The counts are checked for accepted files only, since a refused one may leave some detectors
    // behind. A detector that can't start is left out without a refusal, so acceptance alone
    // doesn't prove that all three exist.
    if (c.accepted) {
        EXPECT_EQ(unit_.GetDetectors()->Count(), 3);
        EXPECT_EQ(unit_.GetConfDetectors()->Count(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DetectorsCaseTest, ::testing::ValuesIn(kDetectorsCases),
                         [](const ::testing::TestParamInfo<DetectorsCase>& info) { return std::string(info.param.name); });

// Eight speed detectors need 16 loops. Seven fill 14, and the eighth would take places 15 and 16,
// so it is refused as a whole: the count stays at 14 and the last free place isn't half used.
// Neither collection holds the refused detector, but the seven before it remain.
TEST_F(UnitSettingsTest, RefusesTheSixteenthEngineLoop)
{
    Settings file = Counts(8, 0);
    for (int32_t i = 1; i <= 8; ++i)
        AddDetector(file, i, 100 + i, "SPEED");
    EXPECT_FALSE(Create(TenbrookeMRPlus, file));
    EXPECT_TRUE(log_.Contains(InFile("Invalid configuration parameter (Detector8), the engine takes at most 15 loops")));
    EXPECT_EQ(engine_.loopCount, 14);
    EXPECT_EQ(unit_.GetDetectors()->Count(), 7);
    EXPECT_EQ(unit_.GetDetectors()->GetById(108), nullptr);
    EXPECT_EQ(unit_.GetConfDetectors()->GetById(108), nullptr);
}

TEST_F(UnitSettingsTest, DetectorThatCannotStartIsLeftOut)
{
    // At most 3 red-light detectors run in one unit: the fourth is refused by its initialisation.
    Settings file = Counts(4, 0);
    for (int32_t i = 1; i <= 4; ++i)
        AddDetector(file, i, 70 + i, "RED_LIGHT", -1);
    // Unlike too many loops, a detector that fails to start doesn't make CreateDetector fail.
    // Callers have to look at the collections or the log to learn that one is missing.
    ASSERT_TRUE(Create(DunmarrowPX, file));
    EXPECT_EQ(unit_.GetDetectors()->Count(), 3);
    // The configuration copy is dropped together with the runtime one, so the two collections keep
    // the same ids.
    EXPECT_EQ(unit_.GetConfDetectors()->Count(), 3);
    EXPECT_EQ(unit_.GetDetectors()->GetById(74), nullptr);
    EXPECT_EQ(unit_.GetConfDetectors()->GetById(74), nullptr);
    // Three detectors with two loops each; the one left out takes no place in the engine table.
    EXPECT_EQ(engine_.loopCount, 6);
    EXPECT_TRUE(log_.Contains("CUnit::CreateDetector  Detector 74 Red light not initialized, left out"));
}

TEST_F(UnitSettingsTest, MissingDetectorsFileIsRefusedCleanly)
{
    ASSERT_TRUE(ReadGlobals(DunmarrowPX, BaseGlobals()));
    const std::string path = folder_.Path() + "/none.ini";
    // Calls CreateDetector directly, because Create would write a detectors file first. The number
    // of detectors is the first key asked for, so that is the line a file that doesn't exist
    // produces.
    EXPECT_FALSE(unit_.CreateDetector(path.c_str(), engine_));
    EXPECT_TRUE(log_.Contains("Unit: '" + path + "' Missing or wrong configuration parameter (Global/NumDetectors)"));
}

TEST_F(UnitSettingsTest, ReleaseDetectorsEmptiesEveryCollectionAndCanBeRepeated)
{
    Settings file = Counts(2, 1);
    AddLight(file, 1, 9, kThreeLamps);
    AddDetector(file, 1, 21, "RED_LIGHT", 9);
    // The -1 gives this detector an input/output light, so the check that this list is empty after
    // the release has something to prove.
    AddDetector(file, 2, 23, "STOPPED_CAR", -1);
    ASSERT_TRUE(Create(DunmarrowPXPlus, file));
    unit_.ReleaseDetectors();
    EXPECT_EQ(unit_.GetDetectors()->Count(), 0);
    EXPECT_EQ(unit_.GetConfDetectors()->Count(), 0);
    EXPECT_EQ(unit_.GetTrafficLights()->Count(), 0);
    EXPECT_EQ(unit_.GetConfTrafficLights()->Count(), 0);
    EXPECT_TRUE(unit_.GetIOTrafficLights().IsEmpty());
    // The second call finds empty collections and must do no harm, for instance by deleting the
    // same objects twice.
    unit_.ReleaseDetectors();
}

// Uses the unit as constructed, with neither file read. Messages and incidences are reported as
// not taken, an input reads as off and an unknown vehicle length is -1, so a detector can call its
// host before anything is attached.
TEST_F(UnitSettingsTest, DetectorHostWithoutTasksDropsMessagesAndAnswersDefaults)
{
    EXPECT_FALSE(unit_.SendMessage(nullptr));
    EXPECT_FALSE(unit_.EnqueueIncidence(nullptr));
    EXPECT_FALSE(unit_.GetInput(0));
    EXPECT_EQ(unit_.GetVehicleLength(0), -1);
    EXPECT_GE(unit_.GetReservedFrameCount(), 0);
}

}  // namespace
