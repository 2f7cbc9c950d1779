// ctest-labels: e2e threaded
// kill -9 of a real MRSimu while it stores incidences, then a restart on the same persistence folder: the
// historic opens, no item without its description is left, and the numbers go on after the newest complete
// item.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "E2eHelpers.h"
#include "FakeUnit.h"
#include "FolderEntries.h"
#include "SampleFixtures.h"
#include "SimulatorProcess.h"

namespace {

const char* const kScenario = e2e::kTwoVansOnRed;

// Each number in complete is also a key of files, because Read adds the file name before it tests
// for the description. The difference of the two sizes is therefore the count of half-written
// items: files {1, 2} with complete {1} means that item 2 has files but no description yet.
struct Folder {
    std::set<int> complete;                  // numbers with their description
    std::map<int, std::set<std::string>> files;  // every numbered file, by number
};

Folder Read(const std::string& path)
{
    Folder folder;
    for (const std::string& name : foldertest::Entries(path)) {
        // Only names with exactly eight leading digits and at least four characters after them
        // pass. "00000012.xml" has its first other character at index 8; "123456789.xml" has it at
        // 9 and is skipped, and so is a name of digits alone, for which the search gives npos.
        if (name.size() < 12 || name.find_first_not_of("0123456789") != 8)
            continue;
        const int number = std::atoi(name.substr(0, 8).c_str());
        folder.files[number].insert(name);
        if (name.substr(8) == ".xml")
            folder.complete.insert(number);
    }
    return folder;
}

class CrashTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Killed before the log is read, so that the log no longer grows and no process outlives a
        // test that stopped early.
        simulator_.Kill();
        if (HasFailure() && layout_)
            std::fprintf(stderr, "%s\n", layout_->ReadLog().substr(0, 20000).c_str());
    }

    std::unique_ptr<processtest::SimulatorLayout> layout_;
    processtest::SimulatorProcess simulator_;
};

TEST_F(CrashTest, SimulatorKilledWhileSavingIncidencesRestartsOnItsHistoric)
{
    layout_.reset(new processtest::SimulatorLayout("DunmarrowPXPlus"));
    ASSERT_TRUE(layout_->IsReady());
    fake::WriteFile(layout_->Config("Simulation.ini"), kScenario);
    ASSERT_TRUE(sampletest::SetKey(layout_->Config("Globals.ini"), "Global", "GenerateVideos", "1"));
    ASSERT_TRUE(sampletest::SetKey(layout_->Config("Detectors.ini"), "Detector1", "IsVideoEnabled", "1"));
    const std::string incidences = layout_->PersistFolder() + "/Incidences";

    // Killed the moment an item after the first is seen half written, or once three are complete.
    ASSERT_TRUE(simulator_.Start(layout_->WorkFolder(), layout_->Arguments(), layout_->Root()));
    bool caught = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (std::chrono::steady_clock::now() < end) {
        const Folder now = Read(incidences);
        // One complete item is required first, since the numbering after the restart is judged
        // against the newest complete one.
        caught = !now.complete.empty() && now.files.size() > now.complete.size();
        if (caught || now.complete.size() >= 3)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(simulator_.Signal(SIGKILL));
    int exitCode = 0;
    ASSERT_TRUE(simulator_.WaitForExit(processtest::kExitMs, &exitCode));
    EXPECT_EQ(exitCode, 128 + SIGKILL);
    // Read again after the process has ended: between the last poll and the signal the item may
    // have been completed or a new one begun, so the checks rest on this state and not on the one
    // in the loop.
    const Folder killed = Read(incidences);
    ASSERT_FALSE(killed.complete.empty()) << "no incidence was stored before the kill";
    const int newestComplete = *killed.complete.rbegin();
    std::printf("[ KILLED   ] %zu complete, %zu numbers with files, newest complete %d, half written: %s\n",
                killed.complete.size(), killed.files.size(), newestComplete, caught ? "yes" : "no");

    // The restart opens the historic, leaves no half item, and numbers the next one after the newest complete.
    ASSERT_EQ(std::rename(layout_->LogPath().c_str(), (layout_->LogPath() + ".killed").c_str()), 0);
    // The first run's log was moved aside just before, so the text awaited next can only come from
    // this run.
    ASSERT_TRUE(simulator_.Start(layout_->WorkFolder(), layout_->Arguments(), layout_->Root()));
    ASSERT_TRUE(simulator_.WaitForText(layout_->LogPath(), "Unit Initialized detectors", processtest::kStartMs))
        << simulator_.Stderr();
    const std::string log = layout_->ReadLog();
    EXPECT_EQ(log.find("Historic can't"), std::string::npos);
    Folder reopened = Read(incidences);
    // A number that has vanished from the folder passes, since removing a half-written item is as
    // good as completing it. What fails is an item that still has files but no description.
    for (const auto& number : reopened.files)
        if (number.first > newestComplete || killed.complete.count(number.first) == 0) {
            EXPECT_TRUE(reopened.complete.count(number.first)) << "item " << number.first << " is half written";
        }
    // The lookup with [] gives an empty set when all files of an item are gone, so a lost item is
    // reported as changed instead of throwing.
    for (int number : killed.complete)
        EXPECT_EQ(reopened.files[number], killed.files.at(number)) << "complete item " << number << " changed";

    int next = 0;
    const auto saved = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (next == 0 && std::chrono::steady_clock::now() < saved) {
        for (int number : Read(incidences).complete)
            if (killed.complete.count(number) == 0)
                next = number;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(next, newestComplete + 1) << "the numbers do not go on after the newest complete item";
    // Pads to eight digits as the stored names have it: 7 becomes "00000007.xml".
    const std::string xml = incidences + "/" + std::string(8 - std::to_string(next).size(), '0') +
                            std::to_string(next) + ".xml";
    EXPECT_EQ(std::system(("xmllint --noout '" + xml + "' 2>/dev/null").c_str()), 0) << xml;
    const Folder last = Read(incidences);
    if (last.files.count(next)) {
        // The new item may reuse the number of the one cut off by the kill. A picture left over
        // from that one would carry the new item's number without being named in its description,
        // and this loop finds it.
        for (const std::string& name : last.files.at(next))
            if (name.size() > 12 && name.substr(name.size() - 4) == ".jpg") {
                EXPECT_NE(fake::ReadFile(xml).find("<FileName>" + name + "</FileName>"), std::string::npos)
                    << name << " is not part of item " << next;
            }
    }
}

}  // namespace
