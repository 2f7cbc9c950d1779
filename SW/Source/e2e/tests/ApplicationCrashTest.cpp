// ctest-labels: e2e threaded
// An application killed with SIGKILL while the library stores what it downloads from a real MRSimu, then the
// library opened again on the same folders: its local historic lists only whole incidences, each with the
// pictures and video the simulator stored, and nothing temporary is left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ClientConfig.h"
#include "E2eHelpers.h"
#include "FakeUnit.h"
#include "FolderEntries.h"
#include "KeltoLibrary.h"
#include "SampleFixtures.h"
#include "SimulatorProcess.h"

namespace {

using e2e::Callbacks;

const char* const kScenario = e2e::kTwoVansOnRed;

using foldertest::Entries;

bool EndsWith(const std::string& text, const std::string& end)
{
    // The length test comes first, because the subtraction would wrap for a text shorter than the
    // ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

using e2e::XPath;

// The application: the library started from the files the test names, left running until it is killed.
TEST(ApplicationProcess, DISABLED_RunsAsAnApplication)
{
    // The crash test sets both variables before it forks. Without them the assertion ends this
    // test, so enabling disabled tests by hand does not leave it running for ever.
    const char* config = std::getenv("KIT_E2E_APP_CONFIG");
    const char* log = std::getenv("KIT_E2E_APP_LOG");
    ASSERT_TRUE(config != nullptr && log != nullptr);
    ASSERT_NE(e2e::KeltoLibrary(), nullptr);
    ASSERT_EQ(K(System_Initialize)(config, log, nullptr, &Callbacks::OnIncidence, nullptr, nullptr, nullptr), 1);
    // The condition never holds, so each wait runs out and starts again. System_Terminate is never
    // reached here: the process has to end by SIGKILL, with no orderly shutdown of the library.
    for (;;)
        Callbacks::Get().WaitFor([] { return false; }, 60000);
}

class ApplicationCrashTest : public ::testing::Test {
protected:
    // Also runs after a failed assertion, so no application or simulator outlives the test.
    void TearDown() override
    {
        Callbacks::Get().ReleaseAll();
        if (initialized_)
            K(System_Terminate)();
        KillApplication();
        simulator_.Kill();
    }

    void KillApplication()
    {
        // Makes a second call harmless. It also keeps a pid of -1 or 0 away from kill(), where it
        // would mean every process the user may signal, or the whole process group.
        if (application_ <= 0)
            return;
        ::kill(application_, SIGKILL);
        // Waiting for the child means it is gone on return, so it can no longer write to the
        // folders that the test then opens.
        int status = 0;
        ::waitpid(application_, &status, 0);
        application_ = -1;
    }

    std::unique_ptr<processtest::SimulatorLayout> layout_;
    processtest::SimulatorProcess simulator_;
    pid_t application_ = -1;
    // Set just before System_Initialize is called in this process, so TearDown terminates the
    // library even if that call fails its assertion.
    bool initialized_ = false;
};

// Three stages: a child process downloads incidences until it is killed, the library is opened
// here on the same files, and every listed incidence is compared byte for byte with the
// simulator's own copy.
TEST_F(ApplicationCrashTest, LocalHistoricReopensWithWholeIncidencesOnly)
{
    ASSERT_NE(e2e::KeltoLibrary(), nullptr) << dlerror();
    layout_.reset(new processtest::SimulatorLayout("DunmarrowPXPlus"));
    ASSERT_TRUE(layout_->IsReady());
    fake::WriteFile(layout_->Config("Simulation.ini"), kScenario);
    // Video is switched on both globally and for the detector, so that the comparison below covers
    // videos as well as pictures.
    ASSERT_TRUE(sampletest::SetKey(layout_->Config("Globals.ini"), "Global", "GenerateVideos", "1"));
    ASSERT_TRUE(sampletest::SetKey(layout_->Config("Detectors.ini"), "Detector1", "IsVideoEnabled", "1"));

    const std::string client = layout_->Root() + "/client";
    ASSERT_EQ(::mkdir(client.c_str(), 0700), 0);
    const std::string configPath = client + "/Kelto.ini";
    const std::string logPath = client + "/log/Kelto.log";
    fake::ClientConfig config = e2e::OneUnitConfig(*layout_, layout_->ListeningPort());
    config.Set("Units/MonitoringPeriod", 2);
    config.Write(configPath);

    ASSERT_TRUE(simulator_.Start(layout_->WorkFolder(), layout_->Arguments(), layout_->Root()));
    ::setenv("KIT_E2E_APP_CONFIG", configPath.c_str(), 1);
    ::setenv("KIT_E2E_APP_LOG", logPath.c_str(), 1);
    application_ = ::fork();
    ASSERT_GE(application_, 0);
    // A forked child keeps just the calling thread, so it executes this same binary afresh and the
    // library starts in a clean process.
    if (application_ == 0) {
        // The child's test output is dropped from stdout; stderr is kept, so its errors still
        // show.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, 1);
        // The filter and the flag select the disabled application test alone. execv returns only
        // on failure, and _exit then ends the child before it can go on into the parent's test
        // code.
        char* argv[] = {const_cast<char*>("e2e"),
                        const_cast<char*>("--gtest_filter=ApplicationProcess.DISABLED_RunsAsAnApplication"),
                        const_cast<char*>("--gtest_also_run_disabled_tests"), nullptr};
        ::execv("/proc/self/exe", argv);
        ::_exit(121);
    }

    // Killed while a download is being stored (a temporary file beside a stored item), or after three items.
    const std::string folder = client + "/log/Unit01/Incidences";
    bool caught = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    size_t items = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Counted anew in each pass, since the whole folder is listed again.
        items = 0;
        bool temporary = false;
        for (const std::string& name : Entries(folder)) {
            items += EndsWith(name, ".txt") ? 1 : 0;
            temporary = temporary || EndsWith(name, ".tmp");
        }
        // A temporary file alone is not enough: with no finished item there would be nothing to
        // compare after reopening.
        caught = temporary && items > 0;
        // The moment of storing is short and may be missed, so three finished items also end the
        // wait.
        if (caught || items >= 3)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The application goes first, so that it dies as close as possible to the state just seen and
    // not after reacting to a lost simulator.
    KillApplication();
    simulator_.Kill();
    std::printf("[ KILLED   ] %zu items stored, a download being stored: %s\n", items, caught ? "yes" : "no");
    ASSERT_GT(items, 0u) << "the application stored nothing before it was killed";

    // Opened again: every listed incidence is whole and equal to what the simulator stored.
    initialized_ = true;
    // The same configuration and log paths lead to the same folders. The simulator is dead by now,
    // so what is listed comes from disk.
    ASSERT_EQ(K(System_Initialize)(configPath.c_str(), logPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr),
              1);
    KeltoUnit* unit = K(System_get_Units_Id)(1);
    ASSERT_NE(unit, nullptr);
    for (const std::string& name : Entries(folder))
        EXPECT_FALSE(EndsWith(name, ".tmp")) << name << " left after the library opened its historic again";
    KeltoHistoricIncidences* historic = K(Unit_get_HistoricIncidences)(unit);
    ASSERT_NE(historic, nullptr);
    K(HistoricIncidences_SetFilter)(historic, 0, -1);
    K(HistoricIncidences_MoveFirst)(historic);
    const std::string stored = layout_->PersistFolder() + "/Incidences/";
    std::vector<char> buffer(5242880);
    int listed = 0;
    // The bound keeps a historic that never reports its end from hanging the test.
    for (int step = 0; step < 50; ++step) {
        KeltoIncidence* incidence = K(HistoricIncidences_get_Current)(historic);
        if (incidence == nullptr)
            break;
        ++listed;
        const int id = K(Incidence_get_Id)(incidence);
        SCOPED_TRACE("incidence " + std::to_string(id));
        std::string xml;
        // The simulator's file is found by the id inside it, not by its name.
        for (const std::string& name : Entries(stored))
            if (EndsWith(name, ".xml") && XPath(stored + name, "/Incidence/Id") == std::to_string(id))
                xml = stored + name;
        ASSERT_FALSE(xml.empty());
        const int count = K(Incidence_get_Images_Count)(incidence);
        EXPECT_EQ(std::to_string(count), XPath(xml, "/Incidence/Images/Number"));
        for (int i = 0; i < count; ++i) {
            KeltoImage* image = K(Incidence_get_Images_Item)(incidence, i);
            ASSERT_NE(image, nullptr);
            const int n = K(Image_get_Buffer)(image, buffer.data(), static_cast<int>(buffer.size()));
            // The library counts pictures from 0 and the XML from 1, so picture 0 is compared with
            // Image1.
            const std::string name = XPath(xml, "/Incidence/Images/Image" + std::to_string(i + 1) + "/FileName");
            // n > 0 is tested first, so a failed read with a negative count is never turned into a
            // huge size.
            EXPECT_TRUE(n > 0 && std::string(buffer.data(), static_cast<size_t>(n)) == fake::ReadFile(stored + name))
                << "picture " << i << " is not the simulator's " << name;
            K(Image_Release)(image);
        }
        KeltoVideo* video = K(Incidence_get_Video)(incidence);
        const std::string videoName = XPath(xml, "/Incidence/Video/FileName");
        // A video named in the XML must be there. This does not stop the test, so the calls below
        // need their own null check.
        if (!videoName.empty()) {
            EXPECT_NE(video, nullptr) << "the video is missing";
        }
        if (video != nullptr) {
            char location[1024] = {0};
            // One byte less than the array is offered, so the last zero stays and the path is
            // terminated.
            K(Video_get_Location)(video, location, sizeof location - 1);
            EXPECT_TRUE(fake::ReadFile(location) == fake::ReadFile(stored + videoName)) << location;
            K(Video_Release)(video);
        }
        // Given back before moving on, like the picture and video references above.
        K(Incidence_Release)(incidence);
        if (K(HistoricIncidences_MoveNext)(historic) != 1)
            break;
    }
    // Without this an empty historic would pass, as the loop would have compared nothing.
    EXPECT_GT(listed, 0);
    K(System_Terminate)();
    initialized_ = false;
}

}  // namespace
