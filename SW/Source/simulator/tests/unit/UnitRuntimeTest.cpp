// The whole unit started in-process from generated settings, with a central system played by a
// test peer that encodes its queries itself and reads the answers by their byte offsets.
// ctest-labels: threaded
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CCollection.h"
#include "CFrameProcessorTask.h"
#include "CIncidence.h"
#include "CLogicalDetector.h"
#include "CLogicalDetectorData.h"
#include "CRedLightDetector.h"
#include "CSimu.h"
#include "CStoppedCarDetector.h"
#include "CUnit.h"
#include "CameraFixtures.h"
#include "DetectionFixtures.h"
#include "NetworkFixtures.h"
#include "ProductType.h"
#include "aScopedLock.h"
#include "platform/Clock.h"

namespace {

using nettest::Bytes;

constexpr uint32_t kUnitId = 42;
// Frame types of the unit's acknowledgement and refusal. A refusal carries its code in byte 17 and
// a detail in byte 18.
constexpr uint16_t kAck = 192;
constexpr uint16_t kNak = 193;
constexpr int32_t kWait = 10000;  // ms, generous bound of every wait

// Keys have the form "Section/Name". The map's sorting keeps the entries of one section next to
// each other, which WriteSettings depends on.
typedef std::map<std::string, std::string> Settings;

// Writes the map as an ini file. A section header goes out only when the section differs from the
// previous entry's, so with sorted keys each section appears once.
void WriteSettings(const std::string& path, const Settings& settings)
{
    std::ofstream out(path);
    std::string section;
    for (const auto& entry : settings) {
        const size_t slash = entry.first.find('/');
        const std::string name = entry.first.substr(0, slash);
        if (name != section)
            out << "[" << name << "]\n";
        section = name;
        out << entry.first.substr(slash + 1) << "=" << entry.second << "\n";
    }
}

const char* const kOsdFields[] = {"UnitId",        "DetectorId",     "IncidenceId",      "UnitDescription1",
                                  "UnitDescription2", "UnitDescription3", "UnitDescription4", "IncidenceType",
                                  "Timestamp",     "TimestampMs",    "ImageIndex",       "Speed",
                                  "DelayTime",     "ElapsedTime",    "AmberLightTime",   "MaxStopTime",
                                  "TotalStoppedTime"};

// A complete set of global settings with which the unit starts. The ports are parameters because
// they differ from run to run; tests of a failing start take a copy and remove or change one key.
Settings Globals(int32_t listeningPort, int32_t centralPort)
{
    Settings s = {
        {"Global/LogLevel", "-1"},
        {"Global/SystemId", std::to_string(kUnitId)},
        {"Global/Description1", "Main street"},
        {"Global/Description2", "North"},
        {"Global/Description3", "Lane 1"},
        {"Global/Description4", "Camera 7"},
        {"Global/GenerateVideos", "0"},
        {"Global/CompressionQuality", "75"},
        {"Global/DiskIncidenceSize", "10"},
        {"Global/DiskSummarySize", "10"},
        {"Engine/CameraHeight", "6500"},
        {"Communications/Protocol", "udp"},
        {"Communications/CentralSystemHost", "127.0.0.1"},
        {"Communications/CentralSystemPort", std::to_string(centralPort)},
        {"Communications/ListeningPort", std::to_string(listeningPort)},
        {"Communications/Retries", "3"},
        {"Communications/Timeout", "2000"},
        {"Communications/MaxPacketSize", "8000"},
        {"Communications/Password", ""},
        {"IO/DefaultValues", "INACTIVE"},
        {"IO/OutputType", "NORMAL"},
        {"IO/UsedInputs", "0,1"},
        {"OSD/Active", "1"},
        {"OSD/Position", "LeftTop"},
    };
    // Every overlay field gets both an order and a label key, even though the label is empty.
    for (const char* field : kOsdFields) {
        s[std::string("OSD/Order") + field] = "-1";
        s[std::string("OSD/Label") + field] = "";
    }
    return s;
}

// Quarter scale 450..575 x 100..400: across the lane at column 515.
const char* const kLaneRegion = "1800,1600,2300,1600,2300,400,1800,400";

// Writes the section of detector i, counted from 1. Which keys it gets depends on the type:
// red-light and stopped-car detectors get incidence, light and video keys and ignore
// summariesPeriod, the others get summary keys and ignore light. A period above 0 also turns the
// summaries and their sending on: 15 gives 1, 1 and 15, while -1 gives 0, 0 and -1.
void AddDetector(Settings& s, int32_t i, int32_t id, const std::string& type, int32_t summariesPeriod, int32_t light)
{
    const std::string d = "Detector" + std::to_string(i) + "/";
    s[d + "Id"] = std::to_string(id);
    s[d + "Type"] = type;
    s[d + "Coordinates"] = kLaneRegion;
    if (type == "RED_LIGHT" || type == "STOPPED_CAR") {
        s[d + "AreIncidencesEnabled"] = "1";
        s[d + "SendIncidences"] = "1";
        s[d + "TrafficLightId"] = std::to_string(light);
        s[d + "RedInput"] = "0";
        s[d + "IsVideoEnabled"] = "0";
        s[d + "PreVideoTimeMs"] = "3000";
        s[d + "PostVideoTimeMs"] = "2000";
    } else {
        s[d + "AreSummariesEnabled"] = summariesPeriod > 0 ? "1" : "0";
        s[d + "SendSummaries"] = summariesPeriod > 0 ? "1" : "0";
        s[d + "SendRealTimeInfo"] = "1";
        s[d + "SummariesPeriod"] = std::to_string(summariesPeriod);
    }
    if (type == "RED_LIGHT") {
        s[d + "CalculateMetrics"] = "1";
        s[d + "Distance"] = "5000";
        s[d + "Length"] = "10000";
        s[d + "DelayTime"] = "500";
        s[d + "AmberInput"] = "1";
    }
    if (type == "STOPPED_CAR")
        s[d + "MaxStopTime"] = "5000";
}

// Presence 11 (summaries every 15 minutes), presence 12 (no summaries), red light 21 on light 9,
// stopped car 23 on light 9.
Settings Detectors()
{
    Settings s = {{"Global/NumDetectors", "4"}, {"Global/NumTrafficLights", "1"},
                  {"TrafficLight1/Id", "9"},    {"TrafficLight1/NumLights", "3"}};
    const char* const lamps[3][4] = {
        {"RED", "2483", "152", "48"}, {"GREEN", "2480", "279", "50"}, {"AMBER", "2482", "405", "48"}};
    // Lamp sections are numbered from 1 after the light's own number, so the second lamp of light
    // 1 is Light1_2.
    for (int j = 0; j < 3; ++j) {
        const std::string lamp = "Light1_" + std::to_string(j + 1) + "/";
        s[lamp + "Type"] = lamps[j][0];
        s[lamp + "X"] = lamps[j][1];
        s[lamp + "Y"] = lamps[j][2];
        s[lamp + "Radius"] = lamps[j][3];
    }
    AddDetector(s, 1, 11, "PRESENCE", 15, -1);
    AddDetector(s, 2, 12, "PRESENCE", -1, -1);
    AddDetector(s, 3, 21, "RED_LIGHT", 0, 9);
    AddDetector(s, 4, 23, "STOPPED_CAR", 0, 9);
    return s;
}

// A car crossing the picture every four seconds.
const char* const kScenario = "0,CAR1,1,30000\n3000,CAR1,1,-8000\n1000,STATUS,1\n";

// Reads four bytes, lowest first. A frame too short for them gives a marker value instead of a
// read past the end, so the comparison in the test fails with a visible number.
uint32_t U32(const Bytes& f, size_t at)
{
    if (f.size() < at + 4)
        return 0xDEADBEEF;
    return static_cast<uint32_t>(f[at]) | static_cast<uint32_t>(f[at + 1]) << 8 |
           static_cast<uint32_t>(f[at + 2]) << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}

// Writes the low byte first. The caller must have sized the frame, as nothing is checked here or
// in Put32.
void Put16(Bytes& f, size_t at, uint16_t v)
{
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& f, size_t at, uint32_t v)
{
    // Shifts by 0, 8, 16 and 24 bits: 1000, which is 0x3E8, becomes E8 03 00 00.
    for (int i = 0; i < 4; ++i)
        f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The central system: sends queries to the unit's port and acknowledges events when told to.
class CentralPeer {
public:
    uint16_t Port() const { return socket_.Port(); }
    void SetUnitPort(int32_t port) { unitPort_ = static_cast<uint16_t>(port); }
    void SetAcknowledgesEvents(bool acknowledges) { acknowledges_ = acknowledges; }

    // A query frame of that type, version and length with a fresh id; payload bytes from 17 on.
    Bytes Query(uint16_t type, uint16_t version, int32_t length, const Bytes& payload = {})
    {
        // Each query takes the next odd id from 1001 on, so an answer can be matched to the query
        // it belongs to.
        Bytes f = nettest::Frame(kUnitId, type, version, nextId_, length);
        nextId_ += 2;
        // Stops two bytes before the end, which belong to the frame's closing bytes. A frame of 19
        // therefore has no room for payload, and one of 23 has room for four bytes.
        for (size_t i = 0; i < payload.size() && 17 + i + 2 < f.size(); ++i)
            f[17 + i] = payload[i];
        // The payload was written into a finished frame, so the frame has to be sealed again
        // afterwards.
        nettest::Reseal(f);
        return f;
    }
    bool Send(const Bytes& f) { return socket_.SendTo(f, unitPort_); }

    // The answer (response, acknowledgement or refusal) to the query, events meanwhile kept.
    bool Answer(const Bytes& query, Bytes& answer, int64_t* arrival = nullptr)
    {
        const uint32_t id = nettest::IdOf(query);
        const int64_t end = platform::MonotonicMs() + kWait;
        // Receive gives false both for a silent 100 ms and for an event it has put aside, so the
        // loop goes on until the deadline. Answers with another id are dropped here: with several
        // queries under way, wait for them in the order of their answers.
        while (platform::MonotonicMs() < end) {
            Bytes got;
            if (!Receive(got, arrival))
                continue;
            if (nettest::TypeOf(got) >= 32 && nettest::IdOf(got) == id) {
                answer = got;
                return true;
            }
        }
        return false;
    }
    bool Ask(const Bytes& query, Bytes& answer) { return Send(query) && Answer(query, answer); }

    // The next event of that type (kept ones first).
    bool Event(uint16_t type, Bytes& event, int32_t waitMs = kWait)
    {
        const int64_t end = platform::MonotonicMs() + waitMs;
        // Looks through the kept events before checking the time, so an event that came in during
        // the last Receive is still found. The oldest of the type is taken first, and events of
        // other types stay for later calls.
        while (true) {
            for (size_t i = 0; i < events_.size(); ++i) {
                if (nettest::TypeOf(events_[i]) == type) {
                    event = events_[i];
                    events_.erase(events_.begin() + static_cast<long>(i));
                    return true;
                }
            }
            if (platform::MonotonicMs() >= end)
                return false;
            Bytes got;
            // The result is not needed: an event lands in events_ and is found on the next pass,
            // while an answer arriving here is dropped.
            Receive(got, nullptr);
        }
    }
    // Carries the event's own id, by which the unit can tell what is acknowledged; 19 bytes is a
    // frame without payload.
    void Acknowledge(const Bytes& event) { Send(nettest::Frame(kUnitId, kAck, 0, nettest::IdOf(event), 19)); }

private:
    bool Receive(Bytes& got, int64_t* arrival)
    {
        // Waits in slices of 100 ms so that callers can check their deadlines. Types below 32 are
        // events: they are kept, and acknowledged at once if that is switched on. Only an answer
        // gives true.
        if (!socket_.Receive(got, 100, arrival))
            return false;
        if (nettest::TypeOf(got) < 32) {
            events_.push_back(got);
            if (acknowledges_)
                Acknowledge(got);
            return false;
        }
        return true;
    }

    nettest::RawSocket socket_;
    uint16_t unitPort_ = 0;
    uint32_t nextId_ = 1001;
    bool acknowledges_ = true;
    std::vector<Bytes> events_;
};

// The wall clock moved by an offset the test advances; ticks and sleeps stay real.
class ShiftedClock : public platform::ClockSource {
public:
    explicit ShiftedClock(int64_t offsetMicroseconds) : offset_(offsetMicroseconds) {}
    // The offset is atomic because the unit's threads read the time while the test moves it.
    int64_t NowMicroseconds() override { return platform::SystemClock().NowMicroseconds() + offset_.load(); }
    uint32_t TickCount() override { return platform::SystemClock().TickCount(); }
    void SleepMs(int32_t ms) override { platform::SystemClock().SleepMs(ms); }
    void Advance(int64_t microseconds) { offset_ += microseconds; }

private:
    std::atomic<int64_t> offset_;
};

// Runs a real unit against the peer, in a folder of its own. SetUp prepares the ports and
// process-wide state, the start helpers write the settings and bring the unit up, and TearDown
// ends it whether or not the test already stopped it. The product type, the process unit and the
// clock belong to the whole process, so two of these tests can't run side by side in one process.
class UnitRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes local time equal UTC on whatever machine runs the test; tzset makes the C library
        // take up the change.
        setenv("TZ", "UTC", 1);
        tzset();
        ASSERT_FALSE(folder_.Path().empty());
        listeningPort_ = nettest::FreePort();
        central_.SetUnitPort(listeningPort_);
        // One unit per process in production; here every test starts its own.
        CRedLightDetector::ResetRunning();
        CStoppedCarDetector::ResetRunning();
    }

    void TearDown() override
    {
        // The unit's tasks and its receiver must have ended before the object goes, and the
        // process-wide pointer is cleared first so that it never points to a destroyed unit. The
        // pointer is null when a test made no unit.
        if (unit_ != nullptr) {
            unit_->Stop();
            unit_->WaitForEnd();
            unit_->WaitForReceiverEnd();
            SetProcessUnit(nullptr);
            unit_.reset();
        }
        // The real clock comes back only after the unit is gone, because its threads may read the
        // time until then.
        platform::SetClockSource(nullptr);
    }

    std::string Path(const char* name) const { return folder_.Path() + "/" + name; }

    // Starts with the standard global settings; a test varies only the product, the detectors or
    // the scenario.
    bool Start(ProductType product = DunmarrowPXPlus, const Settings& detectors = Detectors(),
               const char* scenario = kScenario)
    {
        return StartWith(product, Globals(listeningPort_, central_.Port()), detectors, scenario,
                         SourceDataFolder());
    }

    // Puts everything Initialize reads in place first: the three files, the simulation path, the
    // picture folder and the product type. The new unit is made the process unit before it is
    // initialized. Returns what Initialize returns, so a test can also expect a failure.
    bool StartWith(ProductType product, const Settings& globals, const Settings& detectors, const char* scenario,
                   const std::string& dataFolder)
    {
        WriteSettings(Path("Globals.ini"), globals);
        WriteSettings(Path("Detectors.ini"), detectors);
        // The temporary stream closes at the end of the statement, so the scenario is complete on
        // disk before the unit reads it.
        std::ofstream(Path("Simulation.ini")) << scenario;
        CSimu::SetSimulationFile(aString(Path("Simulation.ini").c_str()));
        CIncidence::SetDataFolder(aString(dataFolder.c_str()));
        SetProcessProductType(product);
        unit_.reset(new CUnit());
        SetProcessUnit(unit_.get());
        return unit_->Initialize(Path("Globals.ini").c_str(), Path("Detectors.ini").c_str(), Path("unit.log").c_str(),
                                 Path("persist").c_str());
    }

    // Started, and its start-up notification acknowledged.
    void StartAndGreet(const char* scenario = kScenario)
    {
        // The log goes into the failure message, since it names the step that failed. ASSERT
        // returns from the enclosing function, which is why this helper has to be void.
        ASSERT_TRUE(Start(DunmarrowPXPlus, Detectors(), scenario)) << TempFolder::Read(Path("unit.log"));
        Bytes notification;
        ASSERT_TRUE(central_.Event(1, notification)) << "no start-up notification";
        EXPECT_EQ(notification[17], 1) << "start-up code";
    }

    std::string Log() const { return TempFolder::Read(Path("unit.log")); }

    // Sends a query and waits for its answer. Without one the test is marked as failed but goes on
    // with an empty frame, which is why callers check the type before reading bytes.
    Bytes Ask(uint16_t type, uint16_t version, int32_t length, const Bytes& payload = {})
    {
        Bytes answer;
        EXPECT_TRUE(central_.Ask(central_.Query(type, version, length, payload), answer)) << "no answer to " << type;
        return answer;
    }

    // Four payload bytes for a position or a detector id. A negative value keeps its bit pattern,
    // so -1 goes out as four bytes of FF.
    static Bytes Index(int32_t index)
    {
        Bytes b(4);
        Put32(b, 0, static_cast<uint32_t>(index));
        return b;
    }

    // Members are destroyed in reverse order, so unit_, declared last, goes before the clock, the
    // peer and the folder it works with.
    TempFolder folder_;
    CentralPeer central_;
    int32_t listeningPort_ = 0;
    std::unique_ptr<ShiftedClock> clock_;  // installed until the unit is gone
    std::unique_ptr<CUnit> unit_;
};

// Text for failure messages. The code and detail are added only for a refusal long enough to hold
// both bytes.
std::string Describe(const Bytes& answer)
{
    return "type " + std::to_string(nettest::TypeOf(answer)) +
           (nettest::TypeOf(answer) == kNak && answer.size() >= 19
                ? " code " + std::to_string(answer[17]) + " detail " + std::to_string(answer[18])
                : "");
}

TEST_F(UnitRuntimeTest, StartsAnnouncesItselfAndAnswersVersionAndStatus)
{
    StartAndGreet();
    // The answer's type is the query's plus 32: 32 gives 64 here, and 34 gives 66 below.
    const Bytes version = Ask(32, 0, 19);
    ASSERT_EQ(nettest::TypeOf(version), 64) << Describe(version);
    // The name is read as a zero-terminated text from byte 17. Its field takes 64 bytes, so the
    // three version numbers start at 17 + 64 = 81.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&version[17])), "Dunmarrow PX Plus Simu");
    EXPECT_EQ(version[81], 1);
    EXPECT_EQ(version[82], 5);
    EXPECT_EQ(version[83], 0);

    const Bytes status = Ask(34, 0, 19);
    ASSERT_EQ(nettest::TypeOf(status), 66) << Describe(status);
    // The unit object runs in the same process, so the value sent over the network can be compared
    // with its own.
    EXPECT_EQ(U32(status, 17), static_cast<uint32_t>(unit_->GetStartupTime()));
    EXPECT_GT(unit_->GetStartupTime(), 0);

    const std::string log = Log();
    const std::vector<std::string> order = {"Unit: start network...",
                                            "Unit: Initialize AviVideo...", "Unit: Initialize Camera...",
                                            "Unit Timer start in", "Unit Initialized (StartupTime:"};
    size_t at = 0;
    for (const std::string& line : order) {
        // Each search begins at the previous hit, so a line that is present but comes too early
        // also fails.
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
        at = found;
    }
}

TEST_F(UnitRuntimeTest, DetectorAndTrafficLightInformationByPosition)
{
    StartAndGreet();
    const Bytes count = Ask(40, 0, 19);
    ASSERT_EQ(nettest::TypeOf(count), 72) << Describe(count);
    EXPECT_EQ(U32(count, 17), 4u);
    const Bytes lights = Ask(45, 0, 19);
    ASSERT_EQ(nettest::TypeOf(lights), 77) << Describe(lights);
    EXPECT_EQ(U32(lights, 17), 1u);

    struct Case {
        uint16_t type;
        int32_t index;
        uint16_t answer;
    };
    // Positions count from 0 in the order of the settings: 0 is a presence detector, 2 the red
    // light, 3 the stopped car, and the answer's type depends on the kind. Position -1 is answered
    // like position 0, and one past the last is refused.
    const Case cases[] = {
        {41, 0, 75},  {41, -1, 75}, {41, 2, 73}, {41, 3, 79}, {41, 4, kNak},
        {46, 0, 78},  {46, -1, 78}, {46, 1, kNak},
    };
    for (const Case& c : cases) {
        const Bytes answer = Ask(c.type, 1, 23, Index(c.index));
        EXPECT_EQ(nettest::TypeOf(answer), c.answer) << "query " << c.type << " at " << c.index << ": " << Describe(answer);
        // Byte 17 is read only when the frame is long enough to have it.
        if (c.answer == kNak && answer.size() > 17) {
            EXPECT_EQ(answer[17], 3);
        }
    }
}

TEST_F(UnitRuntimeTest, SetDetectorTasksRefusesWhatADetectorCannotDo)
{
    StartAndGreet();
    struct Case {
        const char* name;
        int32_t detector;
        uint8_t flags[5];  // summaries, incidences, send summaries, send incidences, send real time
        uint16_t answer;
        uint8_t code;
        uint8_t detail;
    };
    // The cases run one after another on the same unit, so flags accepted in one are still in
    // force in the next. Detector 12 has no summaries period, and the detail byte tells which flag
    // was refused for it: 3 for making summaries, 5 for sending them.
    const Case cases[] = {
        {"unknown detector", 99, {0, 0, 0, 0, 0}, kNak, 3, 0},
        {"red light real time", 21, {0, 0, 0, 0, 1}, kNak, 7, 0},
        {"red light summaries", 21, {1, 0, 0, 0, 0}, kNak, 7, 0},
        {"stopped car incidences", 23, {0, 1, 0, 1, 0}, kAck, 0, 0},
        {"stopped car real time", 23, {0, 0, 0, 0, 1}, kNak, 7, 0},
        {"no period, summaries", 12, {1, 0, 0, 0, 0}, kNak, 3, 3},
        {"no period, send summaries", 12, {0, 0, 1, 0, 0}, kNak, 3, 5},
        {"presence all off", 11, {0, 0, 0, 0, 0}, kAck, 0, 0},
        {"presence all on", 11, {1, 1, 1, 1, 1}, kAck, 0, 0},
        {"red light all off", 21, {0, 0, 0, 0, 0}, kAck, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes payload = Index(c.detector);
        payload.insert(payload.end(), c.flags, c.flags + 5);
        // The length is the 19 bytes of an empty frame plus four for the id and five for the
        // flags, 28 in all.
        const Bytes answer = Ask(48, 0, 28, payload);
        EXPECT_EQ(nettest::TypeOf(answer), c.answer) << c.name << ": " << Describe(answer);
        if (c.answer == kNak && answer.size() > 18) {
            EXPECT_EQ(answer[17], c.code) << c.name;
            EXPECT_EQ(answer[18], c.detail) << c.name;
        }
    }

    // The tasks in force are what both the tasks query and the configuration copy report.
    const uint8_t wanted[5] = {1, 0, 1, 0, 1};
    Bytes payload = Index(11);
    payload.insert(payload.end(), wanted, wanted + 5);
    ASSERT_EQ(nettest::TypeOf(Ask(48, 0, 28, payload)), kAck);
    const Bytes tasks = Ask(39, 0, 23, Index(11));
    ASSERT_EQ(nettest::TypeOf(tasks), 71) << Describe(tasks);
    EXPECT_EQ(U32(tasks, 17), 11u);
    // The flags follow the four-byte id, so they start at byte 21 in the order in which they were
    // sent.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tasks[21 + i], wanted[i]) << "flag " << i;
    auto* configuration = static_cast<CLogicalDetector*>(unit_->GetConfDetectors()->GetById(11));
    ASSERT_NE(configuration, nullptr);
    // The record is shared with the unit's threads, so its lock is held while the flags are read.
    aScopedLock lock(configuration->GetLock());
    EXPECT_TRUE(configuration->GetRecord()->GetAreSummariesEnabled());
    EXPECT_FALSE(configuration->GetRecord()->GetAreIncidencesEnabled());
    EXPECT_TRUE(configuration->GetRecord()->GetSendSummaries());
    EXPECT_FALSE(configuration->GetRecord()->GetSendIncidences());

    const Bytes missing = Ask(39, 0, 23, Index(99));
    EXPECT_EQ(nettest::TypeOf(missing), kNak) << Describe(missing);
}

TEST_F(UnitRuntimeTest, RealTimeEventsWhileCarsPassAndTheRealTimeQuery)
{
    StartAndGreet();
    Bytes event;
    // Nothing is asked for here: the event has to come by itself while the scenario drives cars
    // over the presence detectors.
    ASSERT_TRUE(central_.Event(4, event)) << "no real-time event";
    EXPECT_EQ(U32(event, 1), kUnitId);

    const Bytes presence = Ask(33, 0, 23, Index(11));
    EXPECT_EQ(nettest::TypeOf(presence), 65) << Describe(presence);
    // The two refusals differ. Detector 21 exists but gives no real-time data, code 7; detector 99
    // does not exist, code 3.
    const Bytes red = Ask(33, 0, 23, Index(21));
    ASSERT_EQ(nettest::TypeOf(red), kNak) << Describe(red);
    EXPECT_EQ(red[17], 7);
    const Bytes unknown = Ask(33, 0, 23, Index(99));
    ASSERT_EQ(nettest::TypeOf(unknown), kNak) << Describe(unknown);
    EXPECT_EQ(unknown[17], 3);
}

TEST_F(UnitRuntimeTest, OutputPulseShowsInTheIOQueryThenEnds)
{
    StartAndGreet();
    // One byte for the output and four for the pulse's length, which makes the frame 19 + 5 = 24
    // bytes long.
    Bytes pulse(5);
    pulse[0] = 2;
    Put32(pulse, 1, 1000);
    const Bytes ack = Ask(49, 0, 24, pulse);
    ASSERT_EQ(nettest::TypeOf(ack), kAck) << Describe(ack);
    Bytes io = Ask(35, 0, 19);
    ASSERT_EQ(nettest::TypeOf(io), 67) << Describe(io);
    // The outputs are a bit mask at byte 21, one bit per output, so output 2 alone gives 1 << 2 =
    // 4. The query must arrive while the pulse lasts.
    EXPECT_EQ(U32(io, 21) & 0x3Fu, 1u << 2) << "outputs " << U32(io, 21);

    const int64_t end = platform::MonotonicMs() + kWait;
    // Polls until the bit goes out. Only the end of the pulse is checked, not its exact length.
    while ((U32(io, 21) & (1u << 2)) != 0 && platform::MonotonicMs() < end) {
        platform::SystemClock().SleepMs(100);
        io = Ask(35, 0, 19);
    }
    EXPECT_EQ(U32(io, 21) & (1u << 2), 0u) << "the pulse never ended";

    Bytes seven(5);
    seven[0] = 7;
    Put32(seven, 1, 1000);
    const Bytes refused = Ask(49, 0, 24, seven);
    ASSERT_EQ(nettest::TypeOf(refused), kNak) << Describe(refused);
    EXPECT_EQ(refused[17], 3);
    // The whole word must be 0: the first pulse has ended and the refused one left no bit behind.
    EXPECT_EQ(U32(Ask(35, 0, 19), 21), 0u) << "output 7 changed an output";
}

TEST_F(UnitRuntimeTest, RejectedFramesAreRefusedWithTheirCodes)
{
    StartAndGreet();
    struct Case {
        const char* name;
        uint32_t unit;
        uint16_t type;
        uint16_t version;
        bool badCheck;
        bool badStart;  // no start byte: the refusal still carries the header's id
        uint8_t code;
    };
    // Each frame has one fault, so the code in the refusal can be put down to it.
    const Case cases[] = {
        {"wrong check byte", kUnitId, 32, 0, true, false, 1},
        {"other unit", kUnitId + 1, 32, 0, false, false, 5},
        {"version out of range", kUnitId, 32, 9, false, false, 6},
        {"a response sent to the unit", kUnitId, 64, 0, false, false, 0},
        {"no start byte", kUnitId, 32, 0, false, true, 0},
    };
    uint32_t id = 5001;
    for (const Case& c : cases) {
        // A version response is 17 header bytes, 64 for the name, 3 numbers and 2 closing bytes,
        // 86 in all. With the proper length, its direction is what gets it refused.
        Bytes frame = nettest::Frame(c.unit, c.type, c.version, id, c.type == 64 ? 86 : 19);
        id += 2;
        if (c.badStart) {
            frame[0] = 0x55;
            // Sealing again after the change leaves the start byte as the only fault.
            nettest::Reseal(frame);
        }
        // Flipping all bits gives a value that surely differs from the right one. This has to come
        // after the sealing, which would put the check byte right again.
        if (c.badCheck)
            frame[frame.size() - 2] ^= 0xFF;
        Bytes answer;
        ASSERT_TRUE(central_.Send(frame));
        ASSERT_TRUE(central_.Answer(frame, answer)) << c.name << ": no answer";
        ASSERT_EQ(nettest::TypeOf(answer), kNak) << c.name << ": " << Describe(answer);
        EXPECT_EQ(answer[17], c.code) << c.name;
        // The refusal carries the unit's own id, also when the frame was addressed to another
        // unit.
        EXPECT_EQ(U32(answer, 1), kUnitId) << c.name;
    }
}

TEST_F(UnitRuntimeTest, InputChangesAreSentWhileTheUnitTaskIsOn)
{
    // Input 1 switches on and, a second later, off. The scenario repeats, so changes keep coming
    // for the second half of the test.
    StartAndGreet("0,INPUT,1,1\n1000,INPUT,1,0\n1000,STATUS,1\n");
    Bytes change;
    ASSERT_TRUE(central_.Event(0, change)) << "no input-changed event";
    EXPECT_EQ(change[17], 1) << "input";
    EXPECT_NE(Log().find("Unit: OnInputChange(1,"), std::string::npos);

    // A zero byte switches the unit's task off. Changes are still noticed after that, but the unit
    // logs a line in place of sending them.
    ASSERT_EQ(nettest::TypeOf(Ask(47, 0, 20, Bytes{0})), kAck);
    const int64_t end = platform::MonotonicMs() + kWait;
    // Waiting 100 ms for an event paces the loop and at the same time takes in, and acknowledges,
    // events sent before the switch.
    while (Log().find("NO SEND MSG!!!!!!!!!!!!!!!") == std::string::npos && platform::MonotonicMs() < end)
        central_.Event(0, change, 100);
    EXPECT_NE(Log().find("NO SEND MSG!!!!!!!!!!!!!!!"), std::string::npos) << "input changes still sent";
}

TEST_F(UnitRuntimeTest, AnImageUpdateWithExposureReachesTheFrameProcessor)
{
    StartAndGreet();
    auto update = [&](int32_t exposure, const std::string& name) {
        // The payload starts as zeros, so the name from byte 8 on is followed by a zero. With the
        // 19 bytes of an empty frame it makes 100.
        Bytes payload(81);
        Put32(payload, 4, static_cast<uint32_t>(exposure));
        for (size_t i = 0; i < name.size(); ++i)
            payload[8 + i] = static_cast<uint8_t>(name[i]);
        Put16(payload, 72, 30);   // ZoomY1
        Put16(payload, 74, 400);  // ZoomX2
        Put16(payload, 76, 300);  // ZoomY2
        Put16(payload, 78, 100);  // ZoomX1
        payload[80] = 1;          // ZoomOn
        return central_.Send(central_.Query(171, 1, 100, payload));
    };
    // The update with exposure 0 must leave only a log line; the valid one behind it is what the
    // frame processor gets.
    ASSERT_TRUE(update(0, "refused.jpg"));
    ASSERT_TRUE(update(1000, "update.jpg"));
    CFrameProcessorTask::SImageFileRequest request;
    const int64_t end = platform::MonotonicMs() + kWait;
    // The test doesn't wait for an answer to the update, so the request is polled until the second
    // name shows up.
    while (request.fileName != aString("update.jpg") && platform::MonotonicMs() < end) {
        platform::SystemClock().SleepMs(20);
        request = unit_->GetFrameProcessor()->GetImageFileRequest();
    }
    EXPECT_STREQ(request.fileName.CStr(), "update.jpg");
    // The number sent in the exposure field comes out as maxSize.
    EXPECT_EQ(request.maxSize, 1000);
    EXPECT_TRUE(request.zoom);
    // The edges travel in the order Y1, X2, Y2, X1. Four different values make a mix-up visible,
    // and they arrive unscaled.
    EXPECT_EQ(request.left, 100);
    EXPECT_EQ(request.right, 400);
    EXPECT_EQ(request.top, 30);
    EXPECT_EQ(request.bottom, 300);
    EXPECT_NE(Log().find("OnConfigUpdateImageQuery: wrong exposure (0)."), std::string::npos);
}

TEST_F(UnitRuntimeTest, UnitTasksAreSetAndQueried)
{
    StartAndGreet();
    Bytes tasks = Ask(38, 0, 19);
    ASSERT_EQ(nettest::TypeOf(tasks), 70) << Describe(tasks);
    // The task is on after the start; switching it off must show both in the answer and in the
    // unit object.
    EXPECT_EQ(tasks[17], 1);
    ASSERT_EQ(nettest::TypeOf(Ask(47, 0, 20, Bytes{0})), kAck);
    tasks = Ask(38, 0, 19);
    EXPECT_EQ(tasks[17], 0);
    EXPECT_FALSE(unit_->SendsInputChanges());
}

// Builds the 21 payload bytes of a snapshot query, which together with 19 make a frame of 40. The
// corners are not sent in the order of the parameters: y2 comes first, then x1, y1 and x2.
Bytes SnapshotPayload(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t capture, uint8_t zoom, uint32_t offset,
                      uint32_t length)
{
    Bytes b(21);
    Put16(b, 0, static_cast<uint16_t>(y2));
    Put16(b, 2, static_cast<uint16_t>(x1));
    Put16(b, 4, static_cast<uint16_t>(y1));
    Put16(b, 6, static_cast<uint16_t>(x2));
    Put32(b, 8, static_cast<uint32_t>(capture));
    b[12] = zoom;
    Put32(b, 13, offset);
    Put32(b, 17, length);
    return b;
}

TEST_F(UnitRuntimeTest, SnapshotChunksMakeAGreyJpegOfThePicture)
{
    StartAndGreet();
    // The first frames take a moment: until then the snapshot cannot be taken (refusal 4).
    Bytes first;
    const int64_t end = platform::MonotonicMs() + kWait;
    // Repeats only on refusal 4. Another refusal ends the loop at once and fails the check below
    // with its code.
    do {
        first = Ask(37, 1, 40, SnapshotPayload(0, 0, 2560, 1920, 0, 0, 0, 60000));
    } while (nettest::TypeOf(first) == kNak && first[17] == 4 && platform::MonotonicMs() < end);
    ASSERT_EQ(nettest::TypeOf(first), 69) << Describe(first);
    // Byte 200 holds the size of the whole picture, byte 204 the length of this chunk, and the
    // chunk's bytes begin at 208.
    const uint32_t size = U32(first, 200);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(U32(first, 21), 4u) << "detector count";
    EXPECT_EQ(U32(first, 185), 1u) << "traffic light count";

    std::vector<uint8_t> jpeg;
    Bytes chunk = first;
    while (true) {
        const uint32_t length = U32(chunk, 204);
        ASSERT_LE(length, 8000u + 890u) << "chunk above the packet's share";
        // 208 bytes before the data and 2 closing ones. Checking this first keeps the copy below
        // inside the frame.
        ASSERT_EQ(chunk.size(), 210u + length);
        // An empty chunk ends the loop instead of asking for the same offset forever; if it came
        // too early, the size check after the loop fails.
        if (length == 0)
            break;
        jpeg.insert(jpeg.end(), chunk.begin() + 208, chunk.begin() + 208 + length);
        if (jpeg.size() >= size)
            break;
        // The bytes gathered so far are the next offset. The request for 60000 is more than a
        // packet holds, so the unit decides how long the chunk is.
        chunk = Ask(37, 1, 40, SnapshotPayload(0, 0, 2560, 1920, 0, 0, static_cast<uint32_t>(jpeg.size()), 60000));
        ASSERT_EQ(nettest::TypeOf(chunk), 69) << Describe(chunk);
    }
    ASSERT_EQ(jpeg.size(), size);
    // An offset past the end is not an error: the answer has the normal type and a length of 0.
    const Bytes past = Ask(37, 1, 40, SnapshotPayload(0, 0, 2560, 1920, 0, 0, size + 10, 60000));
    ASSERT_EQ(nettest::TypeOf(past), 69) << Describe(past);
    EXPECT_EQ(U32(past, 204), 0u) << "a chunk past the end carries bytes";

    const std::string file = Path("snapshot.jpg");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                 static_cast<std::streamsize>(jpeg.size()));
    int status = -1;
    // djpeg writes P5 for a grey picture and P6 for a colour one. The first 15 characters are the
    // whole header, which also shows that the 2560 x 1920 area comes out at quarter size.
    const std::string header = RunCommand("djpeg -pnm " + file + " 2>/dev/null | head -c 15", &status);
    EXPECT_EQ(header.substr(0, 15), "P5\n640 480\n255\n") << "djpeg said: " << header;
}

TEST_F(UnitRuntimeTest, SnapshotRefusesAZoomWithoutRegionAndPacesQueries)
{
    StartAndGreet();
    // Both x values are 800, so the region has no width. The log line below shows the corners at
    // quarter scale: 800, 400, 800, 1200 become 200, 100, 200, 300.
    const Bytes zoom = Ask(37, 1, 40, SnapshotPayload(800, 400, 800, 1200, 0, 1, 0, 1000));
    ASSERT_EQ(nettest::TypeOf(zoom), kNak) << Describe(zoom);
    EXPECT_EQ(zoom[17], 3);
    EXPECT_TRUE(Log().find("Snapshot query, not avaliable zoom image without valid roi (200,100,200,300)") !=
                std::string::npos);

    // Two queries 30 ms apart: the second is handled 80 ms after the first at the earliest.
    const Bytes one = central_.Query(37, 1, 40, SnapshotPayload(0, 0, 2560, 1920, -1, 0, 5, 100));
    const Bytes two = central_.Query(37, 1, 40, SnapshotPayload(0, 0, 2560, 1920, -1, 0, 5, 100));
    // Taken before the first query leaves, so the measured span starts no later than the unit's
    // handling of it.
    const int64_t sent = platform::MonotonicMs();
    ASSERT_TRUE(central_.Send(one));
    platform::SystemClock().SleepMs(30);
    ASSERT_TRUE(central_.Send(two));
    Bytes answer;
    int64_t arrival = 0;
    // Waits for the second answer straight away; the first has another id and is dropped on the
    // way.
    ASSERT_TRUE(central_.Answer(two, answer, &arrival));
    EXPECT_GE(arrival - sent, 80) << "answered after " << (arrival - sent) << " ms";
}

TEST_F(UnitRuntimeTest, ASummaryGoesOutAndIsStoredAtTheMinuteBoundary)
{
    // Half a minute before a quarter hour: detector 11 (every 15 minutes) is due at the next minute
    // the timer sees change. The clock then moves a minute at a time, so the timer sees each change
    // whenever its first call came.
    const int64_t now = platform::SystemClock().NowMicroseconds() / 1000000;
    // The start of the next quarter hour, also when now falls exactly on one. With now at 1000 s
    // it is 1800, and the offset 1800 - 30 - 1000 = 770 makes the clock read 1770.
    const int64_t quarter = (now / 900 + 1) * 900;
    clock_.reset(new ShiftedClock((quarter - 30 - now) * 1000000));
    // The clock has to be in place before the start, so that the unit never sees the real time and
    // then a jump.
    platform::SetClockSource(clock_.get());
    StartAndGreet();
    Bytes summary;
    bool arrived = false;
    // The first step goes from half a minute before the quarter to half a minute after it. Further
    // steps follow only while no summary has come.
    for (int minute = 0; minute < 5 && !arrived; ++minute) {
        clock_->Advance(60LL * 1000000);
        arrived = central_.Event(2, summary, 2500);
    }
    ASSERT_TRUE(arrived) << "no summary event";
    EXPECT_EQ(U32(summary, 1), kUnitId);
    EXPECT_TRUE(Log().find("Unit::Timer Send summary (Detector:11)") != std::string::npos);

    std::string stored;
    const int64_t end = platform::MonotonicMs() + kWait;
    while (stored.empty() && platform::MonotonicMs() < end) {
        // The file is written apart from the event, so it may appear later. The pattern accepts
        // only names of eight digits and .xml, the form of an item file without an index.
        stored = RunCommand("ls " + Path("persist/Summaries") + " | grep -E '^[0-9]{8}\\.xml$' | head -1");
        if (stored.empty())
            platform::SystemClock().SleepMs(50);
    }
    ASSERT_FALSE(stored.empty()) << "no summary file";
    if (stored.back() == '\n')
        stored.pop_back();
    int status = -1;
    // With --noout nothing but the exit status tells whether the file is well-formed.
    RunCommand("xmllint --noout " + Path("persist/Summaries/") + stored + " 2>&1", &status);
    EXPECT_EQ(status, 0) << "xmllint refused " << stored;
}

TEST_F(UnitRuntimeTest, AnIncidencePictureIsFetchedInChunksAndItsMissingVideoRefused)
{
    // The light turns red before the car enters, so the crossing is a violation.
    StartAndGreet("0,TRAFFICLIGHT,RED\n0,CAR1,1,30000\n4000,CAR1,1,-8000\n2000,STATUS,1\n");
    Bytes incidence;
    // Making the large pictures is slow under the thread checker: a generous bound.
    ASSERT_TRUE(central_.Event(3, incidence, 90000)) << "no incidence event";
    const uint32_t id = U32(incidence, 17);

    // Asks for picture 0 of an incidence from the given offset on. The payload of 14 bytes and the
    // 19 of an empty frame make 33.
    auto imageQuery = [&](uint32_t incidenceId, uint32_t offset) {
        Bytes payload(14);
        Put32(payload, 0, incidenceId);
        Put16(payload, 4, 0);
        Put32(payload, 6, offset);
        Put32(payload, 10, 60000);
        return Ask(36, 0, 33, payload);
    };
    std::vector<uint8_t> jpeg;
    uint32_t size = 0;
    // The size is known only from the first answer, so the loop checks at its end. Since empty
    // chunks fail the test, each pass makes progress: at 7973 bytes a chunk, a picture of 20000
    // takes three, the last with 4054.
    do {
        const Bytes chunk = imageQuery(id, static_cast<uint32_t>(jpeg.size()));
        ASSERT_EQ(nettest::TypeOf(chunk), 68) << Describe(chunk);
        size = U32(chunk, 17);
        const uint32_t length = U32(chunk, 21);
        ASSERT_LE(length, 8000u - 27u) << "chunk above the packet's share";
        // 25 bytes before the data and 2 closing ones, the same 27 that the limit above takes off
        // the packet size.
        ASSERT_EQ(chunk.size(), 27u + length);
        ASSERT_GT(length, 0u) << "an empty chunk before the end";
        jpeg.insert(jpeg.end(), chunk.begin() + 25, chunk.begin() + 25 + length);
    } while (jpeg.size() < size);
    const std::string file = Path("picture.jpg");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()),
                                                 static_cast<std::streamsize>(jpeg.size()));
    const std::string header = RunCommand("djpeg -pnm " + file + " 2>/dev/null | head -c 16");
    // P6 stands for colour, and the size is the full 2560 x 1920, unlike the grey quarter-size
    // snapshot.
    EXPECT_EQ(header, "P6\n2560 1920\n255") << "djpeg said: " << header;

    const Bytes unknown = imageQuery(id + 1000, 0);
    ASSERT_EQ(nettest::TypeOf(unknown), kNak) << Describe(unknown);
    EXPECT_EQ(unknown[17], 3);
    Bytes videoPayload(12);
    Put32(videoPayload, 0, id);
    Put32(videoPayload, 8, 60000);
    // The incidence exists, but the settings switch video off, so the refusal comes after the
    // incidence was found. The log line tells this apart from an unknown id, which has the same
    // code 3.
    const Bytes video = Ask(52, 0, 31, videoPayload);
    ASSERT_EQ(nettest::TypeOf(video), kNak) << Describe(video);
    EXPECT_EQ(video[17], 3);
    EXPECT_NE(Log().find("Unit::OnVideoQuery found incidence " + std::to_string(id) + " but can't create CVideoMsgR"),
              std::string::npos);
}

TEST_F(UnitRuntimeTest, RebootIsAcknowledgedAheadOfAnUnacknowledgedEventThenShutsDown)
{
    // The start-up notification stays unacknowledged, so the unit still has an event waiting for
    // its reply when the reboot arrives.
    central_.SetAcknowledgesEvents(false);
    ASSERT_TRUE(Start()) << Log();
    Bytes notification;
    ASSERT_TRUE(central_.Event(1, notification)) << "no start-up notification";

    const Bytes reboot = central_.Query(50, 0, 20);
    Bytes answer;
    ASSERT_TRUE(central_.Send(reboot));
    ASSERT_TRUE(central_.Answer(reboot, answer)) << "no answer to the reboot";
    EXPECT_EQ(nettest::TypeOf(answer), kAck) << Describe(answer);
    // Read as soon as the acknowledgement is here: the central system must get its answer before
    // the unit begins to close its tasks.
    EXPECT_EQ(Log().find("Unit: Terminate ini"), std::string::npos) << "shutdown began before the acknowledgement";

    // The test has not called Stop; the reboot query alone has to bring the unit to its end.
    unit_->WaitForEnd();
    EXPECT_TRUE(unit_->IsTerminating());
    unit_->WaitForReceiverEnd();
    const std::string log = Log();
    const std::vector<std::string> order = {
        "Unit: Terminate ini",           "Unit: Terminated <Photographer>", "Unit: Terminated <FrameProcessor>",
        "Unit: Terminated <Timer>",      "Unit: Terminated <IncidenceTask>", "Unit: Terminated <OSD>",
        "Unit: Terminated <IO>",         "Unit: Terminated <MessageReceiver>", "Unit: Terminated <MessageSender>",
        "Unit: Terminated <DSP>",        "Unit: Terminated <Detectors>",    "Unit: Terminated <TrafficLights>",
        "Unit: Terminated <Camera>",     "Unit: Terminated <Simu>",         "Unit: Terminate complete"};
    // As at start-up, each line is sought from the previous hit on, which fixes the order in which
    // the parts are ended.
    size_t at = 0;
    for (const std::string& line : order) {
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line;
        at = found;
    }
    // A second stop does nothing.
    unit_->Stop();
    // Searching from one past the first hit finds only a second shutdown.
    EXPECT_EQ(Log().find("Unit: Terminate ini", log.find("Unit: Terminate ini") + 1), std::string::npos);
}

TEST_F(UnitRuntimeTest, StopFromAnotherThreadShutsDownAndSetsTheEndCondition)
{
    StartAndGreet();
    // Stop runs beside the wait below, which must return although another thread does the closing.
    // The join makes sure that Stop has returned before the fixture destroys the unit.
    std::thread stopper([this] { unit_->Stop(); });
    unit_->WaitForEnd();
    stopper.join();
    unit_->WaitForReceiverEnd();
    EXPECT_NE(Log().find("Unit: Terminate complete"), std::string::npos);
}

TEST_F(UnitRuntimeTest, ATrafficLightNoRedLightDetectorNamesIsReportedOnce)
{
    Settings detectors = Detectors();
    // Adds light 8 with a single lamp. The detectors all keep to light 9, so nothing refers to the
    // new one.
    detectors["Global/NumTrafficLights"] = "2";
    detectors["TrafficLight2/Id"] = "8";
    detectors["TrafficLight2/NumLights"] = "1";
    detectors["Light2_1/Type"] = "RED";
    detectors["Light2_1/X"] = "2483";
    detectors["Light2_1/Y"] = "152";
    detectors["Light2_1/Radius"] = "48";
    ASSERT_TRUE(Start(DunmarrowPX, detectors)) << Log();
    const std::string log = Log();
    const std::string warning = "Unit: CheckTrafficLights, unrefenced traffic light ";
    EXPECT_NE(log.find(warning + "8"), std::string::npos);
    // Starts one past the first hit, so a repeated warning for the same light is found.
    EXPECT_EQ(log.find(warning + "8", log.find(warning + "8") + 1), std::string::npos) << "reported twice";
    EXPECT_EQ(log.find(warning + "9"), std::string::npos) << "the red-light detector's light reported";
    EXPECT_NE(log.find("Unit Initialized detectors:4 , trafficLights:2"), std::string::npos);
}

TEST_F(UnitRuntimeTest, TenbrookeMRRunsWithoutTimerIncidenceTaskAndOverlay)
{
    // One presence detector and no lights, which is enough for this product.
    Settings detectors = {{"Global/NumDetectors", "1"}, {"Global/NumTrafficLights", "0"}};
    AddDetector(detectors, 1, 11, "PRESENCE", 15, -1);
    ASSERT_TRUE(Start(TenbrookeMR, detectors)) << Log();
    // Stopped here rather than in TearDown, so that the shutdown lines are in the log when the
    // absent ones are looked for. The second Stop in TearDown does nothing.
    unit_->Stop();
    const std::string log = Log();
    EXPECT_EQ(log.find("Unit Timer start in"), std::string::npos);
    EXPECT_EQ(log.find("Unit: Terminated <Timer>"), std::string::npos);
    EXPECT_EQ(log.find("Unit: Terminated <IncidenceTask>"), std::string::npos);
    EXPECT_NE(log.find("Unit: Terminate complete"), std::string::npos);
}

// Each case spoils one thing in otherwise good settings, so the start must fail at that step and
// log its line. A null globalsKey leaves the global settings alone, a null value removes the key,
// and any other value puts the peer's port there, whatever its text.
TEST_F(UnitRuntimeTest, AFailingStepStopsTheStartUpWithItsLine)
{
    struct Case {
        const char* name;
        const char* globalsKey;  // removed, or changed to value
        const char* value;
        const char* scenario;
        bool noDetectorCount;
        bool noImages;
        const char* line;
    };
    const Case cases[] = {
        {"no pass phrase key", "Communications/Password", nullptr, kScenario, false, false,
         "Unit: Missing configuration parameter (Communications/Password)"},
        {"no unit id", "Global/SystemId", nullptr, kScenario, false, false,
         "Unit: Missing or wrong configuration parameter (Global/SystemId)"},
        {"scenario time off the second", nullptr, nullptr, "1500,STATUS,0\n", false, false,
         "Unit: Can't initialize simulator"},
        {"no images", nullptr, nullptr, kScenario, false, true, "Unit can't initialize Photographer"},
        {"no detector count", nullptr, nullptr, kScenario, true, false,
         "Unit can't load items configuration, review Detectors.ini"},
        {"no overlay position", "OSD/Position", nullptr, kScenario, false, false, "Unit can't initialize OSD"},
        {"listening port taken", "Communications/ListeningPort", "", kScenario, false, false,
         "Unit can't initialize message receiver"},
    };
    for (const Case& c : cases) {
        // Removes the log of the previous case, whose lines could otherwise satisfy this one.
        std::remove(Path("unit.log").c_str());
        Settings globals = Globals(listeningPort_, central_.Port());
        if (c.globalsKey != nullptr && c.value == nullptr)
            globals.erase(c.globalsKey);
        else if (c.globalsKey != nullptr)
            globals[c.globalsKey] = std::to_string(central_.Port());  // the peer holds that port
        Settings detectors = Detectors();
        if (c.noDetectorCount)
            detectors.erase("Global/NumDetectors");
        // SetUp resets these only once per test, but here each case starts another unit.
        CRedLightDetector::ResetRunning();
        CStoppedCarDetector::ResetRunning();
        // A folder that doesn't exist stands for the missing pictures; the other cases use the
        // real one.
        EXPECT_FALSE(StartWith(DunmarrowPXPlus, globals, detectors, c.scenario,
                               c.noImages ? folder_.Path() + "/nowhere/" : SourceDataFolder()))
            << c.name;
        EXPECT_NE(Log().find(c.line), std::string::npos) << c.name << ": no line \"" << c.line << "\"";
        // The half-started unit goes without a crash or a thread left behind.
        unit_.reset();
        SetProcessUnit(nullptr);
    }
}

}  // namespace
