// ctest-labels: e2e threaded
// A real MRSimu that cannot write large files for a while (its file size limit lowered to 2 KB with
// SIGXFSZ ignored, as a nearly full disk would refuse them): its saves fail with their log lines, what it
// stored before is kept, it goes on answering its central system, and once the limit is raised again its next
// saves succeed.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "ClientConfig.h"
#include "E2eHelpers.h"
#include "FakeUnit.h"
#include "FolderEntries.h"
#include "KeltoLibrary.h"
#include "SampleFixtures.h"
#include "SimulatorProcess.h"

namespace {

const char* const kScenario = e2e::kTwoVansOnRed;

// Number -> file name -> content, of the numbered files of a folder.
std::map<int, std::map<std::string, std::string>> Items(const std::string& folder)
{
    std::map<int, std::map<std::string, std::string>> items;
    for (const std::string& name : foldertest::Entries(folder)) {
        if (name.size() < 12 || name.find_first_not_of("0123456789") != 8)
            continue;
        items[std::atoi(name.substr(0, 8).c_str())][name] = fake::ReadFile(folder + "/" + name);
    }
    return items;
}

// Numbers whose description is there and names only files that are there.
std::set<int> Complete(const std::map<int, std::map<std::string, std::string>>& items)
{
    std::set<int> complete;
    for (const auto& item : items) {
        char xml[16];
        std::snprintf(xml, sizeof xml, "%.8d.xml", item.first);
        const auto description = item.second.find(xml);
        if (description == item.second.end())
            continue;
        bool whole = true;
        for (size_t at = description->second.find("<FileName>"); at != std::string::npos;
             at = description->second.find("<FileName>", at + 1)) {
            const size_t end = description->second.find("</FileName>", at);
            const std::string name = description->second.substr(at + 10, end - at - 10);
            whole = whole && item.second.count(name) != 0;
        }
        if (whole)
            complete.insert(item.first);
    }
    return complete;
}

bool SetFileSizeLimit(pid_t pid, rlim_t limit)
{
    struct rlimit value;
    if (::prlimit(pid, RLIMIT_FSIZE, nullptr, &value) != 0)
        return false;
    value.rlim_cur = limit;
    return ::prlimit(pid, RLIMIT_FSIZE, &value, nullptr) == 0;
}

class FullDiskTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        simulator_.Kill();
        if (HasFailure() && layout_)
            std::fprintf(stderr, "%s\n", layout_->ReadLog().c_str());
    }

    // Waits until a complete item that is not in before appears; its number, or 0.
    int WaitForNewItem(const std::set<int>& before, int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            for (int number : Complete(Items(incidences_)))
                if (before.count(number) == 0)
                    return number;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }

    std::unique_ptr<processtest::SimulatorLayout> layout_;
    processtest::SimulatorProcess simulator_;
    std::string incidences_;
};

TEST_F(FullDiskTest, SavesFailWhileNothingFitsAndSucceedOnceSpaceIsBack)
{
    layout_.reset(new processtest::SimulatorLayout("DunmarrowPXPlus"));
    ASSERT_TRUE(layout_->IsReady());
    fake::WriteFile(layout_->Config("Simulation.ini"), kScenario);
    // Errors only: the log and the standard error stay small enough to be written under the limit.
    ASSERT_TRUE(sampletest::SetKey(layout_->Config("Globals.ini"), "Global", "LogLevel", "3"));
    incidences_ = layout_->PersistFolder() + "/Incidences";
    processtest::CentralPeer central(layout_->CentralSystemPort(), layout_->ListeningPort(), 1);
    ASSERT_TRUE(central.IsReady());

    // SIGXFSZ ignored in the child: a write past the limit fails with EFBIG instead of killing it.
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    const bool started = simulator_.Start(layout_->WorkFolder(), layout_->Arguments(), layout_->Root());
    ::sigaction(SIGXFSZ, &previous, nullptr);
    ASSERT_TRUE(started);
    const pid_t pid = simulator_.Pid();

    const int first = WaitForNewItem({}, 40000);
    ASSERT_NE(first, 0) << "no incidence stored before the disk filled";
    const auto stored = Items(incidences_);

    ASSERT_TRUE(SetFileSizeLimit(pid, 2048));
    ASSERT_TRUE(simulator_.WaitForText(layout_->LogPath(), "Can't save item.", 40000))
        << "no failed save logged while nothing fitted";
    EXPECT_NE(layout_->ReadLog().find("Incidence.Save: Can't create file"), std::string::npos);
    // Still serving its central system.
    processtest::Bytes response;
    ASSERT_TRUE(central.Query(32, {}, response));
    EXPECT_EQ(processtest::TypeOf(response), 64);
    // What was stored before is there, byte for byte.
    const auto during = Items(incidences_);
    for (const auto& item : stored)
        if (Complete(stored).count(item.first)) {
            EXPECT_EQ(during.count(item.first) ? during.at(item.first) : decltype(item.second)(), item.second)
                << "item " << item.first << " changed while the disk was full";
        }

    ASSERT_TRUE(SetFileSizeLimit(pid, RLIM_INFINITY));
    const std::set<int> before = Complete(Items(incidences_));
    const int next = WaitForNewItem(before, 40000);
    EXPECT_NE(next, 0) << "no save succeeded once space was back";
    EXPECT_GT(next, first);
    const auto after = Items(incidences_);
    EXPECT_EQ(after.at(first), stored.at(first));
    int exitCode = -1;
    EXPECT_FALSE(simulator_.WaitForExit(0, &exitCode)) << "MRSimu ended with " << exitCode;
}

// The library under the same limit, in the application's own process: downloads that cannot be stored fail
// with their log lines, the incidences stored before stay as they were, queries go on, and once the limit is
// raised again incidences are stored and delivered.
class LibraryFullDiskTest : public FullDiskTest {
protected:
    void TearDown() override
    {
        struct rlimit value;
        if (::getrlimit(RLIMIT_FSIZE, &value) == 0) {
            value.rlim_cur = value.rlim_max;
            ::setrlimit(RLIMIT_FSIZE, &value);
        }
        if (ignoring_)
            ::sigaction(SIGXFSZ, &previous_, nullptr);
        e2e::Callbacks::Get().ReleaseAll();
        if (initialized_)
            K(System_Terminate)();
        FullDiskTest::TearDown();
    }

    bool initialized_ = false;
    bool ignoring_ = false;
    struct sigaction previous_ {};
};

TEST_F(LibraryFullDiskTest, DownloadsFailWhileNothingFitsAndAreStoredOnceSpaceIsBack)
{
    ASSERT_NE(e2e::KeltoLibrary(), nullptr) << dlerror();
    layout_.reset(new processtest::SimulatorLayout("DunmarrowPXPlus"));
    ASSERT_TRUE(layout_->IsReady());
    fake::WriteFile(layout_->Config("Simulation.ini"), kScenario);
    const std::string client = layout_->Root() + "/client";
    ASSERT_EQ(::mkdir(client.c_str(), 0700), 0);
    fake::ClientConfig config = e2e::OneUnitConfig(*layout_, layout_->ListeningPort());
    config.Set("Global/LogLevel", 3);  // errors only: the log stays small enough to be written under the limit
    config.Write(client + "/Kelto.ini");
    const std::string log = client + "/log/Kelto.log";
    const std::string folder = client + "/log/Unit01/Incidences";

    ASSERT_TRUE(simulator_.Start(layout_->WorkFolder(), layout_->Arguments(), layout_->Root()));
    initialized_ = true;
    ASSERT_EQ(K(System_Initialize)((client + "/Kelto.ini").c_str(), log.c_str(), nullptr, &e2e::Callbacks::OnIncidence,
                                   nullptr, nullptr, nullptr),
              1);
    KeltoUnit* unit = K(System_get_Units_Id)(1);
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(e2e::Callbacks::Get().WaitFor([] { return e2e::Callbacks::Get().incidenceCalls >= 1; }, 40000))
        << "no incidence stored before the disk filled";
    const auto stored = Items(folder);
    ASSERT_FALSE(stored.empty()) << "nothing in " << folder;

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous_), 0);
    ignoring_ = true;
    ASSERT_TRUE(SetFileSizeLimit(0, 2048));
    int callsWhenFull = 0;
    {
        std::lock_guard<std::mutex> lock(e2e::Callbacks::Get().Mutex());
        callsWhenFull = e2e::Callbacks::Get().incidenceCalls;
    }
    ASSERT_TRUE(simulator_.WaitForText(log, "can't save file", 40000))
        << "no download failed to be stored while nothing fitted";
    int inputs = 0, outputs = 0;
    EXPECT_EQ(K(Unit_GetIOValues)(unit, &inputs, &outputs), 1) << "the library stopped answering";
    const auto during = Items(folder);
    for (const auto& item : stored)
        EXPECT_EQ(during.count(item.first) ? during.at(item.first) : decltype(item.second)(), item.second)
            << "stored item " << item.first << " changed while the disk was full";

    ASSERT_TRUE(SetFileSizeLimit(0, RLIM_INFINITY));
    int callsAfter = 0;
    {
        std::lock_guard<std::mutex> lock(e2e::Callbacks::Get().Mutex());
        callsAfter = e2e::Callbacks::Get().incidenceCalls;
    }
    EXPECT_TRUE(e2e::Callbacks::Get().WaitFor(
        [&] { return e2e::Callbacks::Get().incidenceCalls > callsAfter; }, 40000))
        << "no incidence stored once space was back (" << callsWhenFull << " before the limit)";
    const auto after = Items(folder);
    for (const auto& item : stored)
        EXPECT_EQ(after.count(item.first) ? after.at(item.first) : decltype(item.second)(), item.second);
}

}  // namespace
