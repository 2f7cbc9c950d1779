// ctest-labels: threaded
// The configuration interface through its exports: the names libKelto.so exports, the text, truth-value,
// index and kind rules, null handles, reference counts, and what the Apply exports send to a scripted
// configuration server.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CConfiguration.h"
#include "CRegion.h"
#include "CVersionInfo.h"
#include "ConfigServerFixture.h"
#include "FakeUnit.h"
#include "Kelto.h"
#include "aLog.h"

namespace {

using namespace configtest;
using fake::Bytes;
using fake::Frame;

// The order of the names does not matter, because the test copies them into a set. A name added or
// removed here has to change in Kelto.exports too, and in the count of 146 that the test checks.
const char* const kConfigurationExports[] = {
    "SystemInformation_get_Name", "SystemInformation_get_SerialNumber", "SystemInformation_get_MacAddress",
    "SystemInformation_get_ProductionDate", "SystemInformation_get_BootTime",
    "SystemInformation_get_HardwareVersion", "SettingsEntry_AddRef", "SettingsEntry_Release",
    "SettingsEntry_get_Name", "SettingsEntry_get_Value", "SettingsEntry_get_Description", "Configuration_Login",
    "Configuration_Logout", "Configuration_IsLoggedIn", "Configuration_ChangePassword", "Configuration_SyncTime",
    "Configuration_SetTime", "Configuration_UpdateFirmware", "Configuration_RestoreFirmware",
    "Configuration_ExportLog", "Configuration_ExportStatus", "Configuration_ImportConfiguration",
    "Configuration_ExportConfiguration", "Configuration_ApplyChanges", "Configuration_DiscardChanges",
    "Configuration_GetSystemInformation", "Configuration_GetEntriesCount", "Configuration_GetEntryByIndex",
    "Configuration_GetEntryByName", "Configuration_SetEntry", "Configuration_RestoreEntry",
    "Configuration_GetDetectorsCount", "Configuration_Get_Detector", "Configuration_Delete_Detector",
    "Configuration_Apply_Detector", "Configuration_New_PresenceDetector", "Configuration_New_QueueDetector",
    "Configuration_New_SpeedDetector", "Configuration_New_RedLightDetector", "Configuration_New_StoppedCarDetector",
    "Configuration_GetTrafficLightsCount", "Configuration_Get_TrafficLight", "Configuration_Delete_TrafficLight",
    "Configuration_Apply_TrafficLight", "Configuration_New_TrafficLight", "Configuration_GetOutputActuatorsCount",
    "Configuration_Get_OutputActuator", "Configuration_Delete_OutputActuator", "Configuration_Apply_OutputActuator",
    "Configuration_New_OutputActuator", "ConfigurationDetector_AddRef", "ConfigurationDetector_Release",
    "ConfigurationDetector_get_Id", "ConfigurationDetector_put_Id", "ConfigurationDetector_get_Type",
    "ConfigurationDetector_get_AreIncidencesEnabled", "ConfigurationDetector_put_AreIncidencesEnabled",
    "ConfigurationDetector_get_AreSummariesEnabled", "ConfigurationDetector_put_AreSummariesEnabled",
    "ConfigurationDetector_get_SendRealTimeInformation", "ConfigurationDetector_put_SendRealTimeInformation",
    "ConfigurationDetector_get_SendIncidences", "ConfigurationDetector_put_SendIncidences",
    "ConfigurationDetector_get_SendSummaries", "ConfigurationDetector_put_SendSummaries",
    "ConfigurationDetector_get_SummariesPeriod", "ConfigurationDetector_put_SummariesPeriod",
    "ConfigurationDetector_get_Coordinates", "ConfigurationDetector_put_Coordinates",
    "ConfigurationSpeedDetector_get_CalculateMetrics", "ConfigurationSpeedDetector_put_CalculateMetrics",
    "ConfigurationSpeedDetector_get_Distance", "ConfigurationSpeedDetector_put_Distance",
    "ConfigurationSpeedDetector_get_Length", "ConfigurationSpeedDetector_put_Length",
    "ConfigurationRedLightDetector_get_CalculateMetrics", "ConfigurationRedLightDetector_put_CalculateMetrics",
    "ConfigurationRedLightDetector_get_Distance", "ConfigurationRedLightDetector_put_Distance",
    "ConfigurationRedLightDetector_get_Length", "ConfigurationRedLightDetector_put_Length",
    "ConfigurationRedLightDetector_get_DelayTime", "ConfigurationRedLightDetector_put_DelayTime",
    "ConfigurationRedLightDetector_get_TrafficLightId", "ConfigurationRedLightDetector_put_TrafficLightId",
    "ConfigurationRedLightDetector_get_RedInput", "ConfigurationRedLightDetector_put_RedInput",
    "ConfigurationRedLightDetector_get_AmberInput", "ConfigurationRedLightDetector_put_AmberInput",
    "ConfigurationRedLightDetector_get_IsVideoEnabled", "ConfigurationRedLightDetector_put_IsVideoEnabled",
    "ConfigurationRedLightDetector_get_PreVideoTimeMs", "ConfigurationRedLightDetector_put_PreVideoTimeMs",
    "ConfigurationRedLightDetector_get_PostVideoTimeMs", "ConfigurationRedLightDetector_put_PostVideoTimeMs",
    "ConfigurationStoppedCarDetector_get_MaxStopTime", "ConfigurationStoppedCarDetector_put_MaxStopTime",
    "ConfigurationStoppedCarDetector_get_TrafficLightId", "ConfigurationStoppedCarDetector_put_TrafficLightId",
    "ConfigurationStoppedCarDetector_get_RedInput", "ConfigurationStoppedCarDetector_put_RedInput",
    "ConfigurationStoppedCarDetector_get_IsVideoEnabled", "ConfigurationStoppedCarDetector_put_IsVideoEnabled",
    "ConfigurationStoppedCarDetector_get_PreVideoTimeMs", "ConfigurationStoppedCarDetector_put_PreVideoTimeMs",
    "ConfigurationStoppedCarDetector_get_PostVideoTimeMs", "ConfigurationStoppedCarDetector_put_PostVideoTimeMs",
    "ConfigurationTrafficLight_AddRef", "ConfigurationTrafficLight_Release", "ConfigurationTrafficLight_get_Id",
    "ConfigurationTrafficLight_put_Id", "ConfigurationTrafficLight_get_NumLights",
    "ConfigurationTrafficLight_get_Lights_Count", "ConfigurationTrafficLight_get_Lights_Item",
    "ConfigurationTrafficLight_get_Lights_Create", "ConfigurationTrafficLight_get_Lights_Delete",
    "ConfigurationLight_get_X", "ConfigurationLight_put_X", "ConfigurationLight_get_Y", "ConfigurationLight_put_Y",
    "ConfigurationLight_get_Radius", "ConfigurationLight_put_Radius", "ConfigurationLight_get_Type",
    "ConfigurationLight_put_Type", "ConfigurationOutputActuator_AddRef", "ConfigurationOutputActuator_Release",
    "ConfigurationOutputActuator_get_Id", "ConfigurationOutputActuator_put_Id",
    "ConfigurationOutputActuator_get_OutputId", "ConfigurationOutputActuator_put_OutputId",
    "ConfigurationOutputActuator_get_Operator", "ConfigurationOutputActuator_put_Operator",
    "ConfigurationOutputActuator_get_Time", "ConfigurationOutputActuator_put_Time",
    "ConfigurationOutputActuator_get_NumConditions", "ConfigurationOutputActuator_get_Conditions_Count",
    "ConfigurationOutputActuator_get_Conditions_Item", "ConfigurationOutputActuator_get_Conditions_Create",
    "ConfigurationOutputActuatorCondition_get_DetectorId", "ConfigurationOutputActuatorCondition_put_DetectorId",
    "ConfigurationOutputActuatorCondition_get_Field", "ConfigurationOutputActuatorCondition_put_Field",
    "ConfigurationOutputActuatorCondition_get_Operator", "ConfigurationOutputActuatorCondition_put_Operator",
    "ConfigurationOutputActuatorCondition_get_Value", "ConfigurationOutputActuatorCondition_put_Value",
};

// The names between the configuration markers of Kelto.exports.
std::set<std::string> ListedConfigurationNames()
{
    // If the list cannot be opened, getline fails on its first call and the function returns an
    // empty set, so the comparison in the caller fails instead of passing unnoticed.
    std::ifstream in(KIT_KELTO_EXPORTS);
    std::string line;
    bool inside = false;
    std::set<std::string> names;
    while (std::getline(in, line)) {
        // Both markers are compared as whole lines, so a trailing space or a changed dash stops a
        // marker from being recognised. A lost start marker yields no names, and a lost end marker
        // lets names from the rest of the list in.
        if (line == "# --- configuration interface ---") inside = true;
        if (line == "# --- end of the configuration interface ---") inside = false;
        std::smatch match;
        // The marker lines start with '#', so they are skipped along with other comment lines.
        // Reading line[0] of an empty line is defined for std::string and gives a zero character.
        // The pattern wants an identifier with an underscore directly before an opening
        // parenthesis, and the capture leaves the parenthesis out: "Configuration_Login(" gives
        // Configuration_Login. Only the first match on a line is taken, so the list needs one name
        // per line.
        if (inside && line[0] != '#' &&
            std::regex_search(line, match, std::regex("([A-Za-z][A-Za-z0-9]*_[A-Za-z0-9_]+)\\(")))
            names.insert(match[1]);
    }
    return names;
}

// Three views of the interface are held together: the array above, the list the exports file
// gives, and the symbols the dynamic loader finds in the built library.
TEST(ConfigurationExportNames, TheLibraryExportsEveryConfigurationNameAndTheListHoldsNoOther)
{
    const std::set<std::string> golden(std::begin(kConfigurationExports), std::end(kConfigurationExports));
    // A set drops duplicates, so a name entered twice in the array makes the size fall short of
    // 146 and stops the test here.
    ASSERT_EQ(golden.size(), 146u);
    // Set equality works in both directions: it fails for a name missing from the exports file and
    // for an extra one between its markers.
    EXPECT_EQ(ListedConfigurationNames(), golden);
    // Loaded for the rest of the process, as an application keeps it: its never-destroyed singletons
    // would read as leaks after an unload.
    void* library = dlopen(KIT_KELTO_PATH, RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves the library's undefined functions during the load, so an unresolved one
    // shows up here with the dlerror text and not at some later call. Without the library the
    // lookups below would mean nothing, hence the fatal check.
    ASSERT_NE(library, nullptr) << dlerror();
    // The lookup uses the plain name, so an export that lost its C linkage would not be found. The
    // check is non-fatal, so one run reports each missing name.
    for (const std::string& name : golden) EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
}

// Gives each test a logged-in configuration, seen through the opaque handle type that the exports
// take. Tests script the server, call exports on handle_, and then look at the return values, the
// log lines in log_ and the frames the server received.
class ConfigurationExportsTest : public ConfigServerFixture {
protected:
    void SetUp() override
    {
        ConfigServerFixture::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with
        // handle_ still null.
        ASSERT_TRUE(Make());
        LogIn();
        // The handle is the configuration object itself under another pointer type, not a copy.
        // configuration_ keeps ownership, so tests must not free handle_ and must not use it once
        // the fixture has let go of the object.
        handle_ = reinterpret_cast<KeltoConfiguration*>(configuration_.get());
    }
    // Returns the frames recorded after the first `before` ones, which keeps earlier traffic out
    // of a test's checks. With before at 4 and five frames recorded, it returns just the fifth.
    // The argument must not exceed the number recorded, or the start iterator would lie past the
    // end; callers take it from RequestCount() just ahead of the call they examine.
    std::vector<Frame> RequestsSince(size_t before)
    {
        std::vector<Frame> all = server_->Requests();
        return std::vector<Frame>(all.begin() + static_cast<long>(before), all.end());
    }
    KeltoConfiguration* handle_ = nullptr;
};

// One entry is fetched from the scripted server, then its name is read with buffer sizes below, at
// and above the text length of 11.
TEST_F(ConfigurationExportsTest, TextsFollowTheCopyRuleAtEveryBufferSize)
{
    // The reply is zero-filled first and the texts are copied in without a terminator, so the
    // zeros that follow them end the strings. The name starts at byte 0 and the value at byte 64.
    server_->SetScript(Always([](const Frame& f) {
        Bytes payload(640, 0);
        std::memcpy(payload.data(), "Global/Name", 11);
        std::memcpy(payload.data() + 64, "v", 1);
        return Reply(f, 183, payload);
    }));
    KeltoSettingsEntry* entry = Configuration_GetEntryByName(handle_, "Global/Name");
    ASSERT_NE(entry, nullptr);
    const std::string text = "Global/Name";
    // Each row says how an 11-character text lands in a buffer of the given size. Sizes of zero or
    // less write nothing. Size 10 cuts the text and size 11 just fits it, both without a
    // terminating zero, so a caller needs at least 12 bytes to get a C string. Larger sizes are
    // padded with zeros to the end: 64 - 11 = 53.
    struct Case {
        int size;
        size_t copied;  // bytes of the text written
        size_t zeros;   // zero bytes after it
    } cases[] = {{-1, 0, 0}, {0, 0, 0}, {10, 10, 0}, {11, 11, 0}, {12, 11, 1}, {64, 11, 53}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The buffer holds 80 bytes, more than the largest size tried, and is filled with '#' so
        // that a write past the stated size can be seen. For size 12, bytes 0 to 10 are text, byte
        // 11 is zero and bytes 12 to 79 must still be '#'.
        std::vector<char> buffer(80, '#');
        SettingsEntry_get_Name(entry, buffer.data(), c.size);
        EXPECT_EQ(std::string(buffer.data(), c.copied), text.substr(0, c.copied));
        for (size_t i = c.copied; i < c.copied + c.zeros; ++i) EXPECT_EQ(buffer[i], '\0') << i;
        for (size_t i = c.copied + c.zeros; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << i;
    }
    char value[8];
    SettingsEntry_get_Value(entry, value, sizeof value);
    EXPECT_STREQ(value, "v");
    SettingsEntry_get_Description(entry, 3, value, sizeof value);
    EXPECT_STREQ(value, "");
    // Released on another thread: the last reference frees it there.
    std::thread other([entry] { SettingsEntry_Release(entry); });
    // The join is required: destroying a std::thread that is still joinable ends the process. It
    // also makes sure the release has finished before the fixture is torn down.
    other.join();
}

TEST_F(ConfigurationExportsTest, TruthValuesAndFieldsOfAnEditableDetector)
{
    KeltoConfigurationDetector* detector = Configuration_New_RedLightDetector(handle_);
    ASSERT_NE(detector, nullptr);
    EXPECT_EQ(ConfigurationDetector_get_Type(detector), 4);
    // Pairs each setter with its getter so that one loop can cover the flags. The last two pairs
    // are specific to red light detectors, which is why the test creates that kind.
    struct Flag {
        const char* name;
        void (*put)(KeltoConfigurationDetector*, int);
        int (*get)(KeltoConfigurationDetector*);
    } flags[] = {
        {"SendIncidences", ConfigurationDetector_put_SendIncidences, ConfigurationDetector_get_SendIncidences},
        {"SendSummaries", ConfigurationDetector_put_SendSummaries, ConfigurationDetector_get_SendSummaries},
        {"SendRealTimeInformation", ConfigurationDetector_put_SendRealTimeInformation,
         ConfigurationDetector_get_SendRealTimeInformation},
        {"AreIncidencesEnabled", ConfigurationDetector_put_AreIncidencesEnabled,
         ConfigurationDetector_get_AreIncidencesEnabled},
        {"AreSummariesEnabled", ConfigurationDetector_put_AreSummariesEnabled,
         ConfigurationDetector_get_AreSummariesEnabled},
        {"IsVideoEnabled", ConfigurationRedLightDetector_put_IsVideoEnabled,
         ConfigurationRedLightDetector_get_IsVideoEnabled},
        {"CalculateMetrics", ConfigurationRedLightDetector_put_CalculateMetrics,
         ConfigurationRedLightDetector_get_CalculateMetrics},
    };
    for (const Flag& flag : flags) {
        SCOPED_TRACE(flag.name);
        // Only 1 counts as true; 2 and -1 read back as 0. A 1 is stored before each of the other
        // values, so the flag has to go from set to clear. Without that, a setter that ignored 2
        // or -1 would leave an old 0 in place and still pass.
        for (int value : {1, 2, 1, 0, 1, -1}) {
            flag.put(detector, value);
            EXPECT_EQ(flag.get(detector), value == 1 ? 1 : 0) << value;
        }
    }
    ConfigurationRedLightDetector_put_AmberInput(detector, 3);
    EXPECT_EQ(ConfigurationRedLightDetector_get_AmberInput(detector), 3);
    // The eight numbers all differ, with the tens digit giving the corner and the units digit the
    // axis, so a swapped corner or a swapped X and Y makes one of the checks below fail.
    ConfigurationDetector_put_Coordinates(detector, 11, 12, 21, 22, 31, 32, 41, 42);
    KeltoRegion* region = ConfigurationDetector_get_Coordinates(detector);
    ASSERT_NE(region, nullptr);
    // The region handle is a CRegion under an opaque type, so the corners can be read directly.
    // The test does not release it, and reads it while it still holds the detector.
    const CRegion& corners = *reinterpret_cast<CRegion*>(region);
    EXPECT_EQ(corners.GetX1(), 11);
    EXPECT_EQ(corners.GetY1(), 12);
    EXPECT_EQ(corners.GetX2(), 21);
    EXPECT_EQ(corners.GetY2(), 22);
    EXPECT_EQ(corners.GetX3(), 31);
    EXPECT_EQ(corners.GetY3(), 32);
    EXPECT_EQ(corners.GetX4(), 41);
    EXPECT_EQ(corners.GetY4(), 42);
    // AddRef then two Releases free it once.
    ConfigurationDetector_AddRef(detector);
    // Creation gave one reference and AddRef a second, so this Release leaves one. The type read
    // that follows is valid only because of that remaining reference; the handle must not be used
    // after the second Release.
    ConfigurationDetector_Release(detector);
    EXPECT_EQ(ConfigurationDetector_get_Type(detector), 4);
    ConfigurationDetector_Release(detector);
}

// The detector handles share one C type, so the compiler cannot stop a speed detector from
// reaching a red light export. These checks pin the run-time refusal: getters return 0, setters
// change nothing, and a line names the export, the detector and its type.
TEST_F(ConfigurationExportsTest, KindExportsRefuseADetectorOfAnotherKind)
{
    KeltoConfigurationDetector* speed = Configuration_New_SpeedDetector(handle_);
    // The id is set so that the refusal lines can be matched in full: they contain "detector 6".
    ConfigurationDetector_put_Id(speed, 6);
    ConfigurationSpeedDetector_put_Distance(speed, 450);
    EXPECT_EQ(ConfigurationSpeedDetector_get_Distance(speed), 450);
    // The speed detector holds a distance of 450, so a result of 0 shows that the call was refused
    // and did not read the value through the wrong kind.
    EXPECT_EQ(ConfigurationRedLightDetector_get_Distance(speed), 0);
    EXPECT_TRUE(log_->Has(aLog::LevelError,
                          "[DLL] ConfigurationRedLightDetector_get_Distance: detector 6 is not a red light detector "
                          "(type 1), refused."));
    // A setter returns nothing, so the log line is the evidence of the refusal. The distance read
    // afterwards confirms that the detector's own data was left alone.
    ConfigurationStoppedCarDetector_put_MaxStopTime(speed, 9);
    EXPECT_TRUE(log_->Has(aLog::LevelError,
                          "[DLL] ConfigurationStoppedCarDetector_put_MaxStopTime: detector 6 is not a stopped car "
                          "detector (type 1), refused."));
    EXPECT_EQ(ConfigurationSpeedDetector_get_Distance(speed), 450);
    KeltoConfigurationDetector* queue = Configuration_New_QueueDetector(handle_);
    EXPECT_EQ(ConfigurationDetector_get_Type(queue), 2);
    EXPECT_EQ(ConfigurationSpeedDetector_get_Length(queue), 0);
    ConfigurationDetector_Release(queue);
    ConfigurationDetector_Release(speed);
}

TEST_F(ConfigurationExportsTest, NullHandlesAreRefusedWithTheirLine)
{
    // The lambdas capture nothing, which lets them convert to plain function pointers; a row that
    // needed handle_ would not compile. Each returns whether the export gave its refusal value: 0
    // or null in most rows, but 2 for Apply. The two void exports return true, so for them the log
    // line is the real check.
    struct Case {
        const char* name;
        bool (*call)();
    } cases[] = {
        {"Configuration_Login", [] { return Configuration_Login(nullptr, "x") == 0; }},
        {"Configuration_GetEntriesCount", [] { return Configuration_GetEntriesCount(nullptr) == 0; }},
        {"Configuration_GetSystemInformation", [] { return Configuration_GetSystemInformation(nullptr) == nullptr; }},
        {"Configuration_New_PresenceDetector", [] { return Configuration_New_PresenceDetector(nullptr) == nullptr; }},
        {"Configuration_New_TrafficLight", [] { return Configuration_New_TrafficLight(nullptr) == nullptr; }},
        {"Configuration_Apply_Detector", [] { return Configuration_Apply_Detector(nullptr, nullptr, 1, 0) == 2; }},
        {"ConfigurationDetector_get_Id", [] { return ConfigurationDetector_get_Id(nullptr) == 0; }},
        {"ConfigurationSpeedDetector_get_Distance", [] { return ConfigurationSpeedDetector_get_Distance(nullptr) == 0; }},
        {"ConfigurationTrafficLight_get_Lights_Item",
         [] { return ConfigurationTrafficLight_get_Lights_Item(nullptr, 0) == nullptr; }},
        {"ConfigurationLight_get_X", [] { return ConfigurationLight_get_X(nullptr) == 0; }},
        {"ConfigurationOutputActuator_get_Conditions_Create",
         [] { return ConfigurationOutputActuator_get_Conditions_Create(nullptr, 1, 1, 1, 1) == 0; }},
        {"ConfigurationOutputActuatorCondition_put_Value",
         [] { ConfigurationOutputActuatorCondition_put_Value(nullptr, 1); return true; }},
        {"SettingsEntry_Release", [] { SettingsEntry_Release(nullptr); return true; }},
        {"SystemInformation_get_BootTime", [] { return SystemInformation_get_BootTime(nullptr) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.call());
        // The line is built from the row's name, so that name must match the export's own spelling
        // exactly.
        EXPECT_TRUE(log_->Has(aLog::LevelError, std::string("[DLL] ") + c.name + ": null handle or pointer refused."))
            << log_->All();
    }
    // An Apply with a live configuration and no detector sends nothing.
    const size_t before = RequestCount();
    // The result is 2, the same as for a null configuration. The request count is compared as
    // well, because the return value alone would not show whether a frame had gone out.
    EXPECT_EQ(Configuration_Apply_Detector(handle_, nullptr, 1, 0), 2);
    EXPECT_EQ(RequestCount(), before);
}

TEST_F(ConfigurationExportsTest, LampsFollowTheirIndexRules)
{
    KeltoConfigurationTrafficLight* light = Configuration_New_TrafficLight(handle_);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(ConfigurationTrafficLight_get_Id(light), -1);
    // The X values run 0, 10, 20, 30, 40, so a lamp can later be recognised by its X. Five is the
    // limit, and the sixth create returns 0.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ConfigurationTrafficLight_get_Lights_Create(light, 10 * i, 20, 4, 1), 1);
    EXPECT_EQ(ConfigurationTrafficLight_get_Lights_Create(light, 1, 1, 1, 1), 0);
    EXPECT_TRUE(log_->Has(aLog::LevelError,
                          "[DLL] ConfigurationTrafficLight_get_Lights_Create at most 5 lights reach the unit: refused."));
    const int count = ConfigurationTrafficLight_get_Lights_Count(light);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(ConfigurationTrafficLight_get_NumLights(light), 5);

    // Valid indexes run from 0 to count - 1, so count itself is the first one refused.
    EXPECT_EQ(ConfigurationTrafficLight_get_Lights_Item(light, count), nullptr);
    // The exact count of 1 holds because it is taken before the next call, which passes -1.
    EXPECT_EQ(log_->Count(aLog::LevelError, "[DLL] Configuration_TrafficLight_get_Lights_Item Index out of range."), 1u);
    EXPECT_EQ(ConfigurationTrafficLight_get_Lights_Item(light, -1), nullptr);
    KeltoConfigurationLight* lamp = ConfigurationTrafficLight_get_Lights_Item(light, 2);
    ASSERT_NE(lamp, nullptr);
    // The lamp handle gives access to the stored lamp: the new radius reads back at once, while X
    // is still 10 * 2 = 20 from its creation.
    ConfigurationLight_put_Radius(lamp, 9);
    EXPECT_EQ(ConfigurationLight_get_Radius(lamp), 9);
    EXPECT_EQ(ConfigurationLight_get_X(lamp), 20);

    // Delete reports bad indexes with two different lines. With five lamps, index 5 gives "index
    // not found" and only 6 gives "Index out of range", while -1 gives "index not found". This
    // differs from the Item export, which calls index 5 out of range.
    struct Case {
        int index;
        const char* line;
    } cases[] = {
        {count, "[DLL] ConfigurationTrafficLight_get_Lights_Delete index not found."},
        {count + 1, "[DLL] ConfigurationTrafficLight_get_Lights_Delete Index out of range."},
        {-1, "[DLL] ConfigurationTrafficLight_get_Lights_Delete index not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The first and third rows expect the same line, so the count is compared with the one
        // taken just before the call. An absolute count of 1 would fail on the third row.
        const size_t seen = log_->Count(aLog::LevelError, c.line);
        EXPECT_EQ(ConfigurationTrafficLight_get_Lights_Delete(light, c.index), 0);
        EXPECT_EQ(log_->Count(aLog::LevelError, c.line), seen + 1);
    }
    // The refused deletes must have removed nothing: one successful delete takes the count from 5
    // to 4.
    EXPECT_EQ(ConfigurationTrafficLight_get_Lights_Delete(light, 0), 1);
    EXPECT_EQ(ConfigurationTrafficLight_get_Lights_Count(light), 4);
    ConfigurationTrafficLight_Release(light);
}

TEST_F(ConfigurationExportsTest, ConditionsEditedThroughTheirHandlesReachTheRequest)
{
    server_->SetScript(Always(Ack));
    KeltoConfigurationOutputActuator* actuator = Configuration_New_OutputActuator(handle_);
    ASSERT_NE(actuator, nullptr);
    // Sixteen conditions are accepted and the seventeenth create returns 0. The first and last
    // arguments differ on each pass, so the conditions can be told apart.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ConfigurationOutputActuator_get_Conditions_Create(actuator, i, 1, 2, 100 + i), 1) << i;
    EXPECT_EQ(ConfigurationOutputActuator_get_Conditions_Create(actuator, 99, 1, 2, 3), 0);
    EXPECT_EQ(ConfigurationOutputActuator_get_Conditions_Count(actuator), 16);
    EXPECT_EQ(ConfigurationOutputActuator_get_NumConditions(actuator), 16);
    EXPECT_EQ(ConfigurationOutputActuator_get_Conditions_Item(actuator, 16), nullptr);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "[DLL] ConfigurationOutputActuator_get_Conditions_Item Index out of range."));
    // The condition is edited in place through its handle. There is no call to write it back, so
    // the request checked below shows whether the edits reached the actuator.
    KeltoConfigurationOutputActuatorCondition* condition = ConfigurationOutputActuator_get_Conditions_Item(actuator, 7);
    ASSERT_NE(condition, nullptr);
    ConfigurationOutputActuatorCondition_put_Value(condition, 99);
    ConfigurationOutputActuatorCondition_put_DetectorId(condition, 70);
    EXPECT_EQ(ConfigurationOutputActuatorCondition_get_Value(condition), 99);
    ConfigurationOutputActuator_put_OutputId(actuator, 2);

    const size_t before = RequestCount();
    EXPECT_EQ(Configuration_Apply_OutputActuator(handle_, actuator, 1, 0), 0);
    const std::vector<Frame> sent = RequestsSince(before);
    // This check is fatal because the lines below index sent[0].
    ASSERT_EQ(sent.size(), 1u);
    // 23 - 17 is 6, so the offsets below count from payload byte 6.
    const size_t record = 23 - 17;  // payload offset of the record
    // Byte 6 + 5 = 11 carries the output id set above.
    EXPECT_EQ(sent[0].payload[record + 5], 2);
    // The 70 in the offset is a position, while the expected 70u is the detector id set above. The
    // offset fits ten bytes for each of the seven conditions ahead of item 7, which places its
    // detector id at 6 + 11 + 70 = 87 and its value at 6 + 17 + 70 = 93.
    EXPECT_EQ(ReadU32(sent[0].payload, record + 11 + 70), 70u);
    EXPECT_EQ(ReadU32(sent[0].payload, record + 17 + 70), 99u);
    ConfigurationOutputActuator_Release(actuator);
}

TEST_F(ConfigurationExportsTest, ApplyAndReadThroughTheExports)
{
    server_->SetScript(Always(Ack));
    KeltoConfigurationDetector* detector = Configuration_New_PresenceDetector(handle_);
    ConfigurationDetector_put_Id(detector, 8);
    size_t before = RequestCount();
    // The 7 passed here and the id 8 must arrive as separate fields: 7 at payload byte 23 - 17 = 6
    // and 8 at byte 27 - 17 = 10.
    EXPECT_EQ(Configuration_Apply_Detector(handle_, detector, 0, 7), 0);
    std::vector<Frame> sent = RequestsSince(before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 163);
    EXPECT_EQ(ReadU32(sent[0].payload, 23 - 17), 7u);
    EXPECT_EQ(ReadU32(sent[0].payload, 27 - 17), 8u);
    // Return values differ between the exports: with the same acknowledging script, Delete gives 1
    // where Apply gives 0.
    EXPECT_EQ(Configuration_Delete_Detector(handle_, -1, 8), 1);
    ConfigurationDetector_Release(detector);

    // A traffic light with a detector's action is acknowledged unchanged: 0.
    KeltoConfigurationTrafficLight* light = Configuration_New_TrafficLight(handle_);
    EXPECT_EQ(Configuration_Apply_TrafficLight(handle_, light, 0, 0), 0);
    ConfigurationTrafficLight_Release(light);

    // The script is replaced only now, because the calls above need the plain acknowledgement. In
    // the zero-filled reply the name starts at byte 0, the version numbers at byte 64 and the
    // serial number at byte 71. The version bytes 1, 2 and 3 differ so that mixed-up parts would
    // show.
    server_->SetScript(Always([](const Frame& f) {
        Bytes payload(111, 0);
        std::memcpy(payload.data(), "Unit Nine", 9);
        payload[64] = 1;
        payload[65] = 2;
        payload[66] = 3;
        std::memcpy(payload.data() + 71, "SN-9", 4);
        return Reply(f, 181, payload, 1, 1);
    }));
    KeltoSystemInformation* information = Configuration_GetSystemInformation(handle_);
    ASSERT_NE(information, nullptr);
    // Both calls return the same pointer, so a caller must not release it and has to copy out
    // values it wants to keep across another call.
    EXPECT_EQ(Configuration_GetSystemInformation(handle_), information);  // borrowed, refreshed in place
    char text[16];
    SystemInformation_get_Name(information, text, sizeof text);
    EXPECT_STREQ(text, "Unit Nine");
    SystemInformation_get_SerialNumber(information, text, sizeof text);
    EXPECT_STREQ(text, "SN-9");
    // The version handle is a CVersionInfo under an opaque type. Bytes 64 and 66 of the reply come
    // back as major 1 and revision 3.
    const CVersionInfo* version = reinterpret_cast<CVersionInfo*>(SystemInformation_get_HardwareVersion(information));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->GetMajor(), 1);
    EXPECT_EQ(version->GetRevision(), 3);
    // The requests made in this test must leave the login from SetUp in force.
    EXPECT_EQ(Configuration_IsLoggedIn(handle_), 1);
}

}  // namespace
