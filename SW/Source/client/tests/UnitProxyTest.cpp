// ctest-labels: threaded
// The client unit against a scripted fake unit on 127.0.0.2: every query's frame as the unit receives it,
// the answers it reads, the refusals, silences and wrong replies it survives, the loading of detectors and
// traffic lights, the status polls that reload them, and incidences and summaries stored from events.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "CIncidence.h"
#include "CIncidenceInfoMsgE.h"
#include "CLogicalDetector.h"
#include "CRealTimeInfo.h"
#include "CSummary.h"
#include "CSummaryInfoMsgE.h"
#include "CSystem.h"
#include "CTrafficLight.h"
#include "CUnit.h"
#include "ClientFixture.h"

namespace {

using fake::Bytes;
using fake::PutU16;
using fake::PutU32;
using fake::ReadU32;
using fake::U32;
using namespace fake::msg;


// A version-3 detector record of the wire type: id, type, the five task flags 1, period 15, and a
// region for every loop place so that the record is accepted.
struct Kind {
    uint16_t responseType;
    uint8_t detectorType;
    // Length of the whole record. It has to reach past the last region: the queue's fifth loop
    // starts at 94 and its 16 bytes end at exactly 110.
    size_t size;
    // Part of the log line that the client writes when it loads a detector of this kind.
    const char* line;
    // Start of each loop region in the record; the region at 14 is common to all kinds and is
    // added by DetectorRecord.
    std::vector<size_t> loopOffsets;
};
// The order matters: detectorType is the index plus 1, and tests pick entries by index, such as
// kKinds[2] for a single presence detector.
const Kind kKinds[] = {
    {kSpeedInfo, 1, 71, "LoadDetectors: SPEED", {39, 55}},
    {kQueueInfo, 2, 110, "LoadDetectors: QUEUE", {30, 46, 62, 78, 94}},
    {kPresenceInfo, 3, 46, "LoadDetectors: PRESENCE", {30}},
    {kRedLightInfo, 4, 100, "LoadDetectors: RED LIGHT", {43, 59}},
    {kStoppedCarInfo, 5, 67, "LoadDetectors: STOPPED CAR", {34}},
};

Bytes DetectorRecord(const Kind& kind, int32_t id)
{
    Bytes b(kind.size, 0);
    PutU32(b, 0, static_cast<uint32_t>(id));
    b[4] = kind.detectorType;
    // The five task flags are the bytes 5 to 9, all set, so a freshly loaded detector has every
    // task on.
    for (size_t flag = 5; flag <= 9; ++flag) b[flag] = 1;
    PutU32(b, 10, 15);
    // Four corner points as x, y pairs of 16 bits, 16 bytes in all: (10,10), (1000,10),
    // (1000,900), (10,900).
    const uint16_t quad[8] = {10, 10, 1000, 10, 1000, 900, 10, 900};
    std::vector<size_t> regions = kind.loopOffsets;
    // Offset 14 is the region present in every kind. It ends at 30, where the first loop of the
    // queue and presence records begins.
    regions.push_back(14);
    for (size_t at : regions)
        for (int i = 0; i < 8; ++i) PutU16(b, at + 2 * i, quad[i]);
    return b;
}

// A traffic-light record: id, lamp count, then per lamp type, x, y, radius.
Bytes LightRecord(int32_t id, const std::vector<std::vector<uint16_t>>& lamps)
{
    // The 40 bytes are 5 of header and five lamps of 7 bytes each, so a caller may pass at most
    // five lamps. Unused places stay zero.
    Bytes b(40, 0);
    PutU32(b, 0, static_cast<uint32_t>(id));
    b[4] = static_cast<uint8_t>(lamps.size());
    for (size_t i = 0; i < lamps.size(); ++i) {
        // A lamp is one byte of type and three 16-bit values. Lamp 0 starts at 5 and lamp 1 at 12,
        // with its x at 13, y at 15 and radius at 17.
        b[5 + 7 * i] = static_cast<uint8_t>(lamps[i][0]);
        PutU16(b, 6 + 7 * i, lamps[i][1]);
        PutU16(b, 8 + 7 * i, lamps[i][2]);
        PutU16(b, 10 + 7 * i, lamps[i][3]);
    }
    return b;
}

// What the fake unit sends back to one query. A default-made Reply has type 0 and so means that
// nothing is sent.
struct Reply {
    uint16_t type = 0;  // 0: silence
    uint16_t version = 0;
    Bytes payload;
};
// The defaults suit replies without content, such as kAck. Detector records need version 3, and
// light records in the current layout need version 1.
Reply Answer(uint16_t type, Bytes payload = Bytes(), uint16_t version = 0) { return Reply{type, version, payload}; }
Reply Silence() { return Reply(); }
Reply Refusal() { return Answer(kNak, fake::NakPayload(1)); }

// Runs the client against a responder that looks up its answer by query type. Every frame is
// recorded, and a type without a script stays unanswered, which the client sees as a silent unit.
class UnitProxyTest : public fake::ClientFixture {
protected:
    using Script = std::function<Reply(const fake::Frame& query)>;

    // The responder has to be there before the configuration is adjusted, because Adjust asks it
    // for its port.
    void SetUp() override
    {
        fake::ClientFixture::SetUp();
        unit_.reset(new fake::Responder("127.0.0.2", [this](const fake::Frame& f, fake::UdpPeer& peer) {
            Script script;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Recorded before the answer is sent, so when a client call returns with its
                // reply, Received() already holds the query that led to it.
                received_.push_back(f);
                auto it = scripts_.find(f.type);
                // Copied under the lock and called outside it, so a script never holds up a test
                // that is changing scripts or reading queries.
                if (it != scripts_.end()) script = it->second;
            }
            if (!script) return;
            Reply reply = script(f);
            if (reply.type == 0) return;
            peer.SendTo(fake::Encode(f.unitId, reply.type, reply.version, f.id, reply.payload), listeningPort_);
        }));
    }
    // The responder is stopped while the fixture is still whole: unit_ is declared before mutex_,
    // scripts_ and received_, so they would be destroyed ahead of it although its handler uses
    // them.
    void TearDown() override
    {
        fake::ClientFixture::TearDown();
        unit_->Stop();
    }
    void Adjust(fake::ClientConfig& config) override
    {
        config.Set("Unit1/Port", unit_->Port());
        // A derived fixture that wants another period must set the member before the configuration
        // is adjusted.
        config.Set("Units/MonitoringPeriod", monitoringPeriod_);
    }
    void StartUnit()
    {
        ASSERT_TRUE(Start()) << Log();
        unit = CSystem::GetCurrent()->GetUnitById(1);
        ASSERT_NE(unit, nullptr);
    }
    // Replaces the script of this one type and leaves the others alone. The recorded queries are
    // kept, so counts from Received() run over the whole test.
    void On(uint16_t type, Script script)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        scripts_[type] = std::move(script);
    }
    // Gives the same reply to every query of the type, whatever its payload asks for.
    void On(uint16_t type, Reply reply)
    {
        On(type, [reply](const fake::Frame&) { return reply; });
    }
    // Copies the matching frames under the lock, in order of arrival, so back() is the latest
    // query of that type.
    std::vector<fake::Frame> Received(uint16_t type)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<fake::Frame> frames;
        for (const fake::Frame& f : received_)
            if (f.type == type) frames.push_back(f);
        return frames;
    }
    bool Logged(const std::string& text) { return !fake::LinesWith(Log(), text).empty(); }

    // Detectors answered by index from kinds (kind of index i, id 10 + i), lights by index from lights.
    void ScriptItems(const std::vector<Kind>& kinds, const std::vector<Bytes>& lights, uint16_t lightVersion = 1)
    {
        // Sets the scripts of all four loading queries, so a test that wants one of them answered
        // differently has to call On after this.
        On(kDetectorsCountQuery, Answer(kDetectorsCountResponse, U32(static_cast<uint32_t>(kinds.size()))));
        On(kDetectorInfoQuery, [kinds](const fake::Frame& f) {
            uint32_t index = ReadU32(f.payload, 0);
            // An index past the set is refused and not left silent, so a client that asks for too
            // many fails at once without waiting for a timeout.
            if (index >= kinds.size()) return Refusal();
            // The id follows the index: index 0 gives detector 10, index 3 gives detector 13.
            return Answer(kinds[index].responseType, DetectorRecord(kinds[index], 10 + static_cast<int32_t>(index)),
                          3);
        });
        On(kLightsCountQuery, Answer(kLightsCountResponse, U32(static_cast<uint32_t>(lights.size()))));
        On(kLightInfoQuery, [lights, lightVersion](const fake::Frame& f) {
            uint32_t index = ReadU32(f.payload, 0);
            if (index >= lights.size()) return Refusal();
            // The version tells the client how to read the coordinates of the same record; a test
            // passes 0 for the older form.
            return Answer(kLightInfoResponse, lights[index], lightVersion);
        });
    }

    // Long by default so that status polls do not repeat during a test; UnitStatusTest lowers it
    // to 1.
    int monitoringPeriod_ = 3600;
    std::unique_ptr<fake::Responder> unit_;
    CUnit* unit = nullptr;
    std::mutex mutex_;
    // Guarded by mutex_, like received_, since the responder's handler reads it while tests
    // replace entries.
    std::map<uint16_t, Script> scripts_;
    std::vector<fake::Frame> received_;
};

std::vector<Kind> AllKinds() { return std::vector<Kind>(std::begin(kKinds), std::end(kKinds)); }

// ---- detectors and traffic lights ----

TEST_F(UnitProxyTest, LoadsOneDetectorOfEachKindAndTheTrafficLightsInOrder)
{
    ScriptItems(AllKinds(), {LightRecord(7, {{0, 1200, 340, 20}, {2, 1200, 390, 20}}), LightRecord(8, {{1, 5, 6, 7}})});
    StartUnit();
    // No status script is set, so the polls go unanswered and the loads in this test are the ones
    // it calls for itself.
    ASSERT_TRUE(unit->LoadUnitItems()) << Log();
    EXPECT_TRUE(unit->AreItemsLoaded());
    ASSERT_EQ(unit->GetDetectorsCount(), 5);
    for (int i = 0; i < 5; ++i) {
        CLogicalDetector* detector = unit->GetDetectorByIndex(i);
        ASSERT_NE(detector, nullptr);
        EXPECT_EQ(detector->GetId(), 10 + i);
        EXPECT_EQ(CLogicalDetector::GetData(detector)->GetType(), kKinds[i].detectorType) << kKinds[i].line;
        EXPECT_EQ(CLogicalDetector::GetData(detector)->GetUnitId(), 1);
        EXPECT_TRUE(Logged(std::string("Unit 1, ") + kKinds[i].line)) << kKinds[i].line;
        EXPECT_TRUE(Logged("Unit 1, LoadUnitItems Append Detector:" + std::to_string(10 + i)));
        // A detector got by index carries a reference that the caller has to release; the same is
        // done below for those got by id and for traffic lights.
        detector->Release();
    }
    // A negative index is taken as 0 and yields the first detector, while an index equal to the
    // count yields null.
    CLogicalDetector* first = unit->GetDetectorByIndex(-3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetId(), 10);
    first->Release();
    EXPECT_EQ(unit->GetDetectorByIndex(5), nullptr);
    CLogicalDetector* byId = unit->GetDetectorById(13);
    ASSERT_NE(byId, nullptr);
    // Id 13 is index 3, the red-light entry of kKinds, whose type is 4.
    EXPECT_EQ(CLogicalDetector::GetData(byId)->GetType(), 4);
    byId->Release();
    EXPECT_EQ(unit->GetDetectorById(99), nullptr);

    ASSERT_EQ(unit->GetTrafficLightsCount(), 2);
    CTrafficLight* light = unit->GetTrafficLightById(7);
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(light->GetLightsCount(), 2);
    // Lamp 1 is the second one of the record, with y 390; the first has 340.
    EXPECT_EQ(light->GetLight(1)->GetY(), 390);
    light->Release();
    CTrafficLight* second = unit->GetTrafficLightByIndex(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetId(), 8);
    second->Release();
    EXPECT_TRUE(Logged("Unit 1, LoadUnitItems Append TrafficLight:7  NumLights:2"));
    EXPECT_TRUE(Logged("Unit 1, configuration loaded"));

    // Every index was asked for once, with the unit's id in the frame.
    std::vector<fake::Frame> asked = Received(kDetectorInfoQuery);
    // Exactly five queries for five detectors: the client does not go on asking until it is
    // refused.
    ASSERT_EQ(asked.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(asked[i].unitId, 1u);
        EXPECT_EQ(ReadU32(asked[i].payload, 0), i);
    }

    // A reload starts from empty: the same set again, not twice over.
    ASSERT_TRUE(unit->LoadUnitItems());
    EXPECT_EQ(unit->GetDetectorsCount(), 5);
    EXPECT_EQ(unit->GetTrafficLightsCount(), 2);
    // Empties both collections without asking the unit.
    unit->ClearItems();
    EXPECT_EQ(unit->GetDetectorsCount(), 0);
    EXPECT_EQ(unit->GetTrafficLightsCount(), 0);
}

TEST_F(UnitProxyTest, OlderTrafficLightRepliesAreReadAtFullScale)
{
    // A version-0 record holds coordinates at a quarter of the full scale, and the client
    // multiplies them by 4: 300 becomes 1200, 85 becomes 340 and the radius 5 becomes 20.
    ScriptItems({}, {LightRecord(3, {{0, 300, 85, 5}})}, 0);
    StartUnit();
    ASSERT_TRUE(unit->LoadUnitItems()) << Log();
    CTrafficLight* light = unit->GetTrafficLightById(3);
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(light->GetLightsCount(), 1);
    EXPECT_EQ(light->GetLight(0)->GetX(), 1200);
    EXPECT_EQ(light->GetLight(0)->GetY(), 340);
    EXPECT_EQ(light->GetLight(0)->GetRadius(), 20);
    light->Release();
}

TEST_F(UnitProxyTest, NoDetectorsAndNoTrafficLightsStillMarkTheItemsLoaded)
{
    ScriptItems({}, {});
    StartUnit();
    EXPECT_FALSE(unit->AreItemsLoaded());
    ASSERT_TRUE(unit->LoadUnitItems()) << Log();
    // The flag tells that a load succeeded, not that there is anything in the collections.
    EXPECT_TRUE(unit->AreItemsLoaded());
    EXPECT_EQ(unit->GetDetectorsCount(), 0);
    EXPECT_EQ(unit->GetDetectorByIndex(0), nullptr);
    // A count of 0 ends the detector part at once, without a query for index 0.
    EXPECT_TRUE(Received(kDetectorInfoQuery).empty());
}

TEST_F(UnitProxyTest, TwoDetectorsUnderOneIdLeaveOneObject)
{
    ScriptItems({}, {});
    // Replaces the count of 0 set by ScriptItems, so the client asks for indices 0 and 1 and
    // receives id 4 both times.
    On(kDetectorsCountQuery, Answer(kDetectorsCountResponse, U32(2)));
    On(kDetectorInfoQuery, Answer(kPresenceInfo, DetectorRecord(kKinds[2], 4), 3));
    StartUnit();
    ASSERT_TRUE(unit->LoadUnitItems()) << Log();
    // The count follows the distinct ids and not the number of records received.
    EXPECT_EQ(unit->GetDetectorsCount(), 1);
}

TEST_F(UnitProxyTest, AnnouncedCountsAreBounded)
{
    ScriptItems({}, {});
    On(kDetectorsCountQuery, Answer(kDetectorsCountResponse, U32(100000)));
    On(kDetectorInfoQuery, [](const fake::Frame& f) {
        // Each index gets its own id, so the limit of 40 is what holds the count down and not the
        // merging of equal ids.
        return Answer(kPresenceInfo, DetectorRecord(kKinds[2], 1 + static_cast<int32_t>(ReadU32(f.payload, 0))), 3);
    });
    On(kLightsCountQuery, Answer(kLightsCountResponse, U32(0xFFFFFFFFu)));
    // Lights get distinct ids as well. Their announced count is the largest 32-bit value, which
    // would be -1 if it were read as signed.
    On(kLightInfoQuery,
       [](const fake::Frame& f) { return Answer(kLightInfoResponse, LightRecord(1 + ReadU32(f.payload, 0), {}), 1); });
    StartUnit();
    ASSERT_TRUE(unit->LoadUnitItems()) << Log();
    EXPECT_EQ(unit->GetDetectorsCount(), 40);
    EXPECT_EQ(unit->GetTrafficLightsCount(), 16);
    // The bound applies to the queries too: 40 are sent for 100000 announced, so a wrong count
    // does not keep the client busy.
    EXPECT_EQ(Received(kDetectorInfoQuery).size(), 40u);
    EXPECT_EQ(Received(kLightInfoQuery).size(), 16u);
    EXPECT_TRUE(Logged("Unit 1, LoadUnitItems detectors count 100000 cut to 40")) << Log();
}

struct LoadFailure {
    const char* name;
    uint16_t type;           // the query answered badly
    Reply reply;
    // With -1 the reply goes to every query of the type, which suits the count queries since they
    // carry no index.
    int32_t badIndex;        // for the information queries: the index answered badly, -1 every one
    const char* line;        // null: none expected
};

TEST_F(UnitProxyTest, AFailedLoadEmptiesTheCollectionsAndSaysWhy)
{
    // The cases cover silence, refusal and a wrong reply type in each of the four steps of a load:
    // detector count, detectors, light count, lights.
    const LoadFailure cases[] = {
        {"silent detectors count", kDetectorsCountQuery, Silence(), -1,
         "Unit 1, LoadUnitItems, no receive MsgDetectorCountR"},
        {"refused detectors count", kDetectorsCountQuery, Refusal(), -1,
         "Unit 1, LoadUnitItems CDetectorsCountMsgQ receive NAK"},
        {"wrong detectors count reply", kDetectorsCountQuery, Answer(kAck), -1,
         "Unit 1, Unit::LoadUnitItems receive invalid msg type MT_ACK"},
        {"refused third detector", kDetectorInfoQuery, Refusal(), 2, nullptr},
        {"silent second detector", kDetectorInfoQuery, Silence(), 1,
         "Unit 1, LoadDetectors No receive msg, can't complete configuration"},
        {"wrong detector reply", kDetectorInfoQuery, Answer(kIOResponse, Bytes(8)), 0,
         "Unit 1, Unit::LoadDetectors receive invalid msg type MT_IO_RESPONSE"},
        {"silent lights count", kLightsCountQuery, Silence(), -1, "Unit 1, Unit traffic lights count null"},
        {"refused lights count", kLightsCountQuery, Refusal(), -1,
         "Unit 1, LoadUnitItems CTrafficLightsCountMsgQ receive NAK"},
        {"silent light", kLightInfoQuery, Silence(), 1, "Unit 1, traffic lights count null"},
        {"refused light", kLightInfoQuery, Refusal(), 0, "Unit 1, LoadUnitItems CTrafficLightInfoMsgQ receive NAK"},
        {"wrong light reply", kLightInfoQuery, Answer(kAck), 1,
         "Unit 1, Unit::LoadTrafficLights receive invalid msg type MT_ACK"},
    };
    StartUnit();
    // A first good load: a failed reload must not leave the old set behind.
    ScriptItems({kKinds[0], kKinds[1], kKinds[2]}, {LightRecord(1, {}), LightRecord(2, {})});
    // Fills the collections and sets the loaded flag, so the checks below start from a state that
    // a failure really has to clear.
    ASSERT_TRUE(unit->LoadUnitItems()) << Log();
    for (const LoadFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts good answers back for all four queries first; otherwise the bad script of the case
        // before would make this one fail at the wrong step.
        ScriptItems({kKinds[0], kKinds[1], kKinds[2]}, {LightRecord(1, {}), LightRecord(2, {})});
        if (c.badIndex < 0) {
            On(c.type, c.reply);
        } else {
            // Stands for the indices that are answered well, so that the load gets as far as the
            // bad one. With badIndex 2, the indices 0 and 1 bring id 50 and index 2 brings the bad
            // reply.
            Reply good = c.type == kDetectorInfoQuery ? Answer(kSpeedInfo, DetectorRecord(kKinds[0], 50), 3)
                                                     : Answer(kLightInfoResponse, LightRecord(60, {}), 1);
            On(c.type, [c, good](const fake::Frame& f) {
                return static_cast<int32_t>(ReadU32(f.payload, 0)) == c.badIndex ? c.reply : good;
            });
        }
        EXPECT_FALSE(unit->LoadUnitItems());
        // Both collections must be empty even when the lights fail after all detectors were read;
        // a half-loaded set is not kept.
        EXPECT_EQ(unit->GetDetectorsCount(), 0);
        EXPECT_EQ(unit->GetTrafficLightsCount(), 0);
        EXPECT_TRUE(unit->AreItemsLoaded());  // never set back
        if (c.line != nullptr) {
            EXPECT_TRUE(Logged(c.line)) << Log();
        }
    }
    // The line appears once, from the good load before the loop, so none of the failed loads
    // claimed success.
    EXPECT_EQ(fake::LinesWith(Log(), "Unit 1, configuration loaded").size(), 1u);
}

TEST_F(UnitProxyTest, AnUnreadableDetectorRecordFailsTheLoad)
{
    ScriptItems({}, {});
    On(kDetectorsCountQuery, Answer(kDetectorsCountResponse, U32(1)));
    // A queue record in a speed reply.
    On(kDetectorInfoQuery, Answer(kSpeedInfo, DetectorRecord(kKinds[1], 3), 3));
    StartUnit();
    EXPECT_FALSE(unit->LoadUnitItems());
    EXPECT_EQ(unit->GetDetectorsCount(), 0);
    // False here because no load has succeeded yet. In the failure test above it stays true, since
    // a good load came first.
    EXPECT_FALSE(unit->AreItemsLoaded());
}

TEST_F(UnitProxyTest, ConcurrentReloadsLeaveExactlyOneSet)
{
    ScriptItems(AllKinds(), {LightRecord(1, {}), LightRecord(2, {})});
    StartUnit();
    std::vector<std::thread> threads;
    std::atomic<int> loaded{0};
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            // Each successful load adds 1, so three threads with three loads each must reach 9.
            for (int k = 0; k < 3; ++k) loaded += unit->LoadUnitItems();
        });
    std::thread reader([&] {
        for (int k = 0; k < 200; ++k) {
            // Index 5 is past the five detectors and gives null. Other indices may do so too while
            // a reload has the collection empty, so the pointer is checked before it is released.
            CLogicalDetector* detector = unit->GetDetectorByIndex(k % 6);
            if (detector) detector->Release();
        }
    });
    for (std::thread& t : threads) t.join();
    reader.join();
    EXPECT_EQ(loaded.load(), 9);
    // Nine loads leave the five detectors of one set, whatever the order in which the threads ran.
    EXPECT_EQ(unit->GetDetectorsCount(), 5);
    EXPECT_EQ(unit->GetTrafficLightsCount(), 2);
}

// ---- queries ----

TEST_F(UnitProxyTest, AcknowledgedQueriesSucceedOnlyOnAnAcknowledgement)
{
    StartUnit();
    struct Case {
        const char* name;
        Reply reply;
        bool expected;
    };
    // The reply of another type is well formed but no acknowledgement, so it must count as a
    // failure just like a refusal or silence.
    const Case cases[] = {{"ack", Answer(kAck), true},
                          {"nak", Refusal(), false},
                          {"other", Answer(kIOResponse, Bytes(8)), false},
                          {"silence", Silence(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        On(kRebootQuery, c.reply);
        On(kSetUnitTasksQuery, c.reply);
        On(kOutputQuery, c.reply);
        EXPECT_EQ(unit->Reboot(), c.expected);
        EXPECT_EQ(unit->SetUnitTasks(1), c.expected);
        EXPECT_EQ(unit->ActivateOutput(3, 500), c.expected);
    }
    std::vector<fake::Frame> reboots = Received(kRebootQuery);
    ASSERT_FALSE(reboots.empty());
    // The first recorded query is looked at because the list holds the queries of all four cases.
    EXPECT_EQ(reboots[0].payload.at(0), 0);
    std::vector<fake::Frame> tasks = Received(kSetUnitTasksQuery);
    ASSERT_FALSE(tasks.empty());
    EXPECT_EQ(tasks[0].payload.at(0), 1);
    std::vector<fake::Frame> outputs = Received(kOutputQuery);
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(outputs[0].payload.at(0), 3);
    // The output number takes one byte at 0 and the time follows at 1 as a 32-bit value.
    EXPECT_EQ(ReadU32(outputs[0].payload, 1), 500u);
    // Silence is the one case that writes this line, and the call writes it once.
    EXPECT_EQ(fake::LinesWith(Log(), "Unit 1, ActivateOutput (bit:3,time:500) NO RESPONSE").size(), 1u);
}

// Any non-zero truth value goes out as 1: a value whose low byte is 0 (256) is still true.
TEST_F(UnitProxyTest, TaskTruthValuesReachTheWireAsZeroOrOne)
{
    StartUnit();
    On(kSetUnitTasksQuery, Answer(kAck));
    On(kSetDetectorTasksQuery, Answer(kAck));
    struct Case {
        int32_t value;
        uint8_t wire;
    };
    // 256 is 0x100 and 512 is 0x200: cut to a byte, both would go out as 0 and switch the tasks
    // off. In the same way -1 would go out as 255 instead of 1.
    const Case cases[] = {{0, 0}, {1, 1}, {256, 1}, {-1, 1}, {512, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(unit->SetUnitTasks(c.value));
        ASSERT_TRUE(unit->SetDetectorTasks(3, c.value, c.value, c.value, c.value, c.value));
        EXPECT_EQ(Received(kSetUnitTasksQuery).back().payload.at(0), c.wire);
        // Copied out of the result, because Received() returns a temporary list that is gone after
        // this statement.
        const Bytes payload = Received(kSetDetectorTasksQuery).back().payload;
        // The detector id fills the bytes 0 to 3, so the five flags are the bytes 4 to 8.
        EXPECT_EQ(Bytes(payload.begin() + 4, payload.begin() + 9), Bytes(5, c.wire));
    }
}

TEST_F(UnitProxyTest, AnOutputBeyondAByteIsRefusedWithoutSending)
{
    StartUnit();
    On(kOutputQuery, Answer(kAck));
    // 256 is the first value that does not fit the one-byte field; sent as a byte it would become
    // output 0.
    EXPECT_FALSE(unit->ActivateOutput(256, 100));
    EXPECT_FALSE(unit->ActivateOutput(-1, 100));
    // The unit would have acknowledged, so the false results come from the check made before
    // sending.
    EXPECT_TRUE(Received(kOutputQuery).empty());
    EXPECT_TRUE(Logged("Unit 1, ActivateOutput (bit:256,time:100) invalid output"));
}

TEST_F(UnitProxyTest, InputsAndOutputsAreWrittenOnlyOnSuccess)
{
    StartUnit();
    Bytes io(8);
    // Inputs are at 0 and outputs at 4, each as 32 bits, and the two different values show that
    // they are not swapped.
    PutU32(io, 0, 0x5);
    PutU32(io, 4, 0x29);
    On(kIOQuery, Answer(kIOResponse, io));
    int32_t inputs = -7, outputs = -7;
    ASSERT_TRUE(unit->GetIOValues(&inputs, &outputs));
    EXPECT_EQ(inputs, 5);
    EXPECT_EQ(outputs, 0x29);

    for (Reply bad : {Refusal(), Silence(), Answer(kAck)}) {
        On(kIOQuery, bad);
        // Both are set back to -7 for each bad reply, so values left from the successful call
        // cannot hide a write.
        inputs = outputs = -7;
        EXPECT_FALSE(unit->GetIOValues(&inputs, &outputs));
        EXPECT_EQ(inputs, -7);
        EXPECT_EQ(outputs, -7);
    }
    // The refusal alone writes this line; silence and the wrong type do not.
    EXPECT_EQ(fake::LinesWith(Log(), "Unit 1, GetIOValues receive NAK").size(), 1u);
}

Bytes VersionPayload(const char* name, uint8_t major, uint8_t minor, uint8_t revision)
{
    Bytes b(67, 0);
    // Copies at most 64 bytes, so a name of that length leaves no zero before the version byte at
    // 64, while a shorter one is padded with zeros.
    std::memcpy(b.data(), name, std::min<size_t>(std::strlen(name), 64));
    b[64] = major;
    b[65] = minor;
    b[66] = revision;
    return b;
}

TEST_F(UnitProxyTest, VersionKeepsTheLastAnswerWhenTheUnitFails)
{
    StartUnit();
    On(kVersionQuery, Answer(kVersionResponse, VersionPayload("Dunmarrow PX Plus Simu", 1, 5, 0)));
    // The unit keeps this object and returns the same pointer at each call, so the test compares
    // pointers and does not release it.
    CVersionInfo* version = unit->GetVersion();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version->GetName().CStr()), "Dunmarrow PX Plus Simu");
    EXPECT_EQ(version->GetMajor(), 1);
    EXPECT_EQ(version->GetMinor(), 5);
    EXPECT_EQ(version->GetRevision(), 0);

    for (Reply bad : {Silence(), Refusal(), Answer(kAck)}) {
        On(kVersionQuery, bad);
        // A failed query returns the object with its earlier content, neither null nor emptied.
        EXPECT_EQ(unit->GetVersion(), version);
        EXPECT_EQ(std::string(version->GetName().CStr()), "Dunmarrow PX Plus Simu");
        EXPECT_EQ(version->GetMinor(), 5);
    }
    EXPECT_TRUE(Logged("Unit 1, GetVersion receive NAK"));

    // A name filling its 64 bytes without an end stops there, never read into the version bytes.
    std::string longName(64, 'N');
    On(kVersionQuery, Answer(kVersionResponse, VersionPayload(longName.c_str(), 2, 0, 1)));
    // The result is not needed: the next lines read the new values through the pointer got at the
    // start, which shows that the object is updated in place.
    unit->GetVersion();
    EXPECT_EQ(std::string(version->GetName().CStr()), longName);
    EXPECT_EQ(version->GetRevision(), 1);
}

Bytes RealTimePayload(int32_t detectorId, uint8_t type, int32_t speed)
{
    // The fields are packed without gaps, so a 32-bit value may start at an odd offset: the type
    // byte at 4 is followed by values at 5, 9, 13 and 17, a byte at 21, a value at 22 and a byte
    // at 26, 27 bytes in all.
    Bytes b(27, 0);
    PutU32(b, 0, static_cast<uint32_t>(detectorId));
    b[4] = type;
    PutU32(b, 5, 1700000000u);
    PutU32(b, 9, 250000u);
    PutU32(b, 13, static_cast<uint32_t>(speed));
    PutU32(b, 17, 450u);
    b[21] = 1;
    PutU32(b, 22, 30u);
    b[26] = 1;
    return b;
}

TEST_F(UnitProxyTest, RealTimeInformationIsANewObjectOrNullWithItsReason)
{
    StartUnit();
    On(kRealTimeQuery, Answer(kRealTimeResponse, RealTimePayload(12, 1, 87)));
    CRealTimeInfo* information = unit->GetRealTimeInfo(12);
    ASSERT_NE(information, nullptr);
    // The payload holds no unit id, so this 1 is supplied by the client and not read from the
    // record.
    EXPECT_EQ(information->GetUnitId(), 1);
    EXPECT_EQ(information->GetDetectorId(), 12);
    EXPECT_EQ(information->GetSpeed(), 87);
    // The caller holds the one reference, so the Release below ends the object.
    EXPECT_EQ(information->GetRefCount(), 1);
    information->Release();
    std::vector<fake::Frame> asked = Received(kRealTimeQuery);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(ReadU32(asked[0].payload, 0), 12u);

    struct Case {
        Reply reply;
        const char* line;
    };
    const Case cases[] = {{Silence(), "Unit 1, GetRealTimeInfo no receive RealTimeMsgR"},
                          {Refusal(), "Unit 1, GetRealTimeInfo receive NAK"},
                          {Answer(kAck), "Unit 1, GetRealTimeInfo receive invalid msg type MT_ACK"}};
    for (const Case& c : cases) {
        On(kRealTimeQuery, c.reply);
        // A failed query gives null here, unlike GetVersion, which falls back on its last answer.
        EXPECT_EQ(unit->GetRealTimeInfo(12), nullptr) << c.line;
        EXPECT_TRUE(Logged(c.line)) << c.line;
    }
}

TEST_F(UnitProxyTest, UnitTasksAreReadOrFalseWithTheReason)
{
    StartUnit();
    On(kUnitTasksQuery, Answer(kUnitTasksResponse, Bytes{1}));
    bool send = false;
    ASSERT_TRUE(unit->GetUnitTasks(&send));
    EXPECT_TRUE(send);
    struct Case {
        Reply reply;
        const char* line;
    };
    const Case cases[] = {{Silence(), "Unit 1, GetUnitTasks no receive CUnitTasksMsgR"},
                          {Refusal(), "Unit 1, GetUnitTasks receive NAK"},
                          {Answer(kAck), "Unit 1, GetUnitTasks receive invalid msg type MT_ACK"}};
    for (const Case& c : cases) {
        On(kUnitTasksQuery, c.reply);
        // Set to true before each failing call, so the false found afterwards was written by that
        // call.
        send = true;
        EXPECT_FALSE(unit->GetUnitTasks(&send)) << c.line;
        EXPECT_FALSE(send) << c.line;
        EXPECT_TRUE(Logged(c.line)) << c.line;
    }
}

// Detector id in the first four bytes, then one byte for each flag given.
Bytes DetectorTasksPayload(int32_t detectorId, std::vector<uint8_t> flags)
{
    Bytes b = U32(static_cast<uint32_t>(detectorId));
    b.insert(b.end(), flags.begin(), flags.end());
    return b;
}

std::vector<bool> TasksOf(CUnit* unit, int32_t id)
{
    CLogicalDetector* detector = unit->GetDetectorById(id);
    // A detector that is not loaded gives an empty list, which differs from any list of five flags
    // and so fails the comparison.
    if (detector == nullptr) return {};
    // The tasks are copied out before the reference is given back, after which the detector must
    // not be used.
    CLogicalDetector::STasks t = detector->GetTasks();
    detector->Release();
    return {t.areSummariesEnabled, t.areIncidencesEnabled, t.sendSummaries, t.sendIncidences,
            t.sendRealTimeInformation};
}

TEST_F(UnitProxyTest, DetectorTasksReachTheUnitAndTheLoadedDetector)
{
    ScriptItems({kKinds[0]}, {});
    StartUnit();
    ASSERT_TRUE(unit->LoadUnitItems()) << Log();
    const std::vector<bool> allSet = {true, true, true, true, true};
    // All five are true because DetectorRecord sets the flag bytes 5 to 9.
    ASSERT_EQ(TasksOf(unit, 10), allSet);

    // Set, acknowledged: the five values in their order on the wire and in the detector.
    On(kSetDetectorTasksQuery, Answer(kAck));
    // The pattern 1, 0, 1, 0, 0 differs from the loaded state, so the check on the detector shows
    // that the acknowledged values were taken over.
    EXPECT_TRUE(unit->SetDetectorTasks(10, 1, 0, 1, 0, 0));
    std::vector<fake::Frame> sets = Received(kSetDetectorTasksQuery);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(ReadU32(sets[0].payload, 0), 10u);
    EXPECT_EQ(Bytes(sets[0].payload.begin() + 4, sets[0].payload.begin() + 9), (Bytes{1, 0, 1, 0, 0}));
    EXPECT_EQ(TasksOf(unit, 10), (std::vector<bool>{true, false, true, false, false}));

    // Set, refused: false, and the detector still takes the values; silence leaves it.
    On(kSetDetectorTasksQuery, Refusal());
    EXPECT_FALSE(unit->SetDetectorTasks(10, 0, 1, 0, 1, 0));
    EXPECT_EQ(TasksOf(unit, 10), (std::vector<bool>{false, true, false, true, false}));
    On(kSetDetectorTasksQuery, Silence());
    EXPECT_FALSE(unit->SetDetectorTasks(10, 1, 1, 1, 1, 1));
    EXPECT_EQ(TasksOf(unit, 10), (std::vector<bool>{false, true, false, true, false}));

    // Get: the response's five flags, then a silence writes five false everywhere.
    On(kDetectorTasksQuery, Answer(kDetectorTasksResponse, DetectorTasksPayload(10, {1, 0, 0, 1, 1})));
    // Each element starts as the opposite of the flag in the reply, so all five have to be written
    // for the comparison to hold.
    bool f[5] = {false, true, true, false, false};
    ASSERT_TRUE(unit->GetDetectorTasks(10, &f[0], &f[1], &f[2], &f[3], &f[4]));
    EXPECT_EQ(std::vector<bool>(f, f + 5), (std::vector<bool>{true, false, false, true, true}));
    EXPECT_EQ(TasksOf(unit, 10), (std::vector<bool>{true, false, false, true, true}));
    EXPECT_EQ(ReadU32(Received(kDetectorTasksQuery).at(0).payload, 0), 10u);

    struct Case {
        Reply reply;
        const char* line;
    };
    const Case cases[] = {{Silence(), "Unit 1, GetDetectorTasks no receive CDetectorTasksMsgR"},
                          {Refusal(), "Unit 1, GetDetectorTasks receive NAK"},
                          {Answer(kAck), "Unit 1, GetDetectorTasks receive invalid msg type MT_ACK"}};
    for (const Case& c : cases) {
        On(kSetDetectorTasksQuery, Answer(kAck));
        // Turns all tasks of the loaded detector on again, since the case before left them off;
        // the false values found below then come from the failed query.
        ASSERT_TRUE(unit->SetDetectorTasks(10, 1, 1, 1, 1, 1));
        On(kDetectorTasksQuery, c.reply);
        std::fill(f, f + 5, true);
        EXPECT_FALSE(unit->GetDetectorTasks(10, &f[0], &f[1], &f[2], &f[3], &f[4])) << c.line;
        EXPECT_EQ(std::vector<bool>(f, f + 5), std::vector<bool>(5, false)) << c.line;
        // A failed read also switches the tasks off in the loaded detector, not just in the
        // caller's five variables.
        EXPECT_EQ(TasksOf(unit, 10), std::vector<bool>(5, false)) << c.line;
        EXPECT_TRUE(Logged(c.line)) << c.line;
    }
    // A detector that is not loaded: the query still goes out, nothing local to change.
    On(kDetectorTasksQuery, Answer(kDetectorTasksResponse, DetectorTasksPayload(77, {1, 1, 1, 1, 1})));
    EXPECT_TRUE(unit->GetDetectorTasks(77, &f[0], &f[1], &f[2], &f[3], &f[4]));
}

// ---- status polls ----

class UnitStatusTest : public UnitProxyTest {
protected:
    void SetUp() override
    {
        // Has to come before the base SetUp and the start, since Adjust copies the value into the
        // configuration.
        monitoringPeriod_ = 1;
        UnitProxyTest::SetUp();
    }
    // The status reply carries the unit's start-up time as its one 32-bit value.
    void AnswerStatus(uint32_t upTime) { On(kStatusQuery, Answer(kStatusResponse, U32(upTime))); }
    // Two separate flags: a refusing unit has communication without status, so both are needed for
    // a unit that is fully up.
    bool StatusUp() { return unit->GetStatus()->GetStatus() && unit->GetStatus()->GetCommunication(); }
};

TEST_F(UnitStatusTest, ANewStartUpTimeReloadsTheItemsAndTheSameOneDoesNot)
{
    ScriptItems({kKinds[0], kKinds[2]}, {LightRecord(1, {})});
    AnswerStatus(1000);
    StartUnit();
    // The test never calls LoadUnitItems here; the first status poll with a start-up time leads to
    // the load, so it has to be waited for.
    ASSERT_TRUE(fake::WaitFor([&] { return unit->AreItemsLoaded() && StatusUp(); })) << Log();
    EXPECT_EQ(unit->GetDetectorsCount(), 2);
    EXPECT_TRUE(Logged("Unit 1, UpdateStatus Update UnitItems"));
    EXPECT_TRUE(Logged("Unit 1, UpdateStatus Update Detectors >> new configUnitTime 1000 (Current:1000)")) << Log();

    // More polls with the same time: no further load.
    size_t polls = Received(kStatusQuery).size();
    ASSERT_TRUE(fake::WaitFor([&] { return Received(kStatusQuery).size() >= polls + 2; })) << Log();
    // Every load begins with one detectors count query, so a count of 1 after two more polls means
    // that no second load was started.
    EXPECT_EQ(Received(kDetectorsCountQuery).size(), 1u);

    // The unit restarted with three detectors: the next poll loads them.
    ScriptItems({kKinds[0], kKinds[1], kKinds[2]}, {});
    // The new items are scripted before the new time is announced. The other way round, a poll in
    // between could load the old set and then see no reason to load again.
    AnswerStatus(2000);
    ASSERT_TRUE(fake::WaitFor([&] { return unit->GetDetectorsCount() == 3; })) << Log();
    // Waited for separately, because the collection can already hold three detectors before this
    // line is in the log.
    EXPECT_TRUE(fake::WaitFor([&] { return Logged("new configUnitTime 2000 (Current:2000)"); })) << Log();
}

TEST_F(UnitStatusTest, AFailedLoadKeepsTheStampAndTriesAgain)
{
    ScriptItems({}, {});
    // Set after ScriptItems, which had given this query a good answer.
    On(kDetectorsCountQuery, Refusal());
    AnswerStatus(5);
    StartUnit();
    // The start-up time stays at 5, so a second count query means that the failed load was tried
    // again and not taken as done.
    ASSERT_TRUE(fake::WaitFor([&] { return Received(kDetectorsCountQuery).size() >= 2; })) << Log();
    EXPECT_TRUE(Logged("Unit 1, UpdateStatus can't LoadDetectors"));
    // The poll itself was answered, so the unit counts as up although its items could not be
    // loaded.
    EXPECT_TRUE(StatusUp());
    EXPECT_FALSE(unit->AreItemsLoaded());
    On(kDetectorsCountQuery, Answer(kDetectorsCountResponse, U32(0)));
    EXPECT_TRUE(fake::WaitFor([&] { return unit->AreItemsLoaded(); })) << Log();
}

TEST_F(UnitStatusTest, ARefusedPollMeansCommunicationWithoutStatus)
{
    // A silent unit first: status down, nothing communicates.
    On(kStatusQuery, Silence());
    StartUnit();
    ASSERT_TRUE(fake::WaitFor([&] { return !unit->GetStatus()->GetStatus(); })) << Log();
    EXPECT_FALSE(unit->GetStatus()->GetCommunication());
    On(kStatusQuery, Refusal());
    ASSERT_TRUE(fake::WaitFor([&] { return Logged("Unit 1, UpdateStatus receive NAK"); })) << Log();
    // Waited for and not checked at once, since the flag may be set a little after the log line
    // appears.
    EXPECT_TRUE(fake::WaitFor([&] { return unit->GetStatus()->GetCommunication(); }));
    EXPECT_FALSE(unit->GetStatus()->GetStatus());
    // Neither silence nor a refusal brings a start-up time, so no load may have been started.
    EXPECT_TRUE(Received(kDetectorsCountQuery).empty());
}

// ---- events ----

TEST_F(UnitProxyTest, ASummaryEventIsStoredAndHandedOn)
{
    StartUnit();
    CSummaryData record;
    record.SetUnitId(1);
    record.SetDetectorId(10);
    record.SetDetectorType(1);
    record.SetBegin(1700000000);
    record.SetEnd(1700000060);
    record.SetVolume(42);
    CSummaryInfoMsgE event(record, 1);
    CSummary* summary = unit->CreateSummary(&event);
    ASSERT_NE(summary, nullptr) << Log();
    EXPECT_EQ(summary->GetVolume(), 42);
    // The history was empty, so the stored summary has the number 1.
    EXPECT_EQ(unit->GetHistoricSummaries()->GetLast(), 1);
    CUnit::Release(summary);
    // Not a summary event: nothing.
    CIncidenceData incidence;
    CIncidenceInfoMsgE other(incidence, 1);
    // An event of another kind gives null instead of a summary filled from the wrong fields.
    EXPECT_EQ(unit->CreateSummary(&other), nullptr);
}

TEST_F(UnitProxyTest, ASummaryTheHistoricRefusesIsNotHandedOn)
{
    StartUnit();
    CSummaryData record;
    record.SetUnitId(1);
    record.SetDetectorId(4);
    record.SetDetectorType(4);  // red light: no summaries
    CSummaryInfoMsgE event(record, 1);
    EXPECT_EQ(unit->CreateSummary(&event), nullptr);
    // The last number is still 0, so the refused summary took no place in the history.
    EXPECT_EQ(unit->GetHistoricSummaries()->GetLast(), 0);
}

TEST_F(UnitProxyTest, AnIncidenceWhosePicturesFailIsStillStored)
{
    StartUnit();
    CIncidenceData record;
    // No image script is set in this test, so the picture queries go unanswered and both pictures
    // fail.
    record.SetUnitId(1);
    record.SetDetectorId(10);
    record.SetDetectorType(5);
    record.SetId(42);
    record.SetType(CIncidenceData::kTypeStoppedCar);
    record.SetImagesCount(2);
    CIncidenceInfoMsgE event(record, 1);
    CIncidence* incidence = unit->CreateIncidence(&event);
    ASSERT_NE(incidence, nullptr) << Log();
    // Each picture that did not come keeps its slot, empty, so later pictures keep their numbers.
    EXPECT_EQ(incidence->GetImagesHeld(), 2);
    char none[16];
    // An empty slot answers -1, which tells it apart from a picture of size 0.
    EXPECT_EQ(incidence->GetImage(0, none, sizeof none), -1);
    EXPECT_TRUE(Logged("Unit 1, Can't receive image 1 from Incidence 42"));
    EXPECT_TRUE(Logged("Unit 1, Can't receive image 2 from Incidence 42"));
    // No video announced: no video asked for.
    EXPECT_FALSE(Logged("Can't receive video"));
    EXPECT_EQ(unit->GetHistoricIncidences()->GetLast(), 1);
    CUnit::Release(incidence);

    // A video announced but not received: the incidence is stored without it.
    SVideoInfo video = {};
    video.Width = 640;
    video.Height = 480;
    record.SetVideoInfo(video);
    record.SetId(43);
    // With no pictures announced, the video is the one thing that can fail for this incidence.
    record.SetImagesCount(0);
    CIncidenceInfoMsgE withVideo(record, 1);
    incidence = unit->CreateIncidence(&withVideo);
    ASSERT_NE(incidence, nullptr) << Log();
    EXPECT_TRUE(Logged("Unit 1, Can't receive video from Incidence 43"));
    // The second incidence was stored behind the first, so a missing video does not keep it out of
    // the history.
    EXPECT_EQ(unit->GetHistoricIncidences()->GetLast(), 2);
    CUnit::Release(incidence);
}

}  // namespace
