// ctest-labels: threaded
// The configuration server's detector and traffic-light requests across real sockets on 127.0.0.1:
// records loaded from a detectors file by the product's rule, counted, read, added, changed and
// removed by requests written with the test's own encoder, replies decoded byte by byte, the log
// read back from its file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CConfigurationServer.h"
#include "Comm.h"
#include "DetectionFixtures.h"
#include "DetectorRecordFixtures.h"
#include "IConfigurationServerHost.h"
#include "NetworkFixtures.h"
#include "VersionInfo.h"
#include "aLog.h"

using nettest::Bytes;
using nettest::RawSocket;

namespace {

constexpr uint32_t kUnit = 7;
using recordtest::kPresence;
using recordtest::kQueue;
using recordtest::kRed;
using recordtest::kSpeed;
using recordtest::kStopped;
using recordtest::Lamp;
using recordtest::LightRecord;
using recordtest::Put16;
using recordtest::Put32;

// These values go to Initialize as the product type and also pick the rows of the allowed table
// further down, so they must stay 0 to 3 in this order.
constexpr int32_t kTenbrookeMR = 0;
constexpr int32_t kTenbrookeMRPlus = 1;
constexpr int32_t kDunmarrowPX = 2;
constexpr int32_t kDunmarrowPXPlus = 3;

// Little-endian read: bytes 07 01 00 00 give 263. The top byte is cast to unsigned before its
// shift because a value of 128 or more would otherwise run into the sign bit of an int. There is
// no bounds check, so callers test the reply's size first.
uint32_t U32(const Bytes& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Bytes FF FF FF FF come out as -1, which is how a record says that it names no traffic light.
int32_t I32(const Bytes& b, size_t at) { return static_cast<int32_t>(U32(b, at)); }
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// A version-3 detector record, Id 5 unless given.
struct Record : recordtest::Record {
    explicit Record(int32_t kind, uint32_t identifier = 5) : recordtest::Record(kind, identifier) {}
};

// Detectors-file sections with every key.
std::string Section(int n, const char* word, int id)
{
    // n numbers the section and starts at 1. The Id is separate, so a test can repeat an Id in two
    // sections.
    const std::string d = "[Detector" + std::to_string(n) + "]\n";
    std::string s = d + "Type = " + word + "\nId = " + std::to_string(id) +
                    "\nCoordinates = 100,100,200,100,200,200,100,200\n";
    // The copy into a std::string makes the comparisons below compare text and not pointers.
    const std::string w = word;
    // Red-light and stopped-car detectors report incidences; the other kinds get the summary keys
    // instead.
    if (w == "RED_LIGHT" || w == "STOPPED_CAR")
        s += "AreIncidencesEnabled = 1\nSendIncidences = 1\n";
    else
        s += "SummariesPeriod = 15\nAreSummariesEnabled = 1\nSendSummaries = 1\nSendRealTimeInfo = 1\n";
    if (w == "SPEED")
        s += "CalculateMetrics = 1\nDistance = 500\nLength = 300\n";
    // Light 41 is the first one Detectors writes (40 + 1), so this detector names a light that
    // exists whenever the file has at least one.
    if (w == "RED_LIGHT")
        s += "CalculateMetrics = 1\nDistance = 500\nLength = 300\nDelayTime = 40\nTrafficLightId = " +
             std::to_string(41) + "\nRedInput = 0\nAmberInput = 1\nIsVideoEnabled = 1\nPreVideoTimeMs = 1000\n"
             "PostVideoTimeMs = 2000\n";
    // TrafficLightId = -1 lets the section load without any light in the file. RedInput differs
    // from the red-light section's 0, so a mixed-up field would show in the reply.
    if (w == "STOPPED_CAR")
        s += "MaxStopTime = 30\nTrafficLightId = -1\nRedInput = 1\nIsVideoEnabled = 0\nPreVideoTimeMs = 0\n"
             "PostVideoTimeMs = 0\n";
    return s;
}

std::string LightSection(int k, int id)
{
    // k numbers the light's section and both of its lamp sections, which is how lamps are tied to
    // their light. The two radii differ (40 and 44) so that swapped lamps would be noticed.
    const std::string n = std::to_string(k);
    return "[TrafficLight" + n + "]\nId = " + std::to_string(id) + "\nNumLights = 2\n[Light" + n +
           "_1]\nType = RED\nX = 1200\nY = 300\nRadius = 40\n[Light" + n +
           "_2]\nType = GREEN\nX = 1200\nY = 420\nRadius = 44\n";
}

// The default lights = -1 leaves the NumTrafficLights key out, while 0 writes it with the value 0.
// The difference matters on a Dunmarrow product, whose start-up fails without the key.
// Detectors({}, 1) gives no detectors and one light with Id 41.
std::string Detectors(const std::vector<std::pair<const char*, int>>& sections, int lights = -1)
{
    std::string s = "[Global]\nNumDetectors = " + std::to_string(sections.size()) + "\n";
    if (lights >= 0)
        s += "NumTrafficLights = " + std::to_string(lights) + "\n";
    for (size_t i = 0; i < sections.size(); ++i)
        s += Section(static_cast<int>(i + 1), sections[i].first, sections[i].second);
    for (int k = 1; k <= lights; ++k)
        s += LightSection(k, 40 + k);
    return s;
}

// The server needs a host object to be built; this one ignores requests to pause the simulation.
class NoHost : public IConfigurationServerHost {
public:
    void SetSimulationPaused(bool) override {}
};

// Gives each test its own folder, ports, log and server. A test writes its detectors file, calls
// Start or StartSession, then sends one request at a time and checks the reply. The session number
// and the request counter are the state shared by the request builders.
class ConfigDetectorRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/configdetectors-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        VersionInfo::SetAt("Product name", "Kelto");
        VersionInfo::SetAt("Product version", "1.5.0");
        logPath = folder + "/server.log";
        log.reset(new aLog(logPath.c_str(), 0, false, false));
        // Set before any server exists, so that start-up lines are also logged at debug level.
        log->SetLevel(aLog::LevelDebug);
        // Picked before globals.ini is written, because the file tells the server to listen on
        // this port and Transact sends to it.
        serverPort = nettest::FreePort();
        detectors = folder + "/detectors.ini";
        nettest::WriteFile(folder, "password.txt", "kelto\n");
        nettest::WriteFile(folder, "defaults.ini",
                           "[Global]\nSystemId = 1\n[Communications]\nConfigurationServerPort = 5001\n"
                           "ListeningPort = 5000\nTimeout = 1000\nIP = 127.0.0.1\nPassword =\n");
        // SystemId and the server port differ from those in defaults.ini. The listening port is
        // that of the fixture's own unit socket.
        nettest::WriteFile(folder, "globals.ini",
                           "[Global]\nSystemId = 7\n[Communications]\nConfigurationServerPort = " +
                               std::to_string(serverPort) + "\nListeningPort = " + std::to_string(unit.Port()) +
                               "\nTimeout = 500\nIP = 127.0.0.1\nPassword =\n");
        // Both counts are present and zero, so each of the four products can start with this file.
        // Tests that need records overwrite it before Start.
        WriteDetectors("[Global]\nNumDetectors = 0\nNumTrafficLights = 0\n");
    }

    void TearDown() override
    {
        // The server goes first because it still writes to the log while it runs. The log goes
        // next, and the folder that holds its file is removed last.
        server.reset();
        log.reset();
        CommCleanup();
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    // The server reads the file during Initialize, so a call takes effect at the next Start and
    // not on a running server.
    void WriteDetectors(const std::string& text) { nettest::WriteFile(folder, "detectors.ini", text); }

    bool Start(int32_t productType)
    {
        // reset builds the new server before it destroys the old one, but the old one is gone by
        // the time Initialize runs.
        server.reset(new CConfigurationServer(&host));
        return server->Initialize((folder + "/globals.ini").c_str(), detectors.c_str(),
                                  (folder + "/defaults.ini").c_str(), (folder + "/password.txt").c_str(),
                                  productType);
    }
    // Starts and logs in; false when either fails.
    bool StartSession(int32_t productType)
    {
        if (!Start(productType))
            return false;
        // The login frame is 87 bytes long: the password text starts at 17, the port of the client
        // socket fills 81 to 84, and the last two bytes are the check byte and the end byte. Its
        // message id 1 stays clear of the ids Request hands out, which start at 101.
        Bytes login = nettest::Frame(kUnit, 128, 0, 1, 87);
        std::memcpy(login.data() + 17, "kelto", 5);
        Put32(login, 81, client.Port());
        // The check byte covers the whole frame before it, so a frame has to be resealed after its
        // bytes are changed.
        nettest::Reseal(login);
        const Bytes reply = Transact(login);
        if (nettest::TypeOf(reply) != 180)
            return false;
        // Later requests carry this number at byte 17; without it the server refuses them.
        session = I32(reply, 17);
        return true;
    }

    Bytes Transact(const Bytes& request)
    {
        // The checks are EXPECT and not ASSERT because ASSERT returns from the function without a
        // value, which a function returning Bytes does not allow. After a failure the test runs on
        // with whatever reply holds.
        Bytes reply;
        EXPECT_TRUE(client.SendTo(request, static_cast<uint16_t>(serverPort)));
        EXPECT_TRUE(client.Receive(reply, 10000)) << "no reply to type " << nettest::TypeOf(request);
        return reply;
    }
    Bytes Request(uint16_t type, int32_t length, uint16_t version = 0)
    {
        // The counter is raised before use, so after a request nextId still equals the id just
        // sent, and tests compare it with the id in the reply. The shortest frame is 23 bytes: 17
        // of header, 4 of session number and 2 of trailer.
        Bytes f = nettest::Frame(kUnit, type, version, ++nextId, length);
        Put32(f, 17, static_cast<uint32_t>(session));
        // Callers that write more fields into the frame must reseal it again.
        nettest::Reseal(f);
        return f;
    }
    // 160, 167: the number in the reply.
    int32_t Count(uint16_t type)
    {
        const Bytes reply = Transact(Request(type, 23));
        EXPECT_EQ(reply.size(), 23u);
        EXPECT_EQ(nettest::TypeOf(reply), type == 160 ? 184 : 189);
        // -1 matches no real count, so the caller's comparison fails as well, and DetectorIds runs
        // its loop zero times.
        return reply.size() == 23 ? I32(reply, 17) : -1;
    }
    // 161, 162, 168, 169: index at 21 and id at 25.
    Bytes Select(uint16_t type, int32_t index, int32_t id)
    {
        // Each request type has its own current version: 3 for reading a detector, 1 for reading a
        // traffic light, 0 for the two removals. A request at another version is refused with (6,
        // 0).
        const uint16_t version = type == 162 ? 3 : type == 169 ? 1 : 0;
        Bytes f = Request(type, 31, version);
        // Index -1 selects by Id; with another index the Id is ignored. The 31 bytes are the 23 of
        // a plain request plus these two 4-byte fields.
        Put32(f, 21, static_cast<uint32_t>(index));
        Put32(f, 25, static_cast<uint32_t>(id));
        nettest::Reseal(f);
        return Transact(f);
    }
    static uint16_t SetType(int32_t kind)
    {
        // Indexed by the kind's value, from 1 (speed) to 5 (stopped car); slot 0 is only a filler.
        // The index is not checked.
        static const uint16_t kTypes[] = {0, 166, 164, 163, 165, 172};
        return kTypes[kind];
    }
    Bytes SetDetector(uint16_t action, int32_t oldId, const Record& record, uint16_t type = 0)
    {
        // The request type follows record.type and not the typeByte inside the encoded record. A
        // test can therefore change typeByte alone and send a record that contradicts its request.
        // A nonzero type argument overrides the derived one.
        const Bytes bytes = record.Encode();
        // 27 bytes come before the record: 17 of header, 4 of session, 2 of action and 4 of old
        // Id. A 46-byte presence record thus makes a frame of 27 + 46 + 2 = 75 bytes.
        Bytes f = Request(type != 0 ? type : SetType(record.type), static_cast<int32_t>(27 + bytes.size() + 2), 3);
        // Action 1 adds a detector and 0 modifies the one named by oldId. The server acknowledges
        // other values and does nothing.
        Put16(f, 21, action);
        Put32(f, 23, static_cast<uint32_t>(oldId));
        std::memcpy(f.data() + 27, bytes.data(), bytes.size());
        nettest::Reseal(f);
        return Transact(f);
    }
    Bytes SetLight(uint16_t action, const Bytes& record, int32_t oldId)
    {
        // Here the old Id follows the record: 17 + 4 + 2 = 23 bytes, then the 40-byte record up to
        // 62, the old Id at 63 and the 2-byte trailer make 69. A record longer than 40 bytes would
        // run into the old Id.
        Bytes f = Request(170, 69, 1);
        // Traffic lights have their own modes: 3 adds and 2 modifies. The detector modes 0 and 1
        // are not used for that.
        Put16(f, 21, action);
        std::memcpy(f.data() + 23, record.data(), record.size());
        Put32(f, 63, static_cast<uint32_t>(oldId));
        nettest::Reseal(f);
        return Transact(f);
    }
    static std::pair<int, int> Refusal(const Bytes& reply)
    {
        // Gives the refusal's reason and detail bytes. Bytes lie between 0 and 255, so {-1, -1}
        // cannot be mistaken for a real refusal and makes the comparison fail for another kind of
        // reply.
        if (nettest::TypeOf(reply) != 193 || reply.size() != 21)
            return {-1, -1};
        return {reply[17], reply[18]};
    }
    // An acknowledgement is a bare frame, 17 bytes of header and 2 of trailer, with no content.
    static bool IsAck(const Bytes& reply) { return nettest::TypeOf(reply) == 192 && reply.size() == 19; }
    static bool CheckByteOk(const Bytes& f)
    {
        // XOR of all bytes before the last two. The loop tests i + 2 < size because size - 2 would
        // wrap round to a huge number for an empty frame.
        uint8_t x = 0;
        for (size_t i = 0; i + 2 < f.size(); ++i)
            x ^= f[i];
        // The size is tested first so that the indexing after it stays inside the frame. The
        // length field at 5 must equal the number of bytes received.
        return f.size() >= 19 && f[f.size() - 2] == x && f[0] == 0x02 && f.back() == 0x03 && U32(f, 5) == f.size();
    }
    // The Ids of the detectors in list order, read by index.
    std::vector<int32_t> DetectorIds()
    {
        std::vector<int32_t> ids;
        const int32_t count = Count(160);
        for (int32_t i = 0; i < count; ++i) {
            const Bytes reply = Select(162, i, 0);
            // A refusal is 21 bytes long and has no Id, so it is entered as -1. The list then
            // still has one entry per index and shows where the read failed.
            ids.push_back(reply.size() > 21 && nettest::TypeOf(reply) != 193 ? I32(reply, 17) : -1);
        }
        return ids;
    }
    std::string LogText() const { return TempFolder::Read(logPath); }
    // Searches the whole log since SetUp, so a line written by an earlier step of the same test
    // also matches.
    bool LogHas(const std::string& text) const { return LogText().find(text) != std::string::npos; }

    std::string folder, logPath, detectors;
    int32_t serverPort = 0;
    // -1 until StartSession stores the number the server gave.
    int32_t session = -1;
    uint32_t nextId = 100;
    // Declared before server, so it is destroyed after it; the server is given its address.
    NoHost host;
    // Holds the port written as ListeningPort; the tests neither send nor receive on it.
    RawSocket unit;
    RawSocket client;
    std::unique_ptr<aLog> log;
    std::unique_ptr<CConfigurationServer> server;
};

// ---- Loading -----------------------------------------------------------------------------------

TEST_F(ConfigDetectorRequestsTest, TenbrookeMRKeepsPresenceAndQueueAndDropsASpeedSectionWithAWarning)
{
    // The two kinds this product does not take stand between and after the allowed ones, so the
    // test also shows that loading goes on past a dropped section.
    WriteDetectors(Detectors({{"PRESENCE", 11}, {"SPEED", 12}, {"QUEUE", 13}, {"RED_LIGHT", 14}}));
    ASSERT_TRUE(StartSession(kTenbrookeMR));
    EXPECT_EQ(DetectorIds(), (std::vector<int32_t>{11, 13}));
    EXPECT_TRUE(LogHas("ConfigServer: Incorrect detector (id=12 type:1) for this product\n"));
    EXPECT_TRUE(LogHas("ConfigServer: Incorrect detector (id=14 type:4) for this product\n"));
    // The file has no NumTrafficLights key at all; this product starts anyway and answers with
    // zero.
    EXPECT_EQ(Count(167), 0);
    EXPECT_TRUE(LogHas("ConfigServer: GetDetectorsCount()"));
    EXPECT_TRUE(LogHas("ConfigServer: Sending DetectorsCount response"));
}

TEST_F(ConfigDetectorRequestsTest, TenbrookeMRPlusKeepsSpeedQueueAndPresence)
{
    WriteDetectors(Detectors({{"SPEED", 21}, {"QUEUE", 22}, {"PRESENCE", 23}, {"STOPPED_CAR", 24}}));
    ASSERT_TRUE(StartSession(kTenbrookeMRPlus));
    // The order is that of the file, not that of the kinds' numbers, and only the stopped car is
    // missing.
    EXPECT_EQ(DetectorIds(), (std::vector<int32_t>{21, 22, 23}));
    EXPECT_TRUE(LogHas("ConfigServer: Incorrect detector (id=24 type:5) for this product"));
}

TEST_F(ConfigDetectorRequestsTest, DunmarrowLoadsTrafficLightsThenRedLightAndStoppedCarDetectors)
{
    WriteDetectors(Detectors({{"RED_LIGHT", 31}, {"STOPPED_CAR", 32}}, 2));
    ASSERT_TRUE(StartSession(kDunmarrowPX));
    EXPECT_TRUE(LogHas("ConfigServer: LoadDetectorsAndTrafficLights()"));
    EXPECT_EQ(DetectorIds(), (std::vector<int32_t>{31, 32}));
    EXPECT_EQ(Count(167), 2);
    EXPECT_TRUE(LogHas("ConfigServer: GetTrafficLightsCount()"));
    EXPECT_TRUE(LogHas("ConfigServer: Sending TrafficLightsCount response"));
}

TEST_F(ConfigDetectorRequestsTest, ADetectorsFileTheProductCannotTakeStopsTheStartUp)
{
    struct Case {
        const char* what;
        int32_t product;
        std::string file;
        const char* line;
    };
    // Each of these files is valid except for one edit. 31 is the length of the coordinate text:
    // eight 3-digit numbers and seven commas. Three numbers are left where eight belong.
    std::string badCoordinates = Detectors({{"PRESENCE", 1}});
    badCoordinates.replace(badCoordinates.find("100,100,200,100,200,200,100,200"), 31, "1,2,3");
    std::string badLight = Detectors({}, 1);
    // There are no detectors in this file, so the bad lamp alone must stop the start-up.
    badLight.replace(badLight.find("Type = GREEN"), 12, "Type = BLUE");
    std::string redWithoutVideo = Detectors({{"RED_LIGHT", 1}}, 0);
    // Renaming the key makes it missing while the rest of the section stays complete.
    redWithoutVideo.replace(redWithoutVideo.find("IsVideoEnabled"), 14, "IsVideoOff");
    // A kind the product does not take is treated differently by the two families: TenbrookeMR
    // drops the section with a warning and starts, but on DunmarrowPX a presence section stops the
    // start-up. A type word that is not known, such as one in small letters, stops TenbrookeMR
    // too.
    const std::vector<Case> cases = {
        {"no NumDetectors", kTenbrookeMR, "[Global]\nNumTrafficLights = 0\n",
         "ConfigurationServer: Missing or wrong configuration parameter (Global/NumDetectors)"},
        {"no type", kTenbrookeMR, "[Global]\nNumDetectors = 1\n",
         "ConfigurationServer: Missing or wrong configuration parameter (Detector1/Type)"},
        {"small letters", kTenbrookeMR, "[Global]\nNumDetectors = 1\n[Detector1]\nType = presence\n",
         "ConfigurationServer: Not exist detector type 'presence'"},
        {"bad coordinates", kTenbrookeMR, badCoordinates, "ConfigurationServer: Can't load configuration detector 1"},
        {"no file", kDunmarrowPX, "", "ConfigServer: Can't open detector values file"},
        {"no NumTrafficLights", kDunmarrowPX, "[Global]\nNumDetectors = 0\n",
         "CConfigurationServer: Missing or wrong configuration parameter (Global/NumTrafficLights)"},
        {"bad lamp", kDunmarrowPXPlus, badLight, "CConfigurationServer: Can't create traffic light 1"},
        {"presence on Dunmarrow", kDunmarrowPX, Detectors({{"PRESENCE", 1}}, 0),
         "CConfigDetector: Invalid parameter (PRESENCE)"},
        {"Dunmarrow without type", kDunmarrowPXPlus, "[Global]\nNumDetectors = 1\nNumTrafficLights = 0\n",
         "CConfigDetector: Missing or wrong configuration parameter (Detector1/Type)"},
        {"red light without video key", kDunmarrowPXPlus, redWithoutVideo,
         "ConfigServer: Load detector incorrect in line 1"},
    };
    for (const Case& c : cases) {
        // An empty text stands for no file at all, so the file left by SetUp or by the previous
        // case is deleted. The next case writes it again.
        if (c.file.empty())
            std::remove(detectors.c_str());
        else
            WriteDetectors(c.file);
        EXPECT_FALSE(Start(c.product)) << c.what;
        EXPECT_TRUE(LogHas(c.line)) << c.what << "\n" << LogText();
        server.reset();
    }
}

TEST_F(ConfigDetectorRequestsTest, ARepeatedIdInTheFileKeepsTheFirstRecordOnly)
{
    WriteDetectors(Detectors({{"PRESENCE", 8}, {"QUEUE", 8}, {"QUEUE", 9}}));
    ASSERT_TRUE(StartSession(kTenbrookeMR));
    EXPECT_EQ(DetectorIds(), (std::vector<int32_t>{8, 9}));
    // 185 is the presence reply, so the record kept under Id 8 is the first one and not the queue
    // detector that repeats the Id.
    EXPECT_EQ(nettest::TypeOf(Select(162, -1, 8)), 185);
    EXPECT_TRUE(LogHas("ConfigServer: Detector id 8 repeated in section 2"));
    // Removing the one record with Id 8 leaves nothing under that Id.
    EXPECT_TRUE(IsAck(Select(161, 0, 0)));
    EXPECT_EQ(Refusal(Select(162, -1, 8)), std::make_pair(3, 1));
    EXPECT_EQ(DetectorIds(), (std::vector<int32_t>{9}));
}

TEST_F(ConfigDetectorRequestsTest, TheServersDumpShowsTheDetectorsInListOrder)
{
    // The higher Id comes first, so an order sorted by Id would differ from the order of the file.
    WriteDetectors(Detectors({{"QUEUE", 12}, {"PRESENCE", 11}}));
    // Without "Communications/Timeout" the start-up stops after the records are loaded, before the
    // thread starts, so the Dump may run.
    nettest::WriteFile(folder, "globals.ini",
                       "[Global]\nSystemId = 7\n[Communications]\nConfigurationServerPort = " +
                           std::to_string(serverPort) + "\nListeningPort = 5000\nIP = 127.0.0.1\nPassword =\n");
    ASSERT_FALSE(Start(kTenbrookeMR));
    ASSERT_TRUE(LogHas("ConfigServer: Can't find variable \"Communications/Timeout\""));
    testing::internal::CaptureStdout();
    server->Dump();
    const std::string dump = testing::internal::GetCapturedStdout();
    const size_t queue = dump.find("CCQueueDetector::Dump() BEGIN ...\nCConfigDetector::Dump() BEGIN ...\nId=12\n");
    const size_t presence = dump.find("CCPresenceDetector::Dump() BEGIN ...\nCConfigDetector::Dump() BEGIN ...\nId=11\n");
    // If this text were missing, find would return npos, the largest size_t, and the first
    // comparison below would fail, so it needs no check of its own.
    const size_t variables = dump.find("CConfigurationEntry::Dump() BEGIN");
    ASSERT_NE(queue, std::string::npos) << dump;
    ASSERT_NE(presence, std::string::npos) << dump;
    EXPECT_LT(variables, queue);
    EXPECT_LT(queue, presence);
    EXPECT_LT(presence, dump.find("CConfigurationServer::Dump() END\n"));
}

// ---- Replies -----------------------------------------------------------------------------------

TEST_F(ConfigDetectorRequestsTest, RepliesCarryEachKindsRecordInTheCurrentLayout)
{
    WriteDetectors(Detectors({{"RED_LIGHT", 31}, {"STOPPED_CAR", 32}}, 1));
    ASSERT_TRUE(StartSession(kDunmarrowPXPlus));
    // Red light: type 187, version 3, 119 bytes; fields at their version-3 places.
    const Bytes red = Select(162, -1, 31);
    ASSERT_EQ(nettest::TypeOf(red), 187);
    EXPECT_EQ(nettest::VersionOf(red), 3);
    ASSERT_EQ(red.size(), 119u);
    EXPECT_TRUE(CheckByteOk(red));
    // The reply repeats the id of its request.
    EXPECT_EQ(nettest::IdOf(red), nextId);
    EXPECT_EQ(I32(red, 17), 31);
    EXPECT_EQ(red[21], kRed);
    EXPECT_EQ(red[23], 1);  // AreIncidencesEnabled
    EXPECT_EQ(red[25], 1);  // SendIncidences
    // The region is eight 2-byte values, x and y in turn, from 31 to 46. That puts the second
    // point's x at 35 and the next field at 47.
    EXPECT_EQ(U16(red, 31), 100);
    EXPECT_EQ(U16(red, 35), 200);  // X2
    EXPECT_EQ(red[47], 1);
    // From here the fields are 4 bytes each: distance, length and delay end at 59, and 32 loop
    // bytes fill 60 to 91. The traffic light follows at 92 and the two inputs at 96 and 100. With
    // the video fields the content ends at 116, and the 2-byte trailer makes 119.
    EXPECT_EQ(I32(red, 48), 500);
    EXPECT_EQ(I32(red, 52), 300);
    EXPECT_EQ(I32(red, 56), 40);
    EXPECT_EQ(I32(red, 92), 41);
    EXPECT_EQ(I32(red, 96), 0);
    EXPECT_EQ(I32(red, 100), 1);
    EXPECT_EQ(red[104], 1);
    EXPECT_EQ(I32(red, 105), 1000);
    EXPECT_EQ(I32(red, 109), 2000);
    EXPECT_EQ(I32(red, 113), 0);  // LastPictureDelayTimeMs is not kept
    for (size_t at = 60; at < 92; ++at)
        EXPECT_EQ(red[at], 0) << "loop byte " << at;

    // Stopped car by index: type 191, version 3, 86 bytes.
    const Bytes stopped = Select(162, 1, 0);
    ASSERT_EQ(nettest::TypeOf(stopped), 191);
    EXPECT_EQ(nettest::VersionOf(stopped), 3);
    ASSERT_EQ(stopped.size(), 86u);
    EXPECT_TRUE(CheckByteOk(stopped));
    EXPECT_EQ(I32(stopped, 17), 32);
    // The kind's own fields start right after the region, as in the red-light reply. The layout
    // then differs: the traffic light is at 67 and the video flag at 75.
    EXPECT_EQ(I32(stopped, 47), 30);
    EXPECT_EQ(I32(stopped, 67), -1);
    EXPECT_EQ(I32(stopped, 71), 1);
    EXPECT_EQ(stopped[75], 0);
    const std::string log = LogText();
    // Stopped-car replies are logged with the red detector's line, so two occurrences are
    // expected: one for each of the two reads above.
    size_t first = log.find("ConfigServer: Sending Red Detector response");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("ConfigServer: Sending Red Detector response", first + 1), std::string::npos);

    // Traffic light: type 190, version 1, 59 bytes, lamps at full scale from 22 in 7-byte steps.
    const Bytes light = Select(169, 0, 0);
    ASSERT_EQ(nettest::TypeOf(light), 190);
    EXPECT_EQ(nettest::VersionOf(light), 1);
    ASSERT_EQ(light.size(), 59u);
    EXPECT_TRUE(CheckByteOk(light));
    EXPECT_EQ(U32(light, 17), 41u);
    EXPECT_EQ(light[21], 2);
    EXPECT_EQ(light[22], 0);  // RED
    EXPECT_EQ(U16(light, 23), 1200);
    EXPECT_EQ(U16(light, 25), 300);
    EXPECT_EQ(U16(light, 27), 40);
    EXPECT_EQ(light[29], 1);  // GREEN
    // The second lamp starts at 22 + 7 = 29 with its type byte; x is at 30, y at 32 and the radius
    // at 34.
    EXPECT_EQ(U16(light, 32), 420);
    EXPECT_EQ(U16(light, 34), 44);
    // The record has room for five lamps and this light uses two, so the three empty places, 3 x 7
    // = 21 bytes from 36 to 56, must be zero.
    for (size_t at = 36; at < 57; ++at)
        EXPECT_EQ(light[at], 0) << "empty lamp byte " << at;
    EXPECT_TRUE(LogHas("ConfigServer: GetTrafficLight(index=0)"));
    EXPECT_TRUE(LogHas("ConfigServer: Sending TrafficLight response"));
    EXPECT_EQ(nettest::TypeOf(Select(169, -1, 41)), 190);
    EXPECT_TRUE(LogHas("ConfigServer: GetTrafficLight(id=41)"));
}

TEST_F(ConfigDetectorRequestsTest, TheTenbrookeKindsComeBackAsTheyWereSet)
{
    ASSERT_TRUE(StartSession(kTenbrookeMRPlus));
    struct Case {
        int32_t kind;
        uint16_t reply;
        size_t length;
        const char* line;
    };
    const Case cases[] = {
        {kPresence, 185, 65, "ConfigServer: Sending Presence Detector response"},
        {kQueue, 186, 129, "ConfigServer: Sending Queue Detector response"},
        {kSpeed, 188, 90, "ConfigServer: Sending Speed Detector response"},
    };
    for (const Case& c : cases) {
        // Adding the kind gives each record its own Id, as Ids are shared by all kinds.
        Record record(c.kind, 50 + c.kind);
        record.areSummariesEnabled = 0;
        record.summariesPeriod = 3;  // no summaries: a short period passes
        record.sendRealTime = 0;
        ASSERT_TRUE(IsAck(SetDetector(1, 0, record))) << c.kind;
        const Bytes reply = Select(162, -1, 50 + c.kind);
        ASSERT_EQ(nettest::TypeOf(reply), c.reply);
        ASSERT_EQ(reply.size(), c.length);
        EXPECT_EQ(nettest::VersionOf(reply), 3);
        EXPECT_TRUE(CheckByteOk(reply));
        // The common part and the speed fields read back byte for byte; the loops are zero.
        const Bytes sent = record.Encode();
        // The common part of the record is 30 bytes and ends with the region. A speed record adds
        // a 1-byte metrics flag, a 4-byte distance and a 4-byte length, so 39 bytes are compared.
        const size_t compared = c.kind == kSpeed ? 39 : 30;
        EXPECT_EQ(Bytes(reply.begin() + 17, reply.begin() + 17 + compared), Bytes(sent.begin(), sent.begin() + compared))
            << c.kind;
        for (size_t at = 17 + compared; at + 2 < reply.size(); ++at)
            EXPECT_EQ(reply[at], 0) << c.kind << " byte " << at;
        EXPECT_TRUE(LogHas(c.line));
    }
    EXPECT_EQ(Count(160), 3);
}

// ---- Selecting and removing --------------------------------------------------------------------

TEST_F(ConfigDetectorRequestsTest, MissesByIdOrIndexAreRefusedWithTheirLines)
{
    WriteDetectors(Detectors({{"RED_LIGHT", 31}}, 1));
    ASSERT_TRUE(StartSession(kDunmarrowPX));
    struct Case {
        uint16_t type;
        int32_t index;
        int32_t id;
        const char* line;
    };
    // Only -1 switches to the Id. Index 1 is refused although detector 31 exists, and -2 counts as
    // a wrong index. The largest and smallest 32-bit values check the range test at its ends.
    // Reading logs "id" and removing logs "Id", so the texts tell the two requests apart.
    const Case cases[] = {
        {162, -1, 99, "ConfigServer: Wrong detector id"},
        {162, 1, 31, "ConfigServer: Wrong detector index"},
        {162, -2, 31, "ConfigServer: Wrong detector index"},
        {162, 0x7fffffff, 0, "ConfigServer: Wrong detector index"},
        {161, -1, 99, "ConfigServer: Wrong detector Id"},
        {161, 5, 0, "ConfigServer: Wrong detector index"},
        {169, -1, 99, "ConfigServer: Wrong trafficLight id"},
        {169, 1, 0, "ConfigServer: Wrong trafficLight index"},
        {168, -1, 99, "ConfigServer: Wrong trafficLight Id"},
        {168, int32_t(0x80000000u), 0, "ConfigServer: Wrong trafficLight index"},
    };
    for (const Case& c : cases) {
        const Bytes reply = Select(c.type, c.index, c.id);
        EXPECT_EQ(Refusal(reply), std::make_pair(3, 1)) << c.type << " " << c.index;
        EXPECT_EQ(nettest::IdOf(reply), nextId);
        EXPECT_TRUE(LogHas(c.line)) << c.line;
    }
    EXPECT_TRUE(LogHas("ConfigServer: RemoveDetector(id=99)"));
    EXPECT_TRUE(LogHas("ConfigServer: RemoveDetector(index=5)"));
    EXPECT_TRUE(LogHas("ConfigServer: RemoveTrafficLight (id=99)"));
    EXPECT_TRUE(LogHas("ConfigServer: RemoveTrafficLight (index=-2147483648)"));
    // None of the refused removals took anything away.
    EXPECT_EQ(Count(160), 1);
    EXPECT_EQ(Count(167), 1);
}

TEST_F(ConfigDetectorRequestsTest, RemovingByIndexAndByIdLeavesTheOthersInOrder)
{
    WriteDetectors(Detectors({{"RED_LIGHT", 31}, {"STOPPED_CAR", 32}, {"RED_LIGHT", 33}}, 2));
    // Read before the server starts, to be compared with the file after the removals.
    const std::string fileBefore = TempFolder::Read(detectors);
    ASSERT_TRUE(StartSession(kDunmarrowPXPlus));
    EXPECT_TRUE(IsAck(Select(161, 1, 0)));
    EXPECT_EQ(DetectorIds(), (std::vector<int32_t>{31, 33}));
    EXPECT_TRUE(IsAck(Select(161, -1, 31)));
    EXPECT_EQ(DetectorIds(), (std::vector<int32_t>{33}));
    EXPECT_EQ(Refusal(Select(162, -1, 31)), std::make_pair(3, 1));
    // Removing the traffic light that detector 33 names leaves the detector as it was.
    EXPECT_TRUE(IsAck(Select(168, -1, 41)));
    EXPECT_EQ(Count(167), 1);
    // Light 42 has moved up to index 0.
    EXPECT_EQ(U32(Select(169, 0, 0), 17), 42u);
    // Detector 33 still names light 41, which no longer exists: removing a light does not touch
    // the detectors that refer to it.
    EXPECT_EQ(I32(Select(162, 0, 0), 92), 41);
    // Nothing is written back to the detectors file.
    EXPECT_EQ(TempFolder::Read(detectors), fileBefore);
}

// ---- Setting detectors -------------------------------------------------------------------------

TEST_F(ConfigDetectorRequestsTest, TheProductDecidesWhichKindsMayBeSet)
{
    const int32_t kinds[] = {kPresence, kQueue, kSpeed, kRed, kStopped};
    // Allowed kinds per product, by kind order above.
    const bool allowed[4][5] = {
        {true, true, false, false, false},  // TenbrookeMR
        {true, true, true, false, false},   // TenbrookeMRPlus
        {false, false, false, true, true},  // DunmarrowPX
        {true, true, true, true, true},     // DunmarrowPXPlus
    };
    // Indexed by the kind's value, unlike the allowed table, whose columns follow kinds. The texts
    // are matched exactly as the server logs them, down to the double r at the end.
    const char* const owners[] = {"", "ConfigServer_SetSpeedDetector", "ConfigServer_SetQueueDetector",
                                  "ConfigServer_SetPresenceDetector", "ConfigServer_SetRedLightDetector",
                                  "ConfigServer_SetStoppedCarDetectorr"};
    for (int32_t product = 0; product < 4; ++product) {
        // Zero for both counts lets all four products start from the same file.
        WriteDetectors("[Global]\nNumDetectors = 0\nNumTrafficLights = 0\n");
        ASSERT_TRUE(StartSession(product)) << product;
        int32_t added = 0;
        for (int k = 0; k < 5; ++k) {
            const Record record(kinds[k], 60 + k);
            const Bytes reply = SetDetector(1, 0, record);
            if (allowed[product][k]) {
                EXPECT_TRUE(IsAck(reply)) << product << " kind " << kinds[k];
                ++added;
            } else {
                EXPECT_EQ(Refusal(reply), std::make_pair(2, 1)) << product << " kind " << kinds[k];
                std::string line = std::string(owners[kinds[k]]) + ": Incorrect detector (id=" +
                                   std::to_string(60 + k) + "  type=" + std::to_string(kinds[k]) + ") for this product";
                // The red-light line alone ends with the product number.
                if (kinds[k] == kRed)
                    line += " " + std::to_string(product);
                EXPECT_TRUE(LogHas(line)) << line;
            }
        }
        EXPECT_EQ(Count(160), added) << product;
        // Ends this product's server before the next one starts on the same port. StartSession
        // then logs in again and replaces the session number.
        server.reset();
    }
}

TEST_F(ConfigDetectorRequestsTest, AddModifyAndRenameFollowTheIdRules)
{
    ASSERT_TRUE(StartSession(kTenbrookeMRPlus));
    EXPECT_TRUE(IsAck(SetDetector(1, 0, Record(kPresence, 5))));
    EXPECT_EQ(Refusal(SetDetector(1, 0, Record(kPresence, 5))), std::make_pair(4, 1));
    EXPECT_TRUE(LogHas("ConfigServer_SetPresenceDetector: Error, detector exist 5 (NKC_CANT_COMPLETE)"));
    // An Id may be used once across all kinds: a queue detector cannot take the Id of a presence
    // detector.
    EXPECT_EQ(Refusal(SetDetector(1, 0, Record(kQueue, 5))), std::make_pair(4, 1));
    EXPECT_TRUE(LogHas("ConfigServer_SetQueueDetector: Error, detector exist 5 (NKC_CANT_COMPLETE)"));
    EXPECT_TRUE(IsAck(SetDetector(1, 0, Record(kPresence, 6))));
    EXPECT_TRUE(IsAck(SetDetector(1, 0, Record(kPresence, 7))));

    // Modify 5 into 6 while 6 exists.
    EXPECT_EQ(Refusal(SetDetector(0, 5, Record(kPresence, 6))), std::make_pair(4, 0));
    EXPECT_TRUE(LogHas("ConfigServer_SetDetector: Error, detector exist 6 (NKC_CANT_COMPLETE)"));
    // Modify 5 into 9: renamed in place.
    Record renamed(kPresence, 9);
    renamed.summariesPeriod = 60;
    EXPECT_TRUE(IsAck(SetDetector(0, 5, renamed)));
    // The renamed record keeps its place at the front of the list; it is not removed and added
    // again at the end.
    EXPECT_EQ(DetectorIds(), (std::vector<int32_t>{9, 6, 7}));
    // The summaries period is at 10 in the record, so at 17 + 10 = 27 in the reply.
    EXPECT_EQ(I32(Select(162, 0, 0), 27), 60);
    EXPECT_EQ(Refusal(Select(162, -1, 5)), std::make_pair(3, 1));
    EXPECT_EQ(nettest::TypeOf(Select(162, -1, 9)), 185);
    // The old Id is free again.
    EXPECT_TRUE(IsAck(SetDetector(1, 0, Record(kPresence, 5))));
    EXPECT_EQ(DetectorIds(), (std::vector<int32_t>{9, 6, 7, 5}));
    // Modify with the record's own Id as old Id, and with the record's Id found while the old one is stale.
    Record same(kPresence, 6);
    same.sendSummaries = 0;
    EXPECT_TRUE(IsAck(SetDetector(0, 6, same)));
    // Index 1 is detector 6, and byte 24 is its sendSummaries flag, now cleared.
    EXPECT_EQ(Select(162, 1, 0)[24], 0);
    // Neither the new nor the old Id exists.
    EXPECT_EQ(Refusal(SetDetector(0, 77, Record(kPresence, 78))), std::make_pair(3, 1));
    // Another mode is acknowledged and changes nothing.
    EXPECT_TRUE(IsAck(SetDetector(7, 0, Record(kPresence, 90))));
    // The old Id 9 exists here, yet mode 7 still leaves the list as it was.
    EXPECT_TRUE(IsAck(SetDetector(7, 9, Record(kPresence, 91))));
    EXPECT_EQ(DetectorIds(), (std::vector<int32_t>{9, 6, 7, 5}));
}

TEST_F(ConfigDetectorRequestsTest, InvalidValuesAreRefusedWithTheirDetailAndChangeNothing)
{
    ASSERT_TRUE(StartSession(kDunmarrowPXPlus));
    Record red(kRed, 31);
    ASSERT_TRUE(IsAck(SetDetector(1, 0, red)));
    // Kept to show later that a refused rename leaves the stored record unchanged.
    const Bytes before = Select(162, -1, 31);

    struct Case {
        const char* what;
        int32_t kind;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*mutate)(Record&);
        int detail;
        const char* owner;
    };
    // The detail number tells which check refused the record. For the reversed region, elements 2
    // and 3 are the second point and 6 and 7 the fourth; exchanging them keeps the same corners
    // but turns their order round, which is refused with 19.
    const Case cases[] = {
        {"summaries period 4", kPresence, [](Record& r) { r.summariesPeriod = 4; }, 5, "ConfigServer_SetPresenceDetector"},
        {"flag 2", kQueue, [](Record& r) { r.areSummariesEnabled = 2; }, 7, "ConfigServer_SetQueueDetector"},
        {"id 0", kSpeed, [](Record& r) { r.id = 0; }, 3, "ConfigServer_SetSpeedDetector"},
        {"no length", kSpeed, [](Record& r) { r.length = 0; }, 13, "ConfigServer_SetSpeedDetector"},
        {"same inputs", kRed, [](Record& r) { r.trafficLightId = -1; r.redInput = r.amberInput = 1; }, 24,
         "ConfigServer_SetRedLightDetector"},
        {"light below -1", kStopped, [](Record& r) { r.trafficLightId = -2; }, 25,
         "ConfigServer_SetStoppedCarDetectorr"},
        {"reversed region", kPresence, [](Record& r) { std::swap(r.region[2], r.region[6]); std::swap(r.region[3], r.region[7]); },
         19, "ConfigServer_SetPresenceDetector"},
        {"another kind's type byte", kPresence, [](Record& r) { r.typeByte = kQueue; }, 4,
         "ConfigServer_SetPresenceDetector"},
    };
    for (const Case& c : cases) {
        Record record(c.kind, 40);
        c.mutate(record);
        // Added: refused, nothing kept.
        EXPECT_EQ(Refusal(SetDetector(1, 0, record)), std::make_pair(3, c.detail)) << c.what;
        EXPECT_TRUE(LogHas(std::string(c.owner) + ": Wrong detector values (NKC_BAD_PARAMETERS-" +
                           std::to_string(c.detail) + ")"))
            << c.what;
        EXPECT_EQ(Refusal(Select(162, -1, 40)), std::make_pair(3, 1)) << c.what;
    }
    EXPECT_EQ(Count(160), 1);

    // A rename whose kind fields are bad leaves the record and its Id as they were.
    Record bad(kRed, 32);
    // Id 32 is free, so only the zero distance with metrics switched on can cause the refusal.
    bad.calculateMetrics = 1;
    bad.distance = 0;
    EXPECT_EQ(Refusal(SetDetector(0, 31, bad)), std::make_pair(3, 12));
    const Bytes after = Select(162, -1, 31);
    // The first 17 and last 2 bytes are left out because the two replies answer different
    // requests: their ids differ, and the check byte with them.
    EXPECT_EQ(Bytes(after.begin() + 17, after.end() - 2), Bytes(before.begin() + 17, before.end() - 2));
    EXPECT_EQ(Refusal(Select(162, -1, 32)), std::make_pair(3, 1));
    // A free Id is still free for an add afterwards.
    EXPECT_TRUE(IsAck(SetDetector(1, 0, Record(kRed, 32))));
    EXPECT_EQ(DetectorIds(), (std::vector<int32_t>{31, 32}));
}

TEST_F(ConfigDetectorRequestsTest, ADetectorIsNotChangedThroughTheRequestOfAnotherKind)
{
    // This is the one product that takes all five kinds, so no request here is refused because of
    // the product.
    ASSERT_TRUE(StartSession(kDunmarrowPXPlus));
    ASSERT_TRUE(IsAck(SetDetector(1, 0, Record(kStopped, 50))));
    ASSERT_TRUE(IsAck(SetDetector(1, 0, Record(kSpeed, 51))));
    const Bytes stoppedBefore = Select(162, -1, 50);
    // A red-light request naming the stopped-car detector, with the stopped car's type byte: its
    // 100-byte record would otherwise be read as a stopped-car record.
    Record red(kRed, 50);
    // The request is still a red-light one, because its type comes from the record's kind and not
    // from this byte.
    red.typeByte = kStopped;
    EXPECT_EQ(Refusal(SetDetector(0, 50, red)), std::make_pair(3, 4));
    EXPECT_TRUE(LogHas("ConfigServer_SetRedLightDetector: Wrong detector values (NKC_BAD_PARAMETERS-4)"));
    // A presence request naming the speed detector.
    EXPECT_EQ(Refusal(SetDetector(0, 51, Record(kPresence, 51))), std::make_pair(3, 4));
    const Bytes stoppedAfter = Select(162, -1, 50);
    EXPECT_EQ(Bytes(stoppedAfter.begin() + 17, stoppedAfter.end() - 2),
              Bytes(stoppedBefore.begin() + 17, stoppedBefore.end() - 2));
    // 188 is the speed reply, so detector 51 has kept its kind.
    EXPECT_EQ(nettest::TypeOf(Select(162, -1, 51)), 188);
}

// ---- Setting traffic lights --------------------------------------------------------------------

TEST_F(ConfigDetectorRequestsTest, TrafficLightsAreAddedChangedAndRenamedByTheirOwnModes)
{
    WriteDetectors(Detectors({}, 1));  // light 41
    ASSERT_TRUE(StartSession(kDunmarrowPX));
    // Each lamp is type, x, y and radius. The types are not in rising order, so the byte
    // comparison further down also shows that the lamps keep the order they were sent in.
    const std::vector<Lamp> lamps = {{0, 1000, 200, 30}, {2, 1000, 280, 30}, {1, 1000, 360, 30}};
    EXPECT_TRUE(IsAck(SetLight(3, LightRecord(50, lamps), 0)));
    EXPECT_EQ(Refusal(SetLight(3, LightRecord(50, lamps), 0)), std::make_pair(4, 1));
    EXPECT_TRUE(LogHas("ConfigServer_SetTrafficLight: Error, detector exist 50 (NKC_CANT_COMPLETE)"));
    // Detector modes do not add traffic lights.
    EXPECT_TRUE(IsAck(SetLight(1, LightRecord(60, lamps), 0)));
    // Light 41 from the file and light 50; the acknowledged request for 60 added nothing.
    EXPECT_EQ(Count(167), 2);

    struct Case {
        const char* what;
        Bytes record;
        int detail;
    };
    // A light needs a red lamp, type 0, or it is refused with 20. A lamp type out of range gives
    // 16 even when a red lamp is there.
    const Case invalid[] = {
        {"no red lamp", LightRecord(61, {{1, 10, 10, 10}, {2, 10, 20, 10}}), 20},
        {"no lamp", LightRecord(61, {}), 20},
        {"lamp type 4", LightRecord(61, {{0, 10, 10, 10}, {4, 10, 20, 10}}), 16},
        {"id 0", LightRecord(0, lamps), 3},
        {"six lamps", [] {
             Bytes b = LightRecord(61, {{0, 1, 1, 1}});
             // Byte 4, after the 4-byte Id, is the lamp count. The 40-byte record has room for
             // five lamps (5 + 5 x 7), so a count of 6 or 200 has to be refused before lamps are
             // read by it.
             b[4] = 6;
             return b;
         }(), 20},
        {"lamp count 200", [] {
             Bytes b = LightRecord(61, {{0, 1, 1, 1}});
             b[4] = 200;
             return b;
         }(), 20},
    };
    for (const Case& c : invalid) {
        EXPECT_EQ(Refusal(SetLight(3, c.record, 0)), std::make_pair(3, c.detail)) << c.what;
        EXPECT_TRUE(LogHas("ConfigServer_SetTrafficLight: Wrong trafficLight values (NKC_BAD_PARAMETERS-" +
                           std::to_string(c.detail) + ")"))
            << c.what;
    }
    // Still lights 41 and 50: Id 61 was never added.
    EXPECT_EQ(Count(167), 2);

    // Modify 41 into 50 while 50 exists.
    EXPECT_EQ(Refusal(SetLight(2, LightRecord(50, lamps), 41)), std::make_pair(4, 0));
    EXPECT_TRUE(LogHas("ConfigServer_SetTrafficLight: Error, modifying exist trafficLight (new=50,old=41)"));
    // Neither exists.
    EXPECT_EQ(Refusal(SetLight(2, LightRecord(70, lamps), 71)), std::make_pair(3, 1));
    // An invalid change leaves the light as it was.
    EXPECT_EQ(Refusal(SetLight(2, LightRecord(41, {{3, 5, 5, 5}}), 41)), std::make_pair(3, 20));
    // The lamp count is still the two from the file. A single lamp of type 3 is refused with 20
    // for the missing red lamp, not with 16.
    EXPECT_EQ(Select(169, -1, 41)[21], 2);
    // Rename 41 to 45 in place, with new lamps.
    EXPECT_TRUE(IsAck(SetLight(2, LightRecord(45, lamps), 41)));
    const Bytes renamed = Select(169, 0, 0);
    EXPECT_EQ(U32(renamed, 17), 45u);
    EXPECT_EQ(renamed[21], 3);
    // Bytes 17 to 56 are the whole 40-byte record, in the same layout as it was sent.
    EXPECT_EQ(Bytes(renamed.begin() + 17, renamed.begin() + 57), LightRecord(45, lamps));
    EXPECT_EQ(Refusal(Select(169, -1, 41)), std::make_pair(3, 1));
    // Light 50 has stayed at index 1 through the rename.
    EXPECT_EQ(U32(Select(169, 1, 0), 17), 50u);
}

TEST_F(ConfigDetectorRequestsTest, DetectorRequestsNeedTheSessionAndTheirExactLength)
{
    ASSERT_TRUE(StartSession(kTenbrookeMRPlus));
    // A presence record one byte short, at the current version.
    Bytes shortSet = Request(163, 74, 3);
    // The full frame would be 75 bytes. The action, session and check byte are all valid, so the
    // length is the only thing left to refuse.
    Put16(shortSet, 21, 1);
    nettest::Reseal(shortSet);
    EXPECT_EQ(Refusal(Transact(shortSet)), std::make_pair(1, 0));
    // A get-detector request at version 2.
    EXPECT_EQ(Refusal(Transact(Request(162, 31, 2))), std::make_pair(6, 0));
    // A set-traffic-light request at version 0.
    EXPECT_EQ(Refusal(Transact(Request(170, 69, 0))), std::make_pair(6, 0));
    // Another session number.
    Bytes count = Request(160, 23);
    // Overwrites the valid session number that Request put in. The frame is resealed so that it is
    // refused for the session and not for its check byte.
    Put32(count, 17, static_cast<uint32_t>(session + 1));
    nettest::Reseal(count);
    EXPECT_EQ(Refusal(Transact(count)), std::make_pair(8, 0));
    // The right session still works after the refusals, and the short request has added no
    // detector.
    EXPECT_EQ(Count(160), 0);
}

}  // namespace
