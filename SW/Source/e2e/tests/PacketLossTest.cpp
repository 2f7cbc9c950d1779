// ctest-labels: e2e threaded
// Kelto and a real MRSimu through a lossy relay: 20 % of the datagrams dropped each way, 5 % duplicated and
// some swapped with the next one. Every event the simulator sent reaches the application once, or the
// simulator's log says it gave it up; no query hangs; nothing is delivered twice.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "ClientConfig.h"
#include "E2eHelpers.h"
#include "FakeUnit.h"
#include "KeltoLibrary.h"
#include "SampleFixtures.h"
#include "SimulatorProcess.h"

namespace {

using e2e::Callbacks;
using processtest::Bytes;

// Event types as they stand in a datagram. The relay records every type from 0 up to kRealTime, so
// 2 and 3 are recorded too, but the test compares counts for these three alone.
constexpr uint16_t kInputChanged = 0;
constexpr uint16_t kNotification = 1;
constexpr uint16_t kRealTime = 4;

// Written to Simulation.ini before the simulator starts, so that vehicles and input changes give
// it events to send.
const char* const kScenario =
    "0,TRAFFICLIGHT,GREEN\n"
    "0,STATUS,1\n"
    "0,CAR1,1,30000\n"
    "3000,CAR1,1,-8000\n"
    "0,INPUT,0,1\n"
    "1000,INPUT,0,0\n"
    "0,VAN1,2,30000\n"
    "3000,VAN1,2,-8000\n"
    "0,INPUT,0,1\n"
    "1000,INPUT,0,0\n"
    "1000,STATUS,1\n";

// Two loopback sockets between the library and the simulator, each direction with its own losses.
class LossyRelay {
public:
    // The two ports are the real ends: unitPort is where the simulator listens and centralPort
    // where the library does. The relay's own ports are picked by the system and read back through
    // UnitSide() and CentralSide().
    LossyRelay(uint16_t unitPort, uint16_t centralPort, uint32_t seed)
        : unitPort_(unitPort), centralPort_(centralPort), random_(seed)
    {
        toUnit_ = Open();
        toCentral_ = Open();
    }
    // The thread polls and sends on both sockets, so it has to be joined before they are closed.
    ~LossyRelay()
    {
        Stop();
        if (toUnit_ >= 0)
            ::close(toUnit_);
        if (toCentral_ >= 0)
            ::close(toCentral_);
    }

    bool IsReady() const { return toUnit_ >= 0 && toCentral_ >= 0; }
    // Where the library sends its queries, and where the simulator sends its answers and events.
    uint16_t UnitSide() const { return PortOf(toUnit_); }
    uint16_t CentralSide() const { return PortOf(toCentral_); }

    // Call once, after IsReady(): assigning over a thread that is still joinable ends the process.
    void Start() { thread_ = std::thread([this] { Run(); }); }
    // Can be called again, as the test, TearDown and the destructor all do; after the first join
    // the rest do nothing. stop_ is not reset, so a stopped relay can't be restarted.
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

    struct Seen {
        std::map<uint32_t, std::chrono::steady_clock::time_point> sent;  // every event id, first seen
        std::set<uint32_t> forwarded;  // those with at least one copy passed on
    };
    // Hands out a copy made under the lock, so the caller can walk it without holding up the relay
    // thread.
    std::map<uint16_t, Seen> Events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    std::string Counts()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::ostringstream out;
        out << "dropped " << dropped_ << ", duplicated " << duplicated_ << ", swapped " << swapped_ << ", passed "
            << passed_;
        return out.str();
    }

private:
    static int Open()
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port is 0 and bind lets the system choose a free one; PortOf() then asks
        // which it was.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.1", &local.sin_addr);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    static uint16_t PortOf(int fd)
    {
        sockaddr_in local{};
        socklen_t size = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
        return ntohs(local.sin_port);
    }

    // One way through the relay. Datagrams leave from the same socket they came in on, so the
    // receiver sees the relay's port as their source. held has room for one datagram, and empty
    // means none is waiting.
    struct Direction {
        int from;
        uint16_t to;
        Bytes held;
        std::chrono::steady_clock::time_point heldSince;
    };

    void SendTo(const Direction& d, const Bytes& datagram)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(d.to);
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ::sendto(d.from, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    // Decides the fate of one datagram: record it if it is an event, then draw for loss,
    // duplication and holding back. It runs on the relay thread only; the mutex is there for
    // Events() and Counts().
    void Pass(Direction& d, const Bytes& datagram, bool towardsCentral)
    {
        std::uniform_int_distribution<int> percent(0, 99);
        // The check for a well-formed datagram comes first, so type and id are not read from a
        // malformed one.
        const bool isEvent = towardsCentral && processtest::IsWellFormed(datagram) &&
                             processtest::TypeOf(datagram) <= kRealTime;
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the loss draw, so an event whose copies are all dropped still counts as
        // sent. emplace leaves an existing entry alone, so a resend keeps the time of the first
        // sending, which the test's 4 s rule relies on.
        if (isEvent)
            events_[processtest::TypeOf(datagram)].sent.emplace(processtest::IdOf(datagram),
                                                                std::chrono::steady_clock::now());
        // percent gives 0 to 99, so the values 0 to 19 make up the 20 %. A drop returns before
        // Release(), so a held datagram goes on waiting for the next one that passes or for its
        // time limit.
        if (percent(random_) < 20) {
            ++dropped_;
            return;
        }
        // A set, so resends and duplicates of one id count once, which is the number of deliveries
        // the library should make.
        if (isEvent)
            events_[processtest::TypeOf(datagram)].forwarded.insert(processtest::IdOf(datagram));
        ++passed_;
        const int copies = percent(random_) < 5 ? 2 : 1;
        duplicated_ += copies - 1;
        // With A held, the next datagram B fails the empty() test, is sent at once, and Release()
        // then sends A: the receiver gets B, A. While one is held no second one can be, so the
        // slot is not overwritten.
        if (d.held.empty() && percent(random_) < 10) {
            // Held back until the next datagram of this direction has gone.
            d.held = datagram;
            d.heldSince = std::chrono::steady_clock::now();
            ++swapped_;
            return;
        }
        for (int i = 0; i < copies; ++i)
            SendTo(d, datagram);
        Release(d);
    }

    void Release(Direction& d)
    {
        if (d.held.empty())
            return;
        SendTo(d, d.held);
        d.held.clear();
    }

    void Run()
    {
        // Both directions live on this thread's stack, so held needs no lock. Index 0 of waits is
        // the library's traffic to the unit, index 1 the simulator's traffic to the library.
        Direction up{toUnit_, unitPort_, {}, {}};
        Direction down{toCentral_, centralPort_, {}, {}};
        while (!stop_) {
            // The 20 ms timeout lets the loop notice stop_ and overdue held datagrams even when no
            // traffic arrives.
            pollfd waits[2] = {{toUnit_, POLLIN, 0}, {toCentral_, POLLIN, 0}};
            ::poll(waits, 2, 20);
            for (int i = 0; i < 2; ++i) {
                if ((waits[i].revents & POLLIN) == 0)
                    continue;
                // Larger than the biggest UDP payload, so recv does not cut a datagram short.
                uint8_t buffer[70000];
                const ssize_t n = ::recv(waits[i].fd, buffer, sizeof buffer, 0);
                if (n > 0)
                    Pass(i == 0 ? up : down, Bytes(buffer, buffer + n), i == 1);
            }
            // A held datagram waits at most 100 ms: late, never lost.
            const auto now = std::chrono::steady_clock::now();
            for (Direction* d : {&up, &down})
                if (!d->held.empty() && now - d->heldSince > std::chrono::milliseconds(100))
                    Release(*d);
        }
    }

    int toUnit_ = -1;
    int toCentral_ = -1;
    uint16_t unitPort_;
    uint16_t centralPort_;
    std::mt19937 random_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::map<uint16_t, Seen> events_;
    int dropped_ = 0, duplicated_ = 0, swapped_ = 0, passed_ = 0;
};

class PacketLossTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so each step has to cope with a test that stopped early:
    // the library may not be initialized and relay_ may still be null.
    void TearDown() override
    {
        Callbacks::Get().ReleaseAll();
        if (initialized_)
            K(System_Terminate)();
        simulator_.Kill();
        if (relay_)
            relay_->Stop();
    }

    // Declared first, so destroyed last: the relay and the simulator object are gone before the
    // layout is.
    std::unique_ptr<processtest::SimulatorLayout> layout_;
    std::unique_ptr<LossyRelay> relay_;
    processtest::SimulatorProcess simulator_;
    bool initialized_ = false;
};

TEST_F(PacketLossTest, EventsArriveOnceOrAreReportedLostAndQueriesEnd)
{
    ASSERT_NE(e2e::KeltoLibrary(), nullptr) << dlerror();
    layout_.reset(new processtest::SimulatorLayout("TenbrookeMRPlus"));
    ASSERT_TRUE(layout_->IsReady());
    const std::string globals = layout_->Config("Globals.ini");
    fake::WriteFile(layout_->Config("Simulation.ini"), kScenario);
    ASSERT_TRUE(sampletest::SetKey(globals, "IO", "UsedInputs", "0"));

    // The library listens on C; the simulator sends to the relay, which passes on to C.
    const uint32_t seed = static_cast<uint32_t>(std::random_device{}());
    // Printed so that a failing run's random draws can be repeated; the timing of the datagrams
    // still varies between runs.
    std::printf("[ SEED     ] %u\n", seed);
    relay_.reset(new LossyRelay(layout_->ListeningPort(), layout_->CentralSystemPort(), seed));
    ASSERT_TRUE(relay_->IsReady());
    // Has to be written before the simulator starts, so that its answers and events go to the
    // relay and not straight to the library.
    ASSERT_TRUE(sampletest::SetKey(globals, "Communications", "CentralSystemPort",
                                   std::to_string(relay_->CentralSide())));

    const std::string client = layout_->Root() + "/client";
    ASSERT_EQ(::mkdir(client.c_str(), 0700), 0);
    fake::ClientConfig config =
        e2e::OneUnitConfig(*layout_, relay_->UnitSide(), {relay_->UnitSide(), relay_->CentralSide()});
    config.Set("Units/MonitoringPeriod", 2);
    config.Set("Network/Timeout", 300);
    config.Set("Network/Retries", 3);
    config.Write(client + "/Kelto.ini");

    relay_->Start();
    // Set before the call, so TearDown terminates the library even when the ASSERT on its result
    // ends the test.
    initialized_ = true;
    ASSERT_EQ(K(System_Initialize)((client + "/Kelto.ini").c_str(), (client + "/log/Kelto.log").c_str(),
                                   &Callbacks::OnRealTime, &Callbacks::OnIncidence, &Callbacks::OnSummary,
                                   &Callbacks::OnNotification, &Callbacks::OnInputChanged),
              1);
    ASSERT_TRUE(simulator_.Start(layout_->WorkFolder(), layout_->Arguments(), layout_->Root()));
    KeltoUnit* unit = K(System_get_Units_Id)(1);
    ASSERT_NE(unit, nullptr);

    // Queries for about 25 s: each one ends, answered or failed, within its retries.
    int answered = 0, failed = 0;
    bool tasksSet = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    while (std::chrono::steady_clock::now() < end) {
        const auto start = std::chrono::steady_clock::now();
        int inputs = -1, outputs = -1, flag = -1;
        // Until one SetUnitTasks succeeds, only that is sent. Afterwards the parity of answered
        // picks the query: 1 gives GetIOValues, 2 gives GetUnitTasks. A failure leaves answered as
        // it was, so the same query is tried again.
        const int result = tasksSet ? (answered % 2 ? K(Unit_GetIOValues)(unit, &inputs, &outputs)
                                                    : K(Unit_GetUnitTasks)(unit, &flag))
                                    : K(Unit_SetUnitTasks)(unit, 1);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(took, 5000) << "a query took " << took << " ms";
        ASSERT_TRUE(result == 0 || result == 1);
        if (result == 1) {
            tasksSet = true;
            ++answered;
        } else {
            ++failed;
        }
    }
    // With 20 % lost each way, a single exchange gets through about 0.8 x 0.8 = 64 % of the time,
    // and retries raise that, so answers should outnumber failures.
    EXPECT_GT(answered, failed) << "answered " << answered << ", failed " << failed;

    // Nothing passes any more; what reached the library is delivered.
    relay_->Stop();
    // Taken once the relay thread has ended, so the events read below are final and their ages are
    // measured from the end of traffic.
    const auto stopped = std::chrono::steady_clock::now();
    simulator_.Kill();
    const std::map<uint16_t, LossyRelay::Seen> seen = relay_->Events();
    // Takes no lock itself, which is why the final count below holds Mutex() around it.
    // Notifications with code 0 are left out of the count.
    auto deliveredOf = [](uint16_t type) {
        size_t n = 0;
        if (type == kRealTime)
            return Callbacks::Get().realTimes.size();
        if (type == kInputChanged)
            return Callbacks::Get().inputs.size();
        for (const e2e::NotificationSeen& notification : Callbacks::Get().notifications)
            n += notification.code != 0 ? 1 : 0;
        return n;
    };
    auto forwardedOf = [&seen](uint16_t type) {
        const auto found = seen.find(type);
        return found == seen.end() ? size_t(0) : found->second.forwarded.size();
    };
    // Returns early once enough has arrived. A shortfall or a surplus is not judged here but by
    // the EXPECT_EQ below, which counts again.
    Callbacks::Get().WaitFor(
        [&] {
            for (uint16_t type : {kRealTime, kInputChanged, kNotification})
                if (deliveredOf(type) < forwardedOf(type))
                    return false;
            return true;
        },
        5000);
    const std::string log = layout_->ReadLog();
    std::map<uint16_t, size_t> delivered;
    {
        std::lock_guard<std::mutex> lock(Callbacks::Get().Mutex());
        for (uint16_t type : {kRealTime, kInputChanged, kNotification})
            delivered[type] = deliveredOf(type);
    }
    std::printf("[ RELAY    ] %s; queries answered %d, failed %d\n", relay_->Counts().c_str(), answered, failed);
    for (uint16_t type : {kRealTime, kInputChanged, kNotification}) {
        SCOPED_TRACE("event type " + std::to_string(type));
        const auto found = seen.find(type);
        const size_t forwarded = found == seen.end() ? 0 : found->second.forwarded.size();
        std::printf("[ EVENTS   ] type %u: sent %zu, passed on %zu, delivered %zu\n", type,
                    found == seen.end() ? size_t(0) : found->second.sent.size(), forwarded, delivered[type]);
        // Each event that reached the library once or more was delivered exactly once.
        EXPECT_EQ(delivered[type], forwarded);
        if (found == seen.end())
            continue;
        // An event first sent in the last 4 s may still have had retries left (3 sendings a second apart).
        for (const auto& sent : found->second.sent)
            if (found->second.forwarded.count(sent.first) == 0 && stopped - sent.second > std::chrono::seconds(4)) {
                const uint32_t id = sent.first;
                // The opening bracket and the comma pin the whole number, so id 12 is not found in
                // an entry for 123 or 212.
                EXPECT_NE(log.find("MessageSender: Message(" + std::to_string(id) + ","), std::string::npos)
                    << "event " << id << " never reached the library and the simulator did not report it lost";
            }
    }
    // Without this, a simulator that sent nothing would pass, since zero delivered equals zero
    // forwarded.
    ASSERT_TRUE(seen.count(kRealTime) && !seen.at(kRealTime).sent.empty()) << "no real-time events at all";
}

}  // namespace
