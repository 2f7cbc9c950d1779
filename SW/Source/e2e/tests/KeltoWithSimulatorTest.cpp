// ctest-labels: e2e threaded
// Kelto and MRSimu together: an application loads libKelto.so and supervises a real MRSimu over UDP on
// 127.0.0.1, once with plain datagrams and once enciphered. One MRSimu run per envelope; the steps follow one
// another as an application would take them, and what arrives is checked against the simulator's own files
// with tools of their own (djpeg, xmllint, byte comparison).
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ClientConfig.h"
#include "E2eHelpers.h"
#include "FakeUnit.h"
#include "FolderEntries.h"
#include "KeltoLibrary.h"
#include "SampleFixtures.h"
#include "SimulatorProcess.h"

namespace {

using e2e::Callbacks;

// Needed by ConfigurationSession only and unrelated to the envelope's password. The test does not
// write it into the simulator's files, so it has to agree with what SimulatorLayout provides.
const char* const kConfigurationPassword = "kelto";

// ---- the simulator's files, written at run time ----

struct LampFile {
    const char* word;
    int type;  // as Light_get_Type gives it
    int x, y, radius;
};

// The order counts: entry i is written as section Light1_(i+1) and expected back as lamp i. The
// type is not the index: amber stands second but has type 2, green stands third and has type 1.
const LampFile kLamps[] = {
    {"RED", 0, 2480, 152, 48},
    {"AMBER", 2, 2480, 276, 48},
    {"GREEN", 1, 2480, 400, 48},
};

// One detector of every kind; the values the test writes and then expects through the library.
struct DetectorFile {
    // The tables below fill these fields by position, so a field added in the middle shifts every
    // value after it in each row. A field that a kind of detector does not use holds 0, and
    // DetectorsFileText writes no key for most of those.
    int id;
    const char* word;
    int type;   // as Detector_get_Type gives it
    int loops;  // as Detector_get_LoopsCoordinates_Count gives it
    // x and y of the four corners in turn, the order in which the file lists them and in which
    // Detectors() reads them back from the region.
    int coordinates[8];
    int incidences, summaries, realTime, sendIncidences, sendSummaries, period;
    int calculateMetrics, distance, length;              // speed and red light
    int delay, light, redInput, amberInput, video, pre, post;  // red light and stopped car
    int maxStop;
};

// DunmarrowPXPlus: a red-light and a stopped-car detector on the lane, with video.
const std::vector<DetectorFile> kDunmarrowDetectors = {
    // id, word, type, loops, coordinates,
    //   incidences, summaries, realTime, sendIncidences, sendSummaries, period, metrics, distance, length,
    //   delay, light, redInput, amberInput, video, pre, post, maxStop
    {1, "RED_LIGHT", 4, 2, {1920, 1320, 2200, 1320, 2200, 1800, 1920, 1800},
     1, 0, 0, 1, 0, 0, 1, 3000, 6000, 500, 1, 0, 1, 1, 2000, 2000, 0},
    {2, "STOPPED_CAR", 5, 1, {1920, 320, 2200, 320, 2200, 720, 1920, 720},
     1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 3000},
};

// TenbrookeMRPlus: speed, presence and queue detectors with real-time information and summaries.
const std::vector<DetectorFile> kTenbrookeDetectors = {
    {1, "SPEED", 1, 2, {1920, 1320, 2200, 1320, 2200, 1800, 1920, 1800},
     0, 1, 1, 0, 1, 5, 1, 3000, 6000, 0, 0, 0, 0, 0, 0, 0, 0},
    {2, "PRESENCE", 3, 1, {1920, 1200, 2200, 1200, 2200, 800, 1920, 800},
     0, 1, 1, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {3, "QUEUE", 2, 5, {1920, 760, 2200, 760, 2200, 160, 1920, 160},
     0, 1, 1, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// Builds Detectors.ini from the same tables the checks use, so that file and expectation cannot
// drift apart. The types fall into two groups: 1 to 3 (speed, queue, presence) get the summary
// keys, 4 and 5 (red light, stopped car) the incidence keys. The number of loops is not written;
// the library has to arrive at it by itself.
std::string DetectorsFileText(const std::vector<DetectorFile>& detectors, bool withLight)
{
    std::ostringstream out;
    out << "[Global]\nNumDetectors=" << detectors.size() << "\nNumTrafficLights=" << (withLight ? 1 : 0) << "\n";
    if (withLight)
        out << "[TrafficLight1]\nId=1\nNumLights=3\n";
    // The flag is part of the loop condition, so without a traffic light no lamp section is
    // written.
    for (size_t i = 0; withLight && i < 3; ++i)
        out << "[Light1_" << i + 1 << "]\nType=" << kLamps[i].word << "\nX=" << kLamps[i].x << "\nY=" << kLamps[i].y
            << "\nRadius=" << kLamps[i].radius << "\n";
    // Sections are numbered by position from 1, whatever the detector's Id is; NumDetectors above
    // has to agree with this count.
    int section = 0;
    for (const DetectorFile& d : detectors) {
        out << "[Detector" << ++section << "]\nId=" << d.id << "\nType=" << d.word << "\nCoordinates=";
        for (int i = 0; i < 8; ++i)
            out << (i ? "," : "") << d.coordinates[i];
        out << "\n";
        if (d.type <= 3)
            out << "AreSummariesEnabled=" << d.summaries << "\nSendSummaries=" << d.sendSummaries
                << "\nSendRealTimeInfo=" << d.realTime << "\nSummariesPeriod=" << d.period << "\n";
        else
            out << "AreIncidencesEnabled=" << d.incidences << "\nSendIncidences=" << d.sendIncidences << "\n";
        if (d.type == 1 || d.type == 4)
            out << "CalculateMetrics=" << d.calculateMetrics << "\nDistance=" << d.distance << "\nLength=" << d.length
                << "\n";
        if (d.type == 4)
            out << "DelayTime=" << d.delay << "\nAmberInput=" << d.amberInput << "\n";
        if (d.type == 5)
            out << "MaxStopTime=" << d.maxStop << "\n";
        // Both incidence kinds share these keys. The stopped-car row leaves video and both times
        // at 0, which are written as such.
        if (d.type >= 4)
            out << "TrafficLightId=" << d.light << "\nRedInput=" << d.redInput << "\nIsVideoEnabled=" << d.video
                << "\nPreVideoTimeMs=" << d.pre << "\nPostVideoTimeMs=" << d.post << "\n";
    }
    return out.str();
}

// Twenty seconds, repeated: a car on green, an input pulse, amber, red and a van crossing on red, both
// driving up the image over the red-light detector's L1 first, so the van's speed is measured.
const char* const kScenario =
    "0,TRAFFICLIGHT,GREEN\n"
    "0,STATUS,1\n"
    "0,CAR1,1,-8000\n"
    "4000,CAR1,1,40000\n"
    "0,INPUT,0,1\n"
    "2000,TRAFFICLIGHT,AMBER\n"
    "1000,INPUT,0,0\n"
    "2000,TRAFFICLIGHT,RED\n"
    "3000,VAN1,2,-8000\n"
    "4000,VAN1,2,40000\n"
    "2000,TRAFFICLIGHT,GREEN\n"
    "2000,STATUS,1\n";

// Twenty seconds, repeated: a car and a van driving up the image, the way the speed detector measures.
const char* const kTenbrookeScenario =
    "0,STATUS,1\n"
    "0,CAR1,1,-8000\n"
    "4000,CAR1,1,40000\n"
    "4000,VAN1,2,-8000\n"
    "4000,VAN1,2,40000\n"
    "8000,STATUS,1\n";

// ---- independent checks ----

std::string ReadAll(const std::string& path)
{
    // A missing or empty file gives an empty string and no error. Callers that compare two files
    // therefore assert first that the contents are not empty, or two missing files would count as
    // equal.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using e2e::Shell;

// djpeg's own reading of a JPEG: "P5 640 480" for a 640 x 480 grey picture.
std::string PnmHeader(const std::string& jpegPath)
{
    // djpeg writes "P5" for a grey picture and "P6" for a colour one. When it cannot decode the
    // file nothing is read, the three words stay empty and the result is two blanks, which no
    // expectation matches.
    const std::string pnm = Shell("djpeg -pnm '" + jpegPath + "' 2>/dev/null");
    std::istringstream in(pnm);
    std::string magic, width, height;
    in >> magic >> width >> height;
    return magic + " " + width + " " + height;
}

using e2e::XPath;

int XPathInt(const std::string& file, const std::string& path)
{
    // A missing node gives -999999 and not 0, so that it cannot pass for a value that is really
    // zero, such as a speed or a volume.
    const std::string text = XPath(file, path);
    return text.empty() ? -999999 : std::atoi(text.c_str());
}

std::vector<std::string> FilesIn(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> names;
    // The name has to be longer than the suffix, so a file called just ".xml" is left out. The
    // results carry the folder and can be opened as they are.
    for (const std::string& name : foldertest::Entries(folder))
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(folder + "/" + name);
    return names;
}

// For library calls that fill a text buffer. As a text of full length comes without a terminating
// zero, the buffer is one byte longer than the size the call is told: for 64 the vector has 65
// bytes, and the last one stays zero and ends the string.
std::string Text(const std::function<void(char*, int)>& get, int size)
{
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
    get(buffer.data(), size);
    return std::string(buffer.data());
}

// ---- the fixture: one MRSimu and one library per envelope ----

struct Envelope {
    // Becomes the last part of the test's name through the generator at the end of the file, so it
    // may hold only letters, digits and underscores.
    const char* name;
    const char* password;  // "Communications/Password" = "Network/Password"
};

// GoogleTest finds this overload by the argument's type and uses it in its messages; without it
// the struct would be shown as raw bytes.
void PrintTo(const Envelope& envelope, std::ostream* out) { *out << envelope.name; }

// Each step is a method that uses ASSERT, which leaves only the method it stands in. The tests
// therefore wrap every step in ASSERT_NO_FATAL_FAILURE to stop at the first one that fails. The
// steps are not independent: they share unit_, the held detectors and the state of both programs,
// so their order in the tests matters.
class KeltoWithSimulatorTest : public ::testing::TestWithParam<Envelope> {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no step runs without the
        // library. TearDown runs all the same, which is why it looks at initialized_ and layout_
        // first.
        ASSERT_NE(e2e::KeltoLibrary(), nullptr) << dlerror();
    }

    // The simulator's and the client's files for one product, with free ports.
    void Prepare(const char* product, const std::vector<DetectorFile>& detectors, bool withLight,
                 const char* scenario)
    {
        // Only the address is kept. The tables are constants of the namespace and outlive the
        // fixture; a temporary vector passed here would leave the pointer dangling.
        detectors_ = &detectors;
        scenario_ = scenario;
        detectorsText_ = DetectorsFileText(detectors, withLight);
        layout_.reset(new processtest::SimulatorLayout(product));
        ASSERT_TRUE(layout_->IsReady());
        ASSERT_NO_FATAL_FAILURE(WriteSimulatorFiles());
        ASSERT_NO_FATAL_FAILURE(WriteClientFiles());
    }

    // Runs after a full pass as well as after a step that failed halfway. Detectors and callback
    // objects go back while the library is still initialized, then the library is terminated, and
    // the simulator goes last. After a full pass the lists are empty and initialized_ is false, so
    // the library part does nothing more.
    void TearDown() override
    {
        ReleaseHeld();
        Callbacks::Get().ReleaseAll();
        if (initialized_)
            K(System_Terminate)();
        initialized_ = false;
        simulator_.Kill();
        if (HasFailure() && layout_) {
            std::fprintf(stderr, "---- MRSimu standard error (tail) ----\n%s\n", Tail(simulator_.Stderr()).c_str());
            std::fprintf(stderr, "---- Kelto log (tail) ----\n%s\n", Tail(ReadAll(clientLog_)).c_str());
        }
    }

    static std::string Tail(const std::string& text)
    {
        return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
    }

    void WriteSimulatorFiles()
    {
        const std::string globals = layout_->Config("Globals.ini");
        // Written from the stored text, which ConfigurationSession later compares with the file on
        // disk.
        fake::WriteFile(layout_->Config("Detectors.ini"), detectorsText_);
        fake::WriteFile(layout_->Config("Simulation.ini"), scenario_);
        // Without videos the description would name no video file and CheckAgainstSimulator would
        // stop there.
        ASSERT_TRUE(sampletest::SetKey(globals, "Global", "GenerateVideos", "1"));
        ASSERT_TRUE(sampletest::SetKey(globals, "IO", "UsedInputs", "0"));
        // WriteClientFiles gives the library the same parameter as "Network/Password". Both ends
        // need the same value; the empty one selects plain datagrams.
        ASSERT_TRUE(sampletest::SetKey(globals, "Communications", "Password", GetParam().password));
    }

    void WriteClientFiles()
    {
        clientFolder_ = layout_->Root() + "/client";
        ASSERT_EQ(::mkdir(clientFolder_.c_str(), 0700), 0);
        clientConfig_ = clientFolder_ + "/Kelto.ini";
        clientLog_ = clientFolder_ + "/log/Kelto.log";
        fake::ClientConfig config = e2e::OneUnitConfig(*layout_, layout_->ListeningPort());
        // This period, the timeout and the retries bear on how soon a silent unit is noticed.
        // StopAndContinue allows 20 s for that, so larger values here may need a longer wait
        // there.
        config.Set("Units/MonitoringPeriod", 2);
        config.Set("Network/Timeout", 300);
        config.Set("Network/Retries", 3);
        config.Set("Network/Password", GetParam().password);
        config.Write(clientConfig_);
    }

    void StartBoth()
    {
        // Set before the call and not after it, so that TearDown terminates the library even when
        // the initialization fails partway and the assertion leaves this method.
        initialized_ = true;
        ASSERT_EQ(K(System_Initialize)(clientConfig_.c_str(), clientLog_.c_str(), &Callbacks::OnRealTime,
                                       &Callbacks::OnIncidence, &Callbacks::OnSummary, &Callbacks::OnNotification,
                                       &Callbacks::OnInputChanged),
                  1)
            << ReadAll(clientLog_);
        // Started after the library, so that somebody is already listening when the simulator
        // sends its start-up notification, which the next step waits for.
        ASSERT_TRUE(simulator_.Start(layout_->WorkFolder(), layout_->Arguments(), layout_->Root()));
    }

    // Notifications of unit 1 with that code (and status, unless -1) from position from on; under the lock.
    static int NotificationsWith(int code, int status, size_t from = 0)
    {
        // Takes no lock of its own, as it is called from within WaitFor's conditions.
        // NotificationCount does lock and must therefore stay outside of them: the mutex is not
        // recursive.
        const std::vector<e2e::NotificationSeen>& all = Callbacks::Get().notifications;
        int n = 0;
        for (size_t i = from; i < all.size(); ++i)
            n += all[i].code == code && all[i].unitId == 1 && (status < 0 || all[i].status == status) ? 1 : 0;
        return n;
    }

    // Gives the position from which later searches start, so that notifications of an earlier
    // phase are not taken for new ones. With 5 entries seen, a search from 5 looks only at what
    // came afterwards.
    static size_t NotificationCount()
    {
        std::lock_guard<std::mutex> lock(Callbacks::Get().Mutex());
        return Callbacks::Get().notifications.size();
    }

    void ReleaseHeld()
    {
        for (KeltoDetector* detector : heldDetectors_)
            K(Detector_Release)(detector);
        // Emptied so that a second call, from TearDown after ReleaseAndTerminate, does not release
        // the same handles again.
        heldDetectors_.clear();
    }

    // ---- the steps ----

    void StartNotification()
    {
        // Any status will do here, hence the -1. Later steps rely on this one having passed: the
        // library loads the unit's detectors on the same notification.
        ASSERT_TRUE(Callbacks::Get().WaitFor([&] { return NotificationsWith(1, -1) > 0; }, 10000))
            << "no start-up notification of unit 1 within 10 s";
    }

    void UnitsAndAddresses()
    {
        EXPECT_EQ(K(System_get_Units_Count)(), 1);
        // Sets the handle the later steps work with, so this step has to come before them.
        unit_ = K(System_get_Units_Id)(1);
        ASSERT_NE(unit_, nullptr);
        // One lookup goes by index from 0 and the other by id, so index 0 and id 1 must give the
        // same handle, and index 1 is already past the end.
        EXPECT_EQ(K(System_get_Units_Item)(0), unit_);
        EXPECT_EQ(K(System_get_Units_Item)(1), nullptr);
        EXPECT_EQ(K(Unit_get_Id)(unit_), 1);
        // The text rule: a buffer as long as the text holds it without a terminating zero.
        char exact[9];
        // Filled with 'x' so that a byte the library leaves alone shows up. The address has
        // exactly 9 characters, so the comparison below gives the length itself instead of looking
        // for a zero.
        std::memset(exact, 'x', sizeof exact);
        K(Unit_get_IpAddress)(unit_, exact, 9);
        EXPECT_EQ(std::string(exact, 9), "127.0.0.1");
        char wide[32];
        std::memset(wide, 'x', sizeof wide);
        K(Unit_get_IpAddress)(unit_, wide, 32);
        EXPECT_EQ(std::string(wide), "127.0.0.1");
        // The rest of a larger buffer has to be zeroed completely and not just terminated: 32
        // bytes less 9 of text leave 23.
        EXPECT_EQ(std::string(wide + 9, 23), std::string(23, '\0'));
    }

    void Version(const std::string& name)
    {
        KeltoVersionInformation* version = K(Unit_GetVersion)(unit_);
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(Text([&](char* b, int s) { K(VersionInformation_get_Name)(version, b, s); }, 64), name);
        EXPECT_EQ(K(VersionInformation_get_Major)(version), 1);
        EXPECT_EQ(K(VersionInformation_get_Minor)(version), 5);
        EXPECT_EQ(K(VersionInformation_get_Revision)(version), 0);
    }

    void Detectors()
    {
        // The count is polled from within the wait, as no callback of its own tells that loading
        // has ended.
        const int expected = static_cast<int>(detectors_->size());
        // The start-up notification loads them; the library may still be at it.
        ASSERT_TRUE(Callbacks::Get().WaitFor([&] { return K(Unit_get_Detectors_Count)(unit_) == expected; }, 10000))
            << "detectors loaded: " << K(Unit_get_Detectors_Count)(unit_);
        for (const DetectorFile& d : *detectors_) {
            SCOPED_TRACE("detector " + std::to_string(d.id) + " " + d.word);
            KeltoDetector* detector = K(Unit_get_Detectors_Id)(unit_, d.id);
            ASSERT_NE(detector, nullptr);
            // Stored before the checks, so that the handle is still released when one of the
            // assertions below leaves the method.
            heldDetectors_.push_back(detector);
            EXPECT_EQ(K(Detector_get_Unit)(detector), unit_);
            EXPECT_EQ(K(Detector_get_Id)(detector), d.id);
            EXPECT_EQ(K(Detector_get_Type)(detector), d.type);
            KeltoRegion* region = K(Detector_get_Coordinates)(detector);
            ASSERT_NE(region, nullptr);
            const int corners[8] = {K(Region_get_X1)(region), K(Region_get_Y1)(region), K(Region_get_X2)(region),
                                    K(Region_get_Y2)(region), K(Region_get_X3)(region), K(Region_get_Y3)(region),
                                    K(Region_get_X4)(region), K(Region_get_Y4)(region)};
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(corners[i], d.coordinates[i]) << "coordinate " << i;
            // The file gives only four corners, the loops are derived from them: two for speed and
            // red light, one for presence and stopped car, five for the queue. Indexes 0 to loops
            // - 1 must exist and the next one must give null.
            EXPECT_EQ(K(Detector_get_LoopsCoordinates_Count)(detector), d.loops);
            for (int i = 0; i < d.loops; ++i)
                EXPECT_NE(K(Detector_get_LoopsCoordinates_Item)(detector, i), nullptr) << "loop " << i;
            EXPECT_EQ(K(Detector_get_LoopsCoordinates_Item)(detector, d.loops), nullptr);
            // The branches follow those of DetectorsFileText, so that only values that were really
            // written to the file are expected. A key added there needs its check here.
            if (d.type <= 3) {
                EXPECT_EQ(K(Detector_get_AreSummariesEnabled)(detector), d.summaries);
                EXPECT_EQ(K(Detector_get_SendSummaries)(detector), d.sendSummaries);
                EXPECT_EQ(K(Detector_get_SendRealTimeInformation)(detector), d.realTime);
                EXPECT_EQ(K(Detector_get_SummariesPeriod)(detector), d.period);
            } else {
                EXPECT_EQ(K(Detector_get_AreIncidencesEnabled)(detector), d.incidences);
                EXPECT_EQ(K(Detector_get_SendIncidences)(detector), d.sendIncidences);
            }
            if (d.type == 1) {
                EXPECT_EQ(K(SpeedDetector_get_CalculateMetrics)(detector), d.calculateMetrics);
                EXPECT_EQ(K(SpeedDetector_get_Distance)(detector), d.distance);
                EXPECT_EQ(K(SpeedDetector_get_Length)(detector), d.length);
            }
            if (d.type == 4) {
                EXPECT_EQ(K(RedLightDetector_get_CalculateMetrics)(detector), d.calculateMetrics);
                EXPECT_EQ(K(RedLightDetector_get_Distance)(detector), d.distance);
                EXPECT_EQ(K(RedLightDetector_get_Length)(detector), d.length);
                EXPECT_EQ(K(RedLightDetector_get_DelayTime)(detector), d.delay);
                EXPECT_EQ(K(RedLightDetector_get_TrafficLightId)(detector), d.light);
                EXPECT_EQ(K(RedLightDetector_get_RedInput)(detector), d.redInput);
                EXPECT_EQ(K(RedLightDetector_get_AmberInput)(detector), d.amberInput);
                EXPECT_EQ(K(RedLightDetector_get_IsVideoEnabled)(detector), d.video);
                EXPECT_EQ(K(RedLightDetector_get_PreVideoTimeMs)(detector), d.pre);
                EXPECT_EQ(K(RedLightDetector_get_PostVideoTimeMs)(detector), d.post);
            }
            if (d.type == 5) {
                EXPECT_EQ(K(StoppedCarDetector_get_MaxStopTime)(detector), d.maxStop);
                EXPECT_EQ(K(StoppedCarDetector_get_TrafficLightId)(detector), d.light);
                EXPECT_EQ(K(StoppedCarDetector_get_RedInput)(detector), d.redInput);
                EXPECT_EQ(K(StoppedCarDetector_get_IsVideoEnabled)(detector), d.video);
            }
        }
        // An id that no table uses gives null and no error.
        EXPECT_EQ(K(Unit_get_Detectors_Id)(unit_, 99), nullptr);
    }

    void TrafficLights()
    {
        ASSERT_EQ(K(Unit_get_TrafficLights_Count)(unit_), 1);
        KeltoTrafficLight* light = K(Unit_get_TrafficLights_Id)(unit_, 1);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(K(TrafficLight_get_Unit)(light), unit_);
        EXPECT_EQ(K(TrafficLight_get_Id)(light), 1);
        EXPECT_EQ(K(TrafficLight_get_NumLights)(light), 3);
        ASSERT_EQ(K(TrafficLight_get_Lights_Count)(light), 3);
        // The lamps are reached through the light and not released one by one, so all reading is
        // done before the light itself is released below.
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("lamp " + std::to_string(i));
            KeltoLight* lamp = K(TrafficLight_get_Lights_Item)(light, i);
            ASSERT_NE(lamp, nullptr);
            EXPECT_EQ(K(Light_get_X)(lamp), kLamps[i].x);
            EXPECT_EQ(K(Light_get_Y)(lamp), kLamps[i].y);
            EXPECT_EQ(K(Light_get_Radius)(lamp), kLamps[i].radius);
            EXPECT_EQ(K(Light_get_Type)(lamp), kLamps[i].type);
        }
        EXPECT_EQ(K(TrafficLight_get_Lights_Item)(light, 3), nullptr);
        K(TrafficLight_Release)(light);
    }

    // The unit's tasks, and the tasks of one detector changed, read back and restored.
    void Tasks(int detectorId)
    {
        // Unit tasks: input changes on, read back, then the scenario's input pulse reaches the callback.
        ASSERT_EQ(K(Unit_SetUnitTasks)(unit_, 1), 1);
        // Starts at -1, a value the unit does not report, so that a call that succeeds without
        // filling it in is noticed. The flags below start the same way. The setting stays on
        // afterwards, because InputChanged needs it.
        int sendInputChanges = -1;
        ASSERT_EQ(K(Unit_GetUnitTasks)(unit_, &sendInputChanges), 1);
        EXPECT_EQ(sendInputChanges, 1);

        // A changed set read back, then the first set again.
        int before[5] = {-1, -1, -1, -1, -1};
        // Read before anything is changed, since these values become the last case, which puts the
        // detector back as it was.
        ASSERT_EQ(K(Unit_GetDetectorTasks)(unit_, detectorId, &before[0], &before[1], &before[2], &before[3], &before[4]), 1);
        struct Case {
            int flags[5];
        };
        // All flags off, then a mixed pattern that would show flags swapped with their neighbours,
        // then the original set. The order matters: the run goes on with the last one. The test
        // passes detector 2, so the red-light detector, whose incidence is awaited later, is not
        // touched at all.
        const Case cases[] = {{{0, 0, 0, 0, 0}}, {{0, 1, 0, 1, 0}}, {{before[0], before[1], before[2], before[3], before[4]}}};
        for (const Case& c : cases) {
            ASSERT_EQ(K(Unit_SetDetectorTasks)(unit_, detectorId, c.flags[0], c.flags[1], c.flags[2], c.flags[3], c.flags[4]),
                      1);
            int got[5] = {-1, -1, -1, -1, -1};
            ASSERT_EQ(K(Unit_GetDetectorTasks)(unit_, detectorId, &got[0], &got[1], &got[2], &got[3], &got[4]), 1);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(got[i], c.flags[i]) << "flag " << i;
        }
    }

    // The times in the scenario are waits after the line before. The input goes on at 4 s and,
    // after 2000 and 1000 ms more, off at 7 s of each 20 s round, so 30 s hold at least one full
    // pulse wherever in the round the wait begins.
    void InputChanged()
    {
        ASSERT_TRUE(Callbacks::Get().WaitFor(
            [&] {
                // The whole list is gone through on each call, so changes that came in before the
                // wait count too. The two may come in either order, since the first one sent can
                // be the end of a pulse that was already running.
                bool on = false, off = false;
                for (const e2e::InputSeen& seen : Callbacks::Get().inputs) {
                    on = on || (seen.unitId == 1 && seen.input == 0 && seen.value == 1);
                    off = off || (seen.unitId == 1 && seen.input == 0 && seen.value == 0);
                }
                return on && off;
            },
            30000))
            << "input 0 did not go on and off through the callback";
    }

    struct Snapshot {
        int result = 0;
        int size = 0;
        // The counts start at -1 to tell "not filled in" from "none".
        int detectors = -1;
        int lights = -1;
        std::string jpeg;
    };

    // The far corner comes before the near one, as in the library's own call: the whole picture is
    // 2560, 1920, 0, 0. Returns the result code together with the picture instead of asserting,
    // because Snapshots also needs the refused case.
    Snapshot TakeSnapshot(int x2, int y2, int x1, int y1, int zoom, int bufferSize)
    {
        Snapshot shot;
        // Holds 16 bytes more than the library is told of.
        std::vector<char> buffer(static_cast<size_t>(bufferSize) + 16, '\0');
        int focus = 0, inputs = 0, outputs = 0;
        // The call gets no length for these two arrays. They have to be large enough for all
        // detectors and traffic lights of the unit in use, which here are three and one at most.
        int states[40] = {0};
        int reds[3] = {0};
        shot.result = K(Unit_GetSnapshot)(unit_, x2, y2, x1, y1, 0, zoom, bufferSize, buffer.data(), &shot.size,
                                          &focus, &shot.detectors, states, &shot.lights, reds, &inputs, &outputs);
        // The bytes are copied only when the reported size lies within the buffer; a wrong size
        // then leaves the picture empty instead of reading past the end.
        if (shot.result == 1 && shot.size > 0 && shot.size <= bufferSize)
            shot.jpeg.assign(buffer.data(), static_cast<size_t>(shot.size));
        return shot;
    }

    void Snapshots()
    {
        const std::string path = clientFolder_ + "/snapshot.jpg";
        // The full field of 2560 x 1920 comes back at a quarter of each side, 640 x 480. The
        // buffer of 1 MiB leaves ample room.
        const Snapshot whole = TakeSnapshot(2560, 1920, 0, 0, 0, 1 << 20);
        ASSERT_EQ(whole.result, 1);
        EXPECT_EQ(whole.detectors, static_cast<int>(detectors_->size()));
        EXPECT_EQ(whole.lights, 1);
        fake::WriteFile(path, whole.jpeg);
        EXPECT_EQ(PnmHeader(path), "P5 640 480");

        // The rectangle is that of the red-light detector, 280 x 480. Only the format is checked
        // here, not the size of the zoomed picture.
        const Snapshot zoomed = TakeSnapshot(2200, 1800, 1920, 1320, 1, 1 << 20);
        ASSERT_EQ(zoomed.result, 1);
        fake::WriteFile(path, zoomed.jpeg);
        EXPECT_EQ(PnmHeader(path).substr(0, 2), "P5") << "the zoomed picture does not decode as grey";

        // Every picture differs a little: ask with one byte less than the last one until one is refused.
        int last = whole.size;
        // An example: after 30000 bytes the next call offers 29999. A picture of 29990 fits, so
        // the following call offers 29989, and so on down. The offer shrinks each time, so a
        // picture soon exceeds it; twelve attempts are the limit.
        bool refused = false;
        for (int attempt = 0; attempt < 12 && !refused; ++attempt) {
            const Snapshot shot = TakeSnapshot(2560, 1920, 0, 0, 0, last - 1);
            if (shot.result == 0) {
                refused = true;
                // The log is shared with all earlier calls, so the last matching line is taken,
                // and it must name the size offered in this attempt.
                const std::vector<std::string> lines =
                    fake::LinesWith(ReadAll(clientLog_), "GetSnapshot imgSize ");
                ASSERT_FALSE(lines.empty());
                const std::string expected = "greater buffer size " + std::to_string(last - 1);
                EXPECT_NE(lines.back().find(expected), std::string::npos) << lines.back();
            } else {
                ASSERT_LE(shot.size, last - 1);
                last = shot.size;
            }
        }
        EXPECT_TRUE(refused) << "no picture was refused for a buffer one byte short";
    }

    // Takes the lock itself, so it may be used in a failure message, which is put together after
    // WaitFor has returned, but not inside a condition.
    static std::string RealTimesSeen()
    {
        std::lock_guard<std::mutex> lock(Callbacks::Get().Mutex());
        std::ostringstream out;
        for (const e2e::RealTimeSeen& seen : Callbacks::Get().realTimes)
            out << "(id " << seen.detectorId << " type " << seen.detectorType << " speed " << seen.speed
                << " length " << seen.length << " occupied " << seen.occupied << ") ";
        return out.str();
    }

    void RealTime()
    {
        // The car passes the speed detector, measured, then the presence and queue detectors.
        ASSERT_TRUE(Callbacks::Get().WaitFor(
            [&] {
                // In the scenario the car crosses in the first 4 s of a round and the van between
                // 8 and 12 s. Speed and length must both be above zero, so a report without a
                // measurement does not satisfy the wait. The queue detector is not waited for.
                bool speed = false, presence = false;
                for (const e2e::RealTimeSeen& seen : Callbacks::Get().realTimes) {
                    speed = speed || (seen.detectorId == 1 && seen.detectorType == 1 && seen.length > 0 && seen.speed > 0);
                    presence = presence || (seen.detectorId == 2 && seen.detectorType == 3);
                }
                return speed && presence;
            },
            30000))
            << "real-time callbacks: " << RealTimesSeen();
        // Asks the unit directly, independent of the callbacks. This object belongs to the caller
        // and is released below.
        KeltoRealTimeInformation* information = K(Unit_GetRealTimeInformation)(unit_, 1);
        ASSERT_NE(information, nullptr);
        EXPECT_EQ(K(RealTimeInformation_get_DetectorId)(information), 1);
        EXPECT_EQ(K(RealTimeInformation_get_DetectorType)(information), 1);
        EXPECT_EQ(K(RealTimeInformation_get_Unit)(information), unit_);
        K(RealTimeInformation_Release)(information);
    }

    // The simulator's XML file of the incidence with that id, or "".
    std::string SimulatorIncidenceXml(int id) const
    {
        // Compares the Id inside each file and not the file name. A file without that node gives
        // -999999 and is passed over.
        for (const std::string& xml : FilesIn(layout_->PersistFolder() + "/Incidences", ".xml"))
            if (XPathInt(xml, "/Incidence/Id") == id)
                return xml;
        return "";
    }

    static std::string ImageBytes(KeltoImage* image)
    {
        // Room for 5 MiB. A failed call gives an empty string, which cannot equal the stored
        // picture because that one is asserted to be non-empty.
        std::vector<char> buffer(5242880);
        const int n = K(Image_get_Buffer)(image, buffer.data(), static_cast<int>(buffer.size()));
        return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
    }

    // Pictures and video of an incidence byte-equal to the simulator's stored files.
    void CheckAgainstSimulator(KeltoIncidence* incidence)
    {
        // Used twice, for the incidence from the callback and for the one found in the historic,
        // so both have to match the same simulator files. It does not release the incidence; that
        // is left to the caller.
        const int id = K(Incidence_get_Id)(incidence);
        const std::string xml = SimulatorIncidenceXml(id);
        ASSERT_FALSE(xml.empty()) << "no simulator file for incidence " << id;
        // Incidences have type numbers of their own: a red-light incidence is 1, while the
        // red-light detector is 4.
        EXPECT_EQ(K(Incidence_get_Type)(incidence), 1);
        EXPECT_EQ(K(Incidence_get_DetectorId)(incidence), XPathInt(xml, "/Incidence/Detector"));
        EXPECT_EQ(XPath(xml, "/Incidence/DetectorType"), "RED_LIGHT");
        // The comparison with the file alone would also hold if both sides had 0, so a measured
        // speed is asked for separately.
        EXPECT_GT(K(Incidence_get_Speed)(incidence), 0) << "the van's speed was not measured";
        EXPECT_EQ(K(Incidence_get_Speed)(incidence), XPathInt(xml, "/Incidence/Speed"));
        const std::string folder = layout_->PersistFolder() + "/Incidences/";
        const int count = K(Incidence_get_Images_Count)(incidence);
        EXPECT_EQ(count, XPathInt(xml, "/Incidence/Images/Number"));
        ASSERT_GT(count, 0);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE("picture " + std::to_string(i));
            KeltoImage* image = K(Incidence_get_Images_Item)(incidence, i);
            ASSERT_NE(image, nullptr);
            const std::string name =
                XPath(xml, "/Incidence/Images/Image" + std::to_string(i + 1) + "/FileName");
            const std::string stored = ReadAll(folder + name);
            ASSERT_FALSE(stored.empty()) << name;
            // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both pictures byte by
            // byte on a difference.
            EXPECT_TRUE(ImageBytes(image) == stored) << name << " differs from the downloaded picture";
            EXPECT_EQ(K(Image_get_Timestamp_Seconds)(image),
                      XPathInt(xml, "/Incidence/Images/Image" + std::to_string(i + 1) + "/TimeStamp/Seconds"));
            K(Image_Release)(image);
        }
        const std::string videoName = XPath(xml, "/Incidence/Video/FileName");
        ASSERT_FALSE(videoName.empty()) << "the simulator stored no video";
        KeltoVideo* video = K(Incidence_get_Video)(incidence);
        ASSERT_NE(video, nullptr);
        char location[1024] = {0};
        // The size is given one short, so the last byte stays zero and the path is always
        // terminated. A length that reaches the full 1023 could mean a cut-off path and is
        // rejected below.
        const int length = K(Video_get_Location)(video, location, sizeof location - 1);
        ASSERT_GT(length, 0);
        ASSERT_LT(length, static_cast<int>(sizeof location - 1));
        const std::string local = ReadAll(location);
        ASSERT_FALSE(local.empty()) << location;
        EXPECT_TRUE(local == ReadAll(folder + videoName)) << location << " differs from " << videoName;
        // The same comparison once more by a separate program; "same" is printed only if cmp finds
        // both files readable and equal.
        EXPECT_EQ(Shell("cmp -s '" + std::string(location) + "' '" + folder + videoName + "' && echo same"), "same\n");
        EXPECT_EQ(K(Video_get_Width)(video), XPathInt(xml, "/Incidence/Video/Width"));
        EXPECT_EQ(K(Video_get_Height)(video), XPathInt(xml, "/Incidence/Video/Height"));
        EXPECT_EQ(K(Video_get_Duration)(video), XPathInt(xml, "/Incidence/Video/Duration"));
        EXPECT_EQ(K(Video_get_Framerate)(video), XPathInt(xml, "/Incidence/Video/Framerate"));
        K(Video_Release)(video);
    }

    void IncidenceAndHistoric()
    {
        // The van crosses on red once in each 20 s round, so 45 s cover two full rounds.
        ASSERT_TRUE(Callbacks::Get().WaitFor([&] { return !Callbacks::Get().incidences.empty(); }, 45000))
            << "no incidence callback";
        KeltoIncidence* incidence = nullptr;
        {
            // The lock is held just long enough to copy the pointer. The checks below call the
            // library and run shell tools, and callbacks must be able to come in meanwhile. The
            // incidence stays with Callbacks, whose ReleaseAll gives it back.
            std::lock_guard<std::mutex> lock(Callbacks::Get().Mutex());
            incidence = Callbacks::Get().incidences.front();
        }
        EXPECT_EQ(K(Incidence_get_Unit)(incidence), unit_);
        CheckAgainstSimulator(incidence);
        const int id = K(Incidence_get_Id)(incidence);

        // Found again in the local historic, with the same pictures.
        KeltoHistoricIncidences* historic = K(Unit_get_HistoricIncidences)(unit_);
        ASSERT_NE(historic, nullptr);
        K(HistoricIncidences_SetFilter)(historic, 0, -1);
        K(HistoricIncidences_MoveFirst)(historic);
        KeltoIncidence* found = nullptr;
        // Goes forward until the id matches or MoveNext reports no further entry; the bound of 20
        // keeps a cursor that never ends from hanging the test.
        for (int step = 0; step < 20; ++step) {
            KeltoIncidence* current = K(HistoricIncidences_get_Current)(historic);
            if (current != nullptr && K(Incidence_get_Id)(current) == id) {
                found = current;
                break;
            }
            // Each current entry is an object to be released. The one that matches is kept for the
            // comparison and released after it.
            if (current != nullptr)
                K(Incidence_Release)(current);
            if (K(HistoricIncidences_MoveNext)(historic) != 1)
                break;
        }
        ASSERT_NE(found, nullptr) << "incidence " << id << " is not in the local historic";
        // Called without ASSERT_NO_FATAL_FAILURE, so that the release below also happens when the
        // comparison fails. The test still stops, because its own wrapper around this step sees
        // the failure.
        CheckAgainstSimulator(found);
        K(Incidence_Release)(found);
    }

    void ConfigurationSession()
    {
        KeltoConfiguration* configuration = K(Unit_get_Configuration)(unit_);
        ASSERT_NE(configuration, nullptr);
        // The wrong password is tried first, while no login exists that could hide a missing
        // check.
        EXPECT_EQ(K(Configuration_Login)(configuration, "not-the-password"), 0);
        ASSERT_EQ(K(Configuration_Login)(configuration, kConfigurationPassword), 1);
        EXPECT_EQ(K(Configuration_IsLoggedIn)(configuration), 1);

        KeltoSystemInformation* information = K(Configuration_GetSystemInformation)(configuration);
        ASSERT_NE(information, nullptr);
        EXPECT_FALSE(Text([&](char* b, int s) { K(SystemInformation_get_Name)(information, b, s); }, 64).empty());
        EXPECT_NE(K(SystemInformation_get_HardwareVersion)(information), nullptr);

        EXPECT_GT(K(Configuration_GetEntriesCount)(configuration), 0);
        const char* const name = "Global/Description3";
        auto value = [&]() {
            KeltoSettingsEntry* entry = K(Configuration_GetEntryByName)(configuration, name);
            if (entry == nullptr)
                return std::string("<none>");
            const std::string text = Text([&](char* b, int s) { K(SettingsEntry_get_Value)(entry, b, s); }, 64);
            K(SettingsEntry_Release)(entry);
            return text;
        };
        // The starting value comes from the product's own Globals.ini. It is changed, read,
        // restored and read again, so that the restore is shown to undo a change that had really
        // taken effect.
        EXPECT_EQ(value(), "Lane 1");
        ASSERT_EQ(K(Configuration_SetEntry)(configuration, name, "Lane 9"), 1);
        EXPECT_EQ(value(), "Lane 9");
        ASSERT_EQ(K(Configuration_RestoreEntry)(configuration, name), 1);
        EXPECT_EQ(value(), "Lane 1");
        // A value with a line break would add a line to the settings file: refused before anything is sent.
        EXPECT_EQ(K(Configuration_SetEntry)(configuration, name, "Lane\n[Communications]"), 0);

        // A stopped-car detector added, modified and removed.
        const int count = static_cast<int>(detectors_->size());
        // The count goes from 2 to 3 with the new detector and must be back at 2 at the end. It
        // would not be if the modification had added a second detector instead of replacing the
        // first.
        ASSERT_EQ(K(Configuration_GetDetectorsCount)(configuration), count);
        KeltoConfigurationDetector* added = K(Configuration_New_StoppedCarDetector)(configuration);
        ASSERT_NE(added, nullptr);
        K(ConfigurationDetector_put_Id)(added, 9);
        K(ConfigurationDetector_put_Coordinates)(added, 100, 600, 400, 600, 400, 900, 100, 900);
        K(ConfigurationStoppedCarDetector_put_TrafficLightId)(added, 1);
        K(ConfigurationStoppedCarDetector_put_MaxStopTime)(added, 4000);
        // The two Apply calls give 0 on success, unlike most other calls of this session, where 1
        // means success.
        EXPECT_EQ(K(Configuration_Apply_Detector)(configuration, added, 1, 0), 0);
        EXPECT_EQ(K(Configuration_GetDetectorsCount)(configuration), count + 1);
        K(ConfigurationStoppedCarDetector_put_MaxStopTime)(added, 6000);
        // The same object is sent again with only the stop time changed, now as a modification of
        // the detector with id 9.
        EXPECT_EQ(K(Configuration_Apply_Detector)(configuration, added, 0, 9), 0);
        K(ConfigurationDetector_Release)(added);
        // Read back as a new object after the one sent was released, so the values checked are
        // those the configuration holds and not the ones set locally.
        KeltoConfigurationDetector* read = K(Configuration_Get_Detector)(configuration, -1, 9);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(K(ConfigurationDetector_get_Type)(read), 5);
        EXPECT_EQ(K(ConfigurationStoppedCarDetector_get_MaxStopTime)(read), 6000);
        KeltoRegion* region = K(ConfigurationDetector_get_Coordinates)(read);
        ASSERT_NE(region, nullptr);
        // Two corners stand for all eight values: X1 is the first number given above, Y3 the
        // sixth. A mix-up of the order would show in them.
        EXPECT_EQ(K(Region_get_X1)(region), 100);
        EXPECT_EQ(K(Region_get_Y3)(region), 900);
        K(ConfigurationDetector_Release)(read);
        EXPECT_EQ(K(Configuration_Delete_Detector)(configuration, -1, 9), 1);
        EXPECT_EQ(K(Configuration_GetDetectorsCount)(configuration), count);
        EXPECT_EQ(K(Configuration_Get_Detector)(configuration, -1, 9), nullptr);

        // The traffic light as the file has it, then modified with one lamp moved.
        ASSERT_EQ(K(Configuration_GetTrafficLightsCount)(configuration), 1);
        KeltoConfigurationTrafficLight* light = K(Configuration_Get_TrafficLight)(configuration, -1, 1);
        ASSERT_NE(light, nullptr);
        ASSERT_EQ(K(ConfigurationTrafficLight_get_Lights_Count)(light), 3);
        for (int i = 0; i < 3; ++i) {
            KeltoConfigurationLight* lamp = K(ConfigurationTrafficLight_get_Lights_Item)(light, i);
            ASSERT_NE(lamp, nullptr);
            EXPECT_EQ(K(ConfigurationLight_get_X)(lamp), kLamps[i].x);
            EXPECT_EQ(K(ConfigurationLight_get_Y)(lamp), kLamps[i].y);
            EXPECT_EQ(K(ConfigurationLight_get_Radius)(lamp), kLamps[i].radius);
        }
        // Only the first lamp changes, from 48 to 40. The light is then released and fetched
        // again, so the 40 must come from the configuration.
        K(ConfigurationLight_put_Radius)(K(ConfigurationTrafficLight_get_Lights_Item)(light, 0), 40);
        EXPECT_EQ(K(Configuration_Apply_TrafficLight)(configuration, light, 2, 1), 0);
        K(ConfigurationTrafficLight_Release)(light);
        light = K(Configuration_Get_TrafficLight)(configuration, -1, 1);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(K(ConfigurationLight_get_Radius)(K(ConfigurationTrafficLight_get_Lights_Item)(light, 0)), 40);
        K(ConfigurationTrafficLight_Release)(light);

        // Discarded: the files on disk are as the test wrote them.
        const std::string globalsBefore = ReadAll(layout_->Config("Globals.ini"));
        // Globals.ini is compared with its content just before the discard, Detectors.ini with the
        // text from the start of the test. The second comparison thus also shows that the detector
        // and the lamp applied above left nothing in the file.
        EXPECT_EQ(K(Configuration_DiscardChanges)(configuration), 1);
        EXPECT_EQ(ReadAll(layout_->Config("Globals.ini")), globalsBefore);
        EXPECT_EQ(ReadAll(layout_->Config("Detectors.ini")), detectorsText_);
        EXPECT_EQ(K(Configuration_Logout)(configuration), 1);
        EXPECT_EQ(K(Configuration_IsLoggedIn)(configuration), 0);
    }

    // Summaries are concluded on the local minutes that the period (5 at least) divides. The simulator runs
    // in a time zone of its own, shifted by whole seconds so that such a minute begins kSummaryAfterMs after
    // it starts: the summary comes within the test's time, whatever the clock says.
    static constexpr int kSummaryAfterMs = 60000;

    // Must run before StartBoth, because a process takes its environment when it starts.
    void ShiftSimulatorTimeZone()
    {
        const int64_t now = static_cast<int64_t>(::time(nullptr));
        // An example: if the UTC seconds leave 100 when divided by 300, the shift is 160 and the
        // zone "SIM+00:02:40". One minute later UTC leaves 160, and local time, 160 s behind, is
        // exactly on a five-minute boundary.
        const int shift = static_cast<int>((now + kSummaryAfterMs / 1000) % 300);  // local = UTC - shift
        char zone[32];
        // In a TZ value a plus sign means west of Greenwich, so the amount is subtracted from UTC.
        // The shift is below 300, hence at most 4 minutes and 59 seconds.
        std::snprintf(zone, sizeof zone, "SIM+00:%02d:%02d", shift / 60, shift % 60);
        simulator_.SetEnvironment("TZ", zone);
        // Kept on the steady clock, which does not jump when the system time is set. As the time
        // above was cut to whole seconds, this point lies up to one second after the real
        // boundary.
        summaryDue_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSummaryAfterMs);
    }

    void Summary()
    {
        const auto untilDue = std::chrono::duration_cast<std::chrono::milliseconds>(
            summaryDue_ - std::chrono::steady_clock::now());
        // The rest of the time to the boundary plus one minute of grace. If earlier steps took 20
        // s, this is 40000 + 60000 ms; if the boundary has already passed, only the minute is
        // left.
        const int waitMs = static_cast<int>(std::max<int64_t>(0, untilDue.count())) + 60000;
        // The presence detector concludes at the first boundary; the speed and queue detectors count their
        // first period from their start, five minutes, longer than this test runs.
        ASSERT_TRUE(Callbacks::Get().WaitFor([&] { return !Callbacks::Get().summaries.empty(); }, waitMs))
            << "no summary callback after the five-minute boundary; the simulator's log:\n"
            << LinesWith(layout_->ReadLog(), "ummar");
        KeltoSummary* summary = nullptr;
        {
            std::lock_guard<std::mutex> lock(Callbacks::Get().Mutex());
            summary = Callbacks::Get().summaries.front();
        }
        // The only detector that can have concluded by now is the presence detector.
        EXPECT_EQ(K(Summary_get_DetectorId)(summary), 2);
        ASSERT_NO_FATAL_FAILURE(SummaryAgainstFile(summary));
    }

    // The caller searches for "ummar" to catch both "Summary" and "summary".
    static std::string LinesWith(const std::string& text, const std::string& word)
    {
        std::istringstream in(text);
        std::string line, lines;
        while (std::getline(in, line))
            if (line.find(word) != std::string::npos)
                lines += line + "\n";
        return lines;
    }

    void SummaryAgainstFile(KeltoSummary* summary)
    {
        const int detector = K(Summary_get_DetectorId)(summary);
        const int begin = K(Summary_get_Begin)(summary);
        std::string xml;
        // Detector and start of the period together pick the file, since each detector can store
        // several periods.
        for (const std::string& file : FilesIn(layout_->PersistFolder() + "/Summaries", ".xml"))
            if (XPathInt(file, "/Summary/Detector") == detector && XPathInt(file, "/Summary/Period/From/Seconds") == begin)
                xml = file;
        ASSERT_FALSE(xml.empty()) << "no simulator summary file for detector " << detector << " from " << begin;
        EXPECT_EQ(system(("xmllint --noout '" + xml + "' 2>/dev/null").c_str()), 0) << xml;
        EXPECT_EQ(K(Summary_get_End)(summary), XPathInt(xml, "/Summary/Period/To/Seconds"));
        EXPECT_EQ(K(Summary_get_Volume)(summary), XPathInt(xml, "/Summary/Volume"));
        EXPECT_EQ(K(Summary_get_AvgHeadway)(summary), XPathInt(xml, "/Summary/AvgHeadway"));
        const int type = K(Summary_get_DetectorType)(summary);
        // Indexed by the detector type, with an unused entry for 0. The assertion on the next line
        // keeps an unknown type from reading past the array.
        const char* const words[] = {"", "SPEED", "QUEUE", "PRESENCE"};
        ASSERT_TRUE(type >= 1 && type <= 3) << type;
        EXPECT_EQ(XPath(xml, "/Summary/DetectorType"), words[type]);
        if (type == 1) {
            EXPECT_EQ(K(Summary_get_AvgSpeed)(summary), XPathInt(xml, "/Summary/AvgSpeed"));
            EXPECT_EQ(K(Summary_get_AvgLength)(summary), XPathInt(xml, "/Summary/AvgLength"));
        }
    }

    void StopAndContinue()
    {
        // Silent: neither the unit nor its configuration server answers.
        const size_t beforeStop = NotificationCount();
        // SIGSTOP cannot be caught or ignored. The process is frozen with its sockets still open,
        // so queries are not refused but simply get no answer, and the library has to conclude
        // from its timeouts that the unit is gone.
        ASSERT_TRUE(simulator_.Signal(SIGSTOP));
        // The result is only stored here and asserted after SIGCONT, so that a failure does not
        // leave the simulator frozen.
        const bool silent = Callbacks::Get().WaitFor(
            [&] {
                const std::vector<e2e::NotificationSeen>& all = Callbacks::Get().notifications;
                for (size_t i = beforeStop; i < all.size(); ++i)
                    if (all[i].code == 0 && all[i].unitId == 1 && all[i].status == 0 && all[i].communication == 0)
                        return true;
                return false;
            },
            20000);
        // Taken before the process goes on, so that a notification sent right after SIGCONT is not
        // missed. Starting here also leaves out the status 1 reports from before the stop.
        const size_t beforeContinue = NotificationCount();
        ASSERT_TRUE(simulator_.Signal(SIGCONT));
        ASSERT_TRUE(silent) << "no code-0 notification with statuses 0 while the simulator was stopped";
        EXPECT_TRUE(
            Callbacks::Get().WaitFor([&] { return NotificationsWith(0, 1, beforeContinue) > 0; }, 20000))
            << "no code-0 notification with status 1 after SIGCONT";
        EXPECT_EQ(K(UnitStatus_get_Status)(K(Unit_get_Status)(unit_)), 1);
    }

    void Reboot()
    {
        // The simulator answers the query and then ends by itself with code 0, unlike an end by
        // signal. No step that needs a running unit can follow this one.
        EXPECT_EQ(K(Unit_Reboot)(unit_), 1);
        int exitCode = -1;
        ASSERT_TRUE(simulator_.WaitForExit(10000, &exitCode)) << "MRSimu did not end after the reboot query";
        EXPECT_EQ(exitCode, 0);
    }

    void ReleaseAndTerminate()
    {
        ReleaseHeld();
        Callbacks::Get().ReleaseAll();
        K(System_Terminate)();
        // Keeps TearDown from terminating the library a second time.
        initialized_ = false;
        EXPECT_EQ(K(System_get_Units_Count)(), 0);
    }

    const std::vector<DetectorFile>* detectors_ = nullptr;
    const char* scenario_ = nullptr;
    // The exact content of Detectors.ini as the test wrote it.
    std::string detectorsText_;
    std::unique_ptr<processtest::SimulatorLayout> layout_;
    processtest::SimulatorProcess simulator_;
    std::string clientFolder_;
    std::string clientConfig_;
    std::string clientLog_;
    // True from just before System_Initialize until System_Terminate; tells TearDown whether there
    // is a library to shut down.
    bool initialized_ = false;
    // Set by ShiftSimulatorTimeZone and read by Summary, so a test that uses one needs the other.
    std::chrono::steady_clock::time_point summaryDue_;
    // Owned by the library: this fixture never releases it, and it must not be used after
    // System_Terminate.
    KeltoUnit* unit_ = nullptr;
    std::vector<KeltoDetector*> heldDetectors_;
};

// Incidences, video, traffic lights, snapshots, tasks, inputs and the configuration server.
TEST_P(KeltoWithSimulatorTest, DunmarrowEveryRoad)
{
    ASSERT_NO_FATAL_FAILURE(Prepare("DunmarrowPXPlus", kDunmarrowDetectors, true, kScenario));
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    ASSERT_NO_FATAL_FAILURE(StartNotification());
    ASSERT_NO_FATAL_FAILURE(UnitsAndAddresses());
    ASSERT_NO_FATAL_FAILURE(Version("Dunmarrow PX Plus Simu"));
    ASSERT_NO_FATAL_FAILURE(Detectors());
    ASSERT_NO_FATAL_FAILURE(TrafficLights());
    // Before InputChanged, because it switches on the sending of input changes.
    ASSERT_NO_FATAL_FAILURE(Tasks(2));
    ASSERT_NO_FATAL_FAILURE(Snapshots());
    ASSERT_NO_FATAL_FAILURE(InputChanged());
    ASSERT_NO_FATAL_FAILURE(IncidenceAndHistoric());
    // After the incidence checks, so that the changes to detectors and lamps in the session cannot
    // disturb the recording they wait for.
    ASSERT_NO_FATAL_FAILURE(ConfigurationSession());
    ASSERT_NO_FATAL_FAILURE(StopAndContinue());
    ASSERT_NO_FATAL_FAILURE(Reboot());
    ASSERT_NO_FATAL_FAILURE(ReleaseAndTerminate());
}

// Real-time information and summaries: the detectors a Dunmarrow unit does not have.
TEST_P(KeltoWithSimulatorTest, TenbrookeRealTimeAndSummaries)
{
    ASSERT_NO_FATAL_FAILURE(Prepare("TenbrookeMRPlus", kTenbrookeDetectors, false, kTenbrookeScenario));
    // Also starts the time to the boundary, so everything from here up to Summary is counted
    // against that minute.
    ShiftSimulatorTimeZone();
    ASSERT_NO_FATAL_FAILURE(StartBoth());
    ASSERT_NO_FATAL_FAILURE(StartNotification());
    ASSERT_NO_FATAL_FAILURE(UnitsAndAddresses());
    ASSERT_NO_FATAL_FAILURE(Version("Tenbrooke MR Plus Simu"));
    ASSERT_NO_FATAL_FAILURE(Detectors());
    ASSERT_NO_FATAL_FAILURE(RealTime());
    ASSERT_NO_FATAL_FAILURE(Summary());
    ASSERT_NO_FATAL_FAILURE(Reboot());
    ASSERT_NO_FATAL_FAILURE(ReleaseAndTerminate());
}

// Runs both tests once with each envelope, four simulator runs in all. The name generator gives
// them readable endings such as "Plain" instead of an index.
INSTANTIATE_TEST_SUITE_P(Envelopes, KeltoWithSimulatorTest,
                         ::testing::Values(Envelope{"Plain", ""}, Envelope{"Enciphered", "e2e-pass-7"}),
                         [](const ::testing::TestParamInfo<Envelope>& info) { return std::string(info.param.name); });

}  // namespace
