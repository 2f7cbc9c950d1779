// ctest-labels: threaded faults
// The local historic of an application whose disk fills up: the library, loaded in this process and
// supervising a fake unit that announces incidences with pictures and a video, stores into a small
// tmpfs left with more or less room; the stores fail with their lines, what was stored stays, the
// exports go on answering, and once there is room again the next incidence is stored whole.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ClientConfig.h"
#include "FakeUnit.h"
#include "FolderEntries.h"
#include "HistoricFiles.h"
#include "Kelto.h"
#include "KeltoExports.h"
#include "SessionUnit.h"

namespace {

namespace fs = std::filesystem;
using fake::Bytes;
using fake::CacheRange;
using fake::IsTemporary;
using fake::Stored;
using foldertest::Entries;
using fake::SessionUnit;

std::atomic<int> incidencesSeen{0};
void OnIncidence(KeltoIncidence*) { incidencesSeen.fetch_add(1); }
std::atomic<int> summariesSeen{0};
void OnSummary(KeltoSummary*) { summariesSeen.fetch_add(1); }
void OnRealTime(KeltoRealTimeInformation*) {}

// A tmpfs mounted on a new folder for the test's time; unmounted in every path.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& folder, const std::string& size) : folder_(folder)
    {
        mkdir(folder.c_str(), 0700);
        const std::string options = "size=" + size + ",mode=0700";
        if (mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~SmallFileSystem()
    {
        if (mounted_)
            umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool IsMounted() const { return mounted_; }
    const std::string& Error() const { return error_; }
    // A filler file written until the file system refuses more, then cut to leave room bytes free.
    bool Fill(int64_t room)
    {
        std::FILE* file = std::fopen(FillerPath().c_str(), "wb");
        if (file == nullptr)
            return false;
        std::vector<char> block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), file) == block.size() && std::fflush(file) == 0) {
        }
        std::fclose(file);
        const int64_t size = static_cast<int64_t>(fs::file_size(FillerPath()));
        std::error_code error;
        fs::resize_file(FillerPath(), static_cast<uintmax_t>(std::max<int64_t>(size - room, 0)), error);
        return !error && size > room;
    }
    void Empty() { fs::remove(FillerPath()); }

private:
    std::string FillerPath() const { return folder_ + "/filler"; }
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

// The numbers of the incidences the library's historic export lists.
std::vector<int32_t> ListedThroughExports(KeltoUnit* unit)
{
    std::vector<int32_t> numbers;
    KeltoHistoricIncidences* historic = K(Unit_get_HistoricIncidences)(unit);
    if (historic == nullptr)
        return numbers;
    K(HistoricIncidences_MoveFirst)(historic);
    for (;;) {
        KeltoIncidence* current = K(HistoricIncidences_get_Current)(historic);
        if (current == nullptr)
            break;
        numbers.push_back(K(Incidence_get_Id)(current));
        K(Incidence_Release)(current);
        if (!K(HistoricIncidences_MoveNext)(historic))
            break;
    }
    return numbers;
}

std::string ItemProblems(const std::string& folder, int32_t number)
{
    std::string problems;
    for (int n = 1; n <= 2; ++n) {
        const Bytes& served = SessionUnit::Picture(n - 1);
        if (fake::ReadFile(folder + "/" + Stored(number, "_" + std::to_string(n) + ".jpg")) !=
            std::string(served.begin(), served.end()))
            problems += Stored(number, "_") + std::to_string(n) + ".jpg differs; ";
    }
    if (fake::ReadFile(folder + "/" + Stored(number, ".avi")) !=
        std::string(SessionUnit::Video().begin(), SessionUnit::Video().end()))
        problems += Stored(number, ".avi") + " differs; ";
    if (!fs::exists(folder + "/" + Stored(number, ".txt")))
        problems += Stored(number, ".txt") + " missing; ";
    return problems;
}

TEST(HistoricFullDisk, AFullDiskFailsTheStoreKeepsWhatWasStoredAndRecovers)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    ASSERT_NE(fake::KeltoLibrary(), nullptr) << dlerror();
    fake::TempDir dir;
    SmallFileSystem disk(dir.Path() + "/Unit01", "2m");
    if (!disk.IsMounted())
        GTEST_SKIP() << "tmpfs mount refused: " << disk.Error();
    const std::string folder = dir.Path() + "/Unit01/Incidences";
    const std::string logPath = dir.File("client.log");
    const uint16_t port = fake::FreeUdpPort();
    SessionUnit served("127.0.0.2");
    served.SetListeningPort(port);
    fake::UdpPeer silent("127.0.0.3");
    fake::ClientConfig config(port, served.Port(), silent.Port());
    config.Set("Units/MonitoringPeriod", 3600);
    config.Set("Global/HistoricIncidenceSize", 1000);
    config.Write(dir.File("client.ini"));
    incidencesSeen = 0;
    ASSERT_EQ(K(System_Initialize)(dir.File("client.ini").c_str(), logPath.c_str(), &OnRealTime, &OnIncidence,
                                   &OnSummary, nullptr, nullptr),
              1);
    struct Ending {
        ~Ending() { K(System_Terminate)(); }
    } ending;
    KeltoUnit* unit = K(System_get_Units_Id)(1);
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(fake::WaitFor([&] { return K(Unit_get_Detectors_Count)(unit) == SessionUnit::kDetectorsCount; }))
        << fake::ReadFile(logPath);
    // The incidence event until the library has delivered one more (a datagram may be lost).
    const auto announce = [&](int count) {
        for (int attempt = 0; attempt < 3 && incidencesSeen.load() < count; ++attempt) {
            served.SendIncidence(true);
            fake::WaitFor([&] { return incidencesSeen.load() >= count; }, 10000);
        }
        return incidencesSeen.load() >= count;
    };
    ASSERT_TRUE(announce(1)) << fake::ReadFile(logPath);
    ASSERT_EQ(ItemProblems(folder, 1), "");
    std::map<std::string, std::string> before;
    for (const std::string& name : Entries(folder))
        before[name] = fake::ReadFile(folder + "/" + name);

    // Each row: the disk full but for some room, an incidence announced, then room again and one more.
    struct Room {
        int64_t bytes;
        const char* what;
    };
    const Room rooms[] = {
        {0, "nothing"},
        {60 * 1024, "part of the video download"},
        {180 * 1024, "the video and part of the pictures"},
        {204 * 1024, "the video and the pictures, hardly the text"},
    };
    int stored = 1;
    for (const Room& room : rooms) {
        SCOPED_TRACE(room.what);
        ASSERT_TRUE(disk.Fill(room.bytes));
        const size_t logFrom = fake::ReadFile(logPath).size();
        const int delivered = incidencesSeen.load();
        served.SendIncidence(true);
        // Either the store fails with its line, or the incidence is delivered.
        ASSERT_TRUE(fake::WaitFor(
            [&] {
                const std::string log = fake::ReadFile(logPath);
                return incidencesSeen.load() > delivered ||
                       (log.size() > logFrom && (log.find("can't save file", logFrom) != std::string::npos ||
                                                 log.find("can't write cache.dat", logFrom) != std::string::npos));
            },
            20000))
            << fake::ReadFile(logPath).substr(logFrom);
        fake::WaitFor([&] { return incidencesSeen.load() > delivered; }, 500);
        const std::string lines = fake::ReadFile(logPath).substr(logFrom);
        if (incidencesSeen.load() > delivered) {
            // Stored after all: whole, with its video or, when the download failed, without one.
            ++stored;
            const std::string text = fake::ReadFile(folder + "/" + Stored(stored, ".txt"));
            EXPECT_FALSE(text.empty()) << lines;
            if (fs::exists(folder + "/" + Stored(stored, ".avi"))) {
                EXPECT_EQ(ItemProblems(folder, stored), "") << lines;
            } else {
                EXPECT_NE(lines.find("Can't receive video from Incidence 42"), std::string::npos) << lines;
            }
        } else {
            EXPECT_FALSE(fs::exists(folder + "/" + Stored(stored + 1, ".txt"))) << lines;
        }
        for (const auto& file : before)
            EXPECT_TRUE(fake::ReadFile(folder + "/" + file.first) == file.second) << file.first << " changed";
        for (const std::string& name : Entries(folder))
            EXPECT_FALSE(IsTemporary(name)) << name << " left\n" << lines;
        // Still serving: the exports answer and list what was stored.
        EXPECT_EQ(ListedThroughExports(unit).size(), static_cast<size_t>(stored)) << lines;
        EXPECT_EQ(K(Unit_get_Detectors_Count)(unit), SessionUnit::kDetectorsCount);

        // Room again: the next incidence is stored whole under the next number.
        disk.Empty();
        ASSERT_TRUE(announce(incidencesSeen.load() + 1)) << fake::ReadFile(logPath).substr(logFrom);
        ++stored;
        EXPECT_EQ(ItemProblems(folder, stored), "") << lines;
        EXPECT_EQ(CacheRange(folder), (std::pair<int32_t, int32_t>{1, stored}));
        EXPECT_EQ(ListedThroughExports(unit).size(), static_cast<size_t>(stored));
        for (const std::string& name : Entries(folder))
            before[name] = fake::ReadFile(folder + "/" + name);
    }
    EXPECT_EQ(ItemProblems(folder, 1), "");

    // The summaries' historic on the same disk: refused while it is full, stored once there is room.
    const std::string summaries = dir.Path() + "/Unit01/Summaries";
    ASSERT_TRUE(disk.Fill(0));
    const size_t logFrom = fake::ReadFile(logPath).size();
    summariesSeen = 0;
    served.SendSummary();
    ASSERT_TRUE(fake::WaitFor(
        [&] {
            const std::string log = fake::ReadFile(logPath);
            return log.size() > logFrom &&
                   log.find("Unit 1, Summary (detector 10): can't save file", logFrom) != std::string::npos;
        },
        20000))
        << fake::ReadFile(logPath).substr(logFrom);
    EXPECT_EQ(summariesSeen.load(), 0);
    EXPECT_TRUE(Entries(summaries).empty()) << ::testing::PrintToString(Entries(summaries));
    disk.Empty();
    for (int attempt = 0; attempt < 3 && summariesSeen.load() == 0; ++attempt) {
        served.SendSummary();
        fake::WaitFor([&] { return summariesSeen.load() > 0; }, 10000);
    }
    ASSERT_EQ(summariesSeen.load(), 1) << fake::ReadFile(logPath).substr(logFrom);
    EXPECT_EQ(Entries(summaries), (std::vector<std::string>{"00000001.txt", "cache.dat"}));
    EXPECT_EQ(CacheRange(summaries), (std::pair<int32_t, int32_t>{1, 1}));
}

}  // namespace
