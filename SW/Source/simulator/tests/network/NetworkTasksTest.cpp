// The two network tasks wired together the way the unit wires them, with a small fake unit as the
// receiver's handler: queries from the central system (127.0.0.2, through the python relay) are
// answered at the central system's port, repeats get the kept response again, refusals and
// acknowledgements reach the sender, and shutdown with everything in motion frees everything once.
// ctest-labels: threaded
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "CAckMsg.h"
#include "CIncidenceData.h"
#include "CIncidenceInfoMsgE.h"
#include "CMessageReceiverTask.h"
#include "CMessageSenderTask.h"
#include "CMsg.h"
#include "CNakMsg.h"
#include "CNotificationMsgE.h"
#include "CStatusMsgR.h"
#include "CVersionMsgR.h"
#include "Comm.h"
#include "DetectionFixtures.h"
#include "NetworkFixtures.h"

using nettest::Bytes;
using nettest::Frame;

namespace {

// Runs the sender and the receiver together and checks what comes back at the central system's
// socket. A frame goes through the relay to the receiver, which calls the matching handler of the
// fake unit; the handler passes an answer, acknowledgement, refusal or repeat to the sender, whose
// thread sends to the socket. One fake unit is both the receiver's handler and the state object of
// both tasks, so its terminating flag reaches both. The sender must be ready before the receiver
// starts and must outlive it.
const uint32_t kUnit = 12;

// The part of the unit that the network tasks meet: answers version and status queries, refuses
// a wrong unit id with code 5, passes acknowledgements, refusals and repeats to the sender.
class FakeUnit : public IMessageReceiverTaskEH, public nettest::FakeUnitState {
public:
    // Not owned. The handlers use it without a null check, so Start sets it before the receiver
    // can call them.
    CMessageSenderTask* sender = nullptr;
    // Atomic because the receiver raises the counters while the test's thread reads them.
    std::atomic<int> versionQueries{0};
    std::atomic<int> resends{0};

    void OnVersionQuery(CMsg* m) override
    {
        // Counted before the answer is handed over, so a test that has received the answer already
        // sees the new count.
        ++versionQueries;
        // The answer repeats the query's id. The central system matches by it, and so does a later
        // resend.
        sender->SendMessage(new CVersionMsgR(kUnit, m->GetId(), "MRSimu", 2, 1, 0));
    }
    void OnStatusQuery(CMsg* m) override { sender->SendMessage(new CStatusMsgR(kUnit, m->GetId(), 10)); }
    void OnResend(CMsg* m) override
    {
        ++resends;
        // The result is ignored: if no kept response fits, the repeat stays unanswered.
        sender->ResendLastResponse(m);
    }
    void OnAck(CAckMsg* m) override { sender->OnACK(m->GetId()); }
    void OnNak(CNakMsg* m) override { sender->OnNAK(m->GetId(), m->GetCode(), m->GetSubcode()); }
    void OnIncorrectUnitId(CMsg* m) override { sender->SendMessage(new CNakMsg(kUnit, m->GetId(), 5, 0)); }

    // Messages that end up in the empty handlers get no answer, so a test would see nothing for
    // them at the socket.
    void OnUnknownMessage(CMsg*) override {}
    void OnIncorrectMessageBcc(CMsg*) override {}
    void OnIncompatibleMessageVersion(CMsg*) override {}
    void OnUnexpectedMessage(CMsg*) override {}
    void OnDetectorInfoQuery(CMsg*) override {}
    void OnDetectorsCountQuery(CMsg*) override {}
    void OnTrafficLightInfoQuery(CMsg*) override {}
    void OnTrafficLightsCountQuery(CMsg*) override {}
    void OnSetUnitTasksQuery(CMsg*) override {}
    void OnSetDetectorTasksQuery(CMsg*) override {}
    void OnUnitTasksQuery(CMsg*) override {}
    void OnDetectorTasksQuery(CMsg*) override {}
    void OnIOQuery(CMsg*) override {}
    void OnOutputQuery(CMsg*) override {}
    void OnPicture(CMsg*) override {}
    void OnVideoQuery(CMsg*) override {}
    void OnRealTimeQuery(CMsg*) override {}
    void OnRebootQuery(CMsg*) override {}
    void OnSnapshotQuery(CMsg*) override {}
    void OnConfigUpdateImageQuery(CMsg*) override {}
};

class NetworkTasksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMsgVersionsForTesting(1);
        // Chosen before Start, because the settings file and the relay's target must name the same
        // port.
        port_ = nettest::FreePort();
    }
    void TearDown() override
    {
        // A test may have run Stop already. It then finds both pointers null and does nothing more
        // than set the flag again.
        Stop();
        CommCleanup();
    }

    // One text serves both tasks: each takes its own settings from it, and both use the Timeout
    // key. SystemId is the unit id that incoming frames are compared with.
    std::string GlobalsFile(const char* name, int32_t retries, int32_t timeout)
    {
        const std::string text = "[Global]\nSystemId=" + std::to_string(kUnit) +
                                 "\n[Communications]\nProtocol=udp\nCentralSystemHost=127.0.0.2\nCentralSystemPort=" +
                                 std::to_string(central_.Port()) + "\nRetries=" + std::to_string(retries) +
                                 "\nTimeout=" + std::to_string(timeout) + "\nListeningPort=" + std::to_string(port_) +
                                 "\n";
        return nettest::WriteFile(folder_.Path(), name, text);
    }

    // receiverTimeout < 0: the receiver reads the sender's file.
    void Start(int32_t retries, int32_t timeout, int32_t receiverTimeout = -1)
    {
        const std::string path = GlobalsFile("Globals.ini", retries, timeout);
        // A second file is the way to give the receiver its own Timeout while the sender keeps the
        // longer wait for acknowledgements.
        const std::string receiverPath =
            receiverTimeout < 0 ? path : GlobalsFile("ReceiverGlobals.ini", retries, receiverTimeout);
        sender_.reset(new CMessageSenderTask(&unit_));
        ASSERT_TRUE(sender_->Initialize(path.c_str()));
        // Must come before the receiver starts, since its first message may lead straight to a
        // handler that uses this pointer.
        unit_.sender = sender_.get();
        receiver_.reset(new CMessageReceiverTask(&unit_));
        ASSERT_TRUE(receiver_->Initialize(receiverPath.c_str(), &unit_));
        ASSERT_TRUE(relay_.Ready());
    }

    // The unit's order: terminating flag, receiver, sender.
    void Stop()
    {
        // The flag goes first so that both threads see it. The receiver ends next because its
        // handlers still call the sender; with the order reversed, a late query could reach a
        // sender already freed.
        unit_.terminating = true;
        if (receiver_)
            receiver_->Terminate();
        if (sender_)
            sender_->Terminate();
        receiver_.reset();
        sender_.reset();
    }

    void FromCentral(const Bytes& bytes) { ASSERT_TRUE(relay_.Send("127.0.0.2", port_, bytes)); }
    void FromForeign(const Bytes& bytes) { ASSERT_TRUE(relay_.Send("127.0.0.3", port_, bytes)); }
    Bytes Next(int64_t* arrival = nullptr)
    {
        Bytes got;
        if (!central_.Receive(got, 10000, arrival))
            got.clear();
        return got;
    }

    TempFolder folder_;
    MemoryLog log_;
    FakeUnit unit_;
    nettest::Relay relay_;
    nettest::RawSocket central_;
    // Declared before the receiver and so destroyed after it, the same order that Stop keeps.
    std::unique_ptr<CMessageSenderTask> sender_;
    std::unique_ptr<CMessageReceiverTask> receiver_;
    int32_t port_ = 0;
};

TEST_F(NetworkTasksTest, RepeatedQueryGetsTheKeptResponseAgain)
{
    Start(3, 1000);
    FromCentral(Frame(kUnit, 32, 0, 11, 19));
    Bytes answer = Next();
    ASSERT_EQ(nettest::TypeOf(answer), 64);
    EXPECT_EQ(nettest::IdOf(answer), 11u);
    // The same type and id as before make this a repeat, so it reaches OnResend instead of
    // OnVersionQuery.
    FromCentral(Frame(kUnit, 32, 0, 11, 19));
    EXPECT_EQ(Next(), answer);
    // Two queries came in but one answer was built; the second datagram was the kept copy.
    EXPECT_EQ(unit_.versionQueries.load(), 1);
    EXPECT_EQ(unit_.resends.load(), 1);
    // Two status queries with one id are both answered; the kept response stays the version one.
    FromCentral(Frame(kUnit, 34, 0, 13, 19));
    EXPECT_EQ(nettest::TypeOf(Next()), 66);
    FromCentral(Frame(kUnit, 34, 0, 13, 19));
    EXPECT_EQ(nettest::TypeOf(Next()), 66);
    // Still recognised as a repeat although two status queries came in between.
    FromCentral(Frame(kUnit, 32, 0, 11, 19));
    EXPECT_EQ(Next(), answer);
}

TEST_F(NetworkTasksTest, WrongUnitIdIsRefusedAndAForeignHostGetsNothing)
{
    Start(3, 1000);
    // Unit 13 is addressed while this unit is 12. The refusal carries the query's id and, as the
    // comparison below shows, this unit's own number.
    FromCentral(Frame(kUnit + 1, 32, 0, 21, 19));
    Bytes refusal = Next();
    ASSERT_EQ(nettest::TypeOf(refusal), 193);
    EXPECT_EQ(nettest::IdOf(refusal), 21u);
    // A refusal is two bytes longer than a bare 19-byte frame: its body starts at byte 17 with the
    // code, and the check byte and ETX follow.
    ASSERT_EQ(refusal.size(), 21u);
    EXPECT_EQ(refusal[17], 5);
    Bytes expected = Frame(kUnit, 193, 0, 21, 21);
    expected[17] = 5;
    // Changing the code leaves the check byte out of date, so the frame is sealed again before the
    // comparison.
    nettest::Reseal(expected);
    EXPECT_EQ(nettest::Hex(refusal), nettest::Hex(expected));
    FromForeign(Frame(kUnit, 32, 0, 22, 19));
    // Sent after the foreign query to mark the end of the wait: its answer arriving next shows
    // that id 22 got none.
    FromCentral(Frame(kUnit, 34, 0, 23, 19));
    Bytes next = Next();
    EXPECT_EQ(nettest::TypeOf(next), 66);
    EXPECT_EQ(nettest::IdOf(next), 23u);
    // Neither the query for the wrong unit nor the foreign one got as far as the version handler.
    EXPECT_EQ(unit_.versionQueries.load(), 0);
}

TEST_F(NetworkTasksTest, AcknowledgementFromTheCentralSystemEndsTheRetries)
{
    Start(3, 5000);
    // Both ids are read before either event is handed over, since the sender may free an event as
    // soon as it is done with it.
    CMsg* first = new CNotificationMsgE(kUnit, 1);
    const uint32_t firstId = first->GetId();
    CMsg* second = new CNotificationMsgE(kUnit, 2);
    const uint32_t secondId = second->GetId();
    ASSERT_TRUE(sender_->SendMessage(first));
    // Queued behind the first event, and held there until that one is acknowledged or given up.
    ASSERT_TRUE(sender_->SendMessage(second));
    ASSERT_EQ(nettest::IdOf(Next()), firstId);
    const int64_t acked = platform::MonotonicMs();
    FromCentral(Frame(kUnit, 192, 0, firstId, 19));
    int64_t at = 0;
    EXPECT_EQ(nettest::IdOf(Next(&at)), secondId);
    // The time-out is 5 s, so an arrival within 4 s cannot be due to it. A retry would also have
    // carried the first id again.
    EXPECT_LT(at - acked, 4000);  // woken by the acknowledgement, not by the time-out
    FromCentral(Frame(kUnit, 192, 0, secondId, 19));
}

TEST_F(NetworkTasksTest, VersionRefusalFromTheCentralSystemDowngradesTheEvent)
{
    Start(3, 5000);
    CMsg* event = new CIncidenceInfoMsgE(CIncidenceData(), kUnit);
    const uint32_t id = event->GetId();
    ASSERT_TRUE(sender_->SendMessage(event));
    Bytes got = Next();
    ASSERT_EQ(nettest::VersionOf(got), 2);
    Bytes refusal = Frame(kUnit, 193, 0, id, 21);
    // Code 6 is the version refusal. The frame is resealed afterwards, because one with a wrong
    // check byte would go to an empty handler and never reach the sender.
    refusal[17] = 6;
    nettest::Reseal(refusal);
    FromCentral(refusal);
    got = Next();
    EXPECT_EQ(nettest::IdOf(got), id);
    // One refusal lowers the version by one step, from 2 to 1, which shortens the frame to 96
    // bytes under the same id.
    EXPECT_EQ(nettest::VersionOf(got), 1);
    EXPECT_EQ(got.size(), 96u);
    FromCentral(Frame(kUnit, 192, 0, id, 19));
}

TEST_F(NetworkTasksTest, ShutdownWithEverythingInMotionReturnsPromptlyAndFreesOnce)
{
    Start(3, 30000, 0);  // events wait 30 s for their acknowledgement; receives wait without limit
    FromCentral(Frame(kUnit, 32, 0, 31, 19));
    ASSERT_EQ(nettest::TypeOf(Next()), 64);
    ASSERT_TRUE(sender_->SendMessage(new CNotificationMsgE(kUnit, 1)));
    ASSERT_EQ(nettest::TypeOf(Next()), 1);  // now waiting 30 s for its acknowledgement
    // These stay queued behind the event in flight, so shutdown has something left to free.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(sender_->SendMessage(new CNotificationMsgE(kUnit, 2)));
    // Carries id 31 to fit the kept version response. The test resends directly, without the
    // receiver, so the copies are queued at a known moment.
    auto query = std::unique_ptr<CMsg>(CreateMsg(Frame(kUnit, 32, 0, 31, 19).data(), 19));
    ASSERT_TRUE(query);
    unit_.terminating = true;  // from now on the sender's thread drops what it takes, resent copies included
    EXPECT_TRUE(sender_->ResendLastResponse(query.get()));
    // Each call queues its own copy, so two copies and the kept original must be freed separately.
    EXPECT_TRUE(sender_->ResendLastResponse(query.get()));
    const int64_t begin = platform::MonotonicMs();
    Stop();
    // Both threads may be blocked, one for up to 30 s and one without limit, so 5 s shows that
    // Terminate wakes each of them.
    EXPECT_LT(platform::MonotonicMs() - begin, 5000);
    EXPECT_TRUE(log_.Contains("MessageSender: Body() end"));
    EXPECT_TRUE(log_.Contains("MessageReceiver: Body() end"));
}

TEST_F(NetworkTasksTest, ShutdownWithAReceiveBlockedWithoutTimeout)
{
    Start(3, 0);  // Timeout 0: the receiver waits without limit, the sender does not wait
    FromCentral(Frame(kUnit, 32, 0, 41, 19));
    // The answer proves that the receiver was running and had handled a message before it was told
    // to stop.
    ASSERT_EQ(nettest::TypeOf(Next()), 64);
    auto query = std::unique_ptr<CMsg>(CreateMsg(Frame(kUnit, 32, 0, 41, 19).data(), 19));
    // Whether this copy still goes out before the stop is left open; the test does not read it.
    ASSERT_TRUE(sender_->ResendLastResponse(query.get()));
    const int64_t begin = platform::MonotonicMs();
    Stop();
    EXPECT_LT(platform::MonotonicMs() - begin, 5000);
    // The receive has no time-out of its own, so this line appears only if Terminate ended the
    // blocked call.
    EXPECT_TRUE(log_.Contains("MessageReceiver: Body() end"));
}

}  // namespace
