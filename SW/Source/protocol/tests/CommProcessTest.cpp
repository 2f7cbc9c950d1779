// Acknowledgements and refusals between real processes over 127.0.0.1: a python peer with its own
// frame encoder (plain), and a second process of this program (plain and enciphered, and a plain
// peer against an enciphering one).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CAckMsg.h"
#include "CMsg.h"
#include "CNakMsg.h"
#include "Comm.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

// A child process whose standard output we read.
class Child {
public:
    // popen runs the command through the shell with only its output connected, so the child gets
    // its settings from the command line or the environment. A failed start leaves pipe_ null,
    // which Started reports.
    explicit Child(const std::string& command) : pipe_(popen(command.c_str(), "r")) {}
    // Waits for the child even when an ASSERT ends the test early, so no peer is left running
    // behind the next test.
    ~Child() { Close(); }
    bool Started() const { return pipe_ != nullptr; }
    // The next line that starts with prefix (other lines, e.g. the test runner's, are skipped).
    std::string LineStartingWith(const std::string& prefix)
    {
        // The line is returned with its newline, which is why the callers compare with "DONE 5\n".
        // Reading blocks until the child writes a line or closes its output.
        char line[512];
        while (pipe_ && std::fgets(line, sizeof line, pipe_)) {
            if (std::strncmp(line, prefix.c_str(), prefix.size()) == 0) return std::string(line);
        }
        // Reached at the end of the output or when the child never started, so callers take an
        // empty string as failure.
        return std::string();
    }
    // May be called twice: the first call stores the exit status, and later ones, such as that of
    // the destructor, return it again.
    int Close()
    {
        if (!pipe_) return status_;
        char rest[512];
        while (std::fgets(rest, sizeof rest, pipe_)) {
        }  // drain, so the child never writes into a closed pipe
        // pclose waits for the child to end. A result of 0 means that it exited normally with code
        // 0, which for a gtest child also means that its test passed.
        status_ = pclose(pipe_);
        pipe_ = nullptr;
        return status_;
    }

private:
    FILE* pipe_;
    // Stays -1 if the child never started, so that case cannot look like a clean exit.
    int status_ = -1;
};

// The path this program was started with. The child inherits the working directory, so a relative
// path works too.
std::string SelfPath() { return testing::internal::GetArgvs()[0]; }

// Receives one frame (up to 5 s) and builds its message; null when nothing usable came.
std::unique_ptr<CMsg> Receive(int fd, int32_t timeoutMs = 5000)
{
    std::vector<uint8_t> buffer(kCommMaxFrame);
    int32_t length = 0;
    uint8_t from[4] = {};
    // A failed read and a refused envelope (success with length 0) both end as null. Callers
    // assert on the pointer before they use it.
    if (!CommReceiveFrom(fd, buffer.data(), &length, from, timeoutMs) || length == 0) return nullptr;
    EXPECT_EQ(std::memcmp(from, kLoopback, 4), 0);
    // The caller owns the message. CreateMsg may itself give null, for instance for a type it does
    // not know.
    return std::unique_ptr<CMsg>(CreateMsg(buffer.data(), length));
}

// Gives a test bytes it can damage while the message itself stays sound.
std::vector<uint8_t> Copy(const CMsg& m) { return std::vector<uint8_t>(m.GetFrame(), m.GetFrame() + m.GetFrameLength()); }

// Sends bytes as they are given, so damaged frames can go out, but still through the layer: with a
// key set they are enciphered like any other frame.
bool SendBytes(int fd, std::vector<uint8_t> bytes, uint16_t port)
{
    return CommSendTo(fd, bytes.data(), static_cast<int32_t>(bytes.size()), kLoopback, port);
}

// An acknowledgement with the id 0xFFFFFFFF tells the peer to leave its loop. It gets no reply,
// and if it is lost, the second process still ends through its idle limit.
void StopPeer(int fd, uint16_t port)
{
    CAckMsg stop(0, 0xFFFFFFFF);
    stop.Send(fd, kLoopback, port);
}

class CommProcess : public ::testing::Test {
protected:
    // The version table is shared by the whole process, so a downgrade in an earlier test would
    // otherwise change the frames sent here.
    void SetUp() override { ResetMsgVersionsForTesting(1); }
    void TearDown() override { CommCleanup(); }

    // The exchange both peers take part in: a sound acknowledgement is acknowledged, a bad check
    // byte refused with code 1, a refusal acknowledged.
    void Exchange(int fd, uint16_t peerPort, bool expectBadVersionRefusal)
    {
        // Each step sends one frame and waits for its answer before the next. The ids 11, 13, 15
        // and 17 differ, so an answer to the wrong step is noticed.
        ASSERT_TRUE(CAckMsg(7, 11).Send(fd, kLoopback, peerPort));
        std::unique_ptr<CMsg> reply = Receive(fd);
        ASSERT_TRUE(reply);
        ASSERT_NE(dynamic_cast<CAckMsg*>(reply.get()), nullptr);
        EXPECT_EQ(reply->GetId(), 11u);
        EXPECT_EQ(reply->GetUnitId(), 7u);
        EXPECT_TRUE(reply->IsFrameOk() && reply->IsChecksumOk() && reply->IsVersionSupported());

        std::vector<uint8_t> bad = Copy(CAckMsg(7, 13));
        bad[17] ^= 0x55;  // the check byte
        ASSERT_TRUE(SendBytes(fd, bad, peerPort));
        reply = Receive(fd);
        ASSERT_TRUE(reply);
        // The pointer looks into the message that reply owns. The next assignment to reply frees
        // it, so nak has to be set again before further use.
        CNakMsg* nak = dynamic_cast<CNakMsg*>(reply.get());
        ASSERT_NE(nak, nullptr);
        EXPECT_EQ(nak->GetId(), 13u);
        EXPECT_EQ(nak->GetCode(), NKC_BAD_FORMAT);
        EXPECT_TRUE(nak->IsResponse() && nak->IsFrameOk());

        // A refusal is a sound message in its own right, so the peer acknowledges it and does not
        // answer with another refusal.
        ASSERT_TRUE(CNakMsg(7, 15, NKC_CANT_COMPLETE, 2).Send(fd, kLoopback, peerPort));
        reply = Receive(fd);
        ASSERT_TRUE(reply);
        EXPECT_NE(dynamic_cast<CAckMsg*>(reply.get()), nullptr);
        EXPECT_EQ(reply->GetId(), 15u);

        if (expectBadVersionRefusal) {
            std::vector<uint8_t> newer = Copy(CAckMsg(7, 17));
            newer[11] = 1;  // version 1 of the acknowledgement is not supported
            // With the check bytes recomputed the version is the only thing wrong. The peer tests
            // the checksum first and would otherwise answer with NKC_BAD_FORMAT.
            CommSetChecksum(newer.data(), static_cast<int32_t>(newer.size()));
            ASSERT_TRUE(SendBytes(fd, newer, peerPort));
            reply = Receive(fd);
            ASSERT_TRUE(reply);
            nak = dynamic_cast<CNakMsg*>(reply.get());
            ASSERT_NE(nak, nullptr);
            EXPECT_EQ(nak->GetCode(), NKC_INCOMPATIBLE_VERSION);
            EXPECT_EQ(nak->GetId(), 17u);
        }
    }

    // Builds a shell command that sets three variables for the child alone and runs only
    // CommPeer.Serve in it. The single quotes allow spaces in the phrase and the path, so neither
    // may contain a single quote.
    std::string PeerCommand(uint16_t replyPort, const char* passPhrase, int idleMs)
    {
        return "KIT_COMM_PEER_REPLY_PORT=" + std::to_string(replyPort) + " KIT_COMM_PEER_PASS='" + passPhrase +
               "' KIT_COMM_PEER_IDLE_MS=" + std::to_string(idleMs) + " '" + SelfPath() +
               "' --gtest_filter=CommPeer.Serve --gtest_also_run_disabled_tests";
    }
};

TEST_F(CommProcess, PythonPeerAcknowledgesAndRefusesPlainFrames)
{
    ASSERT_EQ(CommInit(nullptr, 0), 1);
    Socket own;
    ASSERT_NE(own.port, 0);
    const std::string script = std::string(KIT_SOURCE_DIR) + "/SW/Source/protocol/tests/peers/ack_peer.py";
    Child peer(std::string(KIT_PYTHON) + " '" + script + "' " + std::to_string(own.port));
    ASSERT_TRUE(peer.Started());
    // The peer's port is unknown until it prints this line, so no frame can be sent before. The
    // number starts after the five characters of "PORT ".
    const std::string line = peer.LineStartingWith("PORT ");
    ASSERT_FALSE(line.empty());
    const uint16_t peerPort = static_cast<uint16_t>(std::atoi(line.c_str() + 5));

    Exchange(own.fd, peerPort, false);
    // A type the peer does not know is refused with code 0.
    std::vector<uint8_t> unknown = Copy(CAckMsg(7, 19));
    // Byte 9 holds the message type. The checksum is set again so that the type alone causes the
    // refusal.
    unknown[9] = 44;
    CommSetChecksum(unknown.data(), 19);
    ASSERT_TRUE(SendBytes(own.fd, unknown, peerPort));
    std::unique_ptr<CMsg> reply = Receive(own.fd);
    ASSERT_TRUE(reply);
    CNakMsg* nak = dynamic_cast<CNakMsg*>(reply.get());
    ASSERT_NE(nak, nullptr);
    EXPECT_EQ(nak->GetCode(), NKC_UNKNOWN_MESSAGE);
    // Plain mode sends the frame as it is: the peer checked its length field against the datagram.
    StopPeer(own.fd, peerPort);
    // Five frames were sent: three in Exchange, the unknown type and the stop.
    EXPECT_EQ(peer.LineStartingWith("DONE "), "DONE 5\n");
    EXPECT_EQ(peer.Close(), 0);
}

// The pass phrases of this process and of its peer. An empty one means plain mode.
struct PeerCase {
    const char* name;
    const char* ours;
    const char* theirs;
};

// Test names in CTest show the case, not the bytes of the structure.
void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }

class CommProcessPair : public CommProcess, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(CommProcessPair, TwoProcessesExchangeAcknowledgementsAndRefusals)
{
    const PeerCase& c = GetParam();
    ASSERT_EQ(CommInit(c.ours, static_cast<int32_t>(std::strlen(c.ours))), 1);
    Socket own;
    ASSERT_NE(own.port, 0);
    Child peer(PeerCommand(own.port, c.theirs, 10000));
    ASSERT_TRUE(peer.Started());
    const std::string line = peer.LineStartingWith("PORT ");
    ASSERT_FALSE(line.empty());
    const uint16_t peerPort = static_cast<uint16_t>(std::atoi(line.c_str() + 5));
    Exchange(own.fd, peerPort, true);
    StopPeer(own.fd, peerPort);
    // The peer counts zero-length reads as refused, so 0 shows that every envelope it received
    // could be opened.
    EXPECT_EQ(peer.LineStartingWith("DONE "), "DONE refused=0\n");
    EXPECT_EQ(peer.Close(), 0);
}

// The phrase of the second case has 13 bytes and takes a 128-bit key. That of the third is long
// enough to fill a 256-bit key.
INSTANTIATE_TEST_SUITE_P(Modes, CommProcessPair,
                         ::testing::Values(PeerCase{"Plain", "", ""}, PeerCase{"Enciphered", "pass phrase 1", "pass phrase 1"},
                                           PeerCase{"Aes256", "a pass phrase of thirty-two bytes", "a pass phrase of thirty-two bytes"}),
                         [](const ::testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

TEST_F(CommProcess, PlainAndEncipheringPeersUnderstandNothing)
{
    struct Mixed {
        const char* ours;
        const char* theirs;
    } cases[] = {{"secret", ""}, {"", "secret"}, {"secret", "other secret"}};
    for (const Mixed& c : cases) {
        // CommInit refuses a changed phrase, so each round has to drop the previous one first.
        CommCleanup();
        ASSERT_EQ(CommInit(c.ours, static_cast<int32_t>(std::strlen(c.ours))), 1);
        Socket own;
        // This peer cannot read a stop message either, so it is given a short idle limit and ends
        // 1.5 s after the last datagram.
        Child peer(PeerCommand(own.port, c.theirs, 1500));
        ASSERT_TRUE(peer.Started());
        const std::string line = peer.LineStartingWith("PORT ");
        ASSERT_FALSE(line.empty());
        const uint16_t peerPort = static_cast<uint16_t>(std::atoi(line.c_str() + 5));
        // The odd ids from 1 to 39 make 20 rounds of two frames, so 40 datagrams reach the peer in
        // each case.
        for (uint32_t id = 1; id < 40; id += 2) {
            ASSERT_TRUE(CAckMsg(3, id).Send(own.fd, kLoopback, peerPort));
            std::vector<uint8_t> nak = Copy(CNakMsg(3, id + 1000, NKC_BAD_FORMAT, 0));
            ASSERT_TRUE(SendBytes(own.fd, nak, peerPort));
        }
        // Whatever comes back is noise: nothing passes as a sound acknowledgement or refusal.
        int accepted = 0;
        for (;;) {
            std::vector<uint8_t> buffer(kCommMaxFrame);
            int32_t length = 0;
            // Reading goes on until one second passes without a datagram. Zero-length reads are
            // refused envelopes and do not end the loop.
            if (!CommReceiveFrom(own.fd, buffer.data(), &length, nullptr, 1000)) break;
            std::unique_ptr<CMsg> m(length > 0 ? CreateMsg(buffer.data(), length) : nullptr);
            if (m && m->IsFrameOk() && m->IsChecksumOk()) ++accepted;
        }
        EXPECT_EQ(accepted, 0) << c.ours << " / " << c.theirs;
        // The DONE line is printed only after the peer has left its loop, so it shows that the
        // unreadable datagrams did not bring the process down.
        EXPECT_FALSE(peer.LineStartingWith("DONE ").empty()) << "the peer survived";
        EXPECT_EQ(peer.Close(), 0);
    }
}

// The second process: runs only when started by the tests above.
TEST(CommPeer, Serve)
{
    const char* replyPortText = std::getenv("KIT_COMM_PEER_REPLY_PORT");
    // In an ordinary run the variable is not set and the test skips itself, otherwise it would
    // wait for a parent that does not exist.
    if (!replyPortText) GTEST_SKIP() << "started only as a peer process";
    const char* pass = std::getenv("KIT_COMM_PEER_PASS");
    const char* idle = std::getenv("KIT_COMM_PEER_IDLE_MS");
    const uint16_t replyPort = static_cast<uint16_t>(std::atoi(replyPortText));
    const int32_t idleMs = idle ? std::atoi(idle) : 10000;
    InitMsgVersions(1);
    ASSERT_EQ(CommInit(pass, pass ? static_cast<int32_t>(std::strlen(pass)) : 0), 1);
    Socket own;
    ASSERT_NE(own.port, 0);
    std::printf("PORT %d\n", own.port);
    // Output to a pipe is buffered. Without the flush the parent would wait for the port while
    // this process waits for a datagram.
    std::fflush(stdout);
    int refused = 0;
    std::vector<uint8_t> buffer(kCommMaxFrame);
    for (;;) {
        int32_t length = 0;
        // A false result, such as the idle limit running out, ends the loop, so the peer cannot
        // outlive its parent for long.
        if (!CommReceiveFrom(own.fd, buffer.data(), &length, nullptr, idleMs)) break;
        if (length == 0) {
            ++refused;
            continue;
        }
        testing::internal::CaptureStdout();  // nothing expected there; kept quiet all the same
        std::unique_ptr<CMsg> m(CreateMsg(buffer.data(), length));
        testing::internal::GetCapturedStdout();
        // The id is read straight from bytes 13 to 16, lowest first, because a refusal must name
        // it even when no message could be built. Frames under 17 bytes have no full id and give
        // 0.
        const uint32_t id = length >= 17 ? (buffer[13] | buffer[14] << 8 | buffer[15] << 16 | static_cast<uint32_t>(buffer[16]) << 24) : 0;
        if (m && m->GetType() == MT_ACK && id == 0xFFFFFFFF) break;
        // The order of the tests decides the code: an unknown type first, then a damaged frame,
        // then an unsupported version. A later test has meaning only when the earlier ones have
        // passed.
        if (!m) {
            CNakMsg(1, id, NKC_UNKNOWN_MESSAGE, 0).Send(own.fd, kLoopback, replyPort);
        } else if (!m->IsFrameOk() || !m->IsChecksumOk()) {
            CNakMsg(1, id, NKC_BAD_FORMAT, 0).Send(own.fd, kLoopback, replyPort);
        } else if (!m->IsVersionSupported()) {
            CNakMsg(1, id, NKC_INCOMPATIBLE_VERSION, 0).Send(own.fd, kLoopback, replyPort);
        } else {
            CAckMsg(m->GetUnitId(), id).Send(own.fd, kLoopback, replyPort);
        }
    }
    std::printf("DONE refused=%d\n", refused);
    std::fflush(stdout);
    CommCleanup();
}

}  // namespace
