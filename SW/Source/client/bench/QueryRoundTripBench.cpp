// Round trip of one query through CMessageManager::SendAndWait to a fake unit that answers at once, against
// a bare UDP request and reply over the same loopback. Built, not run by the tests:
//   client_bench --benchmark_repetitions=21 --benchmark_enable_random_interleaving=true
//                --benchmark_report_aggregates_only=true
// (interleaving the two cases keeps the load of a shared machine from favouring either)
// QueryPercentiles alternates one query of each kind and reports p50, p90 and p99 of both, with their ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "CMessageManager.h"
#include "CMsg.h"
#include "Comm.h"
#include "FakeUnit.h"
#include "TestQuery.h"

namespace {

constexpr uint16_t kAck = 192;
constexpr uint16_t kStatusQuery = 34;

// Answers every frame at once: to the fixed port when one is given, else back to the sender's port.
class Answerer {
public:
    Answerer(const char* ip, uint16_t fixedPort) : peer_(ip), fixedPort_(fixedPort)
    {
        // Started in the constructor body, when the socket, fixedPort_ and stop_ that the thread
        // uses are initialised.
        thread_ = std::thread([this] {
            fake::Bytes bytes;
            std::string fromIp;
            uint16_t fromPort = 0;
            while (!stop_) {
                if (!peer_.Receive(bytes, 20, &fromIp, &fromPort)) continue;
                fake::Frame f;
                if (!fake::Decode(bytes, f)) continue;
                // The reply repeats the request's unitId and id. The fixed port is needed for the
                // manager, which sends from one socket and listens on another, so a reply to the
                // sender's port would miss the pump.
                peer_.SendTo(fake::Encode(f.unitId, kAck, 0, f.id), fixedPort_ ? fixedPort_ : fromPort,
                             fixedPort_ ? "127.0.0.1" : fromIp.c_str());
            }
        });
    }
    ~Answerer()
    {
        // stop_ is read between receives, so join waits for the current Receive to return. A
        // std::thread destroyed without join would end the program.
        stop_ = true;
        thread_.join();
    }
    uint16_t Port() const { return peer_.Port(); }

private:
    fake::UdpPeer peer_;
    uint16_t fixedPort_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The message manager with a pump in place of the receiver task.
class ManagerRig {
public:
    ManagerRig()
    {
        CommInit(nullptr, 0);
        InitMsgVersions();
        receiveSocket_ = CommSocket();
        // Port 0 lets the system pick a free one; it is read back because both the manager and the
        // Answerer need its number.
        CommBind(receiveSocket_, 0);
        uint16_t port = 0;
        CommLocalPort(receiveSocket_, &port);
        listeningPort_ = port;
        manager_.SetParameters(port, 2000, 3);
        manager_.SetSendSocket(CommSocket());
        // Started last, because the pump dispatches into the manager as soon as a frame arrives.
        pump_ = std::thread([this] {
            // Larger than any UDP datagram, so no frame is cut short.
            std::vector<uint8_t> buffer(65536);
            while (!stop_) {
                int32_t length = 0;
                uint8_t address[4] = {};
                if (!CommReceiveFrom(receiveSocket_, buffer.data(), 65536, &length, address, 20) || length <= 0) continue;
                CMsg* message = CreateMsg(buffer.data(), length);
                if (message == nullptr) continue;
                aIpAddr sender;
                sender.SetAddress(address);
                manager_.Dispatch(message, sender);
            }
        });
    }
    ~ManagerRig()
    {
        // The flag goes up before the shutdown, so a receive ended by it finds the loop's
        // condition false. The socket is closed after the join, when the pump can no longer use
        // its number.
        stop_ = true;
        CommShutdownSocket(receiveSocket_);
        pump_.join();
        CommCloseSocket(receiveSocket_);
        manager_.CloseSendSocket();
    }
    CMessageManager& Manager() { return manager_; }
    uint16_t ListeningPort() const { return listeningPort_; }

private:
    CMessageManager manager_;
    int receiveSocket_ = kCommNoSocket;
    uint16_t listeningPort_ = 0;
    std::atomic<bool> stop_{false};
    std::thread pump_;
};

void QueryThroughMessageManager(benchmark::State& state)
{
    ManagerRig rig;
    Answerer unit("127.0.0.2", rig.ListeningPort());
    aIpAddr address;
    address.Resolve("127.0.0.2");
    int64_t failures = 0;
    for (auto _ : state) {
        TestQuery query(kStatusQuery, 1);
        std::unique_ptr<CMsg> response(rig.Manager().SendAndWait(&query, address, unit.Port()));
        // A failed query also spends its waiting time inside the measured loop, so the timings
        // mean little unless the failures counter is 0.
        if (!response) ++failures;
        benchmark::DoNotOptimize(response.get());
    }
    state.counters["failures"] = static_cast<double>(failures);
}

void BareUdpRequestAndReply(benchmark::State& state)
{
    Answerer unit("127.0.0.3", 0);
    fake::UdpPeer client("127.0.0.1");
    // Encoded once outside the loop, so the baseline measures sending and receiving without
    // building a frame.
    fake::Bytes request = fake::Encode(1, kStatusQuery, 0, 1);
    fake::Bytes reply;
    int64_t failures = 0;
    for (auto _ : state) {
        client.SendTo(request, unit.Port(), "127.0.0.3");
        if (!client.Receive(reply, 2000)) ++failures;
        benchmark::DoNotOptimize(reply.data());
    }
    state.counters["failures"] = static_cast<double>(failures);
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Rounds down to a value that was measured, without interpolation: five values and fraction
    // 0.9 give 0.9 * 4 = 3.6, index 3, the fourth smallest. The fraction must lie between 0 and 1.
    size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[at];
}

double Microseconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - from).count();
}

void QueryPercentiles(benchmark::State& state)
{
    ManagerRig rig;
    Answerer managed("127.0.0.2", rig.ListeningPort());
    Answerer bare("127.0.0.3", 0);
    fake::UdpPeer client("127.0.0.1");
    aIpAddr address;
    address.Resolve("127.0.0.2");
    const fake::Bytes request = fake::Encode(1, kStatusQuery, 0, 1);
    fake::Bytes reply;
    std::vector<double> managerTimes;
    std::vector<double> bareTimes;
    int64_t failures = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        TestQuery query(kStatusQuery, 1);
        std::unique_ptr<CMsg> response(rig.Manager().SendAndWait(&query, address, managed.Port()));
        // The elapsed time is taken before push_back runs, so a growing vector does not enter the
        // sample. The response is freed at the end of the pass, outside both samples.
        managerTimes.push_back(Microseconds(start));
        if (!response) ++failures;
        start = std::chrono::steady_clock::now();
        client.SendTo(request, bare.Port(), "127.0.0.3");
        if (!client.Receive(reply, 2000)) ++failures;
        bareTimes.push_back(Microseconds(start));
    }
    for (double fraction : {0.5, 0.9, 0.99}) {
        // The cast truncates, which suits these three fractions; 0.29 would be named p28, because
        // 0.29 * 100 falls just below 29.
        const std::string name = "p" + std::to_string(static_cast<int>(fraction * 100));
        const double managerValue = Percentile(managerTimes, fraction);
        const double bareValue = Percentile(bareTimes, fraction);
        state.counters["manager_" + name + "_us"] = managerValue;
        state.counters["bare_" + name + "_us"] = bareValue;
        state.counters["ratio_" + name] = bareValue > 0 ? managerValue / bareValue : 0;
    }
    state.counters["failures"] = static_cast<double>(failures);
}

}  // namespace

// A fixed count gives p99 a steady base: of 20000 samples it takes index 19799, with 200 above it.
// Real time is used because much of a round trip passes in other threads, which the calling
// thread's CPU time leaves out.
BENCHMARK(QueryPercentiles)->UseRealTime()->Iterations(20000);
BENCHMARK(QueryThroughMessageManager)->UseRealTime();
BENCHMARK(BareUdpRequestAndReply)->UseRealTime();

BENCHMARK_MAIN();
