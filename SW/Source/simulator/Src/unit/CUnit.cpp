/*
 * Builds the unit's parts in order of dependence and takes them down again. Initialize goes from
 * log, network and historics to engine, detectors and tasks, and returns false at the first
 * required step that fails. The photographer starts last, when what handles its pictures is ready.
 * Shutdown runs once, entered through Terminate or Stop: it ends the threads that produce work,
 * then the network tasks, then releases the objects they used. It finally sets endCondition_,
 * which WaitForEnd waits for.
 */
#include "CUnit.h"

#include <cstdint>

#include "CCamera.h"
#include "CFrame.h"
#include "CFrameProcessorTask.h"
#include "CImageVersion.h"
#include "CImagingToolsProxy.h"
#include "CIncidence.h"
#include "CIncidenceTask.h"
#include "CIO.h"
#include "CLogicalDetector.h"
#include "CLogicalDetectorData.h"
#include "CMessageReceiverTask.h"
#include "CMessageSenderTask.h"
#include "CMsg.h"
#include "CNotificationMsgE.h"
#include "COSD.h"
#include "CPhotographerTask.h"
#include "CTrafficLight.h"
#include "CTrafficLightIO.h"
#include "Comm.h"
#include "Config.h"
#include "DSP.h"
#include "SEngineConfig.h"
#include "UnitRoutines.h"
#include "aGuard.h"
#include "aScopedLock.h"
#include "aLog.h"
#include "aTimer.h"
#include "platform/Clock.h"

namespace {

std::atomic<int32_t>& ProcessMaxPacketSize()
{
    // Allocated once and not deleted, so the value stays usable while other static objects are
    // destroyed at exit. The two functions below work the same way.
    static std::atomic<int32_t>* size = new std::atomic<int32_t>(CUnit::kMinMaxPacketSize);
    return *size;
}

std::atomic<CUnit*>& ProcessUnit()
{
    static std::atomic<CUnit*>* unit = new std::atomic<CUnit*>(nullptr);
    return *unit;
}

aString& TemporaryVideoFile()
{
    static aString* path = new aString();
    return *path;
}

}  // namespace

CUnit* GetProcessUnit() { return ProcessUnit().load(); }

void SetProcessUnit(CUnit* unit) { ProcessUnit().store(unit); }

const char* const CUnit::kReserved1 = "900,1150,1500,2000,3000,1800,650,1000,6000,11000";

CUnit::CUnit()
    : unitId_(0),
      productType_(TenbrookeMR),
      generateVideos_(false),
      compressionQuality_(0),
      cameraHeight_(0),
      terminating_(false),
      sendInputChanges_(true),
      startupTime_(0),
      timerMinute_(-1),
      lastSnapshotFocus_(0),
      hasPreviousSnapshot_(false),
      previousSnapshotTick_(0)
{
}

// Initialize returns on failure without undoing its earlier steps, so a unit that started halfway
// is also taken down here.
CUnit::~CUnit()
{
    // A unit that started and was never stopped: the tasks end before what they read goes.
    if (!terminating_.load() && (receiver_ != nullptr || frameProcessor_ != nullptr || photographer_ != nullptr))
        Stop();
    // After a shutdown on the receiver's own thread the receiver object still exists; it is joined
    // here before it is deleted.
    if (receiver_ != nullptr)
        receiver_->Terminate();
    receiver_.reset();
    lastSnapshot_.reset();
    // Cleared only while this unit is the registered host, so that another unit's registration
    // survives.
    if (IImagingHost::GetCurrent() == this)
        IImagingHost::SetCurrent(nullptr);
    ReleaseDetectors();
}

int32_t CUnit::GetMaxPacketSize() { return ProcessMaxPacketSize().load(); }

void CUnit::SetMaxPacketSize(int32_t size) { ProcessMaxPacketSize().store(size); }

aString CUnit::GetTemporaryVideoFile() { return TemporaryVideoFile(); }

bool CUnit::Initialize(const char* globalsFile, const char* detectorsFile, const char* logFile,
                       const char* persistenceFolder)
{
    bool started = false;
    A_GUARD_BEGIN
    if (!OpenLog(logFile))
        return false;
    SetPersistencePaths(persistenceFolder);
    endCondition_.Reset();
    aLog::Verbose("Unit: start Initialize ...");
    if (!ReadGlobalsFile(globalsFile))
        return false;
    if (!simu_.Initialize()) {
        aLog::Error("Unit: Can't initialize simulator");
        return false;
    }
    // The order matters: StartEngine creates the frame processor that StartPhotographer passes on,
    // and the engine that StartImaging needs.
    if (!StartNetworking() || !StartHistorics(globalsFile) || !StartEngine() || !StartPhotographer(globalsFile))
        return false;
    StartImaging();
    SEngineConfig engineConfig{};
    // The engine proxy below is initialized with the same engineConfig, so the detectors have to
    // be loaded first.
    if (!CreateDetector(detectorsFile, engineConfig)) {
        aLog::Error("Unit can't load items configuration, review Detectors.ini");
        return false;
    }
    if (productType_ == DunmarrowPX || productType_ == DunmarrowPXPlus)
        CheckTrafficLights();
    aLog::Verbose("Unit Initialized detectors:%d , trafficLights:%d", detectors_.Count(), trafficLights_.Count());
    if (!engineProxy_.Initialize(engine_.get(), engineConfig)) {
        aLog::Error("Can't Initialize DunmarEngineProxy.");
        return false;
    }
    InitMsgVersions();
    // Unlike the other steps, a failure here is only a warning and the unit runs on.
    io_.reset(new CIO(this));
    if (!io_->Initialize(globalsFile, this))
        aLog::Warning("Unit: inputs and outputs not initialized, review the IO settings");
    aLog::Verbose("Unit: Initialize Camera...");
    // TenbrookeMR runs without OSD, incidence task and timer; StopProducers makes the same
    // distinction.
    if (productType_ != TenbrookeMR && !StartProductTasks(globalsFile))
        return false;
    startupTime_ = static_cast<int32_t>(platform::NowSeconds());
    if (!StartNetworkTasks(globalsFile))
        return false;
    // StartPhotographer only initialized it. Its thread starts here, after the detectors, the
    // product tasks and the sender exist.
    if (!photographer_->Start()) {
        aLog::Error("Unit can't start Photographer");
        return false;
    }
    SendMessage(new CNotificationMsgE(static_cast<uint32_t>(unitId_), kStartupNotification));
    endCondition_.Reset();
    aLog::Message("Unit Initialized (StartupTime:%d)", startupTime_);
    started = true;
    A_GUARD_END
    return started;
}

bool CUnit::OpenLog(const char* logFile)
{
    if (logFile == nullptr || *logFile == '\0') {
        aLog::Error("Unit: no log file");
        return false;
    }
    log_.reset(new aLog(logFile, kLogMaxSize, true, false));
    return true;
}

void CUnit::SetPersistencePaths(const char* persistenceFolder)
{
    const aString folder(persistenceFolder != nullptr ? persistenceFolder : "");
    CreateFolder(folder);
    // With the folder Data the paths are Data/Incidences, Data/Summaries and Data/aviVideo.tmp.
    // They are set before StartHistorics initializes the historics.
    CHistoricIncidences::SetFolderPath(aString::Format("%s/Incidences", folder.CStr()));
    CHistoricSummaries::SetFolderPath(aString::Format("%s/Summaries", folder.CStr()));
    TemporaryVideoFile() = aString::Format("%s/aviVideo.tmp", folder.CStr());
}

bool CUnit::StartNetworking()
{
    aLog::Verbose("Unit: start network... (max_packet_size:%d)", GetMaxPacketSize());
    // A copy is trimmed, so passPhrase_ keeps its text. When nothing is left, CommInit gets null
    // and length 0.
    aString passPhrase = passPhrase_;
    passPhrase.Trim(true);
    if (CommInit(passPhrase.IsEmpty() ? nullptr : passPhrase.CStr(), passPhrase.GetLength()) != 1) {
        aLog::Error("Unit: Can't initialize networking.");
        return false;
    }
    return true;
}

bool CUnit::StartHistorics(const char* globalsFile)
{
    if (!incidencesHistoric_.Initialize(aString(globalsFile)))
        return false;
    // The last id is only raised, so new incidences do not repeat saved numbers: newest 120 and
    // last 0 continue from 120, while newest 80 and last 95 stay at 95.
    if (incidencesHistoric_.GetNewest() > CIncidence::GetLastId())
        CIncidence::SetLastId(incidencesHistoric_.GetNewest());
    return summariesHistoric_.Initialize(aString(globalsFile));
}

bool CUnit::StartEngine()
{
    frameProcessor_.reset(new CFrameProcessorTask());
    engine_.reset(new DSP(this));
    if (!engine_->Initialize(0)) {
        aLog::Error("Unit can't initialize DSP");
        return false;
    }
    // Started only once the engine is initialized, and ended in StopProducers before the engine
    // gets its terminate command.
    if (!frameProcessor_->Start(this)) {
        aLog::Error("Unit can't start FrameProcessor");
        return false;
    }
    return true;
}

bool CUnit::StartPhotographer(const char* globalsFile)
{
    photographer_.reset(new CPhotographerTask(this));
    if (!photographer_->Initialize(frameProcessor_.get(), globalsFile)) {
        aLog::Error("Unit can't initialize Photographer");
        return false;
    }
    return true;
}

void CUnit::StartImaging()
{
    aLog::Verbose("Unit: Initialize AviVideo...");
    aLog::Verbose("Unit: Initialize FSProxy...");
    fsProxy_.Initialize();
    aLog::Verbose("Unit: Initialize ImageTools...");
    aLog::Verbose("ImagingToolsProxy.Initialize()");
    imaging_.reset(new CImagingToolsProxy(*engine_));
    // Registered after imaging_ exists, because HandleFrames uses this process-wide host from the
    // incidence task's thread.
    IImagingHost::SetCurrent(this);
}

// A light that no detector refers to is logged but does not keep the unit from starting.
void CUnit::CheckTrafficLights()
{
    for (ICollectionItem* item = trafficLights_.First(); item != nullptr; item = trafficLights_.Next(item)) {
        CTrafficLight* light = static_cast<CTrafficLight*>(item);
        // Reported by the identifier of the detectors file, which the central system knows.
        if (light->GetDetectors().IsEmpty())
            aLog::Warning("Unit: CheckTrafficLights, unrefenced traffic light %d",
                          static_cast<const CTrafficLightData*>(light)->GetId());
    }
}

bool CUnit::StartProductTasks(const char* globalsFile)
{
    const Config globals(globalsFile);
    osd_.reset(new COSD());
    if (!osd_->Initialize(globals, productType_)) {
        aLog::Error("Unit can't initialize OSD");
        return false;
    }
    // The task calls back into this unit for the historic, the detectors and SendMessage, so the
    // historics and detectors are set up before its thread starts.
    incidenceTask_.reset(new CIncidenceTask());
    if (!incidenceTask_->Initialize(this)) {
        aLog::Error("Unit can't initialize incidence task");
        return false;
    }
    timer_.reset(new aTimer());
    if (!timer_->Create(this, 0)) {
        aLog::Error("Unit can't initialize timer");
        return false;
    }
    timer_->Start(kTimerPeriod);
    platform::LocalTime now{};
    platform::ToLocalTime(platform::NowSeconds(), now);
    // This figure is only logged. At second 45 it is (60 - 45) * 1000 = 15000 ms, the time to the
    // next full minute, while the timer already runs with kTimerPeriod.
    aLog::Verbose("Unit Timer start in %d ms", (60 - now.second) * 1000);
    return true;
}

bool CUnit::StartNetworkTasks(const char* globalsFile)
{
    {
        // The incidence task may already be running and can send messages, so sender_ changes
        // under senderLock_, here and in StopNetworkTasks.
        aScopedLock lock(senderLock_);
        sender_.reset(new CMessageSenderTask(this));
    }
    if (!sender_->Initialize(globalsFile)) {
        aLog::Error("Unit can't initialize message sender");
        return false;
    }
    receiver_.reset(new CMessageReceiverTask(this));
    if (!receiver_->Initialize(globalsFile, this)) {
        aLog::Error("Unit can't initialize message receiver");
        return false;
    }
    return true;
}

// For a caller on the receiver's own thread, which cannot join itself. Other threads use Stop,
// which ends the receiver before anything else.
void CUnit::Terminate() { Shutdown(true); }

void CUnit::Stop() { Shutdown(false); }

void CUnit::WaitForEnd() { endCondition_.Wait(-1); }

// Joins the receiver from another thread after Terminate has only told it to stop; without a
// receiver it does nothing.
void CUnit::WaitForReceiverEnd()
{
    if (receiver_ != nullptr)
        receiver_->Terminate();
}

// exchange returns the previous value, so one caller gets true even when two threads ask at once.
// The other returns from Shutdown immediately, without waiting for the work to finish; WaitForEnd
// does that.
bool CUnit::BeginTerminate() { return !terminating_.exchange(true); }

void CUnit::Shutdown(bool onReceiverThread)
{
    if (!BeginTerminate())
        return;
    A_GUARD_BEGIN
    aLog::Verbose("Unit: Terminate ini");
    // Off the receiver's thread a handler may be running: it ends before anything it reads goes.
    if (!onReceiverThread && receiver_ != nullptr)
        receiver_->Terminate();
    // The threads that make pictures and incidences end while the sender, detectors and engine
    // still exist, since their last work may use them.
    StopProducers();
    StopIO();
    StopNetworkTasks(onReceiverThread);
    ReleaseRuntimeObjects();
    aLog::Verbose("Unit: Terminate complete");
    A_GUARD_END
    endCondition_.Set();
}

void CUnit::StopProducers()
{
    // The photographer ends before the frame processor it was given. Only its work stops here; the
    // object stays because ReleaseRuntimeObjects reaches the camera through it.
    if (photographer_ != nullptr)
        photographer_->Terminate();
    aLog::Verbose("Unit: Terminated <Photographer>");
    if (frameProcessor_ != nullptr)
        frameProcessor_->Terminate();
    aLog::Verbose("Unit: Terminated <FrameProcessor>");
    if (productType_ != TenbrookeMR)
        StopProductTasks();
    frameProcessor_.reset();
    aLog::Verbose("Unit: Terminated <FrameProcessor>");
}

void CUnit::StopProductTasks()
{
    if (timer_ != nullptr)
        timer_->Terminate();
    aLog::Verbose("Unit: Terminated <Timer>");
    // Terminate still saves and announces the queued incidences, which needs the historic, the
    // detectors and the sender. It therefore has to come before StopNetworkTasks and
    // ReleaseRuntimeObjects.
    if (incidenceTask_ != nullptr)
        incidenceTask_->Terminate();
    incidenceTask_.reset();
    aLog::Verbose("Unit: Terminated <IncidenceTask>");
    aLog::Verbose("OSD.Terminate()");
    aLog::Verbose("Unit: Terminated <OSD>");
}

void CUnit::StopIO()
{
    aLog::Verbose("IO.Terminate() ");
    io_.reset();
    aLog::Verbose("Unit: Terminated <IO>");
}

void CUnit::StopNetworkTasks(bool onReceiverThread)
{
    // On its own thread the receiver only learns to stop; main joins it later.
    if (onReceiverThread && receiver_ != nullptr)
        receiver_->Terminate();
    aLog::Verbose("Unit: Terminated <MessageReceiver>");
    // The sender is moved out under the lock and terminated outside it, so a thread that wants
    // senderLock_ does not wait for the sender to end and then finds sender_ null.
    std::unique_ptr<CMessageSenderTask> sender;
    {
        aScopedLock lock(senderLock_);
        sender.swap(sender_);
    }
    if (sender != nullptr)
        sender->Terminate();
    sender.reset();
    aLog::Verbose("Unit: Terminated <MessageSender>");
    aLog::Verbose("Unit: Terminated <m_ProductInfo>");
}

void CUnit::ReleaseRuntimeObjects()
{
    // The engine gets its command once the producers and network tasks have ended. The engine
    // object itself is kept, as imaging_ was built on it.
    if (engine_ != nullptr)
        engine_->ExecCommand(DSP::kTerminate, 0, 0, 0);
    aLog::Verbose("Unit: Terminated <DSP>");
    aLog::Verbose("Unit: Terminated <ImageToolsProxy>");
    // The collection's destructor releases no items, so its references have to be given back
    // explicitly.
    ReleaseAll(detectors_);
    aLog::Verbose("Unit: Terminated <Detectors>");
    ReleaseAll(trafficLights_);
    // This list holds references of its own, apart from trafficLights_. Each is released before
    // RemoveAll drops the pointers.
    for (CTrafficLightIO* light : ioTrafficLights_)
        light->Release();
    ioTrafficLights_.RemoveAll();
    aLog::Verbose("Unit: Terminated <TrafficLights>");
    // The camera is reached through the photographer, so it is terminated before the photographer
    // is deleted.
    if (photographer_ != nullptr && photographer_->GetCamera() != nullptr)
        photographer_->GetCamera()->Terminate();
    photographer_.reset();
    aLog::Verbose("Unit: Terminated <Camera>");
    // The simulator was initialized before the network, engine and camera, and it ends after them.
    simu_.Terminate();
    aLog::Verbose("Unit: Terminated <Simu>");
}
