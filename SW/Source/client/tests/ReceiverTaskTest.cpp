// ctest-labels: threaded
// The receiver task over real sockets: which datagrams are refused with which code and where the refusal
// goes, and which responses reach a waiting query.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <fstream>
#include <thread>

#include "CMessageManager.h"
#include "CMsg.h"
#include "CNakMsg.h"
#include "CSystem.h"
#include "ClientFixture.h"
#include "TestQuery.h"

namespace {

// These numbers go into the frames the tests build and are matched against the frames they
// receive. The log shows them by name: 192 appears as MT_ACK, 40 as MT_DETECTORS_COUNT_QUERY, 37
// as MT_SNAPSHOT_QUERY and 68 as MT_IMAGE_RESPONSE, so the log expectations below depend on them
// too.
constexpr uint16_t kAck = 192;
constexpr uint16_t kNak = 193;
constexpr uint16_t kStatusQuery = 34;
constexpr uint16_t kDetectorsCountQuery = 40;
constexpr uint16_t kSnapshotQuery = 37;
constexpr uint16_t kImageResponse = 68;

class ReceiverTaskTest : public fake::ClientFixture {
protected:
    // Only the first sending of a query counts: one attempt, a short wait.
    void Adjust(fake::ClientConfig& config) override
    {
        // A query nobody answers ends after about 400 ms with a single attempt. The four
        // undelivered cases of the response test each wait that long, so a larger value slows the
        // suite directly.
        config.Set("Network/Timeout", 400);
        config.Set("Network/Retries", 1);
    }

    void SetUp() override
    {
        // The base fixture goes first because Start and Log belong to it. A fatal failure here
        // makes gtest skip the test body, so every test can count on a running system.
        fake::ClientFixture::SetUp();
        ASSERT_TRUE(Start()) << Log();
    }
};

// One datagram and the refusal it must cause. The code is compared with the first payload byte of
// the NAK, and the name only labels failures.
struct RefusalCase {
    const char* name;
    fake::Bytes datagram;
    int code;  // -1: nothing is sent back
};

// The check byte is the last but one of a frame. The copy is taken by value, so the caller's bytes
// stay as they were; it must hold at least two bytes, or the unsigned index wraps.
fake::Bytes WithCheckByte(fake::Bytes b, uint8_t check)
{
    b[b.size() - 2] = check;
    return b;
}

// Replaces the end byte and leaves the check byte alone. The two helpers touch different bytes, so
// they can be nested in either order.
fake::Bytes WithLastByte(fake::Bytes b, uint8_t last)
{
    b.back() = last;
    return b;
}

std::vector<RefusalCase> RefusalCases()
{
    // Encode takes unit id, type, version and message id. Each encoded case has its own id, so a
    // NAK or a log line can be tied to the datagram that caused it.
    return {
        {"ten bytes", fake::Bytes(10, 0x02), -1},
        {"type without a class", fake::Encode(1, 44, 0, 4002), -1},
        {"bad check byte", WithCheckByte(fake::Encode(1, kAck, 0, 4003), 0x5A), NKC_BAD_FORMAT},
        {"bad end byte", WithLastByte(fake::Encode(1, kAck, 0, 4004), 0x04), NKC_UNKNOWN_MESSAGE},
        {"unsupported version", fake::Encode(1, kAck, 7, 4005), NKC_INCOMPATIBLE_VERSION},
        // The version is looked at first, then the frame, then the check byte.
        {"bad version and check byte", WithCheckByte(fake::Encode(1, kAck, 7, 4006), 0x5A), NKC_INCOMPATIBLE_VERSION},
        {"bad frame and check byte", WithCheckByte(WithLastByte(fake::Encode(1, kAck, 0, 4007), 0), 0x5A),
         NKC_UNKNOWN_MESSAGE},
    };
}

TEST_F(ReceiverTaskTest, MalformedDatagramsFromAUnitAreRefusedToItsConfiguredPort)
{
    // Sent from another port of the unit's host: the refusal goes to the configured port, not the source.
    fake::UdpPeer sender("127.0.0.2");
    // Each case is finished before the next datagram leaves, so the NAK being read belongs to the
    // current case; one arriving late would show up through its id.
    for (const RefusalCase& c : RefusalCases()) {
        ASSERT_TRUE(sender.SendTo(c.datagram, listeningPort_)) << c.name;
        fake::Frame nak;
        // Silence can only be shown by waiting the full time, hence the short 300 ms, while 5000
        // ms is just an upper limit for a NAK that should come at once.
        bool refused = unit1_->ReceiveType(kNak, nak, c.code < 0 ? 300 : 5000);
        if (c.code < 0) {
            EXPECT_FALSE(refused) << c.name;
            continue;
        }
        ASSERT_TRUE(refused) << c.name;
        EXPECT_EQ(nak.payload.size(), 2u) << c.name;
        EXPECT_EQ(nak.payload[0], c.code) << c.name;
        EXPECT_EQ(nak.payload[1], 0) << c.name;
        EXPECT_EQ(nak.unitId, 1u) << c.name;
        fake::Frame original;
        // The result is ignored because these datagrams are malformed on purpose. Only the id is
        // needed, and the NAK must carry the same one.
        fake::Decode(c.datagram, original);
        EXPECT_EQ(nak.id, original.id) << c.name;
        EXPECT_TRUE(nak.checkOk && nak.frameOk) << c.name;
        fake::Bytes stray;
        EXPECT_FALSE(sender.Receive(stray, 50)) << c.name << ": something went to the source port";
    }
    // The bracketed triple is message id, type and version, here 4005 with version 7. The len:10
    // line shows that the ten-byte datagram was received although nothing was sent back.
    std::string log = Log();
    EXPECT_FALSE(fake::LinesWith(log, "ReceiverTask: Unknown message from 127.0.0.2").empty());
    EXPECT_FALSE(fake::LinesWith(log, "ReceiverTask: Wrong message checksum").empty());
    EXPECT_FALSE(fake::LinesWith(log, "Unit 1 ReceiverTask Incompatible message version (4005,MT_ACK,7)").empty());
    EXPECT_FALSE(fake::LinesWith(log, "ReceiverTask recv len:10  '127.0.0.2'").empty());
}

TEST_F(ReceiverTaskTest, MessageIdsAboveTwoToThe31AreLoggedUnsigned)
{
    // As signed 32-bit numbers these ids would print as -1294967295 and -1, which the final search
    // for "id:-" would catch.
    fake::UdpPeer sender("127.0.0.2");
    ASSERT_TRUE(sender.SendTo(fake::Encode(1, kAck, 7, 3000000001u), listeningPort_));
    fake::Frame nak;
    // Waiting for the NAK makes sure the first datagram has been handled before the second is
    // sent.
    ASSERT_TRUE(unit1_->ReceiveType(kNak, nak, 5000));
    EXPECT_EQ(nak.id, 3000000001u);
    ASSERT_TRUE(sender.SendTo(fake::Encode(1, kAck, 0, 4294967295u), listeningPort_));
    // A well-formed acknowledgement that no query waits for brings no reply to wait on, so the log
    // is polled instead.
    EXPECT_TRUE(fake::WaitFor([&] { return !fake::LinesWith(Log(), "recv id:4294967295 'MT_ACK'").empty(); }))
        << Log();
    EXPECT_FALSE(fake::LinesWith(Log(), "Incompatible message version (3000000001,MT_ACK,7)").empty()) << Log();
    EXPECT_TRUE(fake::LinesWith(Log(), "id:-").empty()) << Log();
}

TEST_F(ReceiverTaskTest, MalformedDatagramsFromAForeignHostGetNothing)
{
    fake::UdpPeer foreign("127.0.0.9");
    for (const RefusalCase& c : RefusalCases()) ASSERT_TRUE(foreign.SendTo(c.datagram, listeningPort_));
    fake::Frame nak;
    // This wait also gives the receiver time to work through all seven datagrams, which is why the
    // two checks after it can be shorter.
    EXPECT_FALSE(unit1_->ReceiveType(kNak, nak, 300));
    EXPECT_FALSE(unit2_->ReceiveType(kNak, nak, 50));
    fake::Bytes stray;
    EXPECT_FALSE(foreign.Receive(stray, 50));
    // Without this line the silence above could also mean that the datagrams were never read.
    EXPECT_FALSE(fake::LinesWith(Log(), "ReceiverTask::SendNak not found unit").empty());
}

// Sends a query to a unit through the message manager while answerer replies; returns the response.
std::unique_ptr<CMsg> Ask(fake::UdpPeer& unit, int unitId, const char* host,
                          const std::function<void(const fake::Frame& query)>& answer)
{
    std::atomic<bool> done{false};
    // SendAndWait blocks the calling thread, so the reply has to come from another one. It listens
    // in slices of 50 ms to notice done soon after the wait has ended.
    std::thread replier([&] {
        fake::Frame query;
        while (!done && !unit.ReceiveType(kDetectorsCountQuery, query, 50)) {
        }
        if (!done) answer(query);
    });
    TestQuery query(kDetectorsCountQuery, static_cast<uint32_t>(unitId));
    aIpAddr address;
    address.Resolve(host);
    // The returned message belongs to the caller; it is null when no response was delivered.
    std::unique_ptr<CMsg> response(
        CSystem::GetCurrent()->GetMessageManager()->SendAndWait(&query, address, unit.Port()));
    // The flag must be set before the join, or a replier that never saw the query would loop
    // forever. Joining before the return keeps the locals and answer alive while the thread uses
    // them.
    done = true;
    replier.join();
    return response;
}

TEST_F(ReceiverTaskTest, ResponsesReachTheQueryOnlyFromTheUnitItWasSentTo)
{
    struct Case {
        const char* name;
        const char* from;     // host the answer comes from
        uint32_t answerUnit;  // unit id written in the answer
        uint16_t answerType;
        bool delivered;
    } cases[] = {
        {"configured id and host", "127.0.0.2", 1, kAck, true},
        {"unconfigured id from the unit's host", "127.0.0.2", 99, kAck, true},
        {"another unit's id from this host", "127.0.0.2", 2, kAck, false},
        {"the other unit answering", "127.0.0.3", 2, kAck, false},
        {"a foreign host", "127.0.0.9", 99, kAck, false},
        {"a query with the same id", "127.0.0.2", 1, kStatusQuery, false},
    };
    for (const Case& c : cases) {
        fake::UdpPeer answerer(c.from);
        std::unique_ptr<CMsg> response = Ask(*unit1_, 1, "127.0.0.2", [&](const fake::Frame& query) {
            // The answer repeats the query's id in every case, so only the sender, the unit id and
            // the type decide the outcome. It leaves from a socket other than unit1_'s, so the
            // source port is not what matters.
            answerer.SendTo(fake::Encode(c.answerUnit, c.answerType, 0, query.id), listeningPort_);
        });
        EXPECT_EQ(response != nullptr, c.delivered) << c.name;
        if (response) {
            EXPECT_EQ(response->GetType(), c.answerType) << c.name;
        }
    }
    std::string log = Log();
    EXPECT_FALSE(fake::LinesWith(log, "CanHandleMsg Received message from unit 2 (wrong ip Addr '127.0.0.2') valid addr "
                                      "'127.0.0.3', ignore msg")
                     .empty())
        << log;
    EXPECT_FALSE(fake::LinesWith(log, "from inexistent unit 127.0.0.9").empty());
    EXPECT_FALSE(fake::LinesWith(log, "CSystem::CreateMsgInformation find by Ip:127.0.0.2").empty());
}

TEST_F(ReceiverTaskTest, ListeningSocketHoldsABurstOfChunkResponses)
{
    // The kernel doubles what it grants and caps the request at net.core.rmem_max.
    int64_t cap = 655360;
    std::ifstream limit("/proc/sys/net/core/rmem_max");
    int64_t rmemMax = 0;
    if (limit >> rmemMax && rmemMax < cap) cap = rmemMax;
    int socket = CSystem::GetCurrent()->GetMessageManager()->GetReceiveSocket();
    int granted = 0;
    socklen_t size = sizeof granted;
    ASSERT_EQ(getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &granted, &size), 0);
    // With rmem_max at 212992, for example, cap becomes 212992 and at least 425984 must be
    // reported. If the limit cannot be read, cap stays at 655360.
    EXPECT_GE(granted, 2 * cap);
}

TEST_F(ReceiverTaskTest, ChunkQueriesAndChunkResponsesAreLoggedEveryTwentiethTime)
{
    // 40 snapshot queries answered at once, 3 other queries, and 40 image responses nobody waits for.
    std::atomic<bool> stop{false};
    std::thread answerer([&] {
        while (!stop) {
            fake::Bytes bytes;
            fake::Frame f;
            if (!unit1_->Receive(bytes, 20) || !fake::Decode(bytes, f)) continue;
            // Other traffic, such as status queries, stays unanswered and does not count.
            if (f.type == kSnapshotQuery || f.type == kDetectorsCountQuery)
                unit1_->SendTo(fake::Encode(f.unitId, kAck, 0, f.id), listeningPort_);
        }
    });
    aIpAddr address;
    address.Resolve("127.0.0.2");
    CMessageManager* manager = CSystem::GetCurrent()->GetMessageManager();
    int answered = 0;
    for (int i = 0; i < 43; ++i) {
        TestQuery query(i < 40 ? kSnapshotQuery : kDetectorsCountQuery, 1);
        std::unique_ptr<CMsg> response(manager->SendAndWait(&query, address, unit1_->Port()));
        answered += response != nullptr;
    }
    fake::UdpPeer sender("127.0.0.2");
    fake::Bytes emptyChunk = {0, 0, 0, 0, 0, 0, 0, 0};  // picture size 0, chunk length 0
    // The ids run from 9001 to 9079 in steps of two, so none repeats and none meets the closing
    // 9999.
    for (uint32_t i = 0; i < 40; ++i)
        ASSERT_TRUE(sender.SendTo(fake::Encode(1, kImageResponse, 0, 9001 + 2 * i, emptyChunk), listeningPort_));
    // The last response proves the 40 before it were read.
    ASSERT_TRUE(sender.SendTo(fake::Encode(1, kAck, 0, 9999), listeningPort_));
    EXPECT_TRUE(fake::WaitFor([&] { return !fake::LinesWith(Log(), "recv id:9999 'MT_ACK'").empty(); })) << Log();
    stop = true;
    answerer.join();
    EXPECT_EQ(answered, 43);
    std::string log = Log();
    // Counts the log lines that contain both texts.
    auto count = [&](const std::string& a, const std::string& b) {
        size_t n = 0;
        for (const std::string& line : fake::LinesWith(log, a)) n += line.find(b) != std::string::npos;
        return n;
    };
    // 40 snapshot queries at one line in twenty give 2 lines, and so do the 40 image responses,
    // while the 3 other queries are all logged. The raw receive line is not thinned out: a frame
    // of 19 bytes plus the 8-byte payload gives len:27, 40 times.
    EXPECT_EQ(count("MessageObserver send id:", "'MT_SNAPSHOT_QUERY'"), 2u);
    EXPECT_EQ(count("MessageObserver send id:", "'MT_DETECTORS_COUNT_QUERY'"), 3u);
    EXPECT_EQ(count("MessageReceiver recv id:", "'MT_IMAGE_RESPONSE'"), 2u);
    EXPECT_EQ(count("ReceiverTask recv len:27  '127.0.0.2'", ""), 40u);
}

}  // namespace
