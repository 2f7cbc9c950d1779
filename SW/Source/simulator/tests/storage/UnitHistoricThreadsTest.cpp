// The historic's lock: several threads saving into one historic at the size limit while others
// read its numbers; every item gets its own number and the index and sizes stay true.
// ctest-labels: threaded
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CHistoricSummaries.h"
#include "DetectionFixtures.h"
#include "IItem.h"

namespace fs = std::filesystem;

namespace {

// Stands in for a real summary: its file holds exactly the requested number of bytes, so disk use
// can be worked out in advance.
class SizedItem : public IItem {
public:
    explicit SizedItem(int64_t bytes) : bytes_(bytes) {}
    bool Save(const aString& folder, int32_t number) override
    {
        const aString name = MakeFileName(folder, number, "xml");
        std::ofstream out(name.CStr(), std::ios::binary | std::ios::trunc);
        out << std::string(static_cast<size_t>(bytes_), 's');
        out.close();
        AddFileName(name);
        // Kept so the test can see which number the historic handed out; it stays 0 if Save never
        // ran.
        number_ = number;
        return true;
    }
    int32_t number_ = 0;

private:
    int64_t bytes_;
};

TEST(HistoricThreadsTest, ConcurrentSavesGetDistinctNumbersAndKeepTheIndexTrue)
{
    TempFolder temp;
    MemoryLog log(aLog::LevelMessage);
    const std::string folder = temp.Path() + "/Summaries";
    CHistoricSummaries::SetFolderPath(folder.c_str());
    {
        // The block closes the stream, so the settings are on disk before Initialize reads them.
        std::ofstream globals(temp.Path() + "/Globals.ini");
        globals << "[Global]\nDiskSummarySize=1\n";
    }
    CHistoricSummaries historic;
    ASSERT_TRUE(historic.Initialize((temp.Path() + "/Globals.ini").c_str()));

    // 4 x 25 saves of 150 KiB come to 15000 KiB, far over the limit, so old files must be removed
    // while threads are still saving.
    const int kThreads = 4;
    const int kSaves = 25;
    // Sized before the threads start; each writer appends only to its own inner list, so no lock
    // is needed here.
    std::vector<std::vector<int32_t>> numbers(kThreads);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread reader([&] {
        while (!done.load()) {
            if (historic.GetOldest() > historic.GetNewest() || historic.GetSizeBytes() < 0 ||
                historic.GetSizeBytes() >= CHistoric::kMegabyte)
                failures.fetch_add(1);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads run.
        writers.emplace_back([&, t] {
            for (int i = 0; i < kSaves; ++i) {
                SizedItem item(150 * 1024);
                if (!historic.Save(&item))
                    failures.fetch_add(1);
                numbers[t].push_back(item.number_);
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    // Set only after the writers have joined, so the reader keeps polling throughout the saves.
    done.store(true);
    reader.join();

    EXPECT_EQ(0, failures.load());
    std::set<int32_t> all;
    for (const auto& list : numbers)
        all.insert(list.begin(), list.end());
    // 100 distinct numbers with lowest 1 and highest 100 leave no room for a gap or a duplicate.
    EXPECT_EQ(static_cast<size_t>(kThreads * kSaves), all.size());
    EXPECT_EQ(1, *all.begin());
    EXPECT_EQ(kThreads * kSaves, *all.rbegin());
    EXPECT_EQ(kThreads * kSaves, historic.GetNewest());

    // The index names the oldest file left, and the count is what the folder holds.
    const int64_t cluster = std::stoll(RunCommand("stat -f -c %s " + folder));
    int64_t onDisk = 0;
    int32_t oldestFile = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == "cache.dat")
            continue;
        // Rounds each file up to whole blocks: with 4096-byte blocks, 153600 bytes take 38 blocks,
        // or 155648 bytes.
        onDisk += (static_cast<int64_t>(entry.file_size()) + cluster - 1) / cluster * cluster;
        // stoi stops at the first non-digit, so the name must begin with the number.
        const int32_t number = std::stoi(name);
        if (oldestFile == 0 || number < oldestFile)
            oldestFile = number;
    }
    EXPECT_EQ(std::to_string(oldestFile) + "\n" + std::to_string(kThreads * kSaves) + "\n",
              TempFolder::Read(folder + "/cache.dat"));
    // The size is split into whole megabytes and a remainder; widening first keeps the product in
    // 64 bits.
    EXPECT_EQ(onDisk, int64_t{historic.GetSizeMegabytes()} * CHistoric::kMegabyte + historic.GetSizeBytes());
    EXPECT_LT(onDisk, CHistoric::kMegabyte);
    // The path belongs to the class, not to this historic, and would otherwise outlast the test.
    CHistoricSummaries::SetFolderPath("");
}

}  // namespace
