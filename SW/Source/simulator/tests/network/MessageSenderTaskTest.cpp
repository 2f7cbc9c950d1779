// The unit's message sender against a test central system on 127.0.0.2 (a raw socket of the test):
// settings with their exact lines, responses sent at once and kept for resending (status excepted),
// events repeated until acknowledged, the refusal table with the version downgrade done by the
// sender's own thread, responses overtaking events, queue limits, communication off and shutdown.
// ctest-labels: threaded
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CAckMsg.h"
#include "CIncidenceData.h"
#include "CIncidenceInfoMsgE.h"
#include "CMessageSenderTask.h"
#include "CMsg.h"
#include "CNotificationMsgE.h"
#include "CStatusMsgR.h"
#include "CVersionMsgQ.h"
#include "CVersionMsgR.h"
#include "Comm.h"
#include "DetectionFixtures.h"
#include "NetworkFixtures.h"

using nettest::Bytes;

namespace {

// Drives a CMessageSenderTask through its public calls and judges it by the datagrams that reach a
// raw socket and by the lines in a memory log. The fixture writes a settings file naming that
// socket's port, starts the task, and the tests feed acknowledgements and refusals back by calling
// OnACK and OnNAK directly. The task's thread runs beside the test, so a datagram that must not
// come is mostly shown missing by sending a follower and requiring it to be the next arrival.
// Messages belong to the sender once handed over, so ids and bytes are read before that call.
const uint32_t kUnit = 9;

// Copies the frame out of the message, so the expected bytes outlive the message once the sender
// has taken and freed it.
Bytes FrameOf(const CMsg& m) { return Bytes(m.GetFrame(), m.GetFrame() + m.GetFrameLength()); }

// An independent look at a received frame: STX, ETX, length field and XOR check byte.
bool Sound(const Bytes& f)
{
    // 19 bytes is the length of a frame without a body, as the queries here are. The size test
    // comes first because the indexes below reach up to f[8].
    if (f.size() < 19 || f[0] != 0x02 || f.back() != 0x03)
        return false;
    // The check covers everything except the last two bytes, which are the check byte itself and
    // ETX. In a 19-byte frame that is bytes 0 to 16, compared with byte 17.
    uint8_t check = 0;
    for (size_t i = 0; i + 2 < f.size(); ++i)
        check ^= f[i];
    // The length is little-endian in bytes 5 to 8 and counts the whole frame: a 96-byte frame
    // carries 0x60, 0, 0, 0.
    const uint32_t length = static_cast<uint32_t>(f[5]) | (static_cast<uint32_t>(f[6]) << 8) |
                            (static_cast<uint32_t>(f[7]) << 16) | (static_cast<uint32_t>(f[8]) << 24);
    return check == f[f.size() - 2] && length == f.size();
}

// Builds the repeated query given to ResendLastResponse. The tests vary just the id, since that
// decides whether the kept response belongs to the query. The caller keeps ownership and passes
// the bare pointer.
std::unique_ptr<CMsg> QueryWithId(uint32_t id)
{
    Bytes q = nettest::Frame(kUnit, 32, 0, id, 19);
    return std::unique_ptr<CMsg>(new CVersionMsgQ(q.data(), static_cast<int32_t>(q.size())));
}

// Above 2^31, so a line that printed ids signed would show them negative.
constexpr uint32_t kFirstEventId = 0xF0000001u;

class MessageSenderTest : public ::testing::Test {
protected:
    // Message versions and the event id counter are shared by the whole process. Without the
    // reset, a test that downgraded incidence messages would leave the next one starting at an
    // older layout. The first id is 4026531841, which would print as -268435455 if taken as
    // signed.
    void SetUp() override { ResetMsgVersionsForTesting(kFirstEventId); }
    // The thread is stopped before the object goes, and the communication layer is closed last
    // because the sender uses it. Some tests have already called Terminate, so a second call must
    // be harmless; the queue limit test leaves no sender at all, hence the null check.
    void TearDown() override
    {
        if (sender_)
            sender_->Terminate();
        sender_.reset();
        CommCleanup();
    }

    // Retries is the total number of sendings of an event, the first included, and timeout is the
    // wait after each one in milliseconds. The helper returns void because ASSERT_TRUE needs that.
    void Start(int32_t retries, int32_t timeout)
    {
        // The port comes from the test's own socket, which exists before the settings are written,
        // so the sender is pointed at a socket that can already receive.
        const std::string text = "[Communications]\nProtocol=udp\nCentralSystemHost=127.0.0.2\nCentralSystemPort=" +
                                 std::to_string(central_.Port()) + "\nRetries=" + std::to_string(retries) +
                                 "\nTimeout=" + std::to_string(timeout) + "\n";
        const std::string path = nettest::WriteFile(folder_.Path(), "Globals.ini", text);
        sender_.reset(new CMessageSenderTask(&state_));
        ASSERT_TRUE(sender_->Initialize(path.c_str()));
    }

    // The next datagram at the central system (up to 10 s); empty when none came.
    Bytes Next(int64_t* arrival = nullptr, int32_t timeoutMs = 10000)
    {
        Bytes got;
        // A failed receive may not leave a partial result behind: callers take an empty buffer to
        // mean that nothing came.
        if (!central_.Receive(got, timeoutMs, arrival))
            got.clear();
        return got;
    }

    // Hands an event over and returns its id.
    uint32_t SendEvent(uint8_t code = 1)
    {
        CMsg* event = new CNotificationMsgE(kUnit, code);
        // Read before the hand-over: afterwards the sender's thread may already have sent and
        // freed the event.
        const uint32_t id = event->GetId();
        EXPECT_TRUE(sender_->SendMessage(event));
        return id;
    }

    // sender_ is declared last so that it is destroyed first, while the unit state it points to
    // still exists.
    TempFolder folder_;
    MemoryLog log_;
    nettest::FakeUnitState state_;
    nettest::RawSocket central_;
    std::unique_ptr<CMessageSenderTask> sender_;
};

TEST_F(MessageSenderTest, UnacknowledgedEventArrivesRetriesTimesTimeoutApart)
{
    // Three sendings 300 ms apart: copies at about 0, 300 and 600 ms, then one more wait before
    // the event is given up at about 900 ms.
    Start(3, 300);
    const uint32_t id = SendEvent();
    std::vector<int64_t> arrivals;
    Bytes first;
    for (int copy = 0; copy < 3; ++copy) {
        int64_t at = 0;
        Bytes got = Next(&at);
        ASSERT_FALSE(got.empty()) << "copy " << copy;
        EXPECT_TRUE(Sound(got));
        EXPECT_EQ(nettest::IdOf(got), id);
        if (copy == 0)
            first = got;
        // A retry repeats the same bytes; neither the id nor the check byte may change between
        // copies.
        EXPECT_EQ(got, first);
        arrivals.push_back(at);
    }
    // Arrival times carry the test thread's wake-up delays: a loose lower bound still shows the wait.
    EXPECT_GE(arrivals[1] - arrivals[0], 150);
    // 150 ms is half the configured wait, which leaves room for a first copy that was noticed
    // late.
    EXPECT_GE(arrivals[2] - arrivals[1], 150);
    // No fourth copy: the next datagram is the next event.
    const uint32_t second = SendEvent(2);
    // Waiting for the second event also orders the log checks: the same thread sends it after
    // finishing with the first, so the lines about the first are already written. The retry lines
    // show the sendings still left, 2 and then 1.
    EXPECT_EQ(nettest::IdOf(Next()), second);
    EXPECT_TRUE(log_.Contains("MessageSender: Retry message(" + std::to_string(id) +
                              ") timeout:300 attemps:2 Retry:1"));
    EXPECT_TRUE(log_.Contains("MessageSender: Retry message(" + std::to_string(id) +
                              ") timeout:300 attemps:1 Retry:1"));
    EXPECT_TRUE(log_.Contains("MessageSender: Message(" + std::to_string(id) +
                              ",MT_NOTIFICATION) not acknowledged after 3 sendings, given up"))
        << "an event whose retries ran out must be reported lost";
    // The second event has just had its first sending and still has its waits ahead, so no loss
    // may be reported for it.
    EXPECT_FALSE(log_.Contains("MessageSender: Message(" + std::to_string(second) + ","));
}

TEST_F(MessageSenderTest, AcknowledgementOfAnotherIdDoesNotStopTheRetriesItsOwnDoes)
{
    Start(3, 2000);  // the acknowledgement must come within one wait, even on a loaded machine
    const uint32_t id = SendEvent();
    ASSERT_EQ(nettest::IdOf(Next()), id);
    // No event handed over so far has this id, so the wait for the first event must go on to its
    // time-out.
    sender_->OnACK(id + 2);
    ASSERT_EQ(nettest::IdOf(Next()), id);  // the second copy still comes
    sender_->OnACK(id);
    // One of the three sendings is still unused here. The follower arriving next shows that the
    // acknowledgement cancelled it.
    const uint32_t second = SendEvent(2);
    EXPECT_EQ(nettest::IdOf(Next()), second);
    sender_->OnACK(second);
    sender_->OnACK(second);  // a late acknowledgement changes nothing
    const uint32_t third = SendEvent(3);
    EXPECT_EQ(nettest::IdOf(Next()), third);
    // Acknowledged events are not reported lost.
    EXPECT_FALSE(log_.Contains("MessageSender: Message(" + std::to_string(id) + ","));
    EXPECT_FALSE(log_.Contains("MessageSender: Message(" + std::to_string(second) + ","));
}

// One refusal code, whether the event must be sent again after it, and the end of the log line,
// which follows the event's id.
struct NakCase {
    int32_t code;
    bool sentAgain;
    const char* line;
};

TEST_F(MessageSenderTest, RefusalCodesActAsTheirTableSays)
{
    // Codes 0, 1 and the unknown 9 lead to another sending, while 2 to 6 end the event at once.
    const std::vector<NakCase> cases = {
        {0, true, "Unknown message)"},    {1, true, "Bad format)"},        {2, false, "Unknown error)"},
        {3, false, "Bad parameters)"},    {4, false, "Can't complete)"},   {5, false, "Incorrect unit id)"},
        {6, false, "Incompatible version)"},  // a notification has no older version
        {9, true, "unknown nak code 9)"},
    };
    // Two sendings leave exactly one for the resend after a refusal. The 10 s wait is long enough
    // that a reaction within 5 s must come from the refusal.
    Start(2, 10000);
    for (const NakCase& c : cases) {
        const uint32_t id = SendEvent();
        ASSERT_EQ(nettest::IdOf(Next()), id) << c.code;
        // Taken before OnNAK, so the measured time covers the sender's whole reaction.
        const int64_t refused = platform::MonotonicMs();
        sender_->OnNAK(id, c.code, 4);
        // When the event is to be sent again it is itself the next datagram. When it is dropped
        // nothing would arrive, so a follower is sent to take its place.
        const uint32_t follower = c.sentAgain ? 0 : SendEvent(2);
        int64_t at = 0;
        Bytes got = Next(&at);
        // Woken by the refusal, not by the 10 s time-out.
        EXPECT_LT(at - refused, 5000) << c.code;
        if (c.sentAgain) {
            EXPECT_EQ(nettest::IdOf(got), id) << c.code;
            // Ends the wait of the repeated event; otherwise the next case's event would be held
            // behind it for up to 10 s.
            sender_->OnACK(id);
        } else {
            EXPECT_EQ(nettest::IdOf(got), follower) << c.code;
            sender_->OnACK(follower);
        }
        const std::string shown = std::to_string(id);
        // The third number is the subcode passed to OnNAK; it appears in the log but makes no
        // difference to the outcome here.
        EXPECT_TRUE(log_.Contains("MessageSender: OnNAK(" + shown + "," + std::to_string(c.code) + ",4)")) << c.code;
        EXPECT_TRUE(log_.Contains("MessageSender: Received NAK (" + shown + " " + c.line)) << c.code;
    }
    EXPECT_FALSE(log_.Contains("Downgraded msg"));
}

TEST_F(MessageSenderTest, VersionRefusalResendsTheEventInTheOlderLayout)
{
    // Five sendings leave room for the three layouts, so it is the lack of an older version that
    // ends the event, not the retry limit.
    Start(5, 10000);
    CMsg* event = new CIncidenceInfoMsgE(CIncidenceData(), kUnit);
    const uint32_t id = event->GetId();
    ASSERT_TRUE(sender_->SendMessage(event));
    // Version and frame size of each sending: the event starts at version 2 with 104 bytes, and
    // each refusal takes it one version down, to 96 and then 67 bytes.
    const std::vector<std::pair<uint16_t, size_t>> layouts = {{2, 104}, {1, 96}, {0, 67}};
    for (const auto& layout : layouts) {
        Bytes got = Next();
        ASSERT_FALSE(got.empty());
        EXPECT_TRUE(Sound(got));
        // The rebuilt frame keeps the event's id, so a later acknowledgement or refusal still
        // finds it.
        EXPECT_EQ(nettest::IdOf(got), id);
        EXPECT_EQ(nettest::TypeOf(got), 3);
        EXPECT_EQ(nettest::VersionOf(got), layout.first);
        EXPECT_EQ(got.size(), layout.second);
        // Code 6 is the version refusal. It is given during the 10 s wait, and the next pass
        // checks the frame it caused; the third one meets version 0.
        sender_->OnNAK(id, 6, 0);
    }
    // At version 0 there is nothing older: the event is given up.
    const uint32_t follower = SendEvent();
    EXPECT_EQ(nettest::IdOf(Next()), follower);
    // The downgrade outlasts the event: the current version of message type 3 itself has dropped
    // to 0.
    EXPECT_EQ(GetMsgCurrentVersion(3), 0);
    const std::string shown = std::to_string(id);
    EXPECT_TRUE(log_.Contains("MessageSender: Received NAK (" + shown + " Incompatible version) Downgraded msg '" +
                              shown + "' 'MT_INCIDENCE_INFORMATION' v 1, retry"));
    EXPECT_TRUE(log_.Contains("' 'MT_INCIDENCE_INFORMATION' v 0, retry"));
    // Three refusals but two downgrades, 2 to 1 and 1 to 0.
    EXPECT_EQ(log_.Count("Downgraded msg"), 2);
}

TEST_F(MessageSenderTest, AcknowledgedEventIsNotSentAgainAfterAVersionRefusal)
{
    Start(3, 10000);
    CMsg* event = new CIncidenceInfoMsgE(CIncidenceData(), kUnit);
    const uint32_t id = event->GetId();
    ASSERT_TRUE(sender_->SendMessage(event));
    ASSERT_EQ(nettest::VersionOf(Next()), 2);
    // Both during one wait: whether the refusal still finds the event in flight or not, the
    // acknowledged event is never sent again.
    sender_->OnACK(id);
    sender_->OnNAK(id, 6, 0);
    const uint32_t follower = SendEvent();
    Bytes got = Next();
    // Two sendings were still unused, so a resend of the acknowledged event would have arrived
    // before the follower.
    EXPECT_EQ(nettest::IdOf(got), follower);
    EXPECT_EQ(nettest::TypeOf(got), 1);
    // Zero or one, depending on whether the sender's thread handled the acknowledgement before the
    // refusal came in.
    EXPECT_LE(log_.Count("Downgraded msg"), 1);
}

TEST_F(MessageSenderTest, ResponsesAreSentAtOnceAndTheLastOneIsResentStatusExcepted)
{
    Start(3, 1000);
    CMsg* version = new CVersionMsgR(kUnit, 501, "MRSimu", 1, 2, 3);
    // Copied before the hand-over, to compare the first sending and the later resends byte for
    // byte.
    const Bytes versionBytes = FrameOf(*version);
    ASSERT_TRUE(sender_->SendMessage(version));
    EXPECT_EQ(Next(), versionBytes);
    EXPECT_TRUE(sender_->ResendLastResponse(QueryWithId(501).get()));
    EXPECT_EQ(Next(), versionBytes);
    // The kept response has id 501, so a query with id 502 finds nothing and false tells the
    // caller that nothing was queued.
    EXPECT_FALSE(sender_->ResendLastResponse(QueryWithId(502).get()));

    ASSERT_TRUE(sender_->SendMessage(new CStatusMsgR(kUnit, 503, 60)));
    Bytes status = Next();
    EXPECT_EQ(nettest::TypeOf(status), 66);
    // The status response did not replace the kept one: 503 finds nothing while 501 still works.
    EXPECT_FALSE(sender_->ResendLastResponse(QueryWithId(503).get()));
    EXPECT_TRUE(sender_->ResendLastResponse(QueryWithId(501).get()));
    EXPECT_EQ(Next(), versionBytes);

    // Acknowledgements are responses too, and become the last response.
    ASSERT_TRUE(sender_->SendMessage(new CAckMsg(kUnit, 504)));
    EXPECT_EQ(nettest::TypeOf(Next()), 192);
    EXPECT_TRUE(sender_->ResendLastResponse(QueryWithId(504).get()));
    EXPECT_EQ(nettest::TypeOf(Next()), 192);
    // One response is kept at a time, so the acknowledgement 504 has pushed out 501.
    EXPECT_FALSE(sender_->ResendLastResponse(QueryWithId(501).get()));

    EXPECT_TRUE(log_.Contains("MessageSender  : send id:501 unit:9 'MT_VERSION_RESPONSE' size:86 IsResp:YES"));
    EXPECT_TRUE(log_.Contains("MessageSender: ResendLastResponse(502)"));
}

// Each id lies above 2147483647. Printed as signed they would read -1, -1294967295 and
// -2147483647.
TEST_F(MessageSenderTest, MessageIdsAreLoggedUnsigned)
{
    Start(3, 1000);
    ASSERT_TRUE(sender_->SendMessage(new CVersionMsgR(kUnit, 4294967295u, "MRSimu", 1, 2, 3)));
    EXPECT_EQ(nettest::IdOf(Next()), 4294967295u);
    EXPECT_FALSE(sender_->ResendLastResponse(QueryWithId(3000000001u).get()));
    // No event is in flight, so this refusal has nothing to act on and must still be logged.
    sender_->OnNAK(2147483649u, 3, 0);
    EXPECT_TRUE(log_.Contains("MessageSender  : send id:4294967295 unit:9 'MT_VERSION_RESPONSE'"));
    EXPECT_TRUE(log_.Contains("MessageSender: ResendLastResponse(3000000001)"));
    EXPECT_TRUE(log_.Contains("MessageSender: OnNAK(2147483649,3,0)"));
    // Ids follow either an opening bracket or a colon in these lines, so the two searches would
    // catch a minus sign in both forms.
    EXPECT_FALSE(log_.Contains("(-"));
    EXPECT_FALSE(log_.Contains(":-"));
}

TEST_F(MessageSenderTest, ResponseThatCannotBeSentIsGivenUpSilentlyAndStaysTheLastResponse)
{
    Start(3, 5000);
    // Larger than any UDP datagram: every sending fails.
    Bytes huge = nettest::Frame(kUnit, 64, 0, 701, 70000);
    // SendMessage still returns true because it reports queueing; the sending fails later, on the
    // sender's thread.
    ASSERT_TRUE(sender_->SendMessage(new CMsg(huge.data(), static_cast<int32_t>(huge.size()))));
    const uint32_t first = SendEvent();
    Bytes got = Next();
    EXPECT_EQ(nettest::IdOf(got), first);  // the response never arrived, and did not hold the event up
    EXPECT_EQ(nettest::TypeOf(got), 1);
    sender_->OnACK(first);
    // The failed response was kept all the same, so its id matches and a copy is queued. That copy
    // fails too, and the next event must get through behind it.
    EXPECT_TRUE(sender_->ResendLastResponse(QueryWithId(701).get()));
    const uint32_t second = SendEvent(2);
    got = Next();
    EXPECT_EQ(nettest::IdOf(got), second);
    EXPECT_EQ(nettest::TypeOf(got), 1);
    sender_->OnACK(second);
}

TEST_F(MessageSenderTest, ResponseOvertakesAnEventWaitingForItsAcknowledgement)
{
    Start(3, 3000);
    const uint32_t waiting = SendEvent();
    // Once this copy has arrived the event is inside its 3 s wait, which is the state the response
    // has to interrupt.
    ASSERT_EQ(nettest::IdOf(Next()), waiting);
    const uint32_t queued = SendEvent(2);
    ASSERT_TRUE(sender_->SendMessage(new CAckMsg(kUnit, 777)));  // e.g. the reboot's acknowledgement
    // The response was handed over last but arrives first, ahead of the queued event and of the
    // second copy of the waiting one.
    Bytes got = Next();
    EXPECT_EQ(nettest::TypeOf(got), 192);
    EXPECT_EQ(nettest::IdOf(got), 777u);
    sender_->OnACK(waiting);
    // The queued event could not go out earlier: events go one at a time, and the one before it
    // was still waiting.
    EXPECT_EQ(nettest::IdOf(Next()), queued);
}

TEST_F(MessageSenderTest, QueueLimitsDropTheTwentyFirstPendingResponseAndTheHundredAndFirstMessage)
{
    // Not started: nothing leaves the queue.
    sender_.reset(new CMessageSenderTask(&state_));
    for (int i = 0; i < 21; ++i)
        EXPECT_TRUE(sender_->SendMessage(new CAckMsg(kUnit, 1000 + i))) << i;  // up to 20 pending: queued
    EXPECT_EQ(sender_->GetPendingCount(), 21);
    // The count is tested before adding: with 20 pending a response is still taken, making 21, and
    // with 21 pending the next one is refused.
    EXPECT_FALSE(sender_->SendMessage(new CAckMsg(kUnit, 2000)));
    EXPECT_TRUE(log_.Contains("MessageSender.SendMessage: Dropping message (2000,MT_ACK)"));
    // Events may still be queued where responses are refused. They are taken while up to 100
    // messages are pending, so the total stops at 101.
    for (int i = 21; i < 101; ++i)
        EXPECT_TRUE(sender_->SendMessage(new CNotificationMsgE(kUnit, 1))) << i;
    EXPECT_EQ(sender_->GetPendingCount(), 101);
    CMsg* dropped = new CNotificationMsgE(kUnit, 1);
    // Read before the call, because the sender takes ownership of a refused message as well; the
    // test does not free it.
    const std::string shown = std::to_string(dropped->GetId());
    EXPECT_FALSE(sender_->SendMessage(dropped));
    EXPECT_TRUE(log_.Contains("MessageSender.SendMessage: Dropping message (" + shown + ",MT_NOTIFICATION)"));
    EXPECT_EQ(sender_->GetPendingCount(), 101);
    sender_.reset();  // frees what is queued
}

TEST_F(MessageSenderTest, EventInFlightIsNotCountedAndTerminateReturnsPromptlyFreeingEverything)
{
    Start(3, 30000);
    const uint32_t inFlight = SendEvent();
    ASSERT_EQ(nettest::IdOf(Next()), inFlight);
    // These 101 are accepted although one more event is in flight, so the message being waited on
    // does not use a place in the queue.
    for (int i = 0; i < 101; ++i)
        EXPECT_TRUE(sender_->SendMessage(new CNotificationMsgE(kUnit, 1))) << i;
    EXPECT_FALSE(sender_->SendMessage(new CNotificationMsgE(kUnit, 1)));
    // The full queue refuses a response just as it refuses an event.
    ASSERT_TRUE(sender_->SendMessage(new CVersionMsgR(kUnit, 42, "MRSimu", 1, 0, 0)) == false);
    const int64_t begin = platform::MonotonicMs();
    sender_->Terminate();
    // The event in flight has up to 30 s to wait, so returning within 5 s shows that Terminate
    // wakes the thread.
    EXPECT_LT(platform::MonotonicMs() - begin, 5000);
    EXPECT_TRUE(log_.Contains("MessageSender: Body() end"));
    EXPECT_TRUE(log_.Contains("MessageSender: Terminate() end"));
    EXPECT_FALSE(sender_->SendMessage(new CNotificationMsgE(kUnit, 1)));  // after Terminate: dropped
}

TEST_F(MessageSenderTest, CommunicationOffDiscardsSilentlyButNotAResend)
{
    Start(1, 200);
    ASSERT_TRUE(sender_->SendMessage(new CVersionMsgR(kUnit, 601, "MRSimu", 1, 0, 0)));
    const Bytes response = Next();
    ASSERT_FALSE(response.empty());
    state_.communicationOn = false;
    log_.Clear();
    // Returns true although the message is discarded: with communication off the caller is not
    // told of a failure, and no log line appears.
    EXPECT_TRUE(sender_->SendMessage(new CNotificationMsgE(kUnit, 1)));
    EXPECT_TRUE(sender_->SendMessage(new CStatusMsgR(kUnit, 602, 5)));
    EXPECT_TRUE(sender_->ResendLastResponse(QueryWithId(601).get()));
    // The resend goes past the switch. It is also the first datagram since the switch, so the
    // event and the status response before it were not sent.
    EXPECT_EQ(Next(), response);
    state_.communicationOn = true;
    const uint32_t after = SendEvent(2);
    EXPECT_EQ(nettest::IdOf(Next()), after);
    EXPECT_FALSE(log_.Contains("Dropping"));
}

TEST_F(MessageSenderTest, NothingLeavesOnceTheUnitIsTerminating)
{
    Start(3, 200);
    ASSERT_TRUE(sender_->SendMessage(new CAckMsg(kUnit, 4)));
    ASSERT_EQ(nettest::IdOf(Next()), 4u);
    state_.terminating = true;
    // SendMessage still accepts the event, since the terminating flag is acted on by the sender's
    // thread and not when queueing.
    SendEvent();
    ASSERT_TRUE(sender_->SendMessage(new CAckMsg(kUnit, 5)));
    // Polls for at most 200 times 50 ms, 10 s, until the thread has logged its end.
    for (int i = 0; i < 200 && !log_.Contains("MessageSender: Body() end"); ++i)
        platform::SleepMs(50);
    EXPECT_TRUE(log_.Contains("MessageSender: Body() end"));
    // The thread is gone: the copy of the last response stays queued beside the kept original.
    EXPECT_TRUE(sender_->ResendLastResponse(QueryWithId(4).get()));
    Bytes got;
    // 300 ms of silence is enough, because the thread that sends has already ended.
    EXPECT_FALSE(central_.Receive(got, 300));
    sender_->Terminate();  // frees what is still queued and the kept response, each once
}

TEST_F(MessageSenderTest, ImageAndSnapshotResponsesAreLoggedEveryTwentieth)
{
    Start(1, 100);
    for (uint32_t i = 0; i < 40; ++i) {
        Bytes chunk = nettest::Frame(kUnit, 68, 0, 3000 + i, 27);  // an image response with an empty chunk
        ASSERT_TRUE(sender_->SendMessage(new CMsg(chunk.data(), static_cast<int32_t>(chunk.size()))));
        // The arrival is awaited before the next hand-over, so the queue stays short and no chunk
        // is dropped, which would upset the count.
        ASSERT_EQ(nettest::IdOf(Next()), 3000 + i);  // one at a time: never near the limit of 20
    }
    // Forty responses give two lines, at the 20th and the 40th. Ids start at 3000, so those are
    // 3019 and 3039.
    EXPECT_EQ(log_.Count("'MT_IMAGE_RESPONSE'"), 2);
    EXPECT_TRUE(log_.Contains("MessageSender  : send id:3019 unit:9 'MT_IMAGE_RESPONSE' size:27 IsResp:YES"));
    EXPECT_TRUE(log_.Contains("MessageSender  : send id:3039 "));
}

// The text of a settings file, a part of a log line that must appear, and whether Initialize must
// succeed.
struct SenderSettingsCase {
    std::string text;
    const char* line;  // Error line, or the Message line of a successful start
    bool ok;
};

TEST(MessageSenderSettings, ReadsSettingsWithTheirExactLines)
{
    ResetMsgVersionsForTesting(1);
    TempFolder folder;
    const std::string head = "[Communications]\n";
    const std::string udp = head + "Protocol=udp\nCentralSystemHost=127.0.0.2\n";
    // A value is judged as soon as it is read, in the order protocol, host, retries, timeout,
    // port, so a text may stop after the wrong one. Protocols custom and serial need no host.
    // Retries must be at least 1, the timeout may be 0 and the port runs from 1 to 65535. The
    // 70-letter host cannot resolve because a DNS label holds at most 63 characters; two rows
    // check the start and the end of its line. Lines are matched character by character, unusual
    // spellings and double spaces included.
    const std::vector<SenderSettingsCase> cases = {
        {head + "Retries=3\nTimeout=10\nCentralSystemPort=5000\n",
         "MessageSender: Missing or wrong configuration parameter (Communications/Protocol)", false},
        {head + "Protocol=tcp\n", "MessageSender: Invalid configuration parameter (Communications/Protocol=tcp)", false},
        {head + "Protocol=udp\nRetries=3\n",
         "MessageSender: Missing or wrong configuration parameter (Communications/CentralSystemHost)", false},
        {head + "Protocol=udp\nCentralSystemHost=" + std::string(70, 'h') + "\nRetries=3\n",
         "MessageSender: Invalid configuration parameter (Communications/CentralSystemHost=hhhhhhhhhh", false},
        {head + "Protocol=udp\nCentralSystemHost=" + std::string(70, 'h') + "\nRetries=3\n",
         "): The address can't be resolved", false},
        {udp + "Timeout=10\nCentralSystemPort=5000\n",
         "MessageSender: Missing or wrong configuration parameter (Communications/Retries)", false},
        {udp + "Retries=-1\n",
         "MessageSender: InvaliSendMessaged configuration parameter (Communications/Retries=-1)", false},
        {udp + "Retries=0\nTimeout=10\nCentralSystemPort=5000\n",
         "MessageSender: InvaliSendMessaged configuration parameter (Communications/Retries=0)", false},
        {udp + "Retries=2\nCentralSystemPort=5000\n",
         "MessageSender: Missing or wrong configuration parameter (Communications/Timeout)", false},
        {udp + "Retries=2\nTimeout=-5\n", "MessageSender: Invalid configuration parameter (Communications/Timeout=-5)",
         false},
        {udp + "Retries=2\nTimeout=5\n",
         "MessageSender: Missing  or wrong configuration parameter (Communications/CentralSystemPort)", false},
        {udp + "Retries=2\nTimeout=5\nCentralSystemPort=0\n",
         "MessageSender: Invalid configuration parameter (Communications/CentralSystemPort=0)", false},
        {udp + "Retries=2\nTimeout=5\nCentralSystemPort=65536\n",
         "MessageSender: Invalid configuration parameter (Communications/CentralSystemPort=65536)", false},
        {head + "Protocol=custom\nRetries=2\nTimeout=0\nCentralSystemPort=5000\n",
         "MessageSender: Protocol used is \"custom\"", true},
        {head + "Protocol=serial\nRetries=2\nTimeout=0\nCentralSystemPort=5000\n",
         "MessageSender: Protocol used is \"serial\"", true},
        {udp + "Retries=4\nTimeout=250\nCentralSystemPort=5001\n", "MessageSender: Protocol used is \"udp\"", true},
    };
    for (const SenderSettingsCase& c : cases) {
        // A fresh log for each case, so a line written for one case cannot satisfy another.
        MemoryLog log;
        const std::string path = nettest::WriteFile(folder.Path(), "Globals.ini", c.text);
        CMessageSenderTask sender;
        EXPECT_EQ(sender.Initialize(path.c_str()), c.ok) << c.text;
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
        EXPECT_TRUE(log.Contains("MessageSender: Initialize() begin"));
        // The end line is written on success only, so it has to agree with the return value.
        EXPECT_EQ(log.Contains("MessageSender: Initialize() end"), c.ok) << c.text;
        // Port 5001 occurs in the last row alone and marks the case whose accepted values are
        // checked.
        if (c.ok && c.text.find("5001") != std::string::npos) {
            EXPECT_TRUE(log.Contains("MessageSender: Communications retries is 4"));
            EXPECT_TRUE(log.Contains("MessageSender: Communications timeout is 250"));
            EXPECT_TRUE(log.Contains("MessageSender: Central port used to send messages to is 5001"));
            const uint8_t expected[4] = {127, 0, 0, 2};
            EXPECT_EQ(std::memcmp(sender.GetCentralAddress().GetAddress(), expected, 4), 0);
        }
        // Called after a failed start as well, when there may be no thread to stop.
        sender.Terminate();
    }
}

}  // namespace
