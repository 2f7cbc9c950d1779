// ctest-labels: threaded
// The configuration's detectors, traffic lights and output actuators against a scripted configuration
// server: result codes, datagram contents read with the tests' own decoder, and the editable objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CConfigDetector.h"
#include "CConfigDetectorPresence.h"
#include "CConfigDetectorQueue.h"
#include "CConfigDetectorRedLight.h"
#include "CConfigDetectorSpeed.h"
#include "CConfigDetectorStoppedCar.h"
#include "CConfigDetectors.h"
#include "CConfigOutputActuator.h"
#include "CConfigOutputActuators.h"
#include "CConfigTrafficLight.h"
#include "CConfigTrafficLights.h"
#include "CConfiguration.h"
#include "CMsg.h"
#include "COutputActuatorData.h"
#include "CPresenceDetectorData.h"
#include "CQueueDetectorData.h"
#include "CRedLightDetectorData.h"
#include "CSpeedDetectorData.h"
#include "CStoppedCarDetectorData.h"
#include "CTrafficLightData.h"
#include "ConfigServerFixture.h"
#include "FakeUnit.h"
#include "aLog.h"

namespace {

using namespace configtest;
using fake::Bytes;
using fake::Frame;

// Runs the detector, traffic light and output actuator parts of a logged-in configuration against
// a scripted server, checking the returned value, the datagrams that arrived and the lines logged.
// SetUp makes the configuration, logs in and stores the request count in before_; a test then
// installs a script, calls a part and reads NewRequests, which starts at that count. The script
// must be in place before the call, because the call waits for its answer. At8, At16 and At32 take
// a position in the whole datagram and subtract the 17 header bytes to reach the payload. A test
// that counts datagrams per case has to renew before_ first.
uint16_t Get16(const Bytes& payload, size_t offset) { return uint16_t(payload[offset] | payload[offset + 1] << 8); }
// A field of a request at a datagram position.
uint32_t At32(const Frame& f, size_t position) { return ReadU32(f.payload, position - 17); }
// The position counts from the start of the datagram, so position 21 reads payload bytes 4 and 5,
// low byte first. It must be 17 or more, since a smaller one would wrap the unsigned subtraction,
// and the payload must reach past the field because the index is unchecked.
uint16_t At16(const Frame& f, size_t position) { return Get16(f.payload, position - 17); }
uint8_t At8(const Frame& f, size_t position) { return f.payload[position - 17]; }

// The tests start from a configuration that is already logged in, so whatever a test finds in
// NewRequests comes from its own calls.
class ConfigurationObjectsTest : public ConfigServerFixture {
protected:
    // The order matters: the base prepares what Make needs, LogIn needs the configuration from
    // Make, and the count is taken last so that the login request is left out of NewRequests. If
    // Make fails, the fatal assertion leaves SetUp before LogIn and the test body does not run.
    void SetUp() override
    {
        ConfigServerFixture::SetUp();
        ASSERT_TRUE(Make());
        LogIn();
        before_ = RequestCount();
    }
    // Copies the tail of the server's request list from index before_ on. With before_ at 1 and
    // three requests received it returns the last two; with nothing new it returns an empty list.
    // before_ must not exceed the number of requests, or the range would be invalid.
    std::vector<Frame> NewRequests()
    {
        std::vector<Frame> all = server_->Requests();
        return std::vector<Frame>(all.begin() + static_cast<long>(before_), all.end());
    }
    CConfigDetectors& Detectors() { return *configuration_->GetDetectors(); }
    CConfigTrafficLights& Lights() { return *configuration_->GetTrafficLights(); }
    CConfigOutputActuators& Actuators() { return *configuration_->GetOutputActuators(); }

    // Number of requests the server had received when counting began. Set by SetUp, and set again
    // inside loops so that one case does not count the datagrams of the case before it.
    size_t before_ = 0;
};

// Shows how a refusal becomes a result: code 3 returns its subcode, code 4 returns 1, and code 2
// or silence returns 2 after both attempts. Result 2 is therefore ambiguous: NAK 3/2 gives it
// after one datagram, NAK 2/1 after two, which is why the datagrams are counted as well.
TEST_F(ConfigurationObjectsTest, SetResultCodesFollowTheReply)
{
    struct Case {
        const char* name;
        FakeConfigServer::Script script;
        int32_t result;
        size_t datagrams;  // Retries is 2
    } cases[] = {
        {"ACK", Always(Ack), 0, 1},
        {"NAK 3/5", Always([](const Frame& f) { return Nak(f, 3, 5); }), 5, 1},
        {"NAK 3/1", Always([](const Frame& f) { return Nak(f, 3, 1); }), 1, 1},
        {"NAK 4/0", Always([](const Frame& f) { return Nak(f, 4, 0); }), 1, 1},
        {"NAK 3/2", Always([](const Frame& f) { return Nak(f, 3, 2); }), 2, 1},
        {"NAK 2/1", Always([](const Frame& f) { return Nak(f, 2, 1); }), 2, 2},
        {"silence", nullptr, 2, 2},
    };
    // The script and the count are renewed before the call, so the datagram number belongs to this
    // case alone. The null script of the last case makes the server receive without answering, and
    // Set then runs through its two attempts.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetScript(c.script);
        before_ = RequestCount();
        // Set takes the record and not the object, so the detector stays with the test, which
        // releases it at the end of the pass.
        CConfigDetector* detector = CConfigDetectors::NewPresenceDetector();
        EXPECT_EQ(Detectors().Set(1, detector->GetRecord(), 0), c.result);
        EXPECT_EQ(NewRequests().size(), c.datagrams);
        detector->Release();
    }
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  ConfigurationDetectors: Can't set detector (code:5)"));
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  ConfigurationDetectors: Detector set"));
    // The colliding codes keep their real refusal in the log.
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Received NAK with code (4) and subcode (0)"));
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Received NAK with code (3) and subcode (1)"));
}

// Runs the same pair of calls on the three parts: an acknowledged Set must return 0 and log its
// success line as verbose, then a Set refused with 3/5 must return 5 and log its failure line as
// an error.
TEST_F(ConfigurationObjectsTest, EachPartLogsTheOutcomeOfASet)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture; they reach the
        // part through the configuration passed in.
        int32_t (*set)(CConfiguration&);
        uint16_t type;
        const char* success;
        const char* failure;
    } cases[] = {
        {"detectors",
         [](CConfiguration& c) {
             CQueueDetectorData record;
             return c.GetDetectors()->Set(1, record, 0);
         },
         164, "Unit  1,  ConfigurationDetectors: Detector set",
         "Unit  1,  ConfigurationDetectors: Can't set detector (code:5)"},
        {"lights",
         [](CConfiguration& c) {
             CTrafficLightData record;
             return c.GetTrafficLights()->Set(3, record, 0);
         },
         170, "Unit  1,  CConfigTrafficLights: TrafficLight set",
         "Unit  1,  CConfigTrafficLights: Can't set trafficLight (code:5)"},
        {"actuators",
         [](CConfiguration& c) {
             COutputActuatorData record;
             return c.GetOutputActuators()->Set(1, record, 0);
         },
         178, "Unit  1,  CConfigOutputActuators: output actuator set",
         "Unit  1,  CConfigOutputActuators: Can't set output actuator (code:5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetScript(Always(Ack));
        before_ = RequestCount();
        EXPECT_EQ(c.set(*configuration_), 0);
        std::vector<Frame> sent = NewRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].type, c.type);
        EXPECT_TRUE(log_->Has(aLog::LevelVerbose, c.success)) << log_->All();
        // The subcode 5 has to come through twice, once as the result of Set and once as the
        // "(code:5)" at the end of the failure line.
        server_->SetScript(Always([](const Frame& f) { return Nak(f, 3, 5); }));
        EXPECT_EQ(c.set(*configuration_), 5);
        EXPECT_TRUE(log_->Has(aLog::LevelError, c.failure)) << log_->All();
    }
}

// Types 0 and 6 lie just outside the detector kinds 1 to 5. Result 4 is made by the client itself:
// the server would have acknowledged, yet no datagram reaches it.
TEST_F(ConfigurationObjectsTest, ADetectorOfNoKindGivesFourAndSendsNothing)
{
    server_->SetScript(Always(Ack));
    for (int32_t type : {0, 6}) {
        CQueueDetectorData record;
        record.SetType(type);
        EXPECT_EQ(Detectors().Set(0, record, 0), 4) << type;
        EXPECT_TRUE(log_->Has(aLog::LevelWarning,
                              "Unit  1,  CConfigDetectors::Set UNKNONWN ERROR " + std::to_string(type) + "\n"));
    }
    // before_ is not renewed inside the loop, so this one check covers both types.
    EXPECT_TRUE(NewRequests().empty());
}

// The second argument supplies the new values and the third names the object to change. The record
// holds id 8 while 7 is passed separately, and both must arrive, or the unit could not tell which
// detector to turn into number 8.
TEST_F(ConfigurationObjectsTest, ModifyingDetectorSevenIntoEightSendsTheOldAndNewIds)
{
    server_->SetScript(Always(Ack));
    CConfigDetector* detector = CConfigDetectors::NewQueueDetector();
    detector->GetRecord().SetId(8);
    ASSERT_EQ(Detectors().Set(0, detector->GetRecord(), 7), 0);
    const std::vector<Frame> sent = NewRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 164);  // the queue kind's request
    // The request starts with the session number at 17, then the action in two bytes at 21, the
    // old id at 23 and the record from 27. Within the record the id takes four bytes, which puts
    // the type byte at 31.
    EXPECT_EQ(At32(sent[0], 17), 4242u);
    EXPECT_EQ(At16(sent[0], 21), 0);
    EXPECT_EQ(At32(sent[0], 23), 7u);
    EXPECT_EQ(At32(sent[0], 27), 8u);
    EXPECT_EQ(At8(sent[0], 31), 2);  // Type
    // Applying leaves the object as it was.
    EXPECT_EQ(detector->GetRecord().GetId(), 8);
    // A count of 1 shows that Set kept no reference, so the Release that follows is the last one.
    EXPECT_EQ(detector->GetRefCount(), 1);
    detector->Release();
}

// The kind comes from the record's class and not from its type field. A presence record marked as
// speed (1) still goes out as request 163 with type byte 3; the mismatch is logged as an error but
// the Set succeeds.
TEST_F(ConfigurationObjectsTest, ARecordOfAnotherTypeIsSentAsItsClass)
{
    server_->SetScript(Always(Ack));
    CConfigDetector* detector = CConfigDetectors::NewPresenceDetector();
    detector->GetRecord().SetType(CLogicalDetectorData::kTypeSpeed);
    EXPECT_EQ(Detectors().Set(1, detector->GetRecord(), 0), 0);
    const std::vector<Frame> sent = NewRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 163);
    EXPECT_EQ(At8(sent[0], 31), 3);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  ConfigurationDetectors: record of type 1 sent as type 3"));
    detector->Release();
}

// An index of -1 leaves the choice to the identifier. It travels as four bytes of 0xFF at position
// 21, with the id 12 at 25, for the three kinds of object alike.
TEST_F(ConfigurationObjectsTest, RemoveByIdentifierAndItsLines)
{
    struct Case {
        const char* name;
        bool (*remove)(CConfiguration&, int32_t, int32_t);
        uint16_t type;
        const char* success;
        const char* failure;
    } cases[] = {
        {"detectors", [](CConfiguration& c, int32_t i, int32_t d) { return c.GetDetectors()->Remove(i, d); }, 161,
         "Unit  1,  ConfigurationDetectors: Detector removed (-1,12)",
         "Unit  1,  ConfigurationDetectors: Can't remove detector (index -1 or id 12"},
        {"lights", [](CConfiguration& c, int32_t i, int32_t d) { return c.GetTrafficLights()->Remove(i, d); }, 168,
         "Unit  1,  CConfigTrafficLights: TrafficLight removed (-1,12)",
         "Unit  1,  CConfigTrafficLights: Can't remove trafficLight (index -1 or id 12"},
        {"actuators", [](CConfiguration& c, int32_t i, int32_t d) { return c.GetOutputActuators()->Remove(i, d); },
         176, "Unit  1,  CConfigOutputActuators: output actuator removed (-1,12)",
         "Unit  1,  CConfigOutputActuators: Can't remove output actuator (index -1 or id 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetScript(Always(Ack));
        before_ = RequestCount();
        EXPECT_TRUE(c.remove(*configuration_, -1, 12));
        std::vector<Frame> sent = NewRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].type, c.type);
        EXPECT_EQ(At32(sent[0], 21), 0xFFFFFFFFu);
        EXPECT_EQ(At32(sent[0], 25), 12u);
        EXPECT_TRUE(log_->Has(aLog::LevelVerbose, c.success));
        // A missing object is refused with code 3: false at once.
        server_->SetScript(Always([](const Frame& f) { return Nak(f, 3, 1); }));
        // Counted anew to show that this refusal costs one datagram although two attempts are
        // allowed: the answer is final, so asking again would be pointless.
        before_ = RequestCount();
        EXPECT_FALSE(c.remove(*configuration_, -1, 12));
        EXPECT_EQ(NewRequests().size(), 1u);
        EXPECT_TRUE(log_->Has(aLog::LevelError, c.failure));
    }
}

// A script answering every request with a detector reply: the record in the reply's current layout,
// its type byte replaced. Made before the server's thread can read it.
FakeConfigServer::Script RecordReplies(uint16_t type, const CLogicalDetectorData& record, int32_t typeByte)
{
    // The record is written in the version that the reply type currently has, and the same number
    // goes into the reply's header. The two must agree, since the reader picks the layout by the
    // header's version.
    const int version = GetMsgCurrentVersion(type);
    Bytes payload(record.GetWireSize(version), 0);
    record.ToWireVersion(payload.data(), payload.size(), version);
    // Byte 4 follows the four-byte id. Overwriting it after serialising lets a test send a type
    // that disagrees with the record's class.
    payload[4] = static_cast<uint8_t>(typeByte);
    // Captures by value because the script runs later on the server's thread, when the locals of
    // this function are gone. The record itself is not captured, only its serialised bytes, so
    // later changes to it do not reach the reply.
    return Always([=](const Frame& f) { return Reply(f, type, payload, 1, static_cast<uint16_t>(version)); });
}

// Follows a read by identifier: request 162 carries index -1 and id 31, and reply 191 selects the
// stopped car class. The common fields are checked through GetRecord and the kind's own fields
// through GetKindRecord, so both views must show what the unit sent.
TEST_F(ConfigurationObjectsTest, AReadDetectorBecomesAnEditableObjectOfTheReplyKind)
{
    CStoppedCarDetectorData unitRecord;
    unitRecord.SetId(31);
    unitRecord.SetMaxStopTime(45);
    unitRecord.SetTrafficLightId(2);
    unitRecord.SetSendIncidences(true);
    server_->SetScript(RecordReplies(191, unitRecord, 5));
    CConfigDetector* detector = Detectors().GetDetector(-1, 31);
    ASSERT_NE(detector, nullptr) << log_->All();
    auto* stoppedCar = dynamic_cast<CConfigDetectorStoppedCar*>(detector);
    ASSERT_NE(stoppedCar, nullptr);
    EXPECT_EQ(detector->GetRecord().GetType(), 5);
    EXPECT_EQ(detector->GetRecord().GetId(), 31);
    EXPECT_TRUE(detector->GetRecord().GetSendIncidences());
    EXPECT_EQ(stoppedCar->GetKindRecord().GetMaxStopTime(), 45);
    EXPECT_EQ(stoppedCar->GetKindRecord().GetTrafficLightId(), 2);
    // Taken before the second read below, so exactly one request is expected here.
    const std::vector<Frame> sent = NewRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 162);
    EXPECT_EQ(At32(sent[0], 21), 0xFFFFFFFFu);
    EXPECT_EQ(At32(sent[0], 25), 31u);
    // Two reads give two independent objects.
    CConfigDetector* again = Detectors().GetDetector(-1, 31);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, detector);
    again->Release();
    detector->Release();
}

// Pairs the five reply types with the class they must produce. The distinct values 1234, 77 and 45
// show that the kind's own fields were copied too; for queue and presence the class alone is
// checked.
TEST_F(ConfigurationObjectsTest, EveryKindsReplyBecomesAnEditableObjectOfThatKind)
{
    CSpeedDetectorData speed;
    speed.SetDistance(1234);
    CQueueDetectorData queue;
    CPresenceDetectorData presence;
    CRedLightDetectorData redLight;
    redLight.SetDelayTime(77);
    CStoppedCarDetectorData stoppedCar;
    stoppedCar.SetMaxStopTime(45);
    struct Case {
        const char* name;
        uint16_t reply;
        CLogicalDetectorData* record;
        // Tests the class with dynamic_cast first and reads a kind field only when the cast
        // succeeded, so a wrong class fails the check instead of dereferencing null.
        bool (*ofKind)(CConfigDetector&);  // the kind's class, with its own fields copied
    } cases[] = {
        {"speed", 188, &speed,
         [](CConfigDetector& d) {
             auto* kind = dynamic_cast<CConfigDetectorSpeed*>(&d);
             return kind != nullptr && kind->GetKindRecord().GetDistance() == 1234;
         }},
        {"queue", 186, &queue, [](CConfigDetector& d) { return dynamic_cast<CConfigDetectorQueue*>(&d) != nullptr; }},
        {"presence", 185, &presence,
         [](CConfigDetector& d) { return dynamic_cast<CConfigDetectorPresence*>(&d) != nullptr; }},
        {"red light", 187, &redLight,
         [](CConfigDetector& d) {
             auto* kind = dynamic_cast<CConfigDetectorRedLight*>(&d);
             return kind != nullptr && kind->GetKindRecord().GetDelayTime() == 77;
         }},
        {"stopped car", 191, &stoppedCar,
         [](CConfigDetector& d) {
             auto* kind = dynamic_cast<CConfigDetectorStoppedCar*>(&d);
             return kind != nullptr && kind->GetKindRecord().GetMaxStopTime() == 45;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t type = c.record->GetType();
        // Gives the records different ids, for example 42 for the queue record of type 2, so an
        // object left from another case would not match. The id must be set before RecordReplies,
        // which serialises the record at once.
        c.record->SetId(40 + type);
        server_->SetScript(RecordReplies(c.reply, *c.record, type));
        CConfigDetector* detector = Detectors().GetDetector(-1, 40 + type);
        ASSERT_NE(detector, nullptr) << log_->All();
        EXPECT_EQ(detector->GetKind(), type);
        EXPECT_EQ(detector->GetRecord().GetType(), type);
        EXPECT_EQ(detector->GetRecord().GetId(), 40 + type);
        EXPECT_TRUE(c.ofKind(*detector));
        detector->Release();
    }
}

// The reply type says presence while the record's type byte says speed. The reply counts as
// received, so no second request is sent, but no object is built from it and the caller gets null.
TEST_F(ConfigurationObjectsTest, APresenceReplyWhoseRecordSaysSpeedGivesNull)
{
    CPresenceDetectorData unitRecord;
    server_->SetScript(RecordReplies(185, unitRecord, 1));
    EXPECT_EQ(Detectors().GetDetector(0, 0), nullptr);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  ConfigurationDetectors: Can't initalize presence detector"));
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  ConfigurationDetectors: Detector received"));
    EXPECT_EQ(NewRequests().size(), 1u);
}

TEST_F(ConfigurationObjectsTest, CountsAndReadsWithoutAReply)
{
    // A refusal with code 0 is not final, so the calls use both attempts. Three counts, one read,
    // one apply and one remove make six requests and, at two attempts, twelve datagrams. Failure
    // shows as 0, null, 2 or false depending on the call, so a count of 0 can also mean that no
    // answer came.
    server_->SetScript(Always([](const Frame& f) { return Nak(f, 0); }));
    EXPECT_EQ(Detectors().Count(), 0);
    EXPECT_EQ(Lights().Count(), 0);
    EXPECT_EQ(Actuators().Count(), 0);
    EXPECT_EQ(Actuators().GetOutputActuator(0, 0), nullptr);
    // Creating an actuator is local and sends nothing, which is why it adds nothing to the twelve
    // datagrams. The caller owns the object and releases it.
    CConfigOutputActuator* actuator = Actuators().CreateOutputActuator();
    EXPECT_EQ(Actuators().ApplyOutputActuator(*actuator, 1, 0), 2);
    EXPECT_FALSE(Actuators().Remove(0, 0));
    actuator->Release();
    // Every request sent on each attempt.
    EXPECT_EQ(NewRequests().size(), 12u);
    for (const char* line : {"Unit  1,  ConfigurationDetectors: Can't get detectors count.",
                             "Unit  1,  CConfigTrafficLights: Can't get trafficLights count.",
                             "Unit  1,  CConfigOutputActuators: Can't get output actuators count.",
                             "Unit  1,  CConfigOutputActuators: Can't get output actuator information (indx 0 oaId 0).",
                             "Unit  1,  CUnitConfiguration::CreateOutputActuator UnitID:1 ID:0",
                             "Unit  1,  CUnitConfiguration::ApplyOutputActuator Action:1 Conditions:0 RES:2"})
        EXPECT_TRUE(log_->Has(aLog::LevelError, line)) << line;

    // The counterpart of the failed counts: a reply of type 184 holding 6 gives 6, so the zero
    // above came from the missing answer.
    server_->SetScript(Always([](const Frame& f) { return Reply(f, 184, U32(6)); }));
    EXPECT_EQ(Detectors().Count(), 6);
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  ConfigurationDetectors: DetectorsCount (6)"));
}

// Ties each count to its own pair of types, such as request 160 with reply 184 for detectors. The
// answer is 9 in the three cases, so a part that sent another part's request is caught by the type
// and the log lines, not by the number.
TEST_F(ConfigurationObjectsTest, EachPartCountsWithItsOwnRequestAndLines)
{
    struct Case {
        const char* name;
        int32_t (*count)(CConfiguration&);
        uint16_t query;
        uint16_t reply;
        const char* start;
        const char* counted;
    } cases[] = {
        {"detectors", [](CConfiguration& c) { return c.GetDetectors()->Count(); }, 160, 184,
         "Unit  1,  ConfigurationDetectors: Count()", "Unit  1,  ConfigurationDetectors: DetectorsCount (9)"},
        {"lights", [](CConfiguration& c) { return c.GetTrafficLights()->Count(); }, 167, 189,
         "Unit  1,  CConfigTrafficLights: Count()", "Unit  1,  CConfigTrafficLights: TrafficLightsCount (9)"},
        {"actuators", [](CConfiguration& c) { return c.GetOutputActuators()->Count(); }, 175, 198,
         "Unit  1,  CConfigOutputActuators: Count()", "Unit  1,  CConfigOutputActuators: Output actuators count(9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A local copy, because a lambda cannot capture a member of the case by name; the script
        // then holds the number and not a reference to the table.
        const uint16_t reply = c.reply;
        server_->SetScript(Always([reply](const Frame& f) { return Reply(f, reply, U32(9)); }));
        before_ = RequestCount();
        EXPECT_EQ(c.count(*configuration_), 9);
        const std::vector<Frame> sent = NewRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].type, c.query);
        EXPECT_TRUE(log_->Has(aLog::LevelVerbose, c.start)) << log_->All();
        EXPECT_TRUE(log_->Has(aLog::LevelVerbose, c.counted)) << log_->All();
    }
}

// Takes one traffic light through its whole life: created empty and without ids, filled, applied,
// and read back from the very bytes that were sent, so the writing and reading sides must agree on
// the layout.
TEST_F(ConfigurationObjectsTest, ATrafficLightIsCreatedEditedAppliedAndRead)
{
    CConfigTrafficLight* light = Lights().CreateTrafficLight();
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  CUnitConfiguration::CreateTrafficLight UnitID:-1 ID:-1 Lights:0"));
    light->SetId(20);
    // Five lamps with differing coordinates fill the light. The last argument runs 0, 1, 2, 3, 0,
    // so a lamp written to the wrong place shows up in the checks below.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(light->CreateLight(100 + i, 200 + i, 10, i % 4)) << i;
    EXPECT_FALSE(light->CreateLight(1, 1, 1, 0));  // only 5 reach the unit
    EXPECT_EQ(light->GetLightsCount(), 5);

    server_->SetScript(Always(Ack));
    EXPECT_EQ(Lights().ApplyTrafficLight(*light, 3, 20), 0);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  CUnitConfiguration::ApplyTrafficLight Action:3 Lights:5 (5)  RES:0"));
    std::vector<Frame> sent = NewRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 170);
    EXPECT_EQ(At16(sent[0], 21), 3);
    EXPECT_EQ(At32(sent[0], 23), 20u);
    EXPECT_EQ(At8(sent[0], 27), 5);
    for (int i = 0; i < 5; ++i) {
        // The record starts at 23 with a four-byte id and a count byte, so lamps begin at 28 and
        // take 7 bytes: one byte and three two-byte values. Lamp 4 begins at 56 and ends at 62,
        // which puts the old id at 63.
        const size_t lamp = 28 + 7 * static_cast<size_t>(i);
        EXPECT_EQ(At8(sent[0], lamp), i % 4);
        EXPECT_EQ(At16(sent[0], lamp + 1), 100 + i);
        EXPECT_EQ(At16(sent[0], lamp + 3), 200 + i);
        EXPECT_EQ(At16(sent[0], lamp + 5), 10);
    }
    EXPECT_EQ(At32(sent[0], 63), 20u);

    // The light read back from a reply (190) holds the same lamps.
    const Bytes record(sent[0].payload.begin() + 6, sent[0].payload.begin() + 46);
    // The slice covers datagram positions 23 to 62: 4 bytes of id, 1 of count and 5 times 7 of
    // lamps, 40 in all. The action before it and the old id after it belong to the request and are
    // left out.
    server_->SetScript(Always([record](const Frame& f) { return Reply(f, 190, record, 1, 1); }));
    CConfigTrafficLight* read = Lights().GetTrafficLight(0, 0);
    ASSERT_NE(read, nullptr) << log_->All();
    EXPECT_EQ(read->GetId(), 20);
    EXPECT_EQ(read->GetUnitId(), 1);
    ASSERT_EQ(read->GetLightsCount(), 5);
    EXPECT_EQ(read->GetLight(4)->GetX(), 104);
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  CConfigTrafficLights: trafficLight received"));
    // Removing lamp 0 moves the others down. Four remain, so index 4 is now out of range and index
    // 0 holds the lamp whose X is 101.
    EXPECT_TRUE(read->RemoveLight(0));
    EXPECT_FALSE(read->RemoveLight(4));
    EXPECT_FALSE(read->RemoveLight(-1));
    EXPECT_EQ(read->GetLight(0)->GetX(), 101);
    read->Release();
    light->Release();
}

// Fills an actuator to its limit of 16 conditions; a seventeenth is refused, and the refused one
// must not show in the count byte or the size of the request.
TEST_F(ConfigurationObjectsTest, AnActuatorOfSixteenConditionsSendsItsWholeRecord)
{
    server_->SetScript(Always(Ack));
    CConfigOutputActuator* actuator = Actuators().CreateOutputActuator();
    actuator->SetId(3);
    actuator->SetOperator(1);
    actuator->SetOutputId(2);
    actuator->SetTime(500);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(actuator->CreateCondition(10 + i, i, 2, 1000 + i)) << i;
    EXPECT_FALSE(actuator->CreateCondition(99, 1, 1, 1));
    // An edit through a condition's handle reaches the request.
    actuator->GetConditionItem(5)->SetValue(99);
    ASSERT_EQ(Actuators().ApplyOutputActuator(*actuator, 1, 3), 0);
    const std::vector<Frame> sent = NewRequests();
    ASSERT_EQ(sent.size(), 1u);
    const Frame& f = sent[0];
    EXPECT_EQ(f.type, 178);
    // The size adds up as 17 header bytes, 4 of session, 2 of action, a 171-byte record, 4 of old
    // id and 2 closing bytes. The record is 11 bytes plus 16 conditions of 10.
    EXPECT_EQ(f.size, 200u);
    EXPECT_EQ(At16(f, 21), 1);
    const size_t record = 23;
    EXPECT_EQ(At32(f, record), 3u);
    EXPECT_EQ(At8(f, record + 4), 1);
    EXPECT_EQ(At8(f, record + 5), 2);
    EXPECT_EQ(At32(f, record + 6), 500u);
    EXPECT_EQ(At8(f, record + 10), 16);
    for (int i = 0; i < 16; ++i) {
        // Condition i starts 11 bytes into the record plus 10 times i. Its value sits 6 bytes
        // further on, hence the 17 used below: for condition 5 that is record + 67, where the
        // edited 99 must appear in place of 1005.
        const size_t condition = record + 11 + 10 * static_cast<size_t>(i);
        EXPECT_EQ(At32(f, condition), uint32_t(10 + i));
        EXPECT_EQ(At8(f, condition + 4), i);
        EXPECT_EQ(At8(f, condition + 5), 2);
        EXPECT_EQ(At32(f, record + 17 + 10 * static_cast<size_t>(i)), i == 5 ? 99u : uint32_t(1000 + i));
    }
    EXPECT_EQ(record + 171, 194u);
    EXPECT_EQ(At32(f, 194), 3u);  // OldId
    actuator->Release();
}

}  // namespace
