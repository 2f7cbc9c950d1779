// The client system as an application runs it, against a fake-unit server of its own that answers N units
// on loopback addresses 127.0.0.2 onward (one socket per unit, one thread polling them all):
//   - System_Initialize for N units, and the monitoring pass's cost per answering unit;
//   - a 1 MB incidence picture through CUnit::GetIncidencePicture against the same bytes fetched by a
//     bare request/reply loop of 64,000-byte datagrams over the same loopback.
// Built, not run by the tests:
//   client_bench --benchmark_filter='Startup|Picture' --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CSystem.h"
#include "CUnit.h"
#include "ClientConfig.h"
#include "FakeUnit.h"
#include "Kelto.h"

namespace {

using namespace fake::msg;

constexpr uint32_t kChunk = 64000;

using fake::PutU32;
using fake::ReadU32;

// Unit i (from 1) on 127.0.0.2 onward, skipping the .0 and .255 of each block.
std::string HostOf(int i)
{
    int n = i - 1;
    int low = 2 + n % 250;
    int block = n / 250;
    return "127.0." + std::to_string(block) + "." + std::to_string(low);
}

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Answers status, count and image queries of every unit at once, from the unit's own socket, to the
// client's listening port (or, for the bare loop, to the sender).
class UnitServer {
public:
    UnitServer(int units, int listeningPort, const fake::Bytes& picture)
        : listeningPort_(listeningPort), picture_(picture), epoll_(::epoll_create1(EPOLL_CLOEXEC))
    {
        for (int i = 1; i <= units; ++i) {
            int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in address = {};
            address.sin_family = AF_INET;
            ::inet_pton(AF_INET, HostOf(i).c_str(), &address.sin_addr);
            int size = 1 << 20;
            ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                std::fprintf(stderr, "can't bind %s\n", HostOf(i).c_str());
                if (fd >= 0) ::close(fd);
                continue;
            }
            socklen_t length = sizeof address;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
            ports_.push_back(ntohs(address.sin_port));
            fds_.push_back(fd);
            epoll_event event = {};
            event.events = EPOLLIN;
            event.data.fd = fd;
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~UnitServer()
    {
        stop_ = true;
        thread_.join();
        for (int fd : fds_) ::close(fd);
        ::close(epoll_);
    }
    int Port(int i) const { return ports_.at(static_cast<size_t>(i - 1)); }
    // Steady microseconds of every status query received so far.
    std::vector<int64_t> StatusTimes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return statusTimes_;
    }

private:
    void Run()
    {
        std::vector<uint8_t> buffer(70000);
        epoll_event events[64];
        while (!stop_) {
            int ready = ::epoll_wait(epoll_, events, 64, 20);
            for (int k = 0; k < ready; ++k) {
                const int fd = events[k].data.fd;
                sockaddr_in from = {};
                socklen_t fromLength = sizeof from;
                ssize_t got = ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                         &fromLength);
                if (got <= 0) continue;
                fake::Frame frame;
                if (!fake::Decode(fake::Bytes(buffer.begin(), buffer.begin() + got), frame)) continue;
                Answer(fd, frame, from);
            }
        }
    }
    void Answer(int fd, const fake::Frame& f, const sockaddr_in& from)
    {
        uint16_t type = 0;
        fake::Bytes payload(4, 0);
        bool toSender = false;
        if (f.type == kStatusQuery) {
            std::lock_guard<std::mutex> lock(mutex_);
            statusTimes_.push_back(NowUs());
            type = kStatusResponse;
            PutU32(payload, 0, 1000);
        } else if (f.type == kDetectorsCountQuery) {
            type = kDetectorsCountResponse;
        } else if (f.type == kLightsCountQuery) {
            type = kLightsCountResponse;
        } else if (f.type == kImageQuery || f.type == 0) {
            // Type 0 is the bare loop's request: its payload is the offset alone.
            toSender = f.type == 0;
            uint32_t offset = ReadU32(f.payload, f.type == 0 ? 0 : 6);
            uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(picture_.size()), offset + kChunk);
            if (offset > end) offset = end;
            type = kImageResponse;
            payload.assign(8, 0);
            PutU32(payload, 0, static_cast<uint32_t>(picture_.size()));
            PutU32(payload, 4, end - offset);
            payload.insert(payload.end(), picture_.begin() + offset, picture_.begin() + end);
        } else {
            return;
        }
        fake::Bytes reply = fake::Encode(f.unitId, type, 0, f.id, payload);
        sockaddr_in to = from;
        if (!toSender) {
            to = {};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(listeningPort_));
            ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        }
        ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    int listeningPort_;
    fake::Bytes picture_;
    int epoll_;
    std::vector<int> fds_;
    std::vector<int> ports_;
    std::mutex mutex_;
    std::vector<int64_t> statusTimes_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A configuration file for N units of the server, written into a temporary folder.
std::string WriteConfiguration(const fake::TempDir& dir, int units, int listeningPort, const UnitServer& server,
                               int monitoringPeriod)
{
    fake::ClientConfig config(listeningPort, 1, 1);
    // The library's default level, Message, unless BENCH_LOG_LEVEL says otherwise.
    const char* level = std::getenv("BENCH_LOG_LEVEL");
    config.Set("Global/LogLevel", level != nullptr ? std::atoi(level) : 1);
    config.Set("Units/MonitoringPeriod", monitoringPeriod);
    config.Set("Network/Timeout", 300);
    config.Set("Network/Retries", 3);
    std::string list;
    for (int i = 1; i <= units; ++i) {
        list += (i > 1 ? "," : "") + std::to_string(i);
        const std::string unit = "Unit" + std::to_string(i);
        config.Set(unit + "/Host", HostOf(i).c_str());
        config.Set(unit + "/Port", server.Port(i));
        config.Set(unit + "/ConfigPort", 30000 + i % 30000);
    }
    config.Set("Units/UnitsList", list.c_str());
    const std::string path = dir.File("client.ini");
    config.Write(path);
    return path;
}

fake::Bytes Picture(size_t size)
{
    fake::Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
    return b;
}

// System_Initialize for N units (the argument), then the spacing of the status queries of one pass.
void StartupAndMonitoring(benchmark::State& state)
{
    const int units = static_cast<int>(state.range(0));
    const int listeningPort = fake::FreeUdpPort();
    UnitServer server(units, listeningPort, fake::Bytes());
    fake::TempDir dir;
    const std::string path = WriteConfiguration(dir, units, listeningPort, server, 1);
    const std::string log = dir.File("logs/client.log");
    double startupMs = 0;
    for (auto _ : state) {
        int64_t begin = NowUs();
        int started = System_Initialize(path.c_str(), log.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        startupMs = (NowUs() - begin) / 1000.0;
        state.SetIterationTime(startupMs / 1000.0);
        if (started != 1) state.SkipWithError("System_Initialize failed");
        state.PauseTiming();
        // The first pass loads every unit's items; the passes after it poll once per unit.
        fake::WaitFor([&] { return server.StatusTimes().size() >= static_cast<size_t>(3 * units); }, 60000);
        std::vector<int64_t> times = server.StatusTimes();
        System_Terminate();
        state.ResumeTiming();
        if (times.size() >= static_cast<size_t>(3 * units)) {
            // The third pass: from its first query to its last, over the units after the first.
            const int64_t first = times[static_cast<size_t>(2 * units)];
            const int64_t last = times[static_cast<size_t>(3 * units - 1)];
            state.counters["pass_ms_per_unit"] =
                units > 1 ? (last - first) / 1000.0 / (units - 1) : 0.0;
            state.counters["poll_period_s"] =
                (times[static_cast<size_t>(2 * units)] - times[static_cast<size_t>(units)]) / 1e6;
        }
    }
    state.counters["startup_ms"] = startupMs;
}

// One client system with one unit for the picture benchmarks.
class PictureRig {
public:
    PictureRig() : listeningPort_(fake::FreeUdpPort()), server_(1, listeningPort_, Picture(1 << 20))
    {
        path_ = WriteConfiguration(dir_, 1, listeningPort_, server_, 3600);
        log_ = dir_.File("logs/client.log");
        started_ = System_Initialize(path_.c_str(), log_.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr) == 1;
    }
    ~PictureRig()
    {
        if (started_) System_Terminate();
    }
    bool Started() const { return started_; }
    UnitServer& Server() { return server_; }

private:
    fake::TempDir dir_;
    int listeningPort_;
    UnitServer server_;
    std::string path_;
    std::string log_;
    bool started_ = false;
};

void PictureThroughTheUnit(benchmark::State& state)
{
    PictureRig rig;
    if (!rig.Started()) return state.SkipWithError("System_Initialize failed");
    CUnit* unit = CSystem::GetCurrent()->GetUnitById(1);
    int64_t failures = 0;
    for (auto _ : state) {
        uint8_t* picture = nullptr;
        if (unit->GetIncidencePicture(1, 0, &picture) != (1 << 20)) ++failures;
        delete[] picture;
    }
    state.counters["failures"] = static_cast<double>(failures);
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}

void PictureByBareRequests(benchmark::State& state)
{
    PictureRig rig;
    if (!rig.Started()) return state.SkipWithError("System_Initialize failed");
    fake::UdpPeer client("127.0.0.1");
    fake::Bytes reply;
    std::vector<uint8_t> picture(1 << 20);
    int64_t failures = 0;
    for (auto _ : state) {
        uint32_t offset = 0;
        while (offset < picture.size()) {
            fake::Bytes request(4);
            PutU32(request, 0, offset);
            client.SendTo(fake::Encode(1, 0, 0, offset + 1, request), static_cast<uint16_t>(rig.Server().Port(1)),
                          HostOf(1).c_str());
            if (!client.Receive(reply, 2000) || reply.size() < 27) {
                ++failures;
                break;
            }
            uint32_t length = ReadU32(reply, 21);
            std::copy(reply.begin() + 25, reply.begin() + 25 + length, picture.begin() + offset);
            offset += length;
        }
        benchmark::DoNotOptimize(picture.data());
    }
    state.counters["failures"] = static_cast<double>(failures);
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}

}  // namespace

BENCHMARK(StartupAndMonitoring)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PictureThroughTheUnit)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PictureByBareRequests)->UseRealTime()->Unit(benchmark::kMicrosecond);
