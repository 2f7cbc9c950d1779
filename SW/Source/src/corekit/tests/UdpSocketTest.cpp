// ctest-labels: threaded
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "aCommChannel.h"
#include "aIpAddr.h"
#include "aString.h"
#include "aUdpSocket.h"
#include "platform/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

aIpAddr Loopback() {
    aIpAddr a;
    a.SetAddress(127, 0, 0, 1);
    return a;
}

// Gives two lower-case digits per byte, high half first: 0x2f becomes "2f". The loop variable is
// unsigned, as a negative char from 0x80 upwards would index before the digits.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A python3 peer process; its standard output is read line by line.
class Peer {
public:
    // The command line goes through a shell, so the arguments must hold nothing the shell would
    // interpret. Callers pass binary data through Hex for this reason.
    explicit Peer(const std::string& arguments) {
        std::string command = std::string(KIT_PYTHON) + " " + KIT_SOURCE_DIR +
                              "/SW/Source/src/corekit/tests/peers/udp_peer.py " + arguments;
        pipe_ = popen(command.c_str(), "r");
    }
    ~Peer() { Wait(); }
    // The next line without its break; "" at the end of the output.
    std::string Line() {
        // Large enough for the hex form of the longest IPv4 UDP datagram, 65507 bytes or 131014
        // digits. A longer line would come back in pieces.
        char buffer[200000];
        if (pipe_ == nullptr || fgets(buffer, sizeof buffer, pipe_) == nullptr) return "";
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line;
    }
    // Blocks until the peer process ends and returns its status. Clearing the pointer makes a
    // second call, such as the destructor's after an explicit one, return -1 instead of closing
    // the pipe twice.
    int Wait() {
        int status = -1;
        if (pipe_ != nullptr) status = pclose(pipe_);
        pipe_ = nullptr;
        return status;
    }

private:
    FILE* pipe_ = nullptr;
};

// Reads the number after a fixed prefix: "port 5000" with "port " gives 5000. A line without the
// prefix, including the empty line at the end of output, gives -1.
int NumberAfter(const std::string& line, const std::string& word) {
    if (line.compare(0, word.size(), word) != 0) return -1;
    return std::stoi(line.substr(word.size()));
}

// Waits up to 10 s until the thread sleeps in a poll system call.
bool WaitUntilPolling(uint32_t threadId) {
    // Linux starts this file with the number of the system call the thread is blocked in, or with
    // the word "running". That word does not parse as a number, so a running thread is simply
    // looked at again.
    const std::string path = "/proc/self/task/" + std::to_string(threadId) + "/syscall";
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        std::ifstream in(path);
        long number = -1;
        // These are the x86-64 numbers; another architecture uses different ones.
        if (in >> number && (number == 7 || number == 271)) return true;  // poll, ppoll
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// F_GETFD changes nothing and fails only for a descriptor that is not open. The answer holds just
// for the moment, since the system may give the same number to the next file opened.
bool DescriptorOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(UdpSocket, ExchangesWithAPeerThatSendsFirst) {
    aUdpSocket socket;
    // Port 0 lets the system choose a free port, so tests running side by side do not collide. The
    // port is then read back for the peer.
    ASSERT_TRUE(socket.Bind(0));
    ASSERT_TRUE(socket.IsOpen());
    const int port = socket.GetLocalPort();
    ASSERT_GT(port, 0);

    // The explicit length keeps the embedded nul, where a plain C string would stop. The 17 bytes
    // are 16 written ones and the literal's closing nul.
    const std::string query("\x02query\x00with nul\x03", 17);
    Peer peer("send " + std::to_string(port) + " " + Hex(query));
    // The peer reports the port it sends from, which gives an independent value to compare with
    // info.senderPort.
    const int peerPort = NumberAfter(peer.Line(), "from ");
    ASSERT_GT(peerPort, 0);

    char buffer[256];
    aIpAddr sender;
    aUdpSocket::ReceiveInfo info;
    int n = socket.Receive(buffer, sizeof buffer, 10000, &sender, &info);
    ASSERT_EQ(n, static_cast<int>(query.size()));
    EXPECT_EQ(std::string(buffer, n), query);
    EXPECT_STREQ(sender.ToString().CStr(), "127.0.0.1");
    EXPECT_STREQ(sender.GetHost().CStr(), "127.0.0.1");
    EXPECT_EQ(info.senderPort, peerPort);
    EXPECT_FALSE(info.truncated || info.timedOut || info.failed);

    const std::string reply = "reply bytes";
    // Answers to the address and port that Receive filled in, so the reply reaches the peer only
    // if both are right.
    EXPECT_EQ(socket.SendTo(reply.data(), static_cast<int>(reply.size()), sender, info.senderPort),
              static_cast<int>(reply.size()));
    // A successful SendTo also stores its target as the remote.
    EXPECT_EQ(socket.GetRemotePort(), peerPort);
    EXPECT_EQ(peer.Line(), "reply " + Hex(reply) + " 127.0.0.1");
    EXPECT_EQ(peer.Wait(), 0);
}

TEST(UdpSocket, OpenedSocketSendsToTheRememberedRemote) {
    Peer echo("echo");
    const int echoPort = NumberAfter(echo.Line(), "port ");
    ASSERT_GT(echoPort, 0);

    aUdpSocket socket;
    // Open only notes the remote address and port. The socket gets its local port from the first
    // Send.
    ASSERT_TRUE(socket.Open(Loopback(), echoPort));
    EXPECT_EQ(socket.GetLocalPort(), 0);  // not bound until the first send
    EXPECT_EQ(socket.Send("hello", 5), 5);
    EXPECT_GT(socket.GetLocalPort(), 0);

    char buffer[128];
    aIpAddr sender;
    aUdpSocket::ReceiveInfo info;
    ASSERT_EQ(socket.Receive(buffer, sizeof buffer, 10000, &sender, &info), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(info.senderPort, echoPort);
    EXPECT_EQ(sender.Compare(Loopback()), 0);

    // A datagram longer than the buffer is cut to it, and reported as cut.
    const std::string longer(100, 'L');
    // The echo has 100 bytes but the buffer takes 10. The rest of that datagram is discarded, so
    // the next Receive starts with the next datagram and not with the remaining 90 bytes.
    EXPECT_EQ(socket.Send(longer.data(), 100), 100);
    ASSERT_EQ(socket.Receive(buffer, 10, 10000, nullptr, &info), 10);
    EXPECT_EQ(std::string(buffer, 10), std::string(10, 'L'));
    EXPECT_TRUE(info.truncated);

    // A large datagram comes back whole.
    std::string big(60000, '\0');
    // The pattern repeats every 251 bytes, a prime, so blocks lost or moved by a power of two show
    // up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
    std::vector<char> large(70000);
    EXPECT_EQ(socket.Send(big.data(), static_cast<int>(big.size())), 60000);
    ASSERT_EQ(socket.Receive(large.data(), static_cast<int>(large.size()), 10000, nullptr, &info), 60000);
    EXPECT_EQ(std::string(large.data(), 60000), big);
    EXPECT_FALSE(info.truncated);

    // Wait blocks until the peer process has ended, so the peer is told to stop first.
    EXPECT_EQ(socket.Send("quit", 4), 4);
    EXPECT_EQ(echo.Wait(), 0);
}

TEST(UdpSocket, ReceiveTimesOutWithoutTraffic) {
    aUdpSocket socket;
    ASSERT_TRUE(socket.Bind(0));
    char buffer[16];
    aIpAddr sender;
    // A recognisable address that must survive, as a timed-out Receive leaves the sender argument
    // alone.
    sender.SetAddress(1, 2, 3, 4);
    aUdpSocket::ReceiveInfo info;
    const auto start = Clock::now();
    // Receive returns 0 both for a time-out and for a failure; the flags in info tell them apart.
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, 250, &sender, &info), 0);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(waited, 240);
    EXPECT_TRUE(info.timedOut);
    EXPECT_FALSE(info.failed);
    EXPECT_STREQ(sender.ToString().CStr(), "1.2.3.4");  // untouched
    EXPECT_TRUE(socket.IsOpen());
}

TEST(UdpSocket, CloseFromAnotherThreadWakesAReceiveWithoutLimit) {
    aUdpSocket socket;
    ASSERT_TRUE(socket.Bind(0));
    // Kept before Close, because GetHandle gives -1 afterwards and the test still has to check the
    // real descriptor.
    const int fd = socket.GetHandle();
    const int port = socket.GetLocalPort();
    std::atomic<uint32_t> receiverId{0};
    std::atomic<int> result{-1};
    std::atomic<bool> done{false};
    aUdpSocket::ReceiveInfo info;
    std::thread receiver([&] {
        receiverId = platform::CurrentThreadId();
        char buffer[64];
        // For Receive a time of 0 means no limit. WaitForChannels differs: there 0 only looks and
        // -1 waits without limit.
        result = socket.Receive(buffer, sizeof buffer, 0, nullptr, &info);
        done = true;
    });
    while (receiverId.load() == 0) std::this_thread::yield();
    // Close must come while the receiver is really asleep in the system call. An earlier Close
    // would only exercise the case of a socket closed before the receive.
    ASSERT_TRUE(WaitUntilPolling(receiverId.load()));
    EXPECT_FALSE(done.load());

    socket.Close();
    EXPECT_FALSE(socket.IsOpen());
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done.load() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(done.load()) << "the receive did not end after Close";
    if (!done.load()) {
        // Unblock it so the test can end: the descriptor is still bound.
        aUdpSocket poke;
        poke.Open(Loopback(), port);
        poke.Send("x", 1);
    }
    // The flags in info are not atomic, so they are read only after the join.
    receiver.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(info.failed);
    // Once the receive has left, the descriptor is really closed.
    EXPECT_FALSE(DescriptorOpen(fd));
}

TEST(UdpSocket, CloseBeforeReceiveAndOperationsWithoutSocket) {
    aUdpSocket socket;
    char buffer[8];
    aUdpSocket::ReceiveInfo info;
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_EQ(socket.GetHandle(), -1);
    // Without a socket the call fails at once and sets failed, not timedOut, although a time was
    // given.
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, 100, nullptr, &info), 0);
    EXPECT_TRUE(info.failed);
    EXPECT_EQ(socket.SendTo("x", 1, Loopback(), 9), 0);
    EXPECT_EQ(socket.Send("x", 1), 0);
    socket.Close();  // harmless

    ASSERT_TRUE(socket.Bind(0));
    const int fd = socket.GetHandle();
    socket.Close();
    EXPECT_FALSE(DescriptorOpen(fd));
    // No limit is set here, so the test would hang if Receive waited on a closed socket.
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, 0, nullptr, &info), 0);  // returns at once
    EXPECT_TRUE(info.failed);
    EXPECT_EQ(socket.GetRemotePort(), 0);
}

TEST(UdpSocket, SendToRefusesBadArguments) {
    aUdpSocket socket;
    // Open accepts port 0; it is the sending that refuses it.
    ASSERT_TRUE(socket.Open(Loopback(), 0));
    EXPECT_EQ(socket.Send("x", 1), 0);  // port 0
    // Ports end at 65535, so 70000 must be refused and not cut to 16 bits, which would give 4464.
    EXPECT_EQ(socket.SendTo("x", 1, Loopback(), 70000), 0);
    // An empty datagram is refused here, although UDP itself allows one.
    EXPECT_EQ(socket.SendTo("x", 0, Loopback(), 9), 0);
    EXPECT_EQ(socket.SendTo(nullptr, 4, Loopback(), 9), 0);
    EXPECT_EQ(socket.GetRemotePort(), 0);  // failures remember nothing
}

TEST(UdpSocket, BindOnABusyPortFailsAndLeavesNoSocket) {
    aUdpSocket first;
    ASSERT_TRUE(first.Bind(0));
    aUdpSocket second;
    // Gives the second socket a working descriptor first, to show that a failed Bind does not fall
    // back to it.
    ASSERT_TRUE(second.Bind(0));
    const int oldFd = second.GetHandle();
    EXPECT_FALSE(second.Bind(first.GetLocalPort()));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.GetHandle(), -1);
    EXPECT_FALSE(DescriptorOpen(oldFd));  // the socket held before was closed
    // The two values just outside the port range 0 to 65535.
    EXPECT_FALSE(second.Bind(-1));
    EXPECT_FALSE(second.Bind(65536));
    EXPECT_TRUE(first.IsOpen());
}

TEST(UdpSocketDeathTest, DescriptorZeroIsARealSocket) {
    // This style runs the test program anew for the child instead of continuing in a plain fork,
    // which matters in a program that also starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With descriptor 0 closed, the next socket gets number 0, as the system hands out the lowest
    // free one. Code that takes 0 for "no socket" would fail here. The exit codes 1 to 4 name the
    // failed step.
    EXPECT_EXIT(
        {
            close(0);
            aUdpSocket socket;
            if (!socket.Bind(0) || socket.GetHandle() != 0 || !socket.IsOpen()) _exit(1);
            aUdpSocket sender;
            if (!sender.Open(Loopback(), socket.GetLocalPort()) || sender.Send("z", 1) != 1) _exit(2);
            char c = 0;
            if (socket.Receive(&c, 1, 5000, nullptr) != 1 || c != 'z') _exit(3);
            socket.Close();
            if (DescriptorOpen(0)) _exit(4);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- WaitForChannels ----

class Channels : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& s : sockets) ASSERT_TRUE(s.Bind(0));
        // Port 9 is only a placeholder for Open: the fixture's SendTo names the target port in
        // each call.
        ASSERT_TRUE(sender.Open(Loopback(), 9));
    }
    void SendTo(int i) { ASSERT_EQ(sender.SendTo("d", 1, Loopback(), sockets[i].GetLocalPort()), 1); }
    // Waits until socket i alone is readable.
    void AwaitReadable(int i) {
        // The list ends with a null pointer, and the index counts within this list, so it is 0
        // here for whichever socket was chosen. Waiting does not consume the datagram, so later
        // waits still see it.
        aCommChannel* one[] = {&sockets[i], nullptr};
        int index = -1;
        ASSERT_TRUE(WaitForChannels(one, 10000, &index));
        ASSERT_EQ(index, 0);
    }
    aUdpSocket sockets[3];
    aUdpSocket sender;
    aCommChannel* all[4] = {&sockets[0], &sockets[1], &sockets[2], nullptr};
};

TEST_F(Channels, NothingReadableTimesOut) {
    // Both start with values the call should not produce: index must keep its 42, and failed must
    // be cleared, since a time-out is no failure.
    int index = 42;
    bool failed = true;
    const auto start = Clock::now();
    EXPECT_FALSE(WaitForChannels(all, 0, &index, &failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(index, 42);
    EXPECT_FALSE(WaitForChannels(all, 120, &index, &failed));
    EXPECT_FALSE(failed);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 110);
}

TEST_F(Channels, ReportsTheFirstReadableInArrayOrder) {
    SendTo(1);
    // Sending does not promise that the datagram can be read already. This wait makes sure of it,
    // so the look with time 0 below has a definite result.
    AwaitReadable(1);
    int index = -1;
    EXPECT_TRUE(WaitForChannels(all, 0, &index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(WaitForChannels(all, -1, &index));
    EXPECT_EQ(index, 1);

    SendTo(2);
    SendTo(0);
    // Now all three sockets hold a datagram, and socket 0 wins by its place in the list although
    // its datagram was sent last.
    AwaitReadable(2);
    AwaitReadable(0);
    EXPECT_TRUE(WaitForChannels(all, 0, &index));
    EXPECT_EQ(index, 0);

    char c;
    // Taking the only datagram of socket 0 makes it unreadable, so the next in order, socket 1, is
    // reported.
    EXPECT_EQ(sockets[0].Receive(&c, 1, 100, nullptr), 1);
    EXPECT_TRUE(WaitForChannels(all, 0, &index));
    EXPECT_EQ(index, 1);
}

TEST_F(Channels, WakesWhenADatagramArrivesFromAnotherThread) {
    int index = -1;
    std::atomic<bool> result{false};
    // Either thread may come first: a datagram sent before the wait begins stays queued in the
    // socket and ends the wait at once.
    std::thread waiter([&] { result = WaitForChannels(all, -1, &index); });
    std::thread poster([&] { SendTo(2); });
    poster.join();
    waiter.join();
    EXPECT_TRUE(result.load());
    EXPECT_EQ(index, 2);
}

TEST_F(Channels, CloseFromAnotherThreadEndsAWaitWithoutLimit) {
    std::atomic<uint32_t> waiterId{0};
    std::atomic<bool> done{false};
    int index = -1;
    const int fd = sockets[1].GetHandle();
    // Waits on the one socket that is closed below, so nothing else can end the wait.
    aCommChannel* one[] = {&sockets[1], nullptr};
    std::thread waiter([&] {
        waiterId = platform::CurrentThreadId();
        WaitForChannels(one, -1, &index);
        done = true;
    });
    while (waiterId.load() == 0) std::this_thread::yield();
    // Makes sure that the waiter is blocked before Close, so the test covers waking it and not
    // skipping a closed channel.
    ASSERT_TRUE(WaitUntilPolling(waiterId.load()));
    sockets[1].Close();
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done.load() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(done.load());
    if (!done.load()) SendTo(1);  // the port is still bound while the descriptor lives
    waiter.join();
    EXPECT_FALSE(DescriptorOpen(fd));
}

TEST_F(Channels, ClosedChannelsAreSkippedAndNoneAtAllFails) {
    sockets[0].Close();
    SendTo(2);
    AwaitReadable(2);
    int index = -1;
    EXPECT_TRUE(WaitForChannels(all, 0, &index));
    // The closed socket 0 is passed over but keeps its place, so the index still refers to the
    // caller's list.
    EXPECT_EQ(index, 2);

    sockets[1].Close();
    sockets[2].Close();
    // With no open channel left there is nothing to wait for, so the call reports a failure, not a
    // time-out. An empty list gives the same result.
    bool failed = false;
    EXPECT_FALSE(WaitForChannels(all, 0, &index, &failed));
    EXPECT_TRUE(failed);
    aCommChannel* none[] = {nullptr};
    EXPECT_FALSE(WaitForChannels(none, 0, &index, &failed));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(WaitForChannels(nullptr, 0, &index, &failed));
}

TEST(ChannelsLimit, OnlyTheFirstSixtyFourAreWaitedOn) {
    std::vector<std::unique_ptr<aUdpSocket>> sockets;
    std::vector<aCommChannel*> channels;
    // Makes 65 sockets with the indices 0 to 64, one more than a wait considers.
    for (int i = 0; i < 65; ++i) {
        sockets.emplace_back(new aUdpSocket);
        ASSERT_TRUE(sockets.back()->Bind(0));
        channels.push_back(sockets.back().get());
    }
    channels.push_back(nullptr);
    aUdpSocket sender;
    ASSERT_TRUE(sender.Open(Loopback(), 9));
    ASSERT_EQ(sender.SendTo("x", 1, Loopback(), sockets[64]->GetLocalPort()), 1);
    aCommChannel* last[] = {sockets[64].get(), nullptr};
    int index = -1;
    // Shows that the last socket is readable when waited on alone. The failure on the full list
    // below therefore comes from its position, not from a datagram still on its way.
    ASSERT_TRUE(WaitForChannels(last, 10000, &index));
    EXPECT_FALSE(WaitForChannels(channels.data(), 0, &index));

    // Index 63 is the last position considered, so the limit is checked from both sides.
    ASSERT_EQ(sender.SendTo("x", 1, Loopback(), sockets[63]->GetLocalPort()), 1);
    EXPECT_TRUE(WaitForChannels(channels.data(), 10000, &index));
    EXPECT_EQ(index, 63);
}

}  // namespace
