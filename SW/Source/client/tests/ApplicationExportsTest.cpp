// ctest-labels: threaded
// The application exports as an application meets them: libKelto.so loaded with dlopen and every function
// resolved by its plain name, against a fake unit on 127.0.0.2 with an encoder of its own. The shared rules
// (text, index, system, null and wrong-kind handles) with their exact log lines, and a session's objects
// compared with what the fake unit sent.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "ClientConfig.h"
#include "FakeUnit.h"
#include "Kelto.h"
#include "KeltoExports.h"
#include "SessionUnit.h"

namespace {

using fake::Bytes;
using fake::KeltoLibrary;
using fake::SessionUnit;

// What the callbacks received; each object kept with a reference of its own.
struct Received {
    // Guards the three pointers below, because callbacks store into them while the test body polls
    // them through Taken.
    std::mutex mutex;
    // Null means nothing has arrived yet. The callbacks store only over null, and ReleaseReceived
    // puts null back, so each of the three pointers holds the first object since the last release.
    KeltoIncidence* incidence = nullptr;
    KeltoSummary* summary = nullptr;
    KeltoRealTimeInformation* realTime = nullptr;
};
Received& Got()
{
    // Created on first use and never deleted, so a callback that comes late, even while static
    // objects are being destroyed, still finds a valid mutex and pointers.
    static Received* received = new Received();
    return *received;
}

// Keeps the first incidence for the test body. The lock covers both the check for null and the
// store, so two deliveries cannot both find the slot empty.
void OnIncidence(KeltoIncidence* incidence)
{
    std::lock_guard<std::mutex> lock(Got().mutex);
    // Later incidences are ignored and get no extra reference. AwaitIncidence may send the event
    // several times, and a repeat must not replace a pointer the test is already using.
    if (Got().incidence != nullptr) return;
    // This reference keeps the object usable after the callback has returned. ReleaseReceived
    // gives it back.
    K(Incidence_AddRef)(incidence);
    Got().incidence = incidence;
}
// Same first-one-wins scheme as OnIncidence: a later summary neither replaces the kept one nor
// gains a reference.
void OnSummary(KeltoSummary* summary)
{
    std::lock_guard<std::mutex> lock(Got().mutex);
    if (Got().summary != nullptr) return;
    K(Summary_AddRef)(summary);
    Got().summary = summary;
}
void OnRealTime(KeltoRealTimeInformation* information)
{
    std::lock_guard<std::mutex> lock(Got().mutex);
    if (Got().realTime != nullptr) return;
    K(RealTimeInformation_AddRef)(information);
    Got().realTime = information;
}

// Reads one of the pointers under the lock, chosen by a pointer to member such as
// &Received::summary. No reference is added, so the result is borrowed: it stays valid until
// ReleaseReceived runs, and the caller must not release it.
template <class T>
T Taken(T Received::*member)
{
    std::lock_guard<std::mutex> lock(Got().mutex);
    return Got().*member;
}

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search resumes one character after the start of the last match, so overlapping matches
    // count too: "aa" is found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class ApplicationExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but googletest still runs TearDown. That does
        // no harm then: the kept pointers are null and running_ is false, so TearDown calls no
        // export.
        ASSERT_NE(KeltoLibrary(), nullptr) << dlerror();
        // The same port goes to the fake unit here and into the client's configuration in Start.
        // The two must agree, so it is chosen once for the fixture.
        listeningPort_ = fake::FreeUdpPort();
        unit_.SetListeningPort(listeningPort_);
    }

    void TearDown() override
    {
        // Got() is shared by the whole process while a fixture lives for one test, so whatever
        // arrived has to be given back here or the next test would start with this one's objects.
        ReleaseReceived();
        // Skipped when the system was never started or when the test has already called
        // Terminate(), so the library is not terminated a second time.
        if (running_) K(System_Terminate)();
    }

    void ReleaseReceived()
    {
        // Held over the releases and the resets together, so no callback or Taken call can see a
        // pointer whose reference has already been given back.
        std::lock_guard<std::mutex> lock(Got().mutex);
        if (Got().incidence) K(Incidence_Release)(Got().incidence);
        if (Got().summary) K(Summary_Release)(Got().summary);
        if (Got().realTime) K(RealTimeInformation_Release)(Got().realTime);
        // With the pointers back at null the callbacks accept objects again, and a second call of
        // this method releases nothing twice.
        Got().incidence = nullptr;
        Got().summary = nullptr;
        Got().realTime = nullptr;
    }

    // Starts the library and waits until unit 1's detectors and traffic light are loaded.
    void Start(int monitoringPeriod = 3600)
    {
        fake::ClientConfig config(listeningPort_, unit_.Port(), silent_.Port());
        // The reload test passes 1 so that a status poll follows soon; the other tests keep the
        // long default.
        config.Set("Units/MonitoringPeriod", monitoringPeriod);
        config.Write(configPath_);
        // Set before the call, not after it: a failed ASSERT leaves Start at once, and TearDown
        // must still terminate a library that may be partly started.
        running_ = true;
        ASSERT_EQ(K(System_Initialize)(configPath_.c_str(), logPath_.c_str(), &OnRealTime, &OnIncidence, &OnSummary,
                                       nullptr, nullptr),
                  1)
            << Log();
        // The units are looked up by id here, not by position. The tests use this pointer without
        // ever releasing it, unlike the detectors and traffic lights they take from it.
        unit = K(System_get_Units_Id)(1);
        ASSERT_NE(unit, nullptr);
        // The unit can be looked up before its items have been loaded, so both counts are polled.
        // Tests that index the lists straight after Start depend on this wait.
        ASSERT_TRUE(fake::WaitFor([&] {
            return K(Unit_get_Detectors_Count)(unit) == SessionUnit::kDetectorsCount &&
                   K(Unit_get_TrafficLights_Count)(unit) == 1;
        })) << Log();
    }

    void Terminate()
    {
        // Ends the system in the middle of a test. Clearing running_ afterwards keeps TearDown
        // from doing it again.
        K(System_Terminate)();
        running_ = false;
    }

    // Sends the incidence event until the callback has it (a datagram may be lost).
    KeltoIncidence* AwaitIncidence(bool withVideo = true)
    {
        // Makes at most three sends, each followed by its own wait, and stops as soon as something
        // is there. If an incidence was already kept, nothing is sent. The result is borrowed from
        // Got(), and it is null when all attempts fail, so callers assert on it.
        for (int attempt = 0; attempt < 3 && Taken(&Received::incidence) == nullptr; ++attempt) {
            unit_.SendIncidence(withVideo);
            fake::WaitFor([] { return Taken(&Received::incidence) != nullptr; }, 10000);
        }
        return Taken(&Received::incidence);
    }

    KeltoDetector* DetectorOfType(int type)
    {
        // The detector comes with a reference that the caller has to release, as the tests do once
        // they have finished with it.
        return K(Unit_get_Detectors_Id)(unit, 9 + type);  // ids 10 .. 14 for types 1 .. 5
    }

    std::string Log() const { return fake::ReadFile(logPath_); }
    // The log lines written by call.
    template <class Call>
    std::string LoggedBy(Call&& call)
    {
        // Takes what the log file gained during the call: if it grows from 500 to 540 bytes, the
        // last 40 are returned. Lines the library writes for other reasons in that time are
        // included, which is why callers count one expected text and do not compare the whole
        // result.
        size_t before = Log().size();
        call();
        std::string after = Log();
        // A log that did not grow gives an empty string, which then counts as zero matches.
        return after.size() > before ? after.substr(before) : std::string();
    }

    // Has to stay above the two paths: members are initialized in declaration order, and both
    // paths are built from this directory.
    fake::TempDir dir_;
    std::string configPath_ = dir_.File("client.ini");
    std::string logPath_ = dir_.File("client.log");
    uint16_t listeningPort_ = 0;
    // Lives until the fixture is destroyed, which is after TearDown, so the library is terminated
    // before its peer goes away.
    SessionUnit unit_{"127.0.0.2"};
    // Only its port is used, as an entry in the client configuration; no test makes it send
    // anything.
    fake::UdpPeer silent_{"127.0.0.3"};
    bool running_ = false;
    // Null until Start has looked it up. After Terminate the tests no longer pass it to the
    // library; they only compare against null.
    KeltoUnit* unit = nullptr;
};

// ---- system rule ----

// Without a system there is no log file: the refusal line is dropped, and nothing reaches the application's
// standard error.
TEST_F(ApplicationExportsTest, WithoutASystemTheSystemExportsGiveNothingAndWriteNothing)
{
    struct Case {
        const char* name;
        // Brings exports with different results to one type: pointers become 0 or 1 by comparison
        // with null, and the void export returns a plain 0, so a single check for 0 fits the whole
        // table.
        std::function<long()> call;
    };
    const Case cases[] = {
        {"System_get_Status", [] { return static_cast<long>(K(System_get_Status)()); }},
        {"System_get_Units_Count", [] { return static_cast<long>(K(System_get_Units_Count)()); }},
        {"System_get_Units_Item", [] { return static_cast<long>(K(System_get_Units_Item)(0) != nullptr); }},
        {"System_get_Units_Id", [] { return static_cast<long>(K(System_get_Units_Id)(1) != nullptr); }},
        {"System_Terminate", [] { K(System_Terminate)(); return 0L; }},
    };
    for (const Case& c : cases) {
        // Captured separately for each case, so a failure names the export that wrote. Start is
        // never called in this test, which is what leaves the library without a system.
        testing::internal::CaptureStderr();
        long result = c.call();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_EQ(said, "") << c.name;
    }
}

TEST_F(ApplicationExportsTest, AfterTerminateTheUnitLookUpsOfKeptHandlesGiveNull)
{
    Start();
    ASSERT_NE(AwaitIncidence(), nullptr) << Log();
    unit_.SendSummary();
    unit_.SendRealTime();
    ASSERT_TRUE(fake::WaitFor([] { return Taken(&Received::summary) && Taken(&Received::realTime); })) << Log();
    // This detector and the light below each carry a reference, held across Terminate and given
    // back at the end of the test.
    KeltoDetector* detector = K(Unit_get_Detectors_Item)(unit, 0);
    KeltoTrafficLight* light = K(Unit_get_TrafficLights_Item)(unit, 0);
    ASSERT_TRUE(detector && light);
    // The five look-ups must first succeed. Otherwise the nulls after Terminate could come from
    // look-ups that never worked.
    EXPECT_EQ(K(Detector_get_Unit)(detector), unit);
    EXPECT_EQ(K(TrafficLight_get_Unit)(light), unit);
    EXPECT_EQ(K(Incidence_get_Unit)(Taken(&Received::incidence)), unit);
    EXPECT_EQ(K(Summary_get_Unit)(Taken(&Received::summary)), unit);
    EXPECT_EQ(K(RealTimeInformation_get_Unit)(Taken(&Received::realTime)), unit);
    // TearDown will not terminate again after this, but it still releases the three received
    // objects, so those releases too happen without a running system.
    Terminate();

    testing::internal::CaptureStderr();
    EXPECT_EQ(K(Detector_get_Unit)(detector), nullptr);
    EXPECT_EQ(K(TrafficLight_get_Unit)(light), nullptr);
    EXPECT_EQ(K(Incidence_get_Unit)(Taken(&Received::incidence)), nullptr);
    EXPECT_EQ(K(Summary_get_Unit)(Taken(&Received::summary)), nullptr);
    EXPECT_EQ(K(RealTimeInformation_get_Unit)(Taken(&Received::realTime)), nullptr);
    EXPECT_EQ(K(System_get_Units_Count)(), 0);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "");  // the log is closed: its lines are dropped, never echoed
    // The kept handles are still the application's to give back.
    EXPECT_EQ(K(Detector_get_Id)(detector), 10);
    K(Detector_Release)(detector);
    K(TrafficLight_Release)(light);
}

// ---- text rule ----

// Calls copy(buffer, size) with sizes around text's length and checks the bytes written, with canaries
// before and after the buffer.
void CheckTextRule(const std::string& name, const std::string& text,
                   const std::function<void(char*, int)>& copy)
{
    const int length = static_cast<int>(text.size());
    for (int size : {-1, 0, length - 1, length, length + 1, 64}) {
        const char canary = '\x5A';
        // Eight guard bytes, 80 bytes for the copy and eight guard bytes again. The largest size
        // passed must fit in the middle part, so length + 1 may not exceed 80.
        std::vector<char> memory(8 + 80 + 8, canary);
        char* buffer = memory.data() + 8;
        copy(buffer, size);
        // A negative size counts as 0, which makes the whole block expected to be untouched.
        int written = size > 0 ? size : 0;
        for (int i = 0; i < static_cast<int>(memory.size()); ++i) {
            // Position relative to the buffer: negative in the front guard, and at or beyond size
            // in the part that must stay as it was.
            int at = i - 8;
            char expected = canary;
            // Inside the given size the text comes first and zeros fill the rest. With size 8 and
            // the 9-character address, the bytes are "127.0.0." with no terminator, and byte 8
            // must still be the canary.
            if (at >= 0 && at < written) expected = at < length ? text[at] : '\0';
            ASSERT_EQ(memory[i], expected) << name << " size " << size << " byte " << at << " of \"" << text << "\"";
        }
    }
}

TEST_F(ApplicationExportsTest, TextsAreCopiedAsStrncpyDoesAndNotAtAllForSizesBelowOne)
{
    Start();
    CheckTextRule("Unit_get_IpAddress", "127.0.0.2",
                  [&](char* buffer, int size) { K(Unit_get_IpAddress)(unit, buffer, size); });
    KeltoVersionInformation* version = K(Unit_GetVersion)(unit);
    ASSERT_NE(version, nullptr);
    CheckTextRule("VersionInformation_get_Name", SessionUnit::kVersionName,
                  [&](char* buffer, int size) { K(VersionInformation_get_Name)(version, buffer, size); });

    KeltoIncidence* incidence = AwaitIncidence();
    ASSERT_NE(incidence, nullptr) << Log();
    // The video comes with a reference, released at the end of the test.
    KeltoVideo* video = K(Incidence_get_Video)(incidence);
    ASSERT_NE(video, nullptr) << Log();
    char path[512] = {};
    // A first call with ample room gives the true length and the text for the checks that follow.
    // The strlen comparison shows that the returned length leaves out the terminator.
    int length = K(Video_get_Location)(video, path, sizeof path);
    ASSERT_GT(length, 0);
    ASSERT_EQ(length, static_cast<int>(std::strlen(path)));
    CheckTextRule("Video_get_Location", path, [&](char* buffer, int size) {
        // The full length is returned whatever the size, even for -1 and 0. A caller can therefore
        // tell a cut text by a result that is not smaller than the size it passed.
        EXPECT_EQ(K(Video_get_Location)(video, buffer, size), length) << "size " << size;
    });
    K(Video_Release)(video);
}

// ---- index rule ----

TEST_F(ApplicationExportsTest, EveryItemExportRefusesPositionsOutsideItsList)
{
    Start();
    KeltoIncidence* incidence = AwaitIncidence();
    ASSERT_NE(incidence, nullptr) << Log();
    unit_.SendSummary();
    ASSERT_TRUE(fake::WaitFor([] { return Taken(&Received::summary) != nullptr; })) << Log();
    KeltoSummary* summary = Taken(&Received::summary);
    // Type 2 is taken because the fake unit gives it five loops, so both the last valid position
    // and the first one past the end can be tried.
    KeltoDetector* queue = DetectorOfType(2);
    KeltoTrafficLight* light = K(Unit_get_TrafficLights_Item)(unit, 0);
    ASSERT_TRUE(queue && light);

    // item(index) gives whether something came back, releasing what carries a reference.
    struct Case {
        const char* name;
        // Read once while the table is built, so the incidence, the summary and the unit's items
        // all have to be there before the table.
        int count;
        std::function<bool(int)> item;
    };
    const Case cases[] = {
        {"System_get_Units_Item", K(System_get_Units_Count)(),
         [](int i) { return K(System_get_Units_Item)(i) != nullptr; }},
        {"Unit_get_Detectors_Item", K(Unit_get_Detectors_Count)(unit),
         [&](int i) {
             // The item carries a reference that is given back at once. The comparison after the
             // release looks only at the pointer's value and does not touch the object.
             KeltoDetector* d = K(Unit_get_Detectors_Item)(unit, i);
             if (d) K(Detector_Release)(d);
             return d != nullptr;
         }},
        {"Unit_get_TrafficLights_Item", K(Unit_get_TrafficLights_Count)(unit),
         [&](int i) {
             KeltoTrafficLight* t = K(Unit_get_TrafficLights_Item)(unit, i);
             if (t) K(TrafficLight_Release)(t);
             return t != nullptr;
         }},
        {"Detector_get_LoopsCoordinates_Item", K(Detector_get_LoopsCoordinates_Count)(queue),
         [&](int i) { return K(Detector_get_LoopsCoordinates_Item)(queue, i) != nullptr; }},
        {"TrafficLight_get_Lights_Item", K(TrafficLight_get_Lights_Count)(light),
         [&](int i) { return K(TrafficLight_get_Lights_Item)(light, i) != nullptr; }},
        {"Incidence_get_Images_Item", K(Incidence_get_Images_Count)(incidence),
         [&](int i) {
             KeltoImage* image = K(Incidence_get_Images_Item)(incidence, i);
             if (image) K(Image_Release)(image);
             return image != nullptr;
         }},
        // Summary lists answer their values: 0 outside, the value (never 0 here) inside.
        {"Summary_get_SpeedsDistribution_Item", K(Summary_get_SpeedsDistribution_Count)(summary),
         [&](int i) { return K(Summary_get_SpeedsDistribution_Item)(summary, i) != 0; }},
        {"Summary_get_SpeedsUpperLimit_Item", K(Summary_get_SpeedsUpperLimit_Count)(summary),
         [&](int i) { return K(Summary_get_SpeedsUpperLimit_Item)(summary, i) != 0; }},
        {"Summary_get_LengthsDistribution_Item", K(Summary_get_LengthsDistribution_Count)(summary),
         [&](int i) { return K(Summary_get_LengthsDistribution_Item)(summary, i) != 0; }},
        {"Summary_get_LengthsUpperLimit_Item", K(Summary_get_LengthsUpperLimit_Count)(summary),
         [&](int i) { return K(Summary_get_LengthsUpperLimit_Item)(summary, i) != 0; }},
        {"Summary_get_OccupationsDistribution_Item", K(Summary_get_OccupationsDistribution_Count)(summary),
         [&](int i) { return K(Summary_get_OccupationsDistribution_Item)(summary, i) != 0; }},
        {"Summary_get_OccupationsUpperLimit_Item", K(Summary_get_OccupationsUpperLimit_Count)(summary),
         [&](int i) { return K(Summary_get_OccupationsUpperLimit_Item)(summary, i) != 0; }},
    };
    const std::string line = "[DLL] Index out of range.";
    for (const Case& c : cases) {
        // The two nearest positions outside the list. With three lights these are -1 and 3, and 2
        // is tried below as the last one inside. For an empty list they are -1 and 0.
        for (int index : {-1, c.count}) {
            // Starts as the opposite of the expected answer, so the check cannot pass on a value
            // left over from the initialization.
            bool got = true;
            std::string said = LoggedBy([&] { got = c.item(index); });
            EXPECT_FALSE(got) << c.name << "(" << index << ") of " << c.count;
            // Exactly one line is required, so a refusal that is silent or reported twice fails as
            // well.
            EXPECT_EQ(Count(said, line), 1u) << c.name << "(" << index << ") logged: " << said;
        }
        // An empty list has no last position. The summary's lengths lists, for example, are sent
        // without entries.
        if (c.count == 0) continue;
        bool got = false;
        std::string said = LoggedBy([&] { got = c.item(c.count - 1); });
        EXPECT_TRUE(got) << c.name << "(" << c.count - 1 << ")";
        EXPECT_EQ(Count(said, line), 0u) << c.name << " logged: " << said;
    }
    K(Detector_Release)(queue);
    K(TrafficLight_Release)(light);
}

// ---- handles ----

TEST_F(ApplicationExportsTest, NullHandlesAreRefusedWithTheirExportsName)
{
    Start();
    struct Case {
        const char* name;
        std::function<long()> call;
    };
    // Handed to the refused calls as output. The content is compared after the loop, so an export
    // that writes before it checks its handle is caught.
    char buffer[16] = "untouched";
    // Given to Unit_GetIOValues as its first output while the second is null. It must still be 77
    // afterwards: one bad pointer refuses the call before the other output is written.
    int value = 77;
    // Each refusal is brought to 0: pointers by comparison with null, and Image_get_Buffer, which
    // answers -1, by adding 1. Two of the cases have a valid unit and a null output pointer
    // instead of a null handle.
    const Case cases[] = {
        {"Unit_get_Id", [] { return long{K(Unit_get_Id)(nullptr)}; }},
        {"Unit_get_IpAddress", [&] { K(Unit_get_IpAddress)(nullptr, buffer, sizeof buffer); return 0L; }},
        {"Unit_get_Detectors_Item", [] { return long{K(Unit_get_Detectors_Item)(nullptr, 0) != nullptr}; }},
        {"Unit_GetVersion", [] { return long{K(Unit_GetVersion)(nullptr) != nullptr}; }},
        {"Unit_GetUnitTasks", [&] { return long{K(Unit_GetUnitTasks)(unit, nullptr)}; }},
        {"Unit_GetIOValues", [&] { return long{K(Unit_GetIOValues)(unit, &value, nullptr)}; }},
        {"UnitStatus_get_Status", [] { return long{K(UnitStatus_get_Status)(nullptr)}; }},
        {"Detector_get_Type", [] { return long{K(Detector_get_Type)(nullptr)}; }},
        {"Detector_Release", [] { K(Detector_Release)(nullptr); return 0L; }},
        {"SpeedDetector_get_Distance", [] { return long{K(SpeedDetector_get_Distance)(nullptr)}; }},
        {"TrafficLight_get_Lights_Item", [] { return long{K(TrafficLight_get_Lights_Item)(nullptr, 0) != nullptr}; }},
        {"Light_get_X", [] { return long{K(Light_get_X)(nullptr)}; }},
        {"Region_get_Y4", [] { return long{K(Region_get_Y4)(nullptr)}; }},
        {"RealTimeInformation_get_Speed", [] { return long{K(RealTimeInformation_get_Speed)(nullptr)}; }},
        {"Summary_get_Volume", [] { return long{K(Summary_get_Volume)(nullptr)}; }},
        {"Incidence_get_Video", [] { return long{K(Incidence_get_Video)(nullptr) != nullptr}; }},
        {"Image_get_Buffer", [&] { return long{K(Image_get_Buffer)(nullptr, buffer, sizeof buffer) + 1}; }},
        {"Video_get_Location", [&] { return long{K(Video_get_Location)(nullptr, buffer, sizeof buffer)}; }},
        {"Notification_get_Code", [] { return long{K(Notification_get_Code)(nullptr)}; }},
        {"HistoricIncidences_get_Current", [] { return long{K(HistoricIncidences_get_Current)(nullptr) != nullptr}; }},
        {"HistoricSummaries_MoveNext", [] { return long{K(HistoricSummaries_MoveNext)(nullptr)}; }},
        {"VersionInformation_get_Name",
         [&] {
             K(VersionInformation_get_Name)(nullptr, buffer, sizeof buffer);
             return 0L;
         }},
    };
    for (const Case& c : cases) {
        long result = -1;
        std::string said = LoggedBy([&] { result = c.call(); });
        EXPECT_EQ(result, 0) << c.name;
        // The line has to carry the name of the export that was called, for example "[DLL]
        // Unit_get_Id: null handle or pointer refused.", and has to appear once.
        EXPECT_EQ(Count(said, std::string("[DLL] ") + c.name + ": null handle or pointer refused."), 1u)
            << c.name << " logged: " << said;
    }
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(value, 77);
}

TEST_F(ApplicationExportsTest, KindExportsReadTheirKindAndRefuseEveryOther)
{
    Start();
    struct Case {
        const char* name;
        int kind;  // the detector type the export belongs to
        int expected;
        // Holds the resolved function itself, so one loop can call it both on its own kind and on
        // the other four.
        int (*read)(KeltoDetector*);
    };
    const Case cases[] = {
        {"SpeedDetector_get_CalculateMetrics", 1, 1, K(SpeedDetector_get_CalculateMetrics)},
        {"SpeedDetector_get_Distance", 1, 4000, K(SpeedDetector_get_Distance)},
        {"SpeedDetector_get_Length", 1, 6000, K(SpeedDetector_get_Length)},
        {"RedLightDetector_get_DelayTime", 4, 250, K(RedLightDetector_get_DelayTime)},
        {"RedLightDetector_get_TrafficLightId", 4, 7, K(RedLightDetector_get_TrafficLightId)},
        {"RedLightDetector_get_RedInput", 4, 2, K(RedLightDetector_get_RedInput)},
        {"RedLightDetector_get_AmberInput", 4, 3, K(RedLightDetector_get_AmberInput)},
        {"RedLightDetector_get_IsVideoEnabled", 4, 1, K(RedLightDetector_get_IsVideoEnabled)},
        {"RedLightDetector_get_PreVideoTimeMs", 4, 1000, K(RedLightDetector_get_PreVideoTimeMs)},
        {"RedLightDetector_get_PostVideoTimeMs", 4, 2000, K(RedLightDetector_get_PostVideoTimeMs)},
        {"RedLightDetector_get_LastPictureDelayTimeMs", 4, 300, K(RedLightDetector_get_LastPictureDelayTimeMs)},
        {"RedLightDetector_get_CalculateMetrics", 4, 0, K(RedLightDetector_get_CalculateMetrics)},
        {"StoppedCarDetector_get_MaxStopTime", 5, 30, K(StoppedCarDetector_get_MaxStopTime)},
        {"StoppedCarDetector_get_TrafficLightId", 5, 7, K(StoppedCarDetector_get_TrafficLightId)},
        {"StoppedCarDetector_get_RedInput", 5, 4, K(StoppedCarDetector_get_RedInput)},
        {"StoppedCarDetector_get_IsVideoEnabled", 5, 1, K(StoppedCarDetector_get_IsVideoEnabled)},
        {"StoppedCarDetector_get_PreVideoTimeMs", 5, 1500, K(StoppedCarDetector_get_PreVideoTimeMs)},
        {"StoppedCarDetector_get_PostVideoTimeMs", 5, 2500, K(StoppedCarDetector_get_PostVideoTimeMs)},
    };
    // Indexed directly by type, 1 to 5; element 0 stays null and is not used.
    KeltoDetector* detectors[6] = {};
    for (int type = 1; type <= 5; ++type) {
        detectors[type] = DetectorOfType(type);
        ASSERT_NE(detectors[type], nullptr) << type;
        ASSERT_EQ(K(Detector_get_Type)(detectors[type]), type);
    }
    for (const Case& c : cases) {
        EXPECT_EQ(c.read(detectors[c.kind]), c.expected) << c.name;
        for (int type = 1; type <= 5; ++type) {
            if (type == c.kind) continue;
            int got = -1;
            std::string said = LoggedBy([&] { got = c.read(detectors[type]); });
            // A refusal answers 0, which can also be a genuine value:
            // RedLightDetector_get_CalculateMetrics is 0 on its own kind. The log line checked
            // next is what identifies the refusal.
            EXPECT_EQ(got, 0) << c.name << " of type " << type;
            // The detector is named by its id, 9 + type, so type 2 gives "detector 11 is not a ".
            // The text stops before the name of the kind, which lets one check serve all three
            // kinds.
            EXPECT_EQ(Count(said, std::string("[DLL] ") + c.name + ": detector " + std::to_string(9 + type) +
                                      " is not a "),
                      1u)
                << c.name << " of type " << type << " logged: " << said;
        }
    }
    for (int type = 1; type <= 5; ++type) K(Detector_Release)(detectors[type]);
}

// ---- the session's objects ----

TEST_F(ApplicationExportsTest, DetectorsTrafficLightsAndRegionsShowTheUnitsRecords)
{
    Start();
    // Loops expected per detector, indexed by type; element 0 only fills the place of a type that
    // does not exist.
    const int loops[6] = {0, 2, 5, 1, 2, 1};
    for (int index = 0; index < SessionUnit::kDetectorsCount; ++index) {
        KeltoDetector* d = K(Unit_get_Detectors_Item)(unit, index);
        ASSERT_NE(d, nullptr);
        // The fake unit's detectors lie in the list in order of type: position 0 has id 10 and
        // type 1, position 4 has id 14 and type 5.
        int type = index + 1;
        EXPECT_EQ(K(Detector_get_Id)(d), 10 + index);
        EXPECT_EQ(K(Detector_get_Type)(d), type);
        EXPECT_EQ(K(Detector_get_Unit)(d), unit);
        EXPECT_EQ(K(Detector_get_SummariesPeriod)(d), 15);
        for (auto flag : {K(Detector_get_AreIncidencesEnabled), K(Detector_get_AreSummariesEnabled),
                          K(Detector_get_SendRealTimeInformation), K(Detector_get_SendIncidences),
                          K(Detector_get_SendSummaries)})
            EXPECT_EQ(flag(d), 1) << "type " << type;
        KeltoRegion* area = K(Detector_get_Coordinates)(d);
        ASSERT_NE(area, nullptr);
        const int corners[8] = {K(Region_get_X1)(area), K(Region_get_Y1)(area), K(Region_get_X2)(area),
                                K(Region_get_Y2)(area), K(Region_get_X3)(area), K(Region_get_Y3)(area),
                                K(Region_get_X4)(area), K(Region_get_Y4)(area)};
        // Four x, y pairs going round the rectangle: (10, 10), (1000, 10), (1000, 900), (10, 900).
        const int expected[8] = {10, 10, 1000, 10, 1000, 900, 10, 900};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(corners[i], expected[i]) << "type " << type << " corner value " << i;
        EXPECT_EQ(K(Detector_get_LoopsCoordinates_Count)(d), loops[type]) << "type " << type;
        for (int loop = 0; loop < loops[type]; ++loop) {
            KeltoRegion* region = K(Detector_get_LoopsCoordinates_Item)(d, loop);
            ASSERT_NE(region, nullptr);
            // Loops start to the right of the area's left edge at 10.
            EXPECT_GT(K(Region_get_X1)(region), 10) << "type " << type << " loop " << loop;
            // Corner 3 lies 890 below corner 1, the same as the area's 900 - 10, so each loop
            // spans the full height of its detector.
            EXPECT_EQ(K(Region_get_Y3)(region) - K(Region_get_Y1)(region), 890);
        }
        // Comes after the last use of the regions. They are read without references of their own,
        // so the detector is held as long as they are in use.
        K(Detector_Release)(d);
    }
    EXPECT_EQ(K(Unit_get_Detectors_Id)(unit, 99), nullptr);

    KeltoTrafficLight* light = K(Unit_get_TrafficLights_Id)(unit, SessionUnit::kTrafficLightId);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(K(TrafficLight_get_Id)(light), SessionUnit::kTrafficLightId);
    EXPECT_EQ(K(TrafficLight_get_NumLights)(light), 3);
    EXPECT_EQ(K(TrafficLight_get_Lights_Count)(light), 3);
    // One row per lamp: x, y, radius, type. The types are not in ascending order, so a list that
    // had been sorted or renumbered would fail.
    const int lamps[3][4] = {{100, 50, 8, 0}, {100, 70, 8, 2}, {100, 90, 9, 1}};
    for (int i = 0; i < 3; ++i) {
        KeltoLight* lamp = K(TrafficLight_get_Lights_Item)(light, i);
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(K(Light_get_X)(lamp), lamps[i][0]) << i;
        EXPECT_EQ(K(Light_get_Y)(lamp), lamps[i][1]) << i;
        EXPECT_EQ(K(Light_get_Radius)(lamp), lamps[i][2]) << i;
        EXPECT_EQ(K(Light_get_Type)(lamp), lamps[i][3]) << i;
    }
    K(TrafficLight_Release)(light);
    EXPECT_EQ(K(UnitStatus_get_Status)(K(Unit_get_Status)(unit)), 1);
    EXPECT_NE(K(Unit_get_Configuration)(unit), nullptr);
}

TEST_F(ApplicationExportsTest, AHandedOutDetectorOutlivesTheReloadOfItsUnit)
{
    Start(1);
    // Position 3 holds the red light detector with id 13, which is read again through this same
    // handle after the reload.
    KeltoDetector* kept = K(Unit_get_Detectors_Item)(unit, 3);
    ASSERT_NE(kept, nullptr);
    // The queries of the first load, taken as a baseline before the reload is provoked.
    size_t loads = unit_.Received(fake::msg::kDetectorInfoQuery).size();
    // A new start-up time in the next status poll makes the library load the unit's items again.
    unit_.SetUpTime(0x5678);
    ASSERT_TRUE(fake::WaitFor([&] {
        // The first load already asked for the light once, so a second query marks the reload, and
        // the count of 1 shows that its answer was taken in. The detector queries are counted next
        // without another wait, so the light query is relied on to come after them.
        return unit_.Received(fake::msg::kLightInfoQuery).size() >= 2 &&
               K(Unit_get_TrafficLights_Count)(unit) == 1;
    })) << Log();
    EXPECT_GE(unit_.Received(fake::msg::kDetectorInfoQuery).size(), loads + SessionUnit::kDetectorsCount);
    KeltoDetector* fresh = K(Unit_get_Detectors_Item)(unit, 3);
    ASSERT_NE(fresh, nullptr);
    // Comparing addresses is meaningful only because kept still has its reference: a freed
    // object's address could be given to the new one.
    EXPECT_NE(fresh, kept);
    // The old object is still the application's: readable until released.
    EXPECT_EQ(K(Detector_get_Id)(kept), 13);
    EXPECT_EQ(K(RedLightDetector_get_DelayTime)(kept), 250);
    K(Detector_Release)(kept);
    K(Detector_Release)(fresh);
}

TEST_F(ApplicationExportsTest, AnyNonZeroTaskValueReachesTheWireAsOne)
{
    Start();
    // 256 has a low byte of 0, so a value merely cut to one byte would arrive as 0. Expecting 1
    // shows that it is turned into a flag first.
    ASSERT_EQ(K(Unit_SetUnitTasks)(unit, 256), 1) << Log();
    std::vector<fake::Frame> unitTasks = unit_.Received(fake::msg::kSetUnitTasksQuery);
    ASSERT_EQ(unitTasks.size(), 1u);
    EXPECT_EQ(unitTasks[0].payload.at(0), 1);

    // The five values 256, 0, -1, 2, 1 have to arrive as 1, 0, 1, 1, 1: zero stays zero, and a
    // negative value counts as set.
    ASSERT_EQ(K(Unit_SetDetectorTasks)(unit, 10, 256, 0, -1, 2, 1), 1) << Log();
    std::vector<fake::Frame> detectorTasks = unit_.Received(fake::msg::kSetDetectorTasksQuery);
    ASSERT_EQ(detectorTasks.size(), 1u);
    const uint8_t expected[5] = {1, 0, 1, 1, 1};
    // The flags begin at byte 4 of the payload, one byte each.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(detectorTasks[0].payload.at(4 + i), expected[i]) << "flag " << i;

    int flag = -1;
    EXPECT_EQ(K(Unit_GetUnitTasks)(unit, &flag), 1);
    EXPECT_EQ(flag, 1);
    // -1 is not a possible answer, so an output the call left unwritten shows up.
    int flags[5] = {-1, -1, -1, -1, -1};
    EXPECT_EQ(K(Unit_GetDetectorTasks)(unit, 10, &flags[0], &flags[1], &flags[2], &flags[3], &flags[4]), 1);
    // The fourth flag is 0 although 1 was sent for it above. The getter therefore has to report
    // the unit's reply and not the values last set.
    const int answered[5] = {1, 0, 1, 0, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(flags[i], answered[i]) << "flag " << i;
    // The loaded detector took the answer: summaries computed, incidences detected, summaries sent, ...
    KeltoDetector* d = K(Unit_get_Detectors_Id)(unit, 10);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(K(Detector_get_AreSummariesEnabled)(d), 1);
    EXPECT_EQ(K(Detector_get_AreIncidencesEnabled)(d), 0);
    EXPECT_EQ(K(Detector_get_SendSummaries)(d), 1);
    // Follows the fourth flag of the reply, 0, and not the value 2 passed to
    // Unit_SetDetectorTasks.
    EXPECT_EQ(K(Detector_get_SendIncidences)(d), 0);
    EXPECT_EQ(K(Detector_get_SendRealTimeInformation)(d), 1);
    K(Detector_Release)(d);
}

TEST_F(ApplicationExportsTest, QueriesAnswerWhatTheUnitSent)
{
    Start();
    KeltoVersionInformation* version = K(Unit_GetVersion)(unit);
    EXPECT_EQ(K(VersionInformation_get_Major)(version), 1);
    EXPECT_EQ(K(VersionInformation_get_Minor)(version), 5);
    EXPECT_EQ(K(VersionInformation_get_Revision)(version), 0);

    KeltoRealTimeInformation* information = K(Unit_GetRealTimeInformation)(unit, 12);
    ASSERT_NE(information, nullptr) << Log();
    EXPECT_EQ(K(RealTimeInformation_get_DetectorId)(information), 12);
    // Detector 12 is loaded with type 3, yet 1 is expected here: the type comes from the unit's
    // message and not from the loaded detector.
    EXPECT_EQ(K(RealTimeInformation_get_DetectorType)(information), 1);
    EXPECT_EQ(K(RealTimeInformation_get_Timestamp_Seconds)(information), 1700000000);
    EXPECT_EQ(K(RealTimeInformation_get_Timestamp_USeconds)(information), 250000);
    EXPECT_EQ(K(RealTimeInformation_get_Speed)(information), 87);
    EXPECT_EQ(K(RealTimeInformation_get_Length)(information), 4200);
    EXPECT_EQ(K(RealTimeInformation_get_WrongWay)(information), 1);
    EXPECT_EQ(K(RealTimeInformation_get_Occupation)(information), 40);
    EXPECT_EQ(K(RealTimeInformation_get_IsOccupied)(information), 1);
    // An object obtained by a query belongs to the caller, just like one handed out by a list.
    K(RealTimeInformation_Release)(information);

    int inputs = 0, outputs = 0;
    EXPECT_EQ(K(Unit_GetIOValues)(unit, &inputs, &outputs), 1);
    EXPECT_EQ(inputs, 5);
    EXPECT_EQ(outputs, 9);
    EXPECT_EQ(K(Unit_ActivateOutput)(unit, 3, 500), 1);
    EXPECT_EQ(K(Unit_Reboot)(unit), 1);

    // The snapshot's arrays: 40 and 3 ints, then canaries that must stay.
    std::vector<char> picture(SessionUnit::Snapshot().size() + 10, '\x5A');
    int size = 0, focus = 0, detectors = 0, lights = 0;
    // One element more than the 40 and 3 the call may fill; the last of each is the canary.
    int states[41], red[4];
    std::fill(std::begin(states), std::end(states), -7);
    std::fill(std::begin(red), std::end(red), -7);
    // The capacity passed is ten bytes more than the picture needs, so the size reported back has
    // to be the picture's own and not the buffer's.
    ASSERT_EQ(K(Unit_GetSnapshot)(unit, 640, 480, 16, 8, 1, 0, static_cast<int>(picture.size()), picture.data(), &size,
                                  &focus, &detectors, states, &lights, red, &inputs, &outputs),
              1)
        << Log();
    EXPECT_EQ(size, static_cast<int>(SessionUnit::Snapshot().size()));
    EXPECT_EQ(Bytes(picture.begin(), picture.begin() + size), SessionUnit::Snapshot());
    EXPECT_EQ(focus, 7);
    EXPECT_EQ(detectors, 2);
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[1], 0);
    EXPECT_EQ(states[40], -7);
    EXPECT_EQ(lights, 1);
    EXPECT_EQ(red[0], 1);
    EXPECT_EQ(red[3], -7);
    EXPECT_EQ(inputs, 5);
    EXPECT_EQ(outputs, 9);
    // The four edges reach the wire in its own order: bottom, left, top, right.
    std::vector<fake::Frame> queries = unit_.Received(fake::msg::kSnapshotQuery);
    ASSERT_FALSE(queries.empty());
    const Bytes& q = queries[0].payload;
    // The call passed 640, 480, 16, 8, which puts the right edge first. On the wire that first
    // argument moves to the end.
    const int wire[4] = {480, 16, 8, 640};
    // Each edge is two bytes, low byte first: 480 is sent as 0xE0, 0x01 and read back as 224 +
    // 256.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(q.at(2 * i) | (q.at(2 * i + 1) << 8), wire[i]) << "edge " << i;
}

TEST_F(ApplicationExportsTest, AnIncidenceComesWithItsPicturesAndVideoAndIsFoundInTheHistoric)
{
    Start();
    KeltoIncidence* incidence = AwaitIncidence();
    ASSERT_NE(incidence, nullptr) << Log();
    EXPECT_EQ(K(Incidence_get_Id)(incidence), SessionUnit::kIncidenceId);
    EXPECT_EQ(K(Incidence_get_Type)(incidence), 1);
    EXPECT_EQ(K(Incidence_get_DetectorId)(incidence), 13);
    EXPECT_EQ(K(Incidence_get_DetectorType)(incidence), 4);
    EXPECT_EQ(K(Incidence_get_Speed)(incidence), 55);
    EXPECT_EQ(K(Incidence_get_DelayTime)(incidence), 250);
    EXPECT_EQ(K(Incidence_get_ElapsedTime)(incidence), 1200);
    EXPECT_EQ(K(Incidence_get_AmberLightTime)(incidence), 3000);
    EXPECT_EQ(K(Incidence_get_MaxStopTime)(incidence), 0);
    EXPECT_EQ(K(Incidence_get_TotalStoppedTime)(incidence), 0);
    ASSERT_EQ(K(Incidence_get_Images_Count)(incidence), 2);
    const int seconds[2] = {1700000100, 1700000101};
    for (int i = 0; i < 2; ++i) {
        KeltoImage* image = K(Incidence_get_Images_Item)(incidence, i);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(K(Image_get_Timestamp_Seconds)(image), seconds[i]);
        EXPECT_EQ(K(Image_get_Timestamp_USeconds)(image), 100 * (i + 1));
        // Far larger than the test pictures, so the returned size, and not the capacity, must
        // decide how many bytes are compared.
        std::vector<char> bytes(5242880);
        int size = K(Image_get_Buffer)(image, bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_EQ(size, static_cast<int>(SessionUnit::Picture(i).size())) << i;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + size), SessionUnit::Picture(i)) << i;
        // One byte too few gives -1. Unlike a text, a picture is not reported as copied when it
        // does not fit.
        EXPECT_EQ(K(Image_get_Buffer)(image, bytes.data(), size - 1), -1) << i;
        K(Image_Release)(image);
    }
    KeltoVideo* video = K(Incidence_get_Video)(incidence);
    ASSERT_NE(video, nullptr) << Log();
    EXPECT_EQ(K(Video_get_Width)(video), 640);
    EXPECT_EQ(K(Video_get_Height)(video), 480);
    EXPECT_EQ(K(Video_get_IniTimestamp_Seconds)(video), 1700000098);
    EXPECT_EQ(K(Video_get_IniTimestamp_USeconds)(video), 5);
    EXPECT_EQ(K(Video_get_EndTimestamp_Seconds)(video), 1700000102);
    EXPECT_EQ(K(Video_get_EndTimestamp_USeconds)(video), 6);
    // Agrees with the two timestamps: from ...098 to ...102 is 4 seconds, given here as 4000.
    EXPECT_EQ(K(Video_get_Duration)(video), 4000);
    EXPECT_EQ(K(Video_get_Framerate)(video), 10);
    char path[512];
    // A length below the buffer's size means the path is complete and terminated, which reading
    // the file and later removing it both depend on.
    ASSERT_LT(K(Video_get_Location)(video, path, sizeof path), static_cast<int>(sizeof path));
    std::string file = fake::ReadFile(path);
    EXPECT_EQ(Bytes(file.begin(), file.end()), SessionUnit::Video()) << path;
    K(Video_Release)(video);

    KeltoHistoricIncidences* historic = K(Unit_get_HistoricIncidences)(unit);
    // -1 in both places sets no restriction. The position is set anew with a Move call after each
    // SetFilter.
    K(HistoricIncidences_SetFilter)(historic, -1, -1);
    K(HistoricIncidences_MoveFirst)(historic);
    KeltoIncidence* stored = K(HistoricIncidences_get_Current)(historic);
    ASSERT_NE(stored, nullptr) << Log();
    EXPECT_EQ(K(Incidence_get_Id)(stored), SessionUnit::kIncidenceId);
    // The current item is handed out with its own reference, separate from the one the callback
    // kept.
    K(Incidence_Release)(stored);
    // No second incidence follows, so the move reports 0.
    EXPECT_EQ(K(HistoricIncidences_MoveNext)(historic), 0);
    K(HistoricIncidences_SetFilter)(historic, 5, -1);  // stopped car only: nothing
    K(HistoricIncidences_MoveLast)(historic);
    // A filter that matches nothing leaves no current item even after a move, and a further move
    // reports 0.
    EXPECT_EQ(K(HistoricIncidences_get_Current)(historic), nullptr);
    EXPECT_EQ(K(HistoricIncidences_MovePrevious)(historic), 0);

    // Without its file there is no video (the incidence still names its path).
    ASSERT_EQ(std::remove(path), 0);
    // The same incidence gave a video a moment ago, so the file has to be looked for at the time
    // of each call and not remembered from the first.
    EXPECT_EQ(K(Incidence_get_Video)(incidence), nullptr);
}

TEST_F(ApplicationExportsTest, AnIncidenceWithoutVideoGivesNoVideo)
{
    Start();
    KeltoIncidence* incidence = AwaitIncidence(false);
    ASSERT_NE(incidence, nullptr) << Log();
    // The pictures arrive as usual; only the video is left out.
    EXPECT_EQ(K(Incidence_get_Images_Count)(incidence), 2);
    EXPECT_EQ(K(Incidence_get_Video)(incidence), nullptr);
    // The library must not even ask the unit for a video when the incidence announces none.
    EXPECT_TRUE(unit_.Received(fake::msg::kVideoQuery).empty());
}

TEST_F(ApplicationExportsTest, SummariesAndRealTimeInformationArriveThroughTheirCallbacks)
{
    Start();
    unit_.SendSummary();
    unit_.SendRealTime();
    ASSERT_TRUE(fake::WaitFor([] { return Taken(&Received::summary) && Taken(&Received::realTime); })) << Log();
    // Borrowed from Got() and released by TearDown, unlike the stored summary further down, which
    // the test releases itself.
    KeltoSummary* s = Taken(&Received::summary);
    EXPECT_EQ(K(Summary_get_DetectorId)(s), 10);
    EXPECT_EQ(K(Summary_get_DetectorType)(s), 1);
    EXPECT_EQ(K(Summary_get_Begin)(s), 1700000000);
    EXPECT_EQ(K(Summary_get_End)(s), 1700000060);
    EXPECT_EQ(K(Summary_get_Volume)(s), 10);
    EXPECT_EQ(K(Summary_get_AvgSpeed)(s), 64);
    EXPECT_EQ(K(Summary_get_AvgLength)(s), 4500);
    EXPECT_EQ(K(Summary_get_AvgHeadway)(s), 6);
    ASSERT_EQ(K(Summary_get_SpeedsDistribution_Count)(s), 3);
    ASSERT_EQ(K(Summary_get_SpeedsUpperLimit_Count)(s), 2);
    EXPECT_EQ(K(Summary_get_SpeedsDistribution_Item)(s, 1), 5);
    EXPECT_EQ(K(Summary_get_SpeedsUpperLimit_Item)(s, 1), 90);
    // Lists the unit sent empty have a count of 0 and are not an error.
    EXPECT_EQ(K(Summary_get_LengthsDistribution_Count)(s), 0);
    EXPECT_EQ(K(Summary_get_OccupationsUpperLimit_Count)(s), 0);

    KeltoHistoricSummaries* historic = K(Unit_get_HistoricSummaries)(unit);
    // Type 1 and detector 10, the values of the summary just received, so the filter has to let it
    // through.
    K(HistoricSummaries_SetFilter)(historic, 1, 10);
    K(HistoricSummaries_MoveLast)(historic);
    KeltoSummary* stored = K(HistoricSummaries_get_Current)(historic);
    ASSERT_NE(stored, nullptr) << Log();
    EXPECT_EQ(K(Summary_get_Volume)(stored), 10);
    K(Summary_Release)(stored);
    // No move back from the last and, below, no move on from the first: together they show that
    // exactly one summary matches.
    EXPECT_EQ(K(HistoricSummaries_MovePrevious)(historic), 0);
    K(HistoricSummaries_MoveFirst)(historic);
    EXPECT_EQ(K(HistoricSummaries_MoveNext)(historic), 0);

    // This message names detector 11, another one than the summary's, so values mixed up between
    // the two callbacks would show.
    KeltoRealTimeInformation* r = Taken(&Received::realTime);
    EXPECT_EQ(K(RealTimeInformation_get_DetectorId)(r), 11);
    EXPECT_EQ(K(RealTimeInformation_get_DetectorType)(r), 2);
    EXPECT_EQ(K(RealTimeInformation_get_Timestamp_Seconds)(r), 1700000200);
    EXPECT_EQ(K(RealTimeInformation_get_Occupation)(r), 75);
    EXPECT_EQ(K(RealTimeInformation_get_IsOccupied)(r), 1);
    EXPECT_EQ(K(RealTimeInformation_get_WrongWay)(r), 0);
}

}  // namespace
