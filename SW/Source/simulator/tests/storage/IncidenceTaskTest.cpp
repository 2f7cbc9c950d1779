// ctest-labels: threaded
// The incidence task: incidences queued by the detectors' thread are made into pictures, saved
// in the incidences historic and announced with an incidence event (read back byte by byte) when
// their detector sends incidences, else released; a stop saves what is still queued.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "CFrame.h"
#include "CHistoricIncidences.h"
#include "CIncidenceRedLight.h"
#include "CIncidenceStoppedCar.h"
#include "CIncidenceTask.h"
#include "CMsg.h"
#include "CPresenceDetector.h"
#include "CameraFixtures.h"
#include "DetectionFixtures.h"
#include "IIncidenceTaskHost.h"
#include "IncidenceFixtures.h"

namespace {

// In microseconds since the epoch. The event carries it split into whole seconds and the remaining
// 76,000 microseconds.
const int64_t kT0 = UtcSeconds(2026, 12, 18, 10, 5, 3) * 1000000LL + 76000;
const CRegion kRegion(100, 400, 500, 400, 500, 100, 100, 100);

// The unit as the task sees it: a historic in a temporary folder, two presence detectors (21
// sends incidences, 22 does not) and a sender that keeps the datagrams.
class FakeTaskHost : public IIncidenceTaskHost {
public:
    // The historic member is already constructed when this body runs, so the static folder path
    // has to be set before Initialize, which picks it up. A constructor can't use gtest's fatal
    // assertions, so failures are collected in a flag that SetUp checks.
    explicit FakeTaskHost(const std::string& root)
    {
        folder = root + "/Incidences";
        CHistoricIncidences::SetFolderPath(folder.c_str());
        const std::string globals = root + "/Globals.ini";
        std::ofstream(globals) << "[Global]\nDiskIncidenceSize=50\n";
        initialized = historic.Initialize(globals.c_str());
        for (int32_t i = 0; i < 2; ++i) {
            DetectorRecordOptions options;
            options.id = 21 + i;
            const std::vector<uint8_t> record = PresenceRecord(kRegion, options);
            detectors[i] = new CPresenceDetector();
            // The call stands before the && so that the second detector is initialized even if
            // something failed earlier, while the flag still remembers the failure.
            initialized = detectors[i]->Initialize(&detectorHost, record.data(), record.size()) && initialized;
            detectors[i]->SetTaskFlags(true, true, false, i == 0, false);
        }
    }
    // The detectors were initialized with a pointer to the detector host, so they are released
    // here, while that member still exists.
    ~FakeTaskHost() override
    {
        for (CPresenceDetector* detector : detectors)
            detector->Release();
        CHistoricIncidences::SetFolderPath("");
    }

    int32_t GetUnitId() const override { return 7; }
    CHistoric* GetIncidencesHistoric() override { return &historic; }
    // Gives null for an id that neither detector has, which one test uses to stand for an
    // incidence of an unknown detector.
    CLogicalDetector* FindDetector(int32_t detectorId) override
    {
        for (CPresenceDetector* detector : detectors)
            if (detector->GetId() == detectorId)
                return detector;
        return nullptr;
    }
    // Called from the task's thread while the test may be waiting, hence the lock. The message
    // belongs to this method once it is passed in: its bytes are copied and then it is deleted.
    bool SendMessage(CMsg* message) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        datagrams_.emplace_back(message->GetFrame(), message->GetFrame() + message->GetFrameLength());
        delete message;
        sent_.notify_all();
        return true;
    }
    // The datagrams once count have come (or what came within a generous while).
    std::vector<std::vector<uint8_t>> WaitForMessages(size_t count)
    {
        // The condition is checked before waiting, so messages that came earlier are not missed
        // and a count of 0 returns at once. After a timeout the caller gets fewer than it asked
        // for, and its size check fails.
        std::unique_lock<std::mutex> lock(mutex_);
        sent_.wait_for(lock, std::chrono::seconds(60), [&] { return datagrams_.size() >= count; });
        return datagrams_;
    }

    FakeDetectorHost detectorHost;
    CHistoricIncidences historic;
    CPresenceDetector* detectors[2] = {nullptr, nullptr};
    std::string folder;
    bool initialized = false;

private:
    std::mutex mutex_;
    std::condition_variable sent_;
    std::vector<std::vector<uint8_t>> datagrams_;
};

// The order of the members matters: the host is built from the temporary folder's path, and the
// task comes last so that it is destroyed before the host and the rig it works with.
class IncidenceTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host_.initialized);
        InitMsgVersions();
        CIncidence::SetDataFolder(SourceDataFolder().c_str());
    }
    void TearDown() override
    {
        // The task is stopped first, so its thread is no longer running when the imaging host and
        // data folder are set back. Several tests have already stopped it by then, so a second
        // call must do no harm.
        task_.Terminate();
        IImagingHost::SetCurrent(nullptr);
        CIncidence::SetDataFolder("../../Data/Simulator");
    }
    bool Stored(int32_t number, const char* suffix) const
    {
        return std::filesystem::exists(host_.folder + "/" + std::string(aString::Format("%.8d", number).CStr()) + suffix);
    }

    TempFolder temp_;
    MemoryLog log_{aLog::LevelVerbose};
    FakeTaskHost host_{temp_.Path()};
    IncidenceImagingRig rig_;
    CIncidenceTask task_;
};

struct Released {
    void operator()(CIncidence* incidence) const { incidence->Release(); }
};
template <class T>
using Owned = std::unique_ptr<T, Released>;

}  // namespace

TEST_F(IncidenceTaskTest, SavesKeepsAndAnnouncesTheIncidenceOfADetectorThatSendsThem)
{
    // Set before the thread starts, because the frames are turned into pictures there. The other
    // tests queue incidences without frames and don't need it.
    IImagingHost::SetCurrent(&rig_);
    ASSERT_TRUE(task_.Initialize(&host_));
    Owned<CIncidenceRedLight> incidence(MakeRedLightIncidence(host_.detectorHost, rig_, 2, kT0));
    const uint32_t id = static_cast<uint32_t>(incidence->GetId());
    // The queue takes a reference of its own, so the test can go on reading the incidence. The
    // pending count in the log line is the one before this incidence was added.
    ASSERT_TRUE(task_.Enqueue(incidence.get()));
    EXPECT_TRUE(log_.Contains("IncidenceTask: Enqueue Incidence " + std::to_string(id) +
                              " (Incidence.frames 2) PendingIncidens.Count0"));

    // Waits for the task's thread. The event goes out after the save, so the files can be checked
    // once it has arrived.
    const std::vector<std::vector<uint8_t>> sent = host_.WaitForMessages(1);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& event = sent[0];
    ASSERT_EQ(event.size(), 17u + 85u + 2u);
    // One value in the datagram: where it starts, how many bytes it takes and what it must hold.
    struct Field {
        const char* name;
        size_t at;
        int width;
        uint32_t expected;
    };
    const uint32_t seconds = static_cast<uint32_t>(kT0 / 1000000);
    // The body starts at 17, after the header. Pictures have three fixed places of 8 bytes at 24,
    // 32 and 40, so with two pictures the third holds zeros. The stop times belong to stopped cars
    // and are zero here.
    const Field fields[] = {
        {"unit id", 1, 4, 7},
        {"type", 9, 2, 3},
        {"version", 11, 2, 2},
        {"incidence id", 17, 4, id},
        {"incidence type", 21, 1, 1},
        {"pictures", 22, 2, 2},
        {"picture 1 seconds", 24, 4, seconds},
        {"picture 1 microseconds", 28, 4, 76000},
        {"picture 2 seconds", 32, 4, seconds},
        {"picture 2 microseconds", 36, 4, 152000},
        {"picture 3 seconds", 40, 4, 0},
        {"video width", 48, 2, 640},
        {"video height", 50, 2, 480},
        {"video start seconds", 52, 4, seconds - 3},
        {"video start microseconds", 56, 4, 76000},
        {"video end seconds", 60, 4, seconds + 2},
        {"video end microseconds", 64, 4, 76000},
        {"duration", 68, 4, 5000},
        {"frame rate", 72, 1, 13},
        {"detector id", 73, 4, 21},
        {"detector type", 77, 1, 4},
        {"speed", 78, 4, 55},
        {"delay time", 82, 4, 300},
        {"elapsed time", 86, 4, 1200},
        {"amber-light time", 90, 4, 3000},
        {"maximum stop time", 94, 4, 0},
        {"total stopped time", 98, 4, 0},
    };
    for (const Field& field : fields) {
        // Picks the reader by width; a field of one byte is taken straight from the datagram.
        const uint32_t value = field.width == 4 ? ReadU32(event, field.at)
                               : field.width == 2 ? ReadU16(event, field.at)
                                                  : event[field.at];
        EXPECT_EQ(value, field.expected) << field.name;
    }
    // Saved before it was announced, and kept among the detector's recent incidences.
    EXPECT_EQ(host_.historic.GetNewest(), 1);
    for (const char* suffix : {".xml", "_1.jpg", "_2.jpg", ".avi"})
        EXPECT_TRUE(Stored(1, suffix)) << suffix;
    EXPECT_EQ(host_.detectors[0]->GetIncidences().Count(), 1);
    EXPECT_EQ(incidence->GetPicturesCount(), 2);
    EXPECT_EQ(CFrame::GetReservedCount(), 0);

    // The task may still hold its reference just after sending, so the count is read only when its
    // thread has ended.
    task_.Terminate();
    EXPECT_EQ(incidence->GetRefCount(), 2);  // the test's and the detector's
    for (const char* line : {"CIncidenceTask: Initialized", "CIncidenceTask: Body() begin",
                             "CIncidenceTask: waiting incidence...", "IncidenceTask: Terminate() begin  (pending incidences:0)",
                             "CIncidenceTask: Body() end", "IncidenceTask: Terminate() end"})
        EXPECT_TRUE(log_.Contains(line)) << line;
}

TEST_F(IncidenceTaskTest, IncidenceOfADetectorThatDoesNotSendThemIsSavedAndReleased)
{
    ASSERT_TRUE(task_.Initialize(&host_));
    Owned<CIncidenceStoppedCar> quiet(MakeStoppedCarIncidence(host_.detectorHost, rig_, 0, kT0));  // detector 22
    // Detector 99 doesn't exist in the host. Such an incidence must be saved like the others, but
    // there is nobody to announce it for or to keep it.
    Owned<CIncidenceRedLight> unknown(new CIncidenceRedLight());
    unknown->SetDetector(&host_.detectorHost, 7, 99, 4);
    unknown->SetValues(40, 0, 0, 0);
    ASSERT_TRUE(task_.Enqueue(quiet.get()));
    ASSERT_TRUE(task_.Enqueue(unknown.get()));
    // Terminate returns when the queue has been worked off, so everything below can be checked
    // without waiting.
    task_.Terminate();
    // A count of 1 is the test's own reference, so neither the task nor a detector has kept the
    // incidence.
    EXPECT_EQ(quiet->GetRefCount(), 1);
    EXPECT_EQ(unknown->GetRefCount(), 1);
    EXPECT_TRUE(host_.WaitForMessages(0).empty());
    EXPECT_EQ(host_.historic.GetNewest(), 2);
    EXPECT_TRUE(Stored(1, ".xml"));
    EXPECT_TRUE(Stored(2, ".xml"));
    EXPECT_EQ(host_.detectors[1]->GetIncidences().Count(), 0);
}

TEST_F(IncidenceTaskTest, StopSavesEveryIncidenceStillQueuedThenRefusesMore)
{
    std::vector<Owned<CIncidenceRedLight>> incidences;
    // Queued before the task has a thread, so nothing can take them out early and the pending
    // count of 3 is certain.
    for (int32_t i = 0; i < 3; ++i) {
        incidences.emplace_back(MakeRedLightIncidence(host_.detectorHost, rig_, 0, kT0));
        ASSERT_TRUE(task_.Enqueue(incidences.back().get()));
    }
    EXPECT_EQ(task_.GetPendingCount(), 3);
    ASSERT_TRUE(task_.Initialize(&host_));
    // Stopping right after the start leaves the thread little time to work, so the stop itself has
    // to see that all three are saved and announced.
    task_.Terminate();
    EXPECT_EQ(task_.GetPendingCount(), 0);
    EXPECT_EQ(host_.historic.GetNewest(), 3);
    for (int32_t number = 1; number <= 3; ++number)
        EXPECT_TRUE(Stored(number, ".xml")) << number;
    const std::vector<std::vector<uint8_t>> sent = host_.WaitForMessages(3);
    ASSERT_EQ(sent.size(), 3u);
    // The events must come in the order in which the incidences were queued.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(ReadU32(sent[i], 17), static_cast<uint32_t>(incidences[i]->GetId())) << i;

    Owned<CIncidenceRedLight> late(MakeRedLightIncidence(host_.detectorHost, rig_, 0, kT0));
    // A refused incidence gets no reference from the queue, so the caller still holds the only one
    // and nothing leaks.
    EXPECT_FALSE(task_.Enqueue(late.get()));
    EXPECT_EQ(late->GetRefCount(), 1);
    EXPECT_TRUE(log_.Contains("IncidenceTask: Enqueue refused, the task is stopping (Incidence " +
                              std::to_string(late->GetId()) + ")"));
    EXPECT_FALSE(task_.Enqueue(nullptr));
}

TEST_F(IncidenceTaskTest, IncidenceWhoseSaveFailedIsStillAnnounced)
{
    // The historic's folder has become a regular file: nothing can be stored there.
    std::filesystem::remove_all(host_.folder);
    // With a regular file in the folder's place, opening cache.dat below it fails even for root.
    // The failure is logged, and the event must go out all the same.
    std::ofstream(host_.folder) << "x";
    ASSERT_TRUE(task_.Initialize(&host_));
    Owned<CIncidenceRedLight> incidence(MakeRedLightIncidence(host_.detectorHost, rig_, 0, kT0));
    ASSERT_TRUE(task_.Enqueue(incidence.get()));
    ASSERT_EQ(host_.WaitForMessages(1).size(), 1u);
    task_.Terminate();
    EXPECT_TRUE(log_.Contains("Historic.Save can't open file '" + host_.folder + "/cache.dat'"));
    EXPECT_TRUE(log_.Contains("IncidenceTask: Incidence " + std::to_string(incidence->GetId()) + " not saved"));
}

TEST(IncidenceTask, TaskThatNeverRanReleasesWhatIsQueued)
{
    MemoryLog log;
    FakeDetectorHost host;
    Owned<CIncidenceRedLight> incidence(new CIncidenceRedLight());
    incidence->SetDetector(&host, 7, 21, 4);
    incidence->SetValues(40, 0, 0, 0);
    {
        // The inner scope destroys the task before the last check, so a second release by its
        // destructor would show up in the count too.
        CIncidenceTask task;
        ASSERT_TRUE(task.Enqueue(incidence.get()));
        EXPECT_EQ(incidence->GetRefCount(), 2);
        // Without Initialize there is no host to save to, so the incidence is dropped with a log
        // line and the queue's reference is given back: from 2 to 1.
        task.Terminate();
        EXPECT_TRUE(log.Contains("IncidenceTask: Incidence " + std::to_string(incidence->GetId()) +
                                 " dropped unsaved, no unit"));
    }
    EXPECT_EQ(incidence->GetRefCount(), 1);
}
