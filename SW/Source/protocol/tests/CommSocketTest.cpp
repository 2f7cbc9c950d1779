// What the datagram layer puts on the wire and what it takes from it, seen from a bare socket of the
// platform layer on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CAckMsg.h"
#include "CMsg.h"
#include "Comm.h"
#include "TestSupport.h"
#include "platform/Socket.h"

using namespace testsupport;

namespace {

// One raw datagram as it arrived, read past the layer.
std::vector<uint8_t> RawReceive(int fd)
{
    // Larger than any UDP payload over IPv4 (65507 bytes), so a datagram is never cut here and its
    // size can be compared exactly.
    std::vector<uint8_t> buffer(70000);
    // Waiting with a limit turns a lost datagram into an empty result, which fails the comparison
    // in the test instead of hanging it.
    if (platform::SocketWaitReadable(fd, 10000) != platform::WaitResult::Ready) return {};
    const int64_t n = platform::UdpReceiveFrom(fd, buffer.data(), buffer.size(), nullptr);
    buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buffer;
}

// Goes past CommSendTo, so the bytes reach the wire without being enciphered, and an envelope can
// be sent again or damaged on purpose.
bool RawSend(int fd, const std::vector<uint8_t>& bytes, uint16_t port)
{
    return platform::UdpSendTo(fd, bytes.data(), bytes.size(), kLoopback, port) == static_cast<int64_t>(bytes.size());
}

// Each test gets two new sockets, with a sending and b receiving. The clean-up is needed because
// the tests switch between plain and enciphered mode.
class CommWire : public ::testing::Test {
protected:
    void TearDown() override { CommCleanup(); }
    Socket a, b;
};

// In plain mode the datagram is the 19-byte frame itself, with no length prefix and no padding.
TEST_F(CommWire, PlainFramesGoOutUnchanged)
{
    ASSERT_EQ(CommInit(nullptr, 0), 1);
    CAckMsg ack(7, 9);
    ASSERT_TRUE(ack.Send(a.fd, kLoopback, b.port));
    std::vector<uint8_t> raw = RawReceive(b.fd);
    EXPECT_EQ(raw, std::vector<uint8_t>(ack.GetFrame(), ack.GetFrame() + 19));
}

TEST_F(CommWire, EncipheredFramesTravelInTheEnvelope)
{
    ASSERT_EQ(CommInit("a pass phrase", 13), 1);
    CAckMsg ack(7, 9);
    ASSERT_TRUE(ack.Send(a.fd, kLoopback, b.port));
    std::vector<uint8_t> raw = RawReceive(b.fd);
    // 20 header bytes plus 19 rounded up to 32 make 52. The first byte is the low byte of the
    // length field, which holds the unpadded 19.
    ASSERT_EQ(raw.size(), 52u);
    EXPECT_EQ(raw[0], 19);
    uint8_t frame[64];
    ASSERT_EQ(AesDecryptPacket(raw.data(), 52, frame, sizeof frame), 19);
    EXPECT_EQ(std::memcmp(frame, ack.GetFrame(), 19), 0);

    // And the layer opens an envelope that arrives on its socket.
    ASSERT_TRUE(RawSend(a.fd, raw, b.port));
    std::vector<uint8_t> buffer(kCommMaxFrame);
    // Starts at a value no successful read gives, so the check below proves that the call has set
    // it.
    int32_t length = -1;
    uint8_t from[4] = {};
    ASSERT_TRUE(CommReceiveFrom(b.fd, buffer.data(), &length, from, 10000));
    EXPECT_EQ(length, 19);
    EXPECT_EQ(std::memcmp(from, kLoopback, 4), 0);
    EXPECT_EQ(std::memcmp(buffer.data(), ack.GetFrame(), 19), 0);
}

// A refused envelope is a successful read of length 0, unlike a timeout, which returns false. A
// receiving loop can therefore skip a bad datagram and carry on.
TEST_F(CommWire, RefusedEnvelopesAreZeroLengthReads)
{
    ASSERT_EQ(CommInit("a pass phrase", 13), 1);
    std::vector<uint8_t> envelope(52);
    CAckMsg ack(7, 9);
    ASSERT_EQ(AesEncryptPacket(ack.GetFrame(), 19, envelope.data(), 52), 52);
    struct Case {
        const char* what;
        int32_t lengthField;
        // The number of bytes actually sent. With 52 bytes 32 of ciphertext arrive, while a length
        // of 33 needs 48. With 50 bytes only 30 arrive, while 19 needs 32. And 12 bytes do not
        // even fill the header.
        size_t size;
    } cases[] = {{"negative length", -5, 52}, {"length past the data", 100, 52}, {"unaligned overrun", 33, 52},
                 {"last block cut short", 19, 50}, {"shorter than the header", 19, 12}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bad(envelope.begin(), envelope.begin() + static_cast<long>(c.size));
        // A datagram shorter than the length field has no room for the change and would be sent as
        // it is.
        if (bad.size() >= 4)
            for (int i = 0; i < 4; ++i) bad[i] = static_cast<uint8_t>(static_cast<uint32_t>(c.lengthField) >> (8 * i));
        ASSERT_TRUE(RawSend(a.fd, bad, b.port)) << c.what;
        std::vector<uint8_t> buffer(kCommMaxFrame, 0xEE);
        int32_t length = -1;
        testing::internal::CaptureStderr();
        EXPECT_TRUE(CommReceiveFrom(b.fd, buffer.data(), &length, nullptr, 10000)) << c.what;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos) << c.what;
        EXPECT_EQ(length, 0) << c.what;
        // Handing a refused read on to CreateMsg gives null, so a caller that does not look at the
        // length still gets no message.
        EXPECT_EQ(CreateMsg(buffer.data(), length), nullptr) << c.what;
    }
}

TEST_F(CommWire, CallersBufferBoundsWhatIsRead)
{
    // Plain: a datagram longer than the caller's buffer is a failed read, never a cut frame.
    ASSERT_EQ(CommInit(nullptr, 0), 1);
    std::vector<uint8_t> big(100, 0x42);
    ASSERT_TRUE(CommSendTo(a.fd, big.data(), 100, kLoopback, b.port));
    // The buffer has 64 bytes but the calls are told 40, so the byte at index 40 shows whether the
    // layer keeps to the stated size.
    std::vector<uint8_t> buffer(64, 0xEE);
    int32_t length = -1;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CommReceiveFrom(b.fd, buffer.data(), 40, &length, nullptr, 10000));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("larger than 40 bytes"), std::string::npos);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[40], 0xEE);  // nothing written past the caller's size
    CommCleanup();

    // Enciphered: at most the buffer plus 35 bytes of envelope are read.
    ASSERT_EQ(CommInit("bounded", 7), 1);
    std::vector<uint8_t> small(33, 0x17);
    // The 35 are 20 header bytes plus at most 15 of padding. For a 40-byte buffer the limit is 75,
    // so this envelope of 68 passes while the one of 132 below does not.
    ASSERT_TRUE(CommSendTo(a.fd, small.data(), 33, kLoopback, b.port));  // 68-byte envelope
    ASSERT_TRUE(CommReceiveFrom(b.fd, buffer.data(), 40, &length, nullptr, 10000));
    EXPECT_EQ(length, 33);
    EXPECT_EQ(std::memcmp(buffer.data(), small.data(), 33), 0);
    ASSERT_TRUE(CommSendTo(a.fd, big.data(), 100, kLoopback, b.port));  // 132 > 40 + 35
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CommReceiveFrom(b.fd, buffer.data(), 40, &length, nullptr, 10000));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(buffer[40], 0xEE);
}

TEST_F(CommWire, LargestFrameTravelsWhole)
{
    // An empty phrase means plain mode, so the same frame travels once as it is and once
    // enciphered. CommCleanup has to come first, as CommInit refuses to change the mode.
    for (const char* pass : {"", "largest"}) {
        CommCleanup();
        ASSERT_EQ(CommInit(pass, static_cast<int32_t>(std::strlen(pass))), 1);
        std::vector<uint8_t> frame(kCommMaxFrame);
        // 13 is odd, so the pattern runs through all 256 byte values before it repeats. A lost or
        // shifted byte therefore shows up in the comparison.
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 13);
        ASSERT_TRUE(CommSendTo(a.fd, frame.data(), kCommMaxFrame, kLoopback, b.port)) << pass;
        std::vector<uint8_t> buffer(kCommMaxFrame);
        int32_t length = 0;
        ASSERT_TRUE(CommReceiveFrom(b.fd, buffer.data(), &length, nullptr, 10000)) << pass;
        EXPECT_EQ(length, kCommMaxFrame) << pass;
        EXPECT_EQ(buffer, frame) << pass;
    }
}

// When the 50 ms run out the call returns false and also sets the length to 0, so an old value
// cannot be taken for a frame.
TEST_F(CommWire, ReceiveTimesOutWithoutTraffic)
{
    ASSERT_EQ(CommInit(nullptr, 0), 1);
    std::vector<uint8_t> buffer(kCommMaxFrame);
    int32_t length = -1;
    EXPECT_FALSE(CommReceiveFrom(b.fd, buffer.data(), &length, nullptr, 50));
    EXPECT_EQ(length, 0);
}

// Each call has one bad argument and is otherwise usable, so the false result can be traced to
// that argument.
TEST_F(CommWire, BadArgumentsAreRefused)
{
    ASSERT_EQ(CommInit(nullptr, 0), 1);
    uint8_t frame[19] = {};
    int32_t length = 0;
    EXPECT_FALSE(CommSendTo(kCommNoSocket, frame, 19, kLoopback, b.port));
    EXPECT_FALSE(CommSendTo(a.fd, nullptr, 19, kLoopback, b.port));
    EXPECT_FALSE(CommSendTo(a.fd, frame, 0, kLoopback, b.port));
    EXPECT_FALSE(CommSendTo(a.fd, frame, 19, nullptr, b.port));
    EXPECT_FALSE(CommReceiveFrom(kCommNoSocket, frame, &length, nullptr, 10));
    EXPECT_FALSE(CommReceiveFrom(b.fd, nullptr, &length, nullptr, 10));
    EXPECT_FALSE(CommCloseSocket(kCommNoSocket));
    EXPECT_FALSE(CommBind(kCommNoSocket, 0));
    // A second bind to a taken port fails.
    const int fresh = CommSocket();
    ASSERT_NE(fresh, kCommNoSocket);
    // The fixture's socket b still holds this port. The failed bind leaves fresh open, and it must
    // still be closed.
    EXPECT_FALSE(CommBind(fresh, b.port));
    EXPECT_TRUE(CommCloseSocket(fresh));
}

}  // namespace
