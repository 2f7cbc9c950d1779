// ctest-labels: e2e threaded
// A real MRSimu whose central system is 127.0.0.2, and peers that are not it: a second "central system" on
// 127.0.0.3 and a process on the unit's own host send reboot and output queries, and a configuration client
// tries a guessed session number. The unit acts on none of them and still serves its central system. Frames
// are built here, independently of the protocol library.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "FakeUnit.h"
#include "SampleFixtures.h"
#include "SimulatorProcess.h"

namespace {

using processtest::Bytes;

// Events arrive without being asked for, so Collect drops these types to leave answers only.
constexpr uint16_t kEventsEnd = 4;  // event types are 0 to 4
constexpr uint16_t kVersionQuery = 32;
constexpr uint16_t kVersionResponse = 64;
constexpr uint16_t kIoQuery = 35;
constexpr uint16_t kIoResponse = 67;
constexpr uint16_t kOutputQuery = 49;
constexpr uint16_t kRebootQuery = 50;
constexpr uint16_t kLoginQuery = 128;
constexpr uint16_t kEntriesCountQuery = 150;
constexpr uint16_t kLoginResponse = 180;
constexpr uint16_t kEntriesCountResponse = 182;
constexpr uint16_t kNak = 193;

using fake::U32;

// Five bytes: the output number, then the time.
Bytes OutputPayload(uint8_t output, int32_t timeMs)
{
    Bytes payload{output};
    const Bytes time = U32(static_cast<uint32_t>(timeMs));
    payload.insert(payload.end(), time.begin(), time.end());
    return payload;
}

// A UDP socket bound to one loopback address.
class Peer {
public:
    // Port 0 lets the system choose one, which Port() reads back. If the socket or the bind fails,
    // fd_ is -1 and IsReady is false.
    Peer(const char* address, uint16_t port) : address_(address)
    {
        // Close-on-exec keeps the simulator, started later from this process, from inheriting the
        // socket.
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &local.sin_addr);
        // Binding fixes the source address of everything sent, which is what sets one peer apart
        // from another for the unit.
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Peer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The destructor closes the descriptor, so a copy would close it twice.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool IsReady() const { return fd_ >= 0; }
    uint16_t Port() const
    {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
        return ntohs(local.sin_port);
    }
    const std::string& Address() const { return address_; }

    // Sends a frame to 127.0.0.1:port; returns its id.
    uint32_t Send(uint16_t port, uint16_t type, const Bytes& payload)
    {
        // Each peer counts its own ids from 0x51000001 in steps of 2, so an id is unique within
        // one peer and not across peers.
        const uint32_t id = nextId_;
        nextId_ += 2;
        const Bytes frame = processtest::Frame(1, type, 0, id, payload);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ::sendto(fd_, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return id;
    }

    // Every well-formed frame that arrives within timeoutMs, events left out.
    std::vector<Bytes> Collect(int timeoutMs)
    {
        std::vector<Bytes> frames;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // The time left is worked out again in each pass, so a stream of frames or an
            // interrupted poll cannot stretch the wait. Less than a whole millisecond counts as
            // none.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return frames;
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left)) <= 0)
                continue;
            uint8_t buffer[2048];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                continue;
            Bytes frame(buffer, buffer + n);
            if (processtest::IsWellFormed(frame) && processtest::TypeOf(frame) > kEventsEnd)
                frames.push_back(frame);
        }
    }

    // The first frame answering id within timeoutMs.
    bool Answer(uint32_t id, int timeoutMs, Bytes& answer)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Waits in slices of 100 ms. A slice always runs to its end, so the result can come up to
        // that much after the frame, or after the deadline. Frames with other ids are discarded
        // and cannot be collected later.
        while (std::chrono::steady_clock::now() < end) {
            for (const Bytes& frame : Collect(100))
                if (processtest::IdOf(frame) == id) {
                    answer = frame;
                    return true;
                }
        }
        return false;
    }

private:
    int fd_ = -1;
    std::string address_;
    uint32_t nextId_ = 0x51000001u;
};

class BadPeersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layout_.reset(new processtest::SimulatorLayout("DunmarrowPXPlus"));
        ASSERT_TRUE(layout_->IsReady());
        ASSERT_TRUE(sampletest::SetKey(layout_->Config("Globals.ini"), "Communications", "CentralSystemHost",
                                       "127.0.0.2"));
        // Bound before the simulator starts, so that nothing it sends to its central system finds
        // the port closed.
        central_.reset(new Peer("127.0.0.2", layout_->CentralSystemPort()));
        ASSERT_TRUE(central_->IsReady());
        ASSERT_TRUE(simulator_.Start(layout_->WorkFolder(), layout_->Arguments(), layout_->Root()));
        // Serving once it answers its central system.
        Bytes answer;
        bool answered = false;
        // A datagram sent before the unit listens is lost, so each attempt sends a new query with
        // a new id. Forty attempts of 500 ms allow about 20 seconds.
        for (int attempt = 0; attempt < 40 && !answered; ++attempt)
            answered = central_->Answer(central_->Send(layout_->ListeningPort(), kVersionQuery, {}), 500, answer);
        ASSERT_TRUE(answered) << "MRSimu never answered its central system\n" << simulator_.Stderr();
        ASSERT_EQ(processtest::TypeOf(answer), kVersionResponse);
    }

    void TearDown() override
    {
        simulator_.Kill();
        // The layout can be null when SetUp failed early, as TearDown runs then too.
        if (HasFailure() && layout_)
            std::fprintf(stderr, "%s\n", layout_->ReadLog().c_str());
    }

    uint32_t Outputs()
    {
        Bytes answer;
        EXPECT_TRUE(central_->Answer(central_->Send(layout_->ListeningPort(), kIoQuery, {}), 3000, answer));
        EXPECT_EQ(processtest::TypeOf(answer), kIoResponse);
        // The payload starts at 17 with four bytes of inputs, so the outputs are at 21 and need 25
        // bytes in all. A missing or short answer gives all ones and not 0, so it cannot pass for
        // "no output on".
        return answer.size() >= 25 ? processtest::U32At(answer, 21) : 0xFFFFFFFFu;
    }

    std::unique_ptr<processtest::SimulatorLayout> layout_;
    std::unique_ptr<Peer> central_;
    processtest::SimulatorProcess simulator_;
};

// The bad peers go first and the central system last, with the same queries: the second half shows
// that these are valid, so the silence in the first half is due to the sender.
TEST_F(BadPeersTest, OnlyTheCentralSystemIsObeyed)
{
    Peer foreign("127.0.0.3", 0);
    Peer local("127.0.0.1", 0);
    ASSERT_TRUE(foreign.IsReady());
    ASSERT_TRUE(local.IsReady());
    const uint16_t unit = layout_->ListeningPort();
    std::vector<uint32_t> ids;
    for (Peer* peer : {&foreign, &local}) {
        // The output is sent ahead of the reboot, so that obeying the reboot could not hide an
        // obeyed output. The 4000 ms outlast the roughly 1700 ms of collecting below, so an output
        // wrongly switched on would still show in Outputs().
        ids.push_back(peer->Send(unit, kOutputQuery, OutputPayload(0, 4000)));
        ids.push_back(peer->Send(unit, kRebootQuery, {0}));
    }
    // Responses would go to the central system: none comes for these ids, and none reaches the senders.
    for (const Bytes& frame : central_->Collect(1500))
        for (uint32_t id : ids)
            EXPECT_NE(processtest::IdOf(frame), id) << "type " << processtest::TypeOf(frame) << " answered a bad peer";
    // A short wait is enough: anything sent to these sockets during the 1500 ms above is already
    // queued in them.
    EXPECT_TRUE(foreign.Collect(100).empty());
    EXPECT_TRUE(local.Collect(100).empty());
    EXPECT_EQ(Outputs(), 0u) << "an output was switched on by a bad peer";
    int exitCode = -1;
    // A timeout of 0 just looks: false means that the process is still running.
    EXPECT_FALSE(simulator_.WaitForExit(0, &exitCode)) << "a bad peer's reboot ended MRSimu with " << exitCode;

    // The same queries from the central system are obeyed.
    Bytes answer;
    ASSERT_TRUE(central_->Answer(central_->Send(unit, kOutputQuery, OutputPayload(0, 4000)), 3000, answer));
    EXPECT_NE(processtest::TypeOf(answer), kNak);
    // Output 0 is bit 0 of the mask.
    EXPECT_EQ(Outputs() & 1u, 1u);
    // The reboot comes last because it ends the simulator, here with exit code 0.
    ASSERT_TRUE(central_->Answer(central_->Send(unit, kRebootQuery, {0}), 3000, answer));
    ASSERT_TRUE(simulator_.WaitForExit(processtest::kExitMs, &exitCode));
    EXPECT_EQ(exitCode, 0);
}

TEST_F(BadPeersTest, AGuessedSessionNumberIsRefused)
{
    Peer client("127.0.0.1", 0);
    Peer foreign("127.0.0.3", 0);
    ASSERT_TRUE(client.IsReady());
    ASSERT_TRUE(foreign.IsReady());
    const uint16_t server = layout_->ConfigurationPort();
    // The login is a zero-padded 64-byte text field followed by the client's own port in four
    // bytes, 68 bytes in all.
    Bytes login(64, 0);
    std::memcpy(login.data(), "kelto", 5);
    const Bytes port = U32(client.Port());
    login.insert(login.end(), port.begin(), port.end());
    Bytes answer;
    ASSERT_TRUE(client.Answer(client.Send(server, kLoginQuery, login), 3000, answer));
    ASSERT_EQ(processtest::TypeOf(answer), kLoginResponse);
    // The session number is the first field of the payload, which starts at 17.
    const uint32_t session = processtest::U32At(answer, 17);

    struct Case {
        const char* what;
        Peer* peer;
        uint32_t session;
    };
    // The first three cases use a wrong number from the right host, the last the right number from
    // a wrong host, so both the number and the sender are tested. The unsigned sums may wrap
    // without harm.
    const Case guesses[] = {
        {"session + 1", &client, session + 1},
        {"session - 1", &client, session - 1},
        {"zero", &client, 0},
        {"the session from another host", &foreign, session},
    };
    for (const Case& guess : guesses) {
        SCOPED_TRACE(guess.what);
        const uint32_t id = guess.peer->Send(server, kEntriesCountQuery, U32(guess.session));
        // Both sockets are read, since an answer could go to the logged-in client as well as to
        // the sender. Only a count response with this id is a failure; a NAK is an acceptable
        // refusal.
        for (Peer* peer : {&client, &foreign})
            for (const Bytes& frame : peer->Collect(600))
                EXPECT_FALSE(processtest::IdOf(frame) == id && processtest::TypeOf(frame) == kEntriesCountResponse)
                    << "a request with a guessed session was served";
    }
    // The real session is served.
    ASSERT_TRUE(client.Answer(client.Send(server, kEntriesCountQuery, U32(session)), 3000, answer));
    EXPECT_EQ(processtest::TypeOf(answer), kEntriesCountResponse);
}

}  // namespace
