// ctest-labels: process faults
// The local historic of an application under faults: the application (a child process that loads
// libKelto.so and supervises a fake unit announcing incidences with pictures and a video) is killed
// with SIGKILL while the library stores the downloads, then the historic folder is opened again.
// The stored files are held against the bytes the fake unit served.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CHistoricIncidences.h"
#include "CIncidence.h"
#include "ClientConfig.h"
#include "FakeUnit.h"
#include "FolderEntries.h"
#include "HistoricFiles.h"
#include "Kelto.h"
#include "SessionUnit.h"

#ifndef KIT_KELTO_PATH
#error "KIT_KELTO_PATH must name libKelto.so"
#endif

namespace {

namespace fs = std::filesystem;
using fake::Bytes;
using fake::CacheRange;
using fake::IsTemporary;
using fake::Stored;
using foldertest::Entries;
using fake::SessionUnit;

constexpr int kWatchMs = 30000;

std::atomic<int> incidencesSeen{0};
void OnIncidence(KeltoIncidence*) { incidencesSeen.fetch_add(1); }
void OnSummary(KeltoSummary*) {}
void OnRealTime(KeltoRealTimeInformation*) {}

template <class T>
T Export(void* library, const char* name)
{
    return reinterpret_cast<T>(dlsym(library, name));
}

// The application: starts the library on the configuration, then has the fake unit announce one
// incidence after another, each once the last was delivered. Never returns.
[[noreturn]] void RunApplication(const std::string& configPath, const std::string& logPath, uint16_t listeningPort)
{
    void* library = dlopen(KIT_KELTO_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        _exit(10);
    auto initialize = Export<decltype(&System_Initialize)>(library, "System_Initialize");
    if (initialize == nullptr)
        _exit(11);
    SessionUnit unit("127.0.0.2");
    unit.SetListeningPort(listeningPort);
    fake::UdpPeer silent("127.0.0.3");
    fake::ClientConfig config(listeningPort, unit.Port(), silent.Port());
    config.Set("Units/MonitoringPeriod", 3600);
    config.Set("Global/HistoricIncidenceSize", 1000);
    config.Write(configPath);
    if (initialize(configPath.c_str(), logPath.c_str(), &OnRealTime, &OnIncidence, &OnSummary, nullptr, nullptr) != 1)
        _exit(12);
    for (;;) {
        const int before = incidencesSeen.load();
        unit.SendIncidence(true);
        fake::WaitFor([&] { return incidencesSeen.load() > before; }, 3000);
    }
}

// The application as a child process, killed (SIGKILL) and reaped when the object goes.
class Application {
public:
    Application(const std::string& folder) : folder_(folder) {}
    ~Application() { Kill(); }
    bool Start()
    {
        const uint16_t port = fake::FreeUdpPort();
        const std::string config = folder_ + "/client.ini";
        const std::string log = folder_ + "/client.log";
        pid_ = fork();
        if (pid_ == 0)
            RunApplication(config, log, port);
        return pid_ > 0;
    }
    void Kill()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // True while the child runs; reaps it once it has ended.
    bool IsRunning()
    {
        if (pid_ <= 0)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            exitStatus_ = status;
            return false;
        }
        return true;
    }
    pid_t Pid() const { return pid_; }
    int ExitStatus() const { return exitStatus_; }

private:
    std::string folder_;
    pid_t pid_ = -1;
    int exitStatus_ = -1;
};

// Numbers of the text files in their stored form.
std::set<int32_t> TextNumbers(const std::string& folder)
{
    std::set<int32_t> numbers;
    for (const std::string& name : Entries(folder))
        if (name.size() == 12 && name.compare(8, 4, ".txt") == 0 &&
            std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
            numbers.insert(std::stoi(name.substr(0, 8)));
    return numbers;
}

// Kills the application the moment the name (or, not exact, a name starting with prefix) appears in the folder (created or
// renamed to); false when none appeared in time.
bool KillWhenNamed(Application& application, const std::string& folder, const std::string& prefix, bool exact,
                   int timeoutMs)
{
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0)
        return false;
    if (inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        close(watch);
        return false;
    }
    bool seen = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    alignas(struct inotify_event) char buffer[8192];
    while (!seen && std::chrono::steady_clock::now() < end && application.IsRunning()) {
        pollfd ready = {watch, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t length = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            const std::string name = event->len > 0 ? event->name : "";
            if (exact ? name == prefix : name.compare(0, prefix.size(), prefix) == 0)
                seen = true;
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
    if (seen)
        kill(application.Pid(), SIGKILL);
    close(watch);
    application.Kill();
    return seen;
}

struct Listing {
    std::vector<int32_t> numbers;
    std::vector<std::string> problems;
};

// Opens the folder as the library does and walks every item: each must be whole, its two
// pictures and its video equal to what the unit served.
Listing ListHistoric(const std::string& folder)
{
    Listing listing;
    CHistoricIncidences historic;
    historic.Initialize((folder + "/").c_str(), 1000, 1);
    historic.MoveFirst();
    for (CItem* item = historic.GetCurrent(); item != nullptr; item = historic.GetCurrent()) {
        CIncidence* incidence = static_cast<CIncidence*>(item);
        const int32_t number = item->GetNumber();
        listing.numbers.push_back(number);
        if (incidence->GetImagesCount() != 2)
            listing.problems.push_back(Stored(number, ": ") + std::to_string(incidence->GetImagesCount()) + " pictures");
        for (int n = 1; n <= 2; ++n) {
            const std::string bytes = fake::ReadFile(folder + "/" + Stored(number, "_" + std::to_string(n) + ".jpg"));
            const Bytes& served = SessionUnit::Picture(n - 1);
            if (bytes != std::string(served.begin(), served.end()))
                listing.problems.push_back(Stored(number, "_") + std::to_string(n) + ".jpg: " +
                                           std::to_string(bytes.size()) + " bytes, not the picture served");
        }
        const std::string video = fake::ReadFile(folder + "/" + Stored(number, ".avi"));
        if (incidence->GetVideoLocation().IsEmpty() ||
            video != std::string(SessionUnit::Video().begin(), SessionUnit::Video().end()))
            listing.problems.push_back(Stored(number, ".avi: ") + std::to_string(video.size()) +
                                       " bytes, not the video served");
        item->Release();
        if (!historic.MoveNext())
            break;
    }
    for (const std::string& name : Entries(folder))
        if (IsTemporary(name))
            listing.problems.push_back(name + ": a temporary file left after the opening");
    historic.Terminate();
    return listing;
}

struct KillMoment {
    const char* name;
    const char* suffix;  // after "%.8d" of the item being stored; empty: any download
    bool exact;          // the name itself, else any name it begins
};

TEST(HistoricCrash, KilledWhileStoringDownloadsReopensWithWholeItemsAndNumbersOn)
{
    fake::TempDir dir;
    const std::string folder = dir.Path() + "/Unit01/Incidences";
    const KillMoment moments[] = {
        {"a video being downloaded", "", false},
        {"a picture being staged", "_1.jpg.", false},
        {"the video taken under its stored name", ".avi", true},
        {"the text being staged", ".txt.", false},
        {"the text renamed into place", ".txt", true},
        {"the first picture renamed into place", "_1.jpg", true},
    };
    int caughtMidStore = 0;
    for (const KillMoment& moment : moments) {
        SCOPED_TRACE(moment.name);
        const std::set<int32_t> stored = TextNumbers(folder);
        const int32_t next = std::max(CacheRange(folder).second, stored.empty() ? 0 : *stored.rbegin()) + 1;
        Application application(dir.Path());
        ASSERT_TRUE(application.Start());
        ASSERT_TRUE(fake::WaitFor([&] { return fs::exists(folder) || !application.IsRunning(); }, kWatchMs));
        ASSERT_TRUE(application.IsRunning()) << "the application ended with status " << application.ExitStatus()
                                             << "\n" << fake::ReadFile(dir.Path() + "/client.log");
        const std::string prefix = moment.suffix[0] == '\0' ? std::string("download-") : Stored(next, moment.suffix);
        ASSERT_TRUE(KillWhenNamed(application, folder, prefix, moment.exact, kWatchMs))
            << prefix << " never appeared; folder: " << ::testing::PrintToString(Entries(folder)) << "\n"
            << fake::ReadFile(dir.Path() + "/client.log");
        caughtMidStore += fs::exists(folder + "/" + Stored(next, ".txt")) ? 0 : 1;

        const Listing listing = ListHistoric(folder);
        EXPECT_TRUE(listing.problems.empty()) << ::testing::PrintToString(listing.problems);
        // Every whole text file in the range is listed, and nothing else.
        const std::set<int32_t> texts = TextNumbers(folder);
        EXPECT_EQ(std::set<int32_t>(listing.numbers.begin(), listing.numbers.end()), texts);
    }
    EXPECT_GT(caughtMidStore, 0) << "no kill landed before an item was finished";

    // A last run numbers on after everything stored: its first item takes the next number.
    const std::set<int32_t> stored = TextNumbers(folder);
    ASSERT_FALSE(stored.empty()) << "some items were stored whole between the kills";
    const int32_t expected = std::max(CacheRange(folder).second, *stored.rbegin()) + 1;
    Application application(dir.Path());
    ASSERT_TRUE(application.Start());
    ASSERT_TRUE(fake::WaitFor([&] { return CacheRange(folder).second >= expected || !application.IsRunning(); },
                              kWatchMs))
        << fake::ReadFile(dir.Path() + "/client.log");
    application.Kill();
    EXPECT_TRUE(fs::exists(folder + "/" + Stored(expected, ".txt"))) << ::testing::PrintToString(Entries(folder));
    for (int32_t number : stored)
        EXPECT_TRUE(fs::exists(folder + "/" + Stored(number, ".txt"))) << "item " << number << " kept";
    const Listing listing = ListHistoric(folder);
    EXPECT_TRUE(listing.problems.empty()) << ::testing::PrintToString(listing.problems);
    EXPECT_FALSE(listing.numbers.empty());
    if (!listing.numbers.empty()) {
        EXPECT_GE(listing.numbers.back(), expected);
    }
}

}  // namespace
