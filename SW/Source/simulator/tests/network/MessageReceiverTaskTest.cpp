// The unit's message receiver over real UDP on 127.0.0.1: datagrams sent by a python relay from
// 127.0.0.2 (the central system), 127.0.0.3 (a foreign host) and by the test from 127.0.0.1 reach
// exactly one handler of a recording fake, or are refused with their log line; the repeated-query
// rule, the enciphered envelope made with the openssl command line, settings and shutdown.
// ctest-labels: threaded
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CAckMsg.h"
#include "CMessageReceiverTask.h"
#include "CMsg.h"
#include "CNakMsg.h"
#include "Comm.h"
#include "Config.h"
#include "DetectionFixtures.h"
#include "NetworkFixtures.h"

using nettest::Bytes;
using nettest::Frame;

namespace {

// Globals writes this as the default SystemId, so a frame built for kUnit passes the unit check
// and one built for kUnit + 1 (8) fails it.
const uint32_t kUnit = 7;

// Plain copies of what a handler was given, taken while the handler runs, so a test can examine
// them later without touching the message object.
struct Call {
    std::string handler;
    uint16_t type;
    uint32_t id;
};

// Records every handler call; optionally runs an action inside one.
class RecordingHandler : public IMessageReceiverTaskEH {
public:
    void OnUnknownMessage(CMsg* m) override { Record("OnUnknownMessage", m); }
    void OnIncorrectMessageBcc(CMsg* m) override { Record("OnIncorrectMessageBcc", m); }
    void OnIncompatibleMessageVersion(CMsg* m) override { Record("OnIncompatibleMessageVersion", m); }
    void OnUnexpectedMessage(CMsg* m) override { Record("OnUnexpectedMessage", m); }
    void OnAck(CAckMsg* m) override { Record("OnAck", m); }
    void OnNak(CNakMsg* m) override { Record("OnNak", m); }
    void OnIncorrectUnitId(CMsg* m) override { Record("OnIncorrectUnitId", m); }
    void OnDetectorInfoQuery(CMsg* m) override { Record("OnDetectorInfoQuery", m); }
    void OnDetectorsCountQuery(CMsg* m) override { Record("OnDetectorsCountQuery", m); }
    void OnTrafficLightInfoQuery(CMsg* m) override { Record("OnTrafficLightInfoQuery", m); }
    void OnTrafficLightsCountQuery(CMsg* m) override { Record("OnTrafficLightsCountQuery", m); }
    void OnSetUnitTasksQuery(CMsg* m) override { Record("OnSetUnitTasksQuery", m); }
    void OnSetDetectorTasksQuery(CMsg* m) override { Record("OnSetDetectorTasksQuery", m); }
    void OnUnitTasksQuery(CMsg* m) override { Record("OnUnitTasksQuery", m); }
    void OnDetectorTasksQuery(CMsg* m) override { Record("OnDetectorTasksQuery", m); }
    void OnIOQuery(CMsg* m) override { Record("OnIOQuery", m); }
    void OnOutputQuery(CMsg* m) override { Record("OnOutputQuery", m); }
    void OnPicture(CMsg* m) override { Record("OnPicture", m); }
    void OnVideoQuery(CMsg* m) override { Record("OnVideoQuery", m); }
    void OnRealTimeQuery(CMsg* m) override { Record("OnRealTimeQuery", m); }
    // The call is recorded before the action runs, and Record has released the mutex by then, so
    // the action may stop the receiver while the test thread waits on or reads the record.
    void OnRebootQuery(CMsg* m) override
    {
        Record("OnRebootQuery", m);
        if (onReboot)
            onReboot();
    }
    void OnSnapshotQuery(CMsg* m) override { Record("OnSnapshotQuery", m); }
    void OnStatusQuery(CMsg* m) override { Record("OnStatusQuery", m); }
    void OnVersionQuery(CMsg* m) override { Record("OnVersionQuery", m); }
    void OnConfigUpdateImageQuery(CMsg* m) override { Record("OnConfigUpdateImageQuery", m); }
    void OnResend(CMsg* m) override { Record("OnResend", m); }

    // Waits (up to 10 s) until count calls were recorded.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        // Returns at once when enough calls are already there and false after the time limit. It
        // is satisfied by more than count calls too, so tests that need an exact number compare
        // the size afterwards.
        return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
    }
    // Waits (up to 10 s) until a call of handler with message id was recorded.
    bool WaitForCall(const std::string& handler, uint32_t id)
    {
        std::unique_lock<std::mutex> hold(mutex_);
        // The predicate runs with the mutex held and scans the whole list, so a call recorded
        // before the wait began is found as well. Both name and id must match, so an earlier
        // status query with another id does not end the wait.
        return changed_.wait_for(hold, std::chrono::seconds(10), [&] {
            for (const Call& call : calls_) {
                if (call.handler == handler && call.id == id)
                    return true;
            }
            return false;
        });
    }
    // Hands out a copy, because the receiver thread may append to calls_ while the test thread is
    // still reading its result.
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return calls_;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return calls_.size();
    }

    // Runs on the receiver's own thread and is read there without the mutex, so set it before
    // Start. When empty, a reboot query is only recorded.
    std::function<void()> onReboot;

private:
    // Called on the receiver thread by each handler. The list is changed under the mutex and every
    // waiter is woken, since WaitFor and WaitForCall wait for different conditions on the same
    // variable.
    void Record(const char* name, CMsg* m)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        calls_.push_back(Call{name, m->GetType(), m->GetId()});
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
};

// Builds the settings text that Initialize reads. An empty host leaves the CentralSystemHost line
// out altogether rather than writing an empty value, which is how the serial tests run without a
// central system.
std::string Globals(const std::string& protocol, const std::string& host, int32_t timeout, int32_t port,
                    int32_t systemId = static_cast<int32_t>(kUnit))
{
    std::string text = "[Global]\nSystemId=" + std::to_string(systemId) + "\n[Communications]\n";
    text += "Protocol=" + protocol + "\n";
    if (!host.empty())
        text += "CentralSystemHost=" + host + "\n";
    text += "Timeout=" + std::to_string(timeout) + "\nListeningPort=" + std::to_string(port) + "\n";
    return text;
}

class MessageReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMsgVersionsForTesting(1);
        // Chosen before Start, because the same number goes into the settings file and is the
        // destination of every datagram the test sends.
        port_ = nettest::FreePort();
    }
    void TearDown() override
    {
        // The receiver goes first: its destruction joins the receive thread, so no datagram is
        // being processed when CommCleanup drops the state set up by CommInit. A test that has
        // already reset the pointer is unaffected.
        receiver_.reset();
        CommCleanup();
    }

    // Starts a receiver whose central system is host ("" with protocol serial).
    void Start(const std::string& protocol = "udp", const std::string& host = "127.0.0.2", int32_t timeout = 0)
    {
        const std::string path = nettest::WriteFile(folder_.Path(), "Globals.ini", Globals(protocol, host, timeout, port_));
        receiver_.reset(new CMessageReceiverTask(&state_));
        ASSERT_TRUE(receiver_->Initialize(path.c_str(), &handler_));
        ASSERT_TRUE(relay_.Ready());
    }

    void FromCentral(const Bytes& bytes) { ASSERT_TRUE(relay_.Send("127.0.0.2", port_, bytes)); }
    void FromForeign(const Bytes& bytes) { ASSERT_TRUE(relay_.Send("127.0.0.3", port_, bytes)); }
    void FromLocal(const Bytes& bytes) { ASSERT_TRUE(local_.SendTo(bytes, static_cast<uint16_t>(port_))); }

    // Sends a status query from the central system and waits until it was handled, so that every
    // datagram sent before it has been dealt with.
    void Sync(uint32_t id = 900000)
    {
        FromCentral(Frame(kUnit, 34, 0, id, 19));
        ASSERT_TRUE(handler_.WaitForCall("OnStatusQuery", id));
        // The marker must also be the newest call; anything recorded after it would mean that
        // datagrams were handled out of the order in which they were sent.
        Call last = handler_.Calls().back();
        ASSERT_EQ(last.handler, "OnStatusQuery");
        ASSERT_EQ(last.id, id);
    }

    // The handler that one datagram from the central system reached ("" when none).
    std::string HandlerOf(const Bytes& bytes)
    {
        const size_t before = handler_.Count();
        FromCentral(bytes);
        // Each marker gets a fresh id; with a reused one, WaitForCall would be satisfied by the
        // marker of an earlier datagram and return too soon.
        Sync(nextSync_++);
        std::vector<Call> calls = handler_.Calls();
        if (calls.size() == before + 1)
            return "";
        if (calls.size() != before + 2)
            return "several handlers";
        return calls[before].handler;
    }

    TempFolder folder_;
    MemoryLog log_;
    nettest::FakeUnitState state_;
    RecordingHandler handler_;
    nettest::Relay relay_;
    nettest::RawSocket local_;
    std::unique_ptr<CMessageReceiverTask> receiver_;
    int32_t port_ = 0;
    // Starts far above the ids used by the table of cases, so a marker is not mistaken for a case,
    // even for the status query case.
    uint32_t nextSync_ = 800000;
};

struct DatagramCase {
    const char* what;
    Bytes bytes;
    const char* handler;  // "" when no handler may be called
};

// Takes the frame by value and returns the altered copy; at must lie within it. In a 19-byte frame
// index 0 is STX, 17 the check byte and 18 ETX. Pass reseal as true when the altered byte is
// covered by the check byte and should not cause a checksum fault as well.
Bytes WithByte(Bytes f, size_t at, uint8_t value, bool reseal)
{
    f[at] = value;
    if (reseal)
        nettest::Reseal(f);
    return f;
}

TEST_F(MessageReceiverTest, EachDatagramReachesExactlyItsHandler)
{
    Start();
    uint32_t id = 100;
    // The elements of a braced list are evaluated from left to right, so id++ numbers the rows
    // 100, 101, 102 and so on. The log checks below rely on this: the wrong unit id row is 106,
    // the version response 107 and the valid version query 112. Insert new rows at the end, or
    // adjust those numbers.
    std::vector<DatagramCase> cases = {
        {"version 5 of a version query", Frame(kUnit, 32, 5, id++, 19), "OnIncompatibleMessageVersion"},
        {"bad version and bad check byte", WithByte(Frame(kUnit, 32, 5, id++, 19), 17, 0x55, false),
         "OnIncompatibleMessageVersion"},
        {"bad STX", WithByte(Frame(kUnit, 32, 0, id++, 19), 0, 0x07, true), "OnUnknownMessage"},
        {"bad ETX", WithByte(Frame(kUnit, 32, 0, id++, 19), 18, 0x04, false), "OnUnknownMessage"},
        {"a length the type does not have", Frame(kUnit, 32, 0, id++, 25), "OnUnknownMessage"},
        {"bad check byte", WithByte(Frame(kUnit, 32, 0, id++, 19), 17, 0x55, false), "OnIncorrectMessageBcc"},
        {"wrong unit id", Frame(kUnit + 1, 32, 0, id++, 19), "OnIncorrectUnitId"},
        {"a version response", Frame(kUnit, 64, 0, id++, 86), "OnUnexpectedMessage"},
        {"a notification event", Frame(kUnit, 1, 0, id++, 20), "OnUnexpectedMessage"},
        {"a configuration ping", Frame(kUnit, 51, 0, id++, 23), "OnUnexpectedMessage"},
        {"an acknowledgement", Frame(kUnit, 192, 0, id++, 19), "OnAck"},
        {"a refusal", Frame(kUnit, 193, 0, id++, 21), "OnNak"},
        {"version query", Frame(kUnit, 32, 0, id++, 19), "OnVersionQuery"},
        {"real-time query", Frame(kUnit, 33, 0, id++, 23), "OnRealTimeQuery"},
        {"status query", Frame(kUnit, 34, 0, id++, 19), "OnStatusQuery"},
        {"IO query", Frame(kUnit, 35, 0, id++, 19), "OnIOQuery"},
        {"image query", Frame(kUnit, 36, 0, id++, 33), "OnPicture"},
        {"snapshot query", Frame(kUnit, 37, 1, id++, 40), "OnSnapshotQuery"},
        {"unit tasks query", Frame(kUnit, 38, 0, id++, 19), "OnUnitTasksQuery"},
        {"detector tasks query", Frame(kUnit, 39, 0, id++, 23), "OnDetectorTasksQuery"},
        {"detectors count query", Frame(kUnit, 40, 0, id++, 19), "OnDetectorsCountQuery"},
        {"detector information query", Frame(kUnit, 41, 3, id++, 23), "OnDetectorInfoQuery"},
        {"traffic lights count query", Frame(kUnit, 45, 0, id++, 19), "OnTrafficLightsCountQuery"},
        {"traffic light information query", Frame(kUnit, 46, 1, id++, 23), "OnTrafficLightInfoQuery"},
        {"set unit tasks query", Frame(kUnit, 47, 0, id++, 20), "OnSetUnitTasksQuery"},
        {"set detector tasks query", Frame(kUnit, 48, 0, id++, 28), "OnSetDetectorTasksQuery"},
        {"output query", Frame(kUnit, 49, 0, id++, 24), "OnOutputQuery"},
        {"reboot query", Frame(kUnit, 50, 0, id++, 20), "OnRebootQuery"},
        {"video query", Frame(kUnit, 52, 0, id++, 31), "OnVideoQuery"},
        {"image update from the central system", Frame(kUnit, 171, 1, id++, 100), "OnConfigUpdateImageQuery"},
        {"ten bytes", Bytes(10, 0x02), ""},
        {"a type without a class", Frame(kUnit, 99, 0, id++, 19), ""},
        // Two faults at once: the first check in the order decides.
        {"bad version and bad STX", WithByte(Frame(kUnit, 32, 5, id++, 19), 0, 0x07, true), "OnIncompatibleMessageVersion"},
        {"bad version and wrong unit id", Frame(kUnit + 1, 32, 5, id++, 19), "OnIncompatibleMessageVersion"},
        {"bad STX and bad check byte", WithByte(Frame(kUnit, 32, 0, id++, 19), 0, 0x07, false), "OnUnknownMessage"},
        {"bad check byte and wrong unit id", WithByte(Frame(kUnit + 1, 32, 0, id++, 19), 17, 0x55, false),
         "OnIncorrectMessageBcc"},
    };
    // The rows share one receiver and run in order. Their ids all differ, so none is taken for a
    // repeated query and answered through OnResend. A failing row is reported by its description
    // and the remaining rows still run.
    for (const DatagramCase& c : cases)
        EXPECT_EQ(HandlerOf(c.bytes), c.handler) << c.what;
    // Six rows log this line: bad STX, bad ETX, wrong length, and bad STX with bad check byte,
    // which reach OnUnknownMessage, plus the ten bytes and the type without a class, which are
    // logged but reach no handler. The row with bad version and bad STX is not among them, because
    // the version is checked first.
    EXPECT_EQ(log_.Count("MessageReceiver: Unknown message from 127.0.0.2"), 6);
    // Three rows carry the wrong unit id, but two of them also have a bad version or check byte
    // and are refused for that earlier fault, which leaves one line.
    EXPECT_EQ(log_.Count("MessageReceiver: Incorrect UnitId ("), 1);
    EXPECT_TRUE(log_.Contains("MessageReceiver: Wrong message checksum"));
    // The pair is the message id and the unit id found in the frame: row 106, addressed to 7 + 1 =
    // 8.
    EXPECT_TRUE(log_.Contains("MessageReceiver: Incorrect UnitId (106,8)"));
    EXPECT_TRUE(log_.Contains("MessageReceiver: Incompatible message version (100,MT_VERSION_QUERY,5)"));
    EXPECT_TRUE(log_.Contains("MessageReceiver: recv id:112 unit:7 'MT_VERSION_QUERY' size:19 len:19 IsResp:NO"));
    EXPECT_TRUE(log_.Contains("MessageReceiver: recv id:107 unit:7 'MT_VERSION_RESPONSE' size:86 len:86 IsResp:YES"));
}

TEST_F(MessageReceiverTest, MessageIdsAboveTwoToThe31AreLoggedUnsigned)
{
    Start();
    // These ids have the top bit set, so a signed format would show them as negative: 4294967295
    // as -1 and 3000000001 as -1294967295. One id is used for each log line that prints it:
    // receive, version and unit id.
    EXPECT_EQ(HandlerOf(Frame(kUnit, 32, 0, 4294967295u, 19)), "OnVersionQuery");
    EXPECT_EQ(HandlerOf(Frame(kUnit, 32, 5, 3000000001u, 19)), "OnIncompatibleMessageVersion");
    EXPECT_EQ(HandlerOf(Frame(kUnit + 1, 32, 0, 2147483649u, 19)), "OnIncorrectUnitId");
    EXPECT_TRUE(log_.Contains("MessageReceiver: recv id:4294967295 unit:7 'MT_VERSION_QUERY'"));
    EXPECT_TRUE(log_.Contains("MessageReceiver: Incompatible message version (3000000001,MT_VERSION_QUERY,5)"));
    EXPECT_TRUE(log_.Contains("MessageReceiver: Incorrect UnitId (2147483649,8)"));
}

TEST_F(MessageReceiverTest, ForeignHostIsDroppedAndLocalHostMayOnlyForwardTheImageUpdate)
{
    Start();
    // These frames are well formed and addressed to the right unit, so the sender's address is the
    // only reason for a refusal.
    FromForeign(Frame(kUnit, 32, 0, 1, 19));
    FromLocal(Frame(kUnit, 50, 0, 2, 20));  // a reboot from a local process
    FromLocal(Frame(kUnit, 32, 0, 3, 19));
    FromLocal(Frame(kUnit, 171, 1, 4, 100));
    Sync();
    std::vector<Call> calls = handler_.Calls();
    // One call is the forwarded image update with id 4, the other the marker from Sync. The
    // foreign query and the two local queries with ids 2 and 3 appear only as refusals in the log.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].handler, "OnConfigUpdateImageQuery");
    EXPECT_EQ(calls[0].id, 4u);
    EXPECT_EQ(log_.Count("MessageReceiver: Unexpected message from address 127.0.0.3"), 1);
    EXPECT_EQ(log_.Count("MessageReceiver: Unexpected message from address 127.0.0.1"), 2);
    // A dropped datagram is never built: no receive line for it.
    EXPECT_FALSE(log_.Contains("recv id:1 "));
}

TEST_F(MessageReceiverTest, SerialProtocolAcceptsOnlyTheLocalHost)
{
    Start("serial", "");
    FromForeign(Frame(kUnit, 32, 0, 1, 19));
    FromCentral(Frame(kUnit, 32, 0, 2, 19));
    // The same reboot query from the local host is refused under udp in the previous test; with
    // serial the local host may send it.
    FromLocal(Frame(kUnit, 50, 0, 3, 20));
    FromLocal(Frame(kUnit, 34, 0, 4, 19));
    // Sync can't be used here, since its status query comes from the central system, which this
    // protocol refuses. The local status query is sent last and takes its place as the marker.
    ASSERT_TRUE(handler_.WaitFor(2));
    std::vector<Call> calls = handler_.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].handler, "OnRebootQuery");
    EXPECT_EQ(calls[1].handler, "OnStatusQuery");
    EXPECT_TRUE(log_.Contains("MessageReceiver: Protocol used is \"serial\""));
    EXPECT_TRUE(log_.Contains("MessageReceiver: Unexpected message from address 127.0.0.2"));
    EXPECT_TRUE(log_.Contains("MessageReceiver: Unexpected message from address 127.0.0.3"));
}

TEST_F(MessageReceiverTest, RepeatedQueryNeedsSameIdTypeAndHost)
{
    Start();
    // An all-ones id as the very first query checks that the receiver does not confuse it with
    // having no last query yet; it has to be answered, not resent.
    FromCentral(Frame(kUnit, 0xFFFF & 32, 0, 0xFFFFFFFFu, 19));  // id -1 first: answered
    FromCentral(Frame(kUnit, 32, 0, 0xFFFFFFFFu, 19));           // repeated
    FromCentral(Frame(kUnit, 34, 0, 50, 19));                    // status queries: never repeats
    FromCentral(Frame(kUnit, 34, 0, 50, 19));
    FromCentral(Frame(kUnit, 32, 0, 0xFFFFFFFFu, 19));  // status did not change the last query
    FromCentral(Frame(kUnit, 40, 0, 0xFFFFFFFFu, 19));  // same id, other type
    FromLocal(Frame(kUnit, 171, 1, 0xFFFFFFFFu, 100));  // forwarded image update with the same id
    FromLocal(Frame(kUnit, 171, 1, 0xFFFFFFFFu, 100));  // the forwarded one repeated
    FromCentral(Frame(kUnit, 171, 1, 0xFFFFFFFFu, 100));  // same id and type, other host
    FromCentral(Frame(kUnit, 192, 0, 0xFFFFFFFFu, 19));   // acknowledgement: no effect
    FromCentral(Frame(kUnit, 171, 1, 0xFFFFFFFFu, 100));
    FromCentral(WithByte(Frame(kUnit, 32, 0, 77, 19), 17, 0x55, false));  // rejected: not the last query
    FromCentral(Frame(kUnit, 32, 0, 77, 19));
    FromCentral(Frame(kUnit + 1, 32, 0, 77, 19));  // rejected before the rule: no resend
    // One entry for each of the 14 datagrams, in sending order. The remembered query moves from
    // type 32 to 40, then to 171 from the local host, then to 171 from the central system, and
    // ends as type 32 with id 77. Status queries, acknowledgements and rejected frames leave it
    // alone, which is why the fifth and the eleventh datagram are still resends.
    const std::vector<std::string> expected = {
        "OnVersionQuery", "OnResend", "OnStatusQuery", "OnStatusQuery", "OnResend", "OnDetectorsCountQuery",
        "OnConfigUpdateImageQuery", "OnResend", "OnConfigUpdateImageQuery", "OnAck", "OnResend",
        "OnIncorrectMessageBcc", "OnVersionQuery", "OnIncorrectUnitId",
    };
    ASSERT_TRUE(handler_.WaitFor(expected.size()));
    std::vector<Call> calls = handler_.Calls();
    // The size is checked before the loop so that calls[i] stays within range and a surplus call
    // is noticed.
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(calls[i].handler, expected[i]) << "call " << i;
}

TEST_F(MessageReceiverTest, ImageAndSnapshotQueriesAreLoggedEveryTwentieth)
{
    Start();
    // Every query has its own id, so none counts as a repeat. The 20th has id 1000 + 19 = 1019 and
    // the 40th id 1039, and these are the two that are logged.
    for (uint32_t i = 0; i < 40; ++i)
        FromCentral(Frame(kUnit, 36, 0, 1000 + i, 33));
    // Nineteen is one short of the first logged query, so no receive line for a snapshot query may
    // appear.
    for (uint32_t i = 0; i < 19; ++i)
        FromCentral(Frame(kUnit, 37, 1, 2000 + i, 40));
    Sync();
    // All of them are handled whether logged or not: 40 image queries, 19 snapshot queries and the
    // marker.
    ASSERT_EQ(handler_.Count(), 60u);
    EXPECT_EQ(log_.Count("'MT_IMAGE_QUERY'"), 2);
    EXPECT_TRUE(log_.Contains("recv id:1019 unit:7 'MT_IMAGE_QUERY' size:33 len:33 IsResp:NO"));
    EXPECT_TRUE(log_.Contains("recv id:1039 "));
    EXPECT_EQ(log_.Count("'MT_SNAPSHOT_QUERY'"), 0);
}

// Runs a command line and tells whether it succeeded.
bool RunCommand(const std::string& command) { return std::system(command.c_str()) == 0; }

TEST_F(MessageReceiverTest, EncipheredVersionQueryMadeWithOpensslReachesItsHandler)
{
    const char pass[] = "kelto-unit-key";  // 14 bytes: AES-128 with the key zero-padded
    // sizeof counts the closing null character, so one is subtracted: 15 - 1 = 14 bytes. The key
    // built for the command line below leaves it out in the same way.
    ASSERT_EQ(CommInit(pass, static_cast<int32_t>(sizeof pass - 1)), 1);
    Start();
    Bytes frame = Frame(kUnit, 32, 0, 4242, 19);
    Bytes padded = frame;
    // With -nopad openssl accepts only whole 16-byte blocks, so the 19-byte frame is filled with
    // zeros up to two blocks, 32 bytes.
    padded.resize(32, 0);
    const std::string plain = nettest::WriteFile(folder_.Path(), "plain.bin", std::string(padded.begin(), padded.end()));
    const std::string cipher = folder_.Path() + "/cipher.bin";
    Bytes key(pass, pass + sizeof pass - 1);
    // AES-128 takes 16 key bytes; the two missing ones are zeros, as the receiver must derive the
    // same key from the 14 bytes given to CommInit.
    key.resize(16, 0);
    const Bytes iv = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(RunCommand("openssl enc -aes-128-cbc -nopad -K " + nettest::Hex(key) + " -iv " + nettest::Hex(iv) + " -in " +
                    plain + " -out " + cipher));
    const std::string body = TempFolder::Read(cipher);
    // Without padding the ciphertext is as long as its input, so any other size means that the
    // command did not encipher the expected 32 bytes.
    ASSERT_EQ(body.size(), 32u);
    // The envelope starts with the length of the plain frame as four bytes, lowest first, so 19
    // and not the padded 32. The 16-byte initialization vector and the ciphertext follow: 4 + 16 +
    // 32 = 52 bytes. The length lets the receiver drop the 13 bytes of filling.
    Bytes envelope = {19, 0, 0, 0};
    envelope.insert(envelope.end(), iv.begin(), iv.end());
    envelope.insert(envelope.end(), body.begin(), body.end());

    FromCentral(frame);  // a plain frame is no envelope: refused by the datagram layer
    FromCentral(envelope);
    ASSERT_TRUE(handler_.WaitFor(1));
    std::vector<Call> calls = handler_.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].handler, "OnVersionQuery");
    EXPECT_EQ(calls[0].id, 4242u);
    // Size and length are both 19, which shows that the filling was removed before the frame was
    // parsed.
    EXPECT_TRUE(log_.Contains("MessageReceiver: recv id:4242 unit:7 'MT_VERSION_QUERY' size:19 len:19 IsResp:NO"));
}

TEST_F(MessageReceiverTest, TerminateFromAnotherThreadWakesAReceiveWithoutTimeout)
{
    Start("udp", "127.0.0.2", 0);
    // Shows that the receive loop is running and has dealt with its datagram, so that Terminate
    // then meets a thread with nothing left to read.
    Sync();
    const int64_t begin = platform::MonotonicMs();
    receiver_->Terminate();
    // With timeout 0 the receive does not end by itself, so Terminate has to wake it; otherwise
    // the join would not come back. The bound leaves ample room for a slow machine.
    EXPECT_LT(platform::MonotonicMs() - begin, 5000);
    EXPECT_TRUE(log_.Contains("MessageReceiver: Body() end"));
    EXPECT_TRUE(log_.Contains("MessageReceiver: Terminate() begin"));
    EXPECT_TRUE(log_.Contains("MessageReceiver: Terminate() end"));
    receiver_.reset();  // joins again and closes the socket
}

TEST_F(MessageReceiverTest, TerminateInsideTheRebootHandlerEndsTheLoopAfterIt)
{
    // Set before Start, because the receiver thread reads it. Terminate is called here on the
    // thread it is meant to stop, which can't join itself, so the join is left to the owner.
    handler_.onReboot = [this] {
        state_.terminating = true;
        receiver_->Terminate();  // on the receiver's own thread: returns at once
    };
    Start("udp", "127.0.0.2", 0);
    FromCentral(Frame(kUnit, 50, 0, 5, 20));
    ASSERT_TRUE(handler_.WaitFor(1));
    // WaitFor may return while the action is still running, since the call is recorded before it.
    // The end of the loop is therefore awaited through its log line, for at most 200 × 50 ms = 10
    // s.
    for (int i = 0; i < 200 && !log_.Contains("MessageReceiver: Body() end"); ++i)
        platform::SleepMs(50);
    EXPECT_TRUE(log_.Contains("MessageReceiver: Body() end"));
    // Sent after the loop has ended, so it must not reach a handler; the count of 1 below is the
    // reboot query alone.
    FromCentral(Frame(kUnit, 32, 0, 6, 19));
    receiver_.reset();  // the owner joins the ended thread
    EXPECT_EQ(handler_.Count(), 1u);
}

TEST_F(MessageReceiverTest, NothingIsDispatchedOnceTheUnitIsTerminating)
{
    // The 200 ms timeout lets the loop wake without a datagram and notice the flag. Terminate is
    // not called before the checks, so the flag alone has to end the loop.
    Start("udp", "127.0.0.2", 200);
    Sync();
    state_.terminating = true;
    FromCentral(Frame(kUnit, 32, 0, 77, 19));
    for (int i = 0; i < 200 && !log_.Contains("MessageReceiver: Body() end"); ++i)
        platform::SleepMs(50);
    EXPECT_TRUE(log_.Contains("MessageReceiver: Body() end"));
    // The one call is the marker from Sync; the version query sent after the flag was set has not
    // been dispatched.
    EXPECT_EQ(handler_.Count(), 1u);
}

// One settings text with the expected outcome of Initialize. The line may be just a part of the
// logged text, since it is looked up with Contains.
struct SettingsCase {
    std::string text;
    const char* line;  // the Error line, or "" when start-up succeeds
};

TEST(MessageReceiverSettings, RefusesBadSettingsWithTheirLines)
{
    ResetMsgVersionsForTesting(1);
    TempFolder folder;
    // Leaves the Communications section open, so each case appends its own keys to it. The cases
    // about SystemId write the whole text themselves.
    const std::string comm = "[Global]\nSystemId=3\n[Communications]\n";
    const std::string port = std::to_string(nettest::FreePort());
    const std::string rest = "Timeout=100\nListeningPort=" + port + "\n";
    // Each refused text has one fault, so the expected line names the parameter at fault. The long
    // host name appears twice to check the beginning and the end of its message. Ports 0 and 70000
    // lie outside 1 to 65535, and a protocol name in capitals is not accepted.
    const std::vector<SettingsCase> cases = {
        {comm + rest, "MessageReceiver: Missing or wrong configuration parameter (Communications/Protocol)"},
        {comm + "Protocol=custom\n" + rest, "MessageReceiver: Invalid configuration parameter (Communications/Protocol=custom)"},
        {comm + "Protocol=UDP\n" + rest, "MessageReceiver: Invalid configuration parameter (Communications/Protocol=UDP)"},
        {comm + "Protocol=udp\n" + rest,
         "MessageReceiver: Missing or wrong configuration parameter (Communications/CentralSystemHost)"},
        // A label of 70 characters is no host name: refused without asking a name server.
        {comm + "Protocol=udp\nCentralSystemHost=" + std::string(70, 'h') + "\n" + rest,
         "MessageReceiver: Invalid configuration parameter (Communications/CentralSystemHost=hhhhhhhhhh"},
        {comm + "Protocol=udp\nCentralSystemHost=" + std::string(70, 'h') + "\n" + rest,
         "). The address can't be resolved"},
        {comm + "Protocol=serial\nListeningPort=" + port + "\n",
         "MessageReceiver: Missing or wrong configuration parameter (Communications/Timeout)"},
        {comm + "Protocol=serial\nTimeout=-1\nListeningPort=" + port + "\n",
         "MessageReceiver: Invalid configuration parameter (Communications/Timeout=-1)"},
        {comm + "Protocol=serial\nTimeout=10\n",
         "MessageReceiver: Missing or wrong configuration parameter (Communications/ListeningPort)"},
        {comm + "Protocol=serial\nTimeout=10\nListeningPort=0\n",
         "MessageReceiver: Invalid configuration parameter (Communications/ListeningPort=0)"},
        {comm + "Protocol=serial\nTimeout=10\nListeningPort=70000\n",
         "MessageReceiver: Invalid configuration parameter (Communications/ListeningPort=70000)"},
        {"[Communications]\nProtocol=serial\n" + rest,
         "MessageReceiver: Missing or wrong configuration parameter (Global/SystemId)"},
        {"[Global]\nSystemId=-2\n[Communications]\nProtocol=serial\n" + rest,
         "MessageReceiver: Invalid configuration parameter (Global/SystemId=-2)"},
        {comm + "Protocol=udp\nCentralSystemHost=127.0.0.2\n" + rest, ""},
    };
    RecordingHandler handler;
    for (const SettingsCase& c : cases) {
        // A fresh log for each case keeps a line from an earlier case from satisfying this one.
        MemoryLog log;
        const std::string path = nettest::WriteFile(folder.Path(), "Globals.ini", c.text);
        // Declared after the log and inside the loop, so it is destroyed before the log at the end
        // of each round and has given up its port before the next case.
        CMessageReceiverTask receiver;
        const bool started = receiver.Initialize(path.c_str(), &handler);
        EXPECT_EQ(started, c.line[0] == '\0') << c.text;
        if (c.line[0] != '\0') {
            EXPECT_TRUE(log.Contains(c.line)) << c.line;
            // Settings are checked before start-up is announced, so a refused text must not leave
            // the begin line in the log.
            EXPECT_FALSE(log.Contains("MessageReceiver: Initialize() begin"));
        } else {
            EXPECT_TRUE(log.Contains("MessageReceiver: Protocol used is \"udp\""));
            EXPECT_TRUE(log.Contains("MessageReceiver: Communications timeout is 100"));
            EXPECT_TRUE(log.Contains("MessageReceiver: Port used to receive messages is " + port));
            EXPECT_TRUE(log.Contains("MessageReceiver: Initialize() end"));
        }
    }
}

TEST(MessageReceiverSettings, PortInUseIsRefused)
{
    TempFolder folder;
    MemoryLog log;
    // Holds its port until the end of the test, because the receiver must find it occupied when it
    // binds.
    nettest::RawSocket taken;
    const std::string path = nettest::WriteFile(folder.Path(), "Globals.ini",
                                                Globals("serial", "", 0, taken.Port()));
    RecordingHandler handler;
    CMessageReceiverTask receiver;
    EXPECT_FALSE(receiver.Initialize(path.c_str(), &handler));
    EXPECT_TRUE(log.Contains("MessageReceiver: Can't bind a socket to port " + std::to_string(taken.Port()) +
                             " (Check if other application is using it)."));
}

}  // namespace
