// ctest-labels: process faults
// MRSimu storing incidences under faults: killed with SIGKILL while it saves, then restarted on
// the same persistence folder; and saving into a file system that fills up and then has room
// again. The stored files are judged by xmllint, djpeg and cmp, never by the unit itself.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DetectionFixtures.h"
#include "FolderEntries.h"
#include "SampleFixtures.h"
#include "SimulatorProcess.h"

namespace {

namespace fs = std::filesystem;
using processtest::Bytes;
using processtest::SimulatorLayout;
using processtest::SimulatorProcess;
using foldertest::Entries;

constexpr uint32_t kUnitId = 1;
constexpr uint16_t kNotification = 1;
constexpr uint16_t kIncidenceEvent = 3;
constexpr uint16_t kStatusQuery = 34;
constexpr uint16_t kStatusResponse = 66;
constexpr int32_t kIncidenceMs = 60000;
constexpr int32_t kSaveMs = 30000;

// Red from the start and a vehicle crossing the stop line up the image every three seconds: several
// red-light incidences close together, each with three pictures and a video.
const char* const kScenario =
    "0,TRAFFICLIGHT,GREEN\n"
    "0,STATUS,1\n"
    "1000,TRAFFICLIGHT,AMBER\n"
    "1000,TRAFFICLIGHT,RED\n"
    "2000,VAN1,1,-8000\n"
    "3000,VAN1,1,40000\n"
    "0,CAR1,2,-8000\n"
    "3000,CAR1,2,40000\n"
    "0,VAN2,3,-8000\n"
    "3000,VAN2,3,40000\n"
    "0,CAR2,4,-8000\n"
    "3000,CAR2,4,40000\n"
    "0,TRUCK1,5,-8000\n"
    "3000,TRUCK1,5,40000\n"
    "1000,TRAFFICLIGHT,GREEN\n"
    "1000,STATUS,1\n";

// Leading "%.8d" of a stored name, 0 when the name has none.
uint32_t NumberOf(const std::string& name)
{
    if (name.size() < 9)
        return 0;
    for (size_t i = 0; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9')
            return 0;
    if (name[8] != '.' && name[8] != '_')
        return 0;
    return static_cast<uint32_t>(std::stoul(name.substr(0, 8)));
}

// The stored items of a folder: number -> their file names.
std::map<uint32_t, std::vector<std::string>> Items(const std::string& folder)
{
    std::map<uint32_t, std::vector<std::string>> items;
    for (const std::string& name : Entries(folder))
        if (const uint32_t number = NumberOf(name))
            items[number].push_back(name);
    return items;
}

uint32_t HighestNumber(const std::string& folder)
{
    const auto items = Items(folder);
    return items.empty() ? 0 : items.rbegin()->first;
}

// The two numbers of cache.dat; {0, 0} when it cannot be read.
std::pair<uint32_t, uint32_t> IndexRange(const std::string& folder)
{
    std::ifstream in(folder + "/cache.dat");
    uint32_t oldest = 0, newest = 0;
    if (!(in >> oldest >> newest))
        return {0, 0};
    return {oldest, newest};
}

// What is wrong with the file under a stored name, judged by the tools; empty when it is whole.
std::string JudgeFile(const std::string& folder, const std::string& name, const std::string& sampleVideo)
{
    const std::string path = folder + "/" + name;
    int status = -1;
    std::string output;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) {
        output = RunCommand("xmllint --noout " + ShellWord(path) + " 2>&1", &status);
    } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) {
        output = RunCommand("djpeg " + ShellWord(path) + " 2>&1 >/dev/null", &status);
    } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".avi") == 0) {
        output = RunCommand("cmp " + ShellWord(path) + " " + ShellWord(sampleVideo) + " 2>&1", &status);
    } else {
        return name + ": not a name an item has";
    }
    return status == 0 && output.empty() ? std::string() : name + ": " + output;
}

// Every file of the folder but cache.dat is a whole file of an item; the problems found.
std::vector<std::string> JudgeFolder(const std::string& folder, const std::string& sampleVideo)
{
    std::vector<std::string> problems;
    for (const std::string& name : Entries(folder)) {
        if (name == "cache.dat")
            continue;
        const std::string problem = JudgeFile(folder, name, sampleVideo);
        if (!problem.empty())
            problems.push_back(problem);
    }
    return problems;
}

// An item is complete when its description lists files that are all there.
bool IsComplete(const std::string& folder, uint32_t number)
{
    char name[32];
    std::snprintf(name, sizeof name, "%.8u.xml", number);
    const std::string xml = folder + "/" + name;
    if (!fs::exists(xml))
        return false;
    int status = -1;
    const std::string listed = RunCommand(
        "xmllint --xpath '//FileName/text()' " + ShellWord(xml) + " 2>/dev/null | tr -s ' \\n' '\\n\\n'", &status);
    std::istringstream in(listed);
    std::string file;
    int count = 0;
    while (in >> file) {
        if (!fs::exists(folder + "/" + file))
            return false;
        ++count;
    }
    return status == 0 && count >= 4;  // three pictures and the video
}

bool IsIncidenceEvent(const Bytes& frame) { return processtest::TypeOf(frame) == kIncidenceEvent && frame.size() >= 22; }

class Unit {
public:
    explicit Unit(SimulatorLayout& layout) : layout_(layout) {}

    bool Start()
    {
        central_.reset(new processtest::CentralPeer(layout_.CentralSystemPort(), layout_.ListeningPort(), kUnitId));
        if (!central_->IsReady() || !process_.Start(layout_.WorkFolder(), layout_.Arguments(), layout_.Root()))
            return false;
        Bytes notification;
        return central_->WaitFor([](const Bytes& frame) { return processtest::TypeOf(frame) == kNotification; },
                                 processtest::kStartMs, notification);
    }
    // The number of the first incidence event above after; 0 when none came in time.
    uint32_t WaitForIncidence(uint32_t after, int32_t timeoutMs = kIncidenceMs)
    {
        for (const Bytes& event : central_->Events())
            if (IsIncidenceEvent(event) && processtest::U32At(event, 17) > after)
                return processtest::U32At(event, 17);
        Bytes event;
        const auto match = [after](const Bytes& frame) {
            return IsIncidenceEvent(frame) && processtest::U32At(frame, 17) > after;
        };
        return central_->WaitFor(match, timeoutMs, event) ? processtest::U32At(event, 17) : 0;
    }
    // The highest incidence number announced so far.
    uint32_t NewestAnnounced() const
    {
        uint32_t newest = 0;
        for (const Bytes& event : central_->Events())
            if (IsIncidenceEvent(event))
                newest = std::max(newest, processtest::U32At(event, 17));
        return newest;
    }
    bool AnswersStatus()
    {
        Bytes status;
        return central_->Query(kStatusQuery, Bytes(), status) && processtest::TypeOf(status) == kStatusResponse;
    }
    // Waits until match holds, answering the unit's events meanwhile; false on time-out.
    bool WaitUntil(const std::function<bool()>& match, int32_t timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!match()) {
            if (std::chrono::steady_clock::now() > end || !process_.IsRunning())
                return false;
            Bytes ignored;
            central_->WaitFor([](const Bytes&) { return false; }, 20, ignored);
        }
        return true;
    }
    std::string Diagnostics() const
    {
        const std::string log = layout_.ReadLog();
        return "stderr:\n" + process_.Stderr() + "\nlog (tail):\n" + (log.size() > 5000 ? log.substr(log.size() - 5000) : log);
    }
    SimulatorProcess& Process() { return process_; }

private:
    SimulatorLayout& layout_;
    std::unique_ptr<processtest::CentralPeer> central_;
    SimulatorProcess process_;
};

bool PrepareLayout(SimulatorLayout& layout)
{
    if (!layout.IsReady())
        return false;
    std::ofstream(layout.Config("Simulation.ini"), std::ios::trunc) << kScenario;
    return sampletest::SetKey(layout.Config("Globals.ini"), "Global", "GenerateVideos", "1") &&
           sampletest::SetKey(layout.Config("Globals.ini"), "Global", "DiskIncidenceSize", "200");
}

std::string SampleVideo(const SimulatorLayout& layout) { return layout.Root() + "/Data/Simulator/Images/VideoRedLight.avi"; }

// A moment of a save: the name that appears in the folder (created or renamed to) just then.
struct KillMoment {
    const char* name;
    const char* suffix;     // after "%.8d" of the item being saved
    bool temporary;         // the hidden name the file is written under first
};

std::string Stored(uint32_t number, const std::string& suffix)
{
    char name[32];
    std::snprintf(name, sizeof name, "%.8u", number);
    return name + suffix;
}

bool HasTemporary(const std::vector<std::string>& entries)
{
    for (const std::string& name : entries)
        if (!name.empty() && name[0] == '.')
            return true;
    return false;
}

// Kills the process (SIGKILL) the moment the name appears in the folder; false when it did not
// appear within timeoutMs. Watched with inotify, so the kill lands within the save.
bool KillWhenNamed(SimulatorProcess& process, const std::string& folder, const std::string& name, int32_t timeoutMs)
{
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0)
        return false;
    if (::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(watch);
        return false;
    }
    bool seen = fs::exists(folder + "/" + name);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    alignas(struct inotify_event) char buffer[8192];
    while (!seen && std::chrono::steady_clock::now() < end && process.IsRunning()) {
        pollfd ready = {watch, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t length = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            if (event->len > 0 && name == event->name)
                seen = true;
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
    if (seen)
        process.Signal(SIGKILL);
    ::close(watch);
    process.Kill();
    return seen;
}

TEST(IncidenceFaults, KilledWhileSavingRestartsWithWholeItemsAndNumbersOn)
{
#ifndef KIT_MRSIMU_PATH
    GTEST_SKIP() << "MRSimu is not built";
#endif
    SimulatorLayout layout("DunmarrowPXPlus");
    ASSERT_TRUE(PrepareLayout(layout));
    const std::string folder = layout.PersistFolder() + "/Incidences";
    const std::string sample = SampleVideo(layout);
    const KillMoment moments[] = {
        {"the index being rewritten", "", true},
        {"the video being copied", ".avi", true},
        {"the second picture stored", "_2.jpg", false},
        {"the description being written", ".xml", true},
    };
    int caughtMidSave = 0;
    for (const KillMoment& moment : moments) {
        SCOPED_TRACE(moment.name);
        Unit unit(layout);
        ASSERT_TRUE(unit.Start()) << unit.Diagnostics();
        // Restarted on the folder, the unit has cleared what a kill left unfinished.
        EXPECT_FALSE(HasTemporary(Entries(folder))) << ::testing::PrintToString(Entries(folder));
        const std::vector<std::string> problems = JudgeFolder(folder, sample);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
        const uint32_t next = std::max(HighestNumber(folder), IndexRange(folder).second) + 1;
        const std::string stored = moment.suffix[0] == '\0' ? std::string("cache.dat") : Stored(next, moment.suffix);
        const std::string name = moment.temporary ? "." + stored + ".tmp" : stored;
        ASSERT_TRUE(KillWhenNamed(unit.Process(), folder, name, kIncidenceMs))
            << name << " never appeared; folder: " << ::testing::PrintToString(Entries(folder)) << "\n"
            << unit.Diagnostics();
        caughtMidSave += IsComplete(folder, next) ? 0 : 1;
    }
    // Whether a kill lands inside a save depends on how fast this test is woken: on a loaded machine
    // the save may be over first. The items must be whole either way; say how many were caught.
    RecordProperty("KillsInsideASave", caughtMidSave);
    if (caughtMidSave == 0)
        std::printf("[ NOTE     ] no kill landed before an item was finished\n");

    // A last run: the historic opens, every file under a stored name is whole, what a kill left
    // unfinished is gone, and the first new incidence takes the number after the newest complete item.
    uint32_t newestComplete = 0;
    for (const auto& item : Items(folder))
        if (IsComplete(folder, item.first))
            newestComplete = item.first;
    // On a slow build every kill may land inside a save: then nothing is stored whole and the numbers start at 1.
    if (newestComplete == 0)
        std::printf("[ NOTE     ] every kill landed inside a save\n");
    Unit unit(layout);
    ASSERT_TRUE(unit.Start()) << unit.Diagnostics();
    EXPECT_FALSE(HasTemporary(Entries(folder))) << ::testing::PrintToString(Entries(folder));
    const std::vector<std::string> problems = JudgeFolder(folder, sample);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    const uint32_t first = unit.WaitForIncidence(0);
    ASSERT_NE(first, 0u) << unit.Diagnostics();
    EXPECT_EQ(first, newestComplete + 1) << "index " << IndexRange(folder).first << ".." << IndexRange(folder).second
                                         << ", highest file " << HighestNumber(folder);
    ASSERT_TRUE(unit.WaitUntil([&]() { return IsComplete(folder, first); }, kSaveMs))
        << ::testing::PrintToString(Entries(folder)) << "\n" << unit.Diagnostics();
    if (newestComplete != 0) {
        EXPECT_TRUE(IsComplete(folder, newestComplete)) << "item " << newestComplete << " kept";
    }
    unit.Process().Kill();
}

// A tmpfs mounted on an empty folder for the test's time; unmounted in every path.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& folder, const std::string& size) : folder_(folder)
    {
        ::mkdir(folder.c_str(), 0700);
        const std::string options = "size=" + size + ",mode=0700";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~SmallFileSystem()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool IsMounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

    // Writes a filler file until the file system refuses more, then shrinks it to leave room bytes.
    bool Fill(int64_t room)
    {
        const std::string path = FillerPath();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return false;
        std::vector<char> block(65536, 'f');
        int64_t size = 0;
        for (;;) {
            const size_t written = std::fwrite(block.data(), 1, block.size(), file);
            size += static_cast<int64_t>(written);
            if (written < block.size() || std::fflush(file) != 0)
                break;
        }
        std::fclose(file);
        size = std::min(size, static_cast<int64_t>(fs::file_size(path)));
        if (room > 0) {
            std::error_code error;
            fs::resize_file(path, static_cast<uintmax_t>(std::max<int64_t>(size - room, 0)), error);
            if (error)
                return false;
        }
        return true;
    }
    void Empty() { fs::remove(FillerPath()); }

private:
    std::string FillerPath() const { return folder_ + "/filler"; }
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

uint64_t ItemBytes(const std::string& folder, uint32_t number)
{
    uint64_t bytes = 0;
    const auto items = Items(folder);
    const auto item = items.find(number);
    if (item != items.end())
        for (const std::string& name : item->second)
            bytes += fs::file_size(folder + "/" + name);
    return bytes;
}

bool LogHasAfter(const std::string& log, size_t from, const std::string& text)
{
    return log.size() > from && log.find(text, from) != std::string::npos;
}

TEST(IncidenceFaults, AFullDiskFailsSavesKeepsWhatWasStoredAndRecovers)
{
#ifndef KIT_MRSIMU_PATH
    GTEST_SKIP() << "MRSimu is not built";
#endif
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    SimulatorLayout layout("DunmarrowPXPlus");
    ASSERT_TRUE(PrepareLayout(layout));
    SmallFileSystem disk(layout.PersistFolder(), "8m");
    if (!disk.IsMounted())
        GTEST_SKIP() << "tmpfs mount refused: " << disk.Error();
    const std::string folder = layout.PersistFolder() + "/Incidences";
    const std::string sample = SampleVideo(layout);

    Unit unit(layout);
    ASSERT_TRUE(unit.Start()) << unit.Diagnostics();
    const uint32_t first = unit.WaitForIncidence(0);
    ASSERT_NE(first, 0u) << unit.Diagnostics();
    ASSERT_TRUE(unit.WaitUntil([&]() { return IsComplete(folder, first); }, kSaveMs)) << unit.Diagnostics();
    const uint64_t itemBytes = ItemBytes(folder, first);
    ASSERT_GT(itemBytes, 100000u);
    const std::map<uint32_t, std::vector<std::string>> storedBefore = Items(folder);
    std::map<std::string, std::string> contents;
    for (const auto& item : storedBefore)
        for (const std::string& name : item.second)
            contents[name] = TempFolder::Read(folder + "/" + name);

    // Each row: the disk full but for some room until a save has failed, then room again.
    struct Room {
        int64_t bytes;
        const char* what;
    };
    const Room rooms[] = {
        {0, "nothing: not even the index"},
        {static_cast<int64_t>(itemBytes / 2), "the index and part of an item"},
        {static_cast<int64_t>(itemBytes) - 40000, "all of an item but a little"},
    };
    for (const Room& room : rooms) {
        SCOPED_TRACE(room.what);
        ASSERT_TRUE(disk.Fill(room.bytes));
        const size_t logFrom = layout.ReadLog().size();
        const uint32_t announced = unit.NewestAnnounced();
        ASSERT_TRUE(unit.WaitUntil(
            [&]() {
                const std::string log = layout.ReadLog();
                return LogHasAfter(log, logFrom, "Can't save item.") ||
                       LogHasAfter(log, logFrom, "Historic.Save can't write file");
            },
            kIncidenceMs))
            << unit.Diagnostics();
        const std::string log = layout.ReadLog().substr(logFrom);
        // The failed incidence is still announced, and the unit goes on answering.
        EXPECT_NE(unit.WaitForIncidence(announced), 0u) << unit.Diagnostics();
        EXPECT_TRUE(unit.AnswersStatus()) << unit.Diagnostics();

        // What was stored before is untouched; no temporary file and no part of a failed item is left.
        for (const auto& file : contents)
            EXPECT_TRUE(TempFolder::Read(folder + "/" + file.first) == file.second) << file.first << " changed";
        const std::vector<std::string> problems = JudgeFolder(folder, sample);
        EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
        EXPECT_FALSE(HasTemporary(Entries(folder))) << ::testing::PrintToString(Entries(folder));
        // A failed item may leave whole pictures behind, but never a description: no item is listed
        // with files it does not have.
        for (const auto& item : Items(folder)) {
            if (fs::exists(folder + "/" + Stored(item.first, ".xml"))) {
                EXPECT_TRUE(IsComplete(folder, item.first)) << "item " << item.first << " half stored: "
                                                            << ::testing::PrintToString(item.second) << "\n" << log;
            }
        }

        // Room again: the next saves succeed and number on.
        disk.Empty();
        const uint32_t latest = std::max(unit.NewestAnnounced(), IndexRange(folder).second);
        const uint32_t recovered = unit.WaitForIncidence(latest);
        ASSERT_NE(recovered, 0u) << unit.Diagnostics();
        ASSERT_TRUE(unit.WaitUntil([&]() { return IsComplete(folder, recovered); }, kSaveMs))
            << ::testing::PrintToString(Entries(folder)) << "\n" << unit.Diagnostics();
        EXPECT_TRUE(JudgeFolder(folder, sample).empty()) << ::testing::PrintToString(JudgeFolder(folder, sample));
        for (const auto& file : contents)
            EXPECT_TRUE(TempFolder::Read(folder + "/" + file.first) == file.second) << file.first << " changed";
        for (const auto& item : Items(folder))
            for (const std::string& name : item.second)
                if (contents.count(name) == 0 && IsComplete(folder, item.first))
                    contents[name] = TempFolder::Read(folder + "/" + name);
    }
    EXPECT_TRUE(unit.AnswersStatus()) << unit.Diagnostics();
    unit.Process().Kill();
}

}  // namespace
