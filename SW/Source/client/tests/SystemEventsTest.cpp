// ctest-labels: threaded
// A running system in this process: which messages CanHandleMsg lets through, and how the event handlers
// turn events into the application's callbacks.
#include <gtest/gtest.h>

#include "CMsg.h"
#include "CRealTimeInfoData.h"
#include "CRealTimeInfoMsgE.h"
#include "CSystem.h"
#include "CUnit.h"
#include "Kelto.h"
#include "ClientFixture.h"
#include "TestEvent.h"
#include "TestQuery.h"

namespace {

constexpr uint16_t kAck = 192;
constexpr uint16_t kDetectorsCountQuery = 40;

// Starts a system and hands its object to the tests, which mostly call its handlers directly
// instead of sending datagrams. The monitoring thread runs meanwhile, so callbacks can also come
// from there.
class SystemEventsTest : public fake::ClientFixture {
protected:
    void SetUp() override
    {
        fake::ClientFixture::SetUp();
        ASSERT_TRUE(Start()) << Log();
        system_ = CSystem::GetCurrent();
        ASSERT_NE(system_, nullptr);
    }

    static aIpAddr Host(const char* text)
    {
        aIpAddr address;
        address.Resolve(text);
        return address;
    }

    // Borrowed, not owned: the object goes away with System_Terminate, so the pointer must not be
    // used after Stop.
    CSystem* system_ = nullptr;
};

TEST_F(SystemEventsTest, CanHandleMsgAdmitsOnlyNewMessagesFromConfiguredUnits)
{
    struct Case {
        const char* name;
        uint16_t type;
        uint32_t unitId;
        uint32_t msgId;
        const char* from;
        bool accepted;
        bool repeated;
        int unitFound;  // id of the unit found when accepted
    } cases[] = {
        {"first event of unit 1", 1, 1, 101, "127.0.0.2", true, false, 1},
        {"the same event again", 1, 1, 101, "127.0.0.2", false, true, 0},
        {"the next event", 1, 1, 103, "127.0.0.2", true, false, 1},
        {"a response with the last event's id", kAck, 1, 103, "127.0.0.2", true, false, 1},
        {"an unconfigured id from unit 2's host", 4, 42, 201, "127.0.0.3", true, false, 2},
        {"unit 1's id from unit 2's host", 1, 1, 105, "127.0.0.3", false, false, 0},
        {"a foreign host", 1, 42, 107, "127.0.0.9", false, false, 0},
        {"an event far after the last", 1, 1, 100003, "127.0.0.2", true, false, 1},
        {"an event before the last", 1, 1, 99, "127.0.0.2", true, false, 1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CMsg> message;
        // The response is parsed from an encoded frame, while events are built directly.
        if (c.type == kAck) {
            fake::Bytes frame = fake::Encode(c.unitId, kAck, 0, c.msgId);
            message.reset(CreateMsg(frame.data(), static_cast<int32_t>(frame.size())));
        } else {
            message.reset(new TestEvent(c.type, c.unitId, c.msgId, {1}));
        }
        ASSERT_NE(message, nullptr) << c.name;
        bool repeated = false;
        CUnit* unit = nullptr;
        EXPECT_EQ(system_->CanHandleMsg(message.get(), Host(c.from), &repeated, &unit), c.accepted) << c.name;
        // Tells the two kinds of refusal apart: a repeated event sets the flag, a message from a
        // wrong or foreign host does not.
        EXPECT_EQ(repeated, c.repeated) << c.name;
        if (c.accepted) {
            ASSERT_NE(unit, nullptr) << c.name;
            EXPECT_EQ(unit->GetId(), c.unitFound) << c.name;
        }
    }
    std::string log = Log();
    EXPECT_FALSE(fake::LinesWith(log, "CanHandleMsg Received message 101 already handled").empty()) << log;
    EXPECT_FALSE(fake::LinesWith(log, "CSystem::CreateMsgInformation find by Ip:127.0.0.3").empty()) << log;
    EXPECT_FALSE(fake::LinesWith(log, "CSystem::CreateMsgInformation find by unitId:1").empty()) << log;
    EXPECT_FALSE(fake::LinesWith(log, "CanHandleMsg Received message 107 from inexistent unit 127.0.0.9").empty());
}

TEST_F(SystemEventsTest, ASystemNeverInitializedRefusesEveryMessage)
{
    // Well formed and from a configured host, so only the state of the system can be the reason
    // for the refusal.
    TestEvent event(1, 1, 301, {1});
    Stop();
    // The system object is gone with System_Terminate; a fresh one that was never initialized refuses too.
    CSystem idle;
    EXPECT_FALSE(idle.CanHandleMsg(&event, Host("127.0.0.2")));
}

TEST_F(SystemEventsTest, NotificationsReachTheCallbackWithTheirCodeAndUnit)
{
    TestEvent other(1, 1, 401, {7});
    system_->OnInternalNotification(&other);
    TestEvent unknownUnit(1, 77, 403, {9});
    system_->OnInternalNotification(&unknownUnit);
    // Code 1 is the start-up notification. From an unknown unit it is only logged, whereas code 9
    // from the same unit is still delivered, with -1 as unit id. That is why two notifications are
    // expected from three calls.
    TestEvent startupOfNobody(1, 77, 405, {1});
    system_->OnInternalNotification(&startupOfNobody);
    std::vector<fake::SeenNotification> seen;
    // Code 0 is left out because the monitoring thread may report the silent units' status changes
    // at any moment.
    for (const fake::SeenNotification& n : fake::Callbacks().Notifications())
        if (n.code != 0) seen.push_back(n);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].code, 7);
    EXPECT_EQ(seen[0].unitId, 1);
    EXPECT_EQ(seen[1].code, 9);
    EXPECT_EQ(seen[1].unitId, -1);
    EXPECT_FALSE(
        fake::LinesWith(Log(), "System::OnInternalNotification Received NTC_STARTUP from undefined unit 77 ").empty());
}

TEST_F(SystemEventsTest, StartUpNotificationPollsTheUnitBeforeItsCallback)
{
    // Unit 1 answers nothing: the poll ends with its status down (a code-0 notification, from whichever
    // thread polled first), then the start-up notification itself.
    TestEvent startup(1, 1, 501, {1});
    // The handler runs on this thread and delivers the callback before it returns, so the count
    // can be checked at once without waiting.
    system_->OnInternalNotification(&startup);
    EXPECT_EQ(fake::Callbacks().CountCode(1), 1u);
    fake::Frame query;
    EXPECT_TRUE(unit1_->ReceiveType(34, query, 100)) << "the unit's status was never polled";
    // Waited for, unlike code 1, because the monitoring thread may be the one that reports it.
    ASSERT_TRUE(fake::WaitFor([&] { return fake::Callbacks().CountCode(0) >= 1; }));
    CUnit* unit = system_->GetUnitById(1);
    EXPECT_FALSE(unit->GetStatus()->GetStatus());
}

TEST_F(SystemEventsTest, TerminateFromACallbackOnTheMonitoringThreadIsRefused)
{
    // The first monitoring pass finds both units silent and reports their status change (code 0) on the
    // monitoring thread; the callback's System_Terminate must not wait for its own thread.
    std::atomic<int> refusedCalls{0};
    fake::Callbacks().SetOnNotification([&](int code) {
        if (code != 0) return;
        System_Terminate();
        // Reached only once System_Terminate has returned, so a count of 1 proves that the call
        // did not block on its own thread. The counter is atomic because the callback runs on the
        // monitoring thread.
        ++refusedCalls;
    });
    ASSERT_TRUE(fake::WaitFor([&] { return refusedCalls.load() >= 1; })) << Log();
    // The callback refers to a local counter and would call System_Terminate again, so it is
    // removed before the real stop.
    fake::Callbacks().SetOnNotification(nullptr);
    EXPECT_EQ(System_get_Units_Count(), 2);  // still running
    Stop();
    EXPECT_FALSE(fake::LinesWith(Log(), "[DLL] System_Terminate called from a library callback: refused.").empty());
    EXPECT_EQ(CSystem::GetCurrent(), nullptr);
}

TEST_F(SystemEventsTest, InputChangesReachTheCallback)
{
    // The two payload bytes arrive as the pair the callback records: {3, 1} becomes input 3 with
    // value 1.
    TestEvent input(0, 1, 601, {3, 1});
    system_->OnInternalInputChanged(&input);
    TestEvent off(0, 2, 603, {4, 0});
    system_->OnInternalInputChanged(&off);
    // The recorded lists are shared with the library's threads, so they are read under their
    // mutex.
    std::lock_guard<std::mutex> lock(fake::Callbacks().mutex);
    ASSERT_EQ(fake::Callbacks().inputs.size(), 2u);
    EXPECT_EQ(fake::Callbacks().inputs[0], std::make_pair(3, 1));
    EXPECT_EQ(fake::Callbacks().inputs[1], std::make_pair(4, 0));
}

TEST_F(SystemEventsTest, RealTimeInformationReachesTheCallbackOnlyForDetectorsThatSendIt)
{
    struct Case {
        int detectorType;
        bool delivered;
    } cases[] = {{1, true}, {2, true}, {3, true}, {4, false}, {5, false}, {0, false}};
    // The speed rises with every record, delivered or not, which makes each one recognisable.
    // Types 1, 2 and 3 carry 41, 42 and 43; the refused types would show up as 44 to 46.
    int speed = 40;
    for (const Case& c : cases) {
        CRealTimeInfoData record;
        record.Set(1, 7, c.detectorType, 1700000000u, 250000u, false, ++speed, 4200, 30, true);
        CRealTimeInfoMsgE event(record, 1);
        system_->OnInternalRealTimeInfo(&event);
    }
    std::lock_guard<std::mutex> lock(fake::Callbacks().mutex);
    const std::vector<fake::SeenRealTime>& seen = fake::Callbacks().realTimes;
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].unitId, 1);
        EXPECT_EQ(seen[i].detectorId, 7);
        EXPECT_EQ(seen[i].detectorType, static_cast<int>(i) + 1);
        EXPECT_EQ(seen[i].speed, 41 + static_cast<int>(i));
    }
}

TEST_F(SystemEventsTest, IncidencesAndSummariesOfUndefinedUnitsAreDropped)
{
    // Unit 88 is not configured, so each handler can only leave its log line.
    TestEvent incidence(3, 88, 701);
    system_->OnInternalIncidenceInfo(&incidence);
    TestEvent summary(2, 88, 703);
    system_->OnInternalSummaryInfo(&summary);
    std::string log = Log();
    EXPECT_FALSE(fake::LinesWith(log, "System::OnInternalIncidenceInfo Received Incidence from undefined unit 88 ").empty());
    EXPECT_FALSE(fake::LinesWith(log, "System::OnInternalSummaryInfo Received Summary from undefined unit 88 ").empty());
}

// Queries that would wait a minute per attempt.
class SystemTerminateTest : public fake::ClientFixture {
protected:
    void Adjust(fake::ClientConfig& config) override
    {
        // Three attempts of 60 seconds would keep the query going for three minutes, far beyond
        // the 10 seconds allowed for the stop.
        config.Set("Network/Timeout", 60000);
        config.Set("Network/Retries", 3);
    }
};

TEST_F(SystemTerminateTest, TerminateEndsAQueryOfACallbackThatHoldsTheSystemLock)
{
    // A unit's own notification is delivered under the system lock; its callback asks unit 2, which never
    // answers. Termination must end that query instead of waiting behind the lock for its time-outs.
    std::atomic<bool> asking{false};
    std::atomic<bool> answered{false};
    // Set before the start so that it is in place when the first notifications come. It ignores
    // every code but 7, because the status changes of silent units also pass through here.
    fake::Callbacks().SetOnNotification([&](int code) {
        if (code != 7) return;
        asking = true;
        TestQuery query(kDetectorsCountQuery, 2);
        aIpAddr address;
        address.Resolve("127.0.0.3");
        // The result belongs to the caller, and deleting null is harmless when no response came.
        delete CSystem::GetCurrent()->GetMessageManager()->SendAndWait(&query, address, unit2_->Port());
        answered = true;
    });
    ASSERT_TRUE(Start()) << Log();
    fake::UdpPeer sender("127.0.0.2");
    // An event of type 1 sent from unit 1's host. Its payload byte 7 becomes the notification code
    // the callback waits for, so the whole receiving path is used.
    ASSERT_TRUE(sender.SendTo(fake::Encode(1, 1, 0, 801, fake::Bytes{7}), listeningPort_));
    ASSERT_TRUE(fake::WaitFor([&] { return asking.load(); })) << Log();
    fake::Frame query;
    // Stop may only begin once the query has really been sent, or the test would not cover a wait
    // in progress.
    ASSERT_TRUE(unit2_->ReceiveType(kDetectorsCountQuery, query, 10000)) << "the callback's query never left";
    int64_t start = fake::NowMs();
    Stop();
    EXPECT_LT(fake::NowMs() - start, 10000) << "System_Terminate waited behind the callback's query";
    // True only if SendAndWait returned inside the callback before Stop finished.
    EXPECT_TRUE(answered.load());
    // The callback refers to locals of this test, so it must not outlive them.
    fake::Callbacks().SetOnNotification(nullptr);
}

}  // namespace
