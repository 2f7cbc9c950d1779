// CUnit: the simulated unit. It reads its own settings from the globals file, builds its detectors
// and traffic lights from the detectors file and fills the engine configuration with their loops.
// Every detector and optical traffic light exists twice: a runtime copy (regions and lamps at
// quarter scale, 640 x 480) fed with frames, and a configuration copy (full scale, 2560 x 1920)
// that answers the detector- and traffic-light-information queries. The unit owns every task of
// the simulator (camera, frame processor, engine, inputs and outputs, incidence task, timer, the
// two network tasks), is the host each of them was built against, and answers the central
// system's queries (CUnitQueries.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "CCollection.h"
#include "CDunmarEngineProxy.h"
#include "CFSProxy.h"
#include "CHistoricIncidences.h"
#include "CHistoricSummaries.h"
#include "CSimu.h"
#include "ICameraHost.h"
#include "IConfigurationServerHost.h"
#include "IDetectorHost.h"
#include "IEngineHost.h"
#include "IFrameProcessorHost.h"
#include "IFrameStatusSource.h"
#include "IIOManagerEH.h"
#include "IImagingHost.h"
#include "IIncidenceTaskHost.h"
#include "IMessageReceiverTaskEH.h"
#include "IMessageTaskHost.h"
#include "ITimerEH.h"
#include "ProductType.h"
#include "aCondition.h"
#include "aCriticalSection.h"
#include "aList.h"
#include "aString.h"

class CCamera;
class CFrameProcessorTask;
class CImageVersion;
class CImagingToolsProxy;
class CIncidence;
class CIncidenceTask;
class CIO;
class CLogicalDetector;
class CMessageReceiverTask;
class CMessageSenderTask;
class COSD;
class CPhotographerTask;
class CRegion;
class CTrafficLight;
class CTrafficLightIO;
class Config;
class DSP;
class aLog;
class aTimer;
struct SEngineConfig;

class CUnit : public IDetectorHost,
              public IMessageTaskHost,
              public IFrameProcessorHost,
              public ICameraHost,
              public IEngineHost,
              public IImagingHost,
              public IFrameStatusSource,
              public IIOManagerEH,
              public IConfigurationServerHost,
              public IMessageReceiverTaskEH,
              public ITimerEH,
              public IIncidenceTaskHost {
public:
    static constexpr int32_t kDescriptionCount = 4;
    static constexpr int32_t kMinCompressionQuality = 10;
    static constexpr int32_t kMaxCompressionQuality = 90;
    static constexpr int32_t kMinDistributionValues = 1;
    static constexpr int32_t kMaxDistributionValues = 5;
    static constexpr int32_t kMinMaxPacketSize = 500;
    static constexpr int32_t kMinSummariesPeriod = 5;
    static constexpr int32_t kMinLampRadius = 8;   // quarter scale
    static constexpr int32_t kMaxLampRadius = 64;  // quarter scale
    static constexpr int32_t kScale = 4;           // full scale / runtime scale
    // The perspective values of every speed and red-light detector.
    static const char* const kReserved1;

    CUnit();
    CUnit(const CUnit&) = delete;
    CUnit& operator=(const CUnit&) = delete;
    static constexpr int32_t kLogMaxSize = 1048576;
    static constexpr int32_t kTimerPeriod = 1000;        // ms
    static constexpr int32_t kRebootDelay = 1500;        // ms between the acknowledgement and the shutdown
    static constexpr int32_t kSnapshotPacing = 80;       // ms between two snapshot queries
    static constexpr int32_t kSnapshotQuality = 70;
    static constexpr int32_t kLiveImageSize = 307200;    // 640 x 480 bytes
    static constexpr int32_t kImageChunkReserve = 27;    // image chunk: max packet size - 27
    static constexpr int32_t kSnapshotChunkExtra = 890;  // snapshot chunk: max packet size + 890
    static constexpr int32_t kStartupNotification = 1;

    // Run by main after the end condition is set and the receiver's thread has ended (or on a unit
    // that never started): releases the members.
    ~CUnit() override;

    // The start-up; false, with an Error line, at the first step that fails. What was started
    // stays started (the caller ends the process).
    bool Initialize(const char* globalsFile, const char* detectorsFile, const char* logFile,
                    const char* persistenceFolder);
    // The ordered shutdown, run by the reboot handler on the receiver's thread; sets the end
    // condition on every path. Does nothing when the unit already terminates.
    void Terminate();
    // The same shutdown from a thread that is none of the unit's tasks (main on a stop signal): the
    // receiver is stopped and joined first. Returns once the end condition is set; does nothing
    // when the unit already terminates.
    void Stop();
    // Waits without limit on the end condition.
    void WaitForEnd();
    // Joins the message receiver's thread; afterwards the unit may be deleted.
    void WaitForReceiverEnd();
    bool IsTerminating() const override { return terminating_.load(); }
    int32_t GetStartupTime() const { return startupTime_; }

    // The process-wide paths the start-up sets: "<persistence>/aviVideo.tmp".
    static aString GetTemporaryVideoFile();

    // The unit's own settings; false, with an Error line, at the first missing or bad one (what was
    // read before stays).
    bool ReadGlobalsFile(const char* path);
    // Builds the detectors and traffic lights of the file into the four collections and fills the
    // loop and traffic-light part of engineConfig; false, with an Error line, at the first missing
    // or bad key (what was built before stays).
    bool CreateDetector(const char* path, SEngineConfig& engineConfig);
    // Releases every detector (runtime and configuration), then every traffic light (optical and
    // IO). Detectors first: they point at their lights.
    void ReleaseDetectors();

    // IDetectorHost. Settings are written once at start-up, before any thread reads them.
    int32_t GetUnitId() const override { return unitId_; }
    int32_t GetProductType() const override { return productType_; }
    int32_t GetCameraHeight() const override { return cameraHeight_; }
    const aList<int32_t>& GetDistributionSpeeds() const override { return distributionSpeeds_; }
    const aList<int32_t>& GetDistributionLengths() const override { return distributionLengths_; }
    // Description index + 1 for an index 0..3; "" otherwise.
    aString GetDescription(int32_t index) const override;
    bool IsVideoEnabled() const override { return generateVideos_; }
    // To the message sender; without one (not started, or shut down) the message is deleted and
    // false returned. Any thread.
    bool SendMessage(CMsg* message) override;
    // To the incidence task; false without one (the caller keeps its reference).
    bool EnqueueIncidence(CIncidence* incidence) override;
    // The input's level; false without inputs.
    bool GetInput(int32_t index) const override;
    // The engine's table; -1 without an engine.
    int32_t GetVehicleLength(int32_t enginePosition) const override;
    int32_t GetReservedFrameCount() const override;

    // IMessageTaskHost: false while the scenario switches communication off at the camera's
    // current frame.
    bool IsCommunicationOn() const override;

    // IFrameProcessorHost, ICameraHost, IEngineHost, IImagingHost: the owned objects (null before
    // Initialize made them).
    CSimu* GetSimu() override { return &simu_; }
    const CSimu* GetSimu() const override { return &simu_; }
    DSP* GetEngine() override { return engine_.get(); }
    CCamera* GetCamera() override;
    aString GetDataFolder() const override;
    int32_t GetFirstDetectorType() const override;
    SCameraBuffer* GetCameraBuffer(int32_t index) override;
    int32_t GetBackgroundWidth() const override;
    int32_t GetBackgroundHeight() const override;
    int32_t GetCarWidth(int32_t kind) const override;
    int32_t GetCarHeight(int32_t kind) const override;
    int32_t GetCompressionQuality() const override { return compressionQuality_; }
    COSD* GetOsd() override { return osd_.get(); }

    // IFrameStatusSource: the scenario's status at the camera's current frame.
    const CFrameStatus* GetCurrentFrameStatus() const override;

    // IConfigurationServerHost.
    void SetSimulationPaused(bool paused) override { simu_.SetPause(paused); }
    int32_t GetListeningPort() const override;

    // IIncidenceTaskHost.
    CHistoric* GetIncidencesHistoric() override { return &incidencesHistoric_; }
    CLogicalDetector* FindDetector(int32_t detectorId) override;

    // IMessageReceiverTaskEH (CUnitQueries.cpp): on the receiver's thread.
    void OnUnknownMessage(CMsg* msg) override;
    void OnIncorrectMessageBcc(CMsg* msg) override;
    void OnIncompatibleMessageVersion(CMsg* msg) override;
    void OnUnexpectedMessage(CMsg* msg) override;
    void OnAck(CAckMsg* msg) override;
    void OnNak(CNakMsg* msg) override;
    void OnIncorrectUnitId(CMsg* msg) override;
    void OnDetectorInfoQuery(CMsg* msg) override;
    void OnDetectorsCountQuery(CMsg* msg) override;
    void OnTrafficLightInfoQuery(CMsg* msg) override;
    void OnTrafficLightsCountQuery(CMsg* msg) override;
    void OnSetUnitTasksQuery(CMsg* msg) override;
    void OnSetDetectorTasksQuery(CMsg* msg) override;
    void OnUnitTasksQuery(CMsg* msg) override;
    void OnDetectorTasksQuery(CMsg* msg) override;
    void OnIOQuery(CMsg* msg) override;
    void OnOutputQuery(CMsg* msg) override;
    void OnPicture(CMsg* msg) override;
    void OnVideoQuery(CMsg* msg) override;
    void OnRealTimeQuery(CMsg* msg) override;
    void OnRebootQuery(CMsg* msg) override;
    void OnSnapshotQuery(CMsg* msg) override;
    void OnStatusQuery(CMsg* msg) override;
    void OnVersionQuery(CMsg* msg) override;
    void OnConfigUpdateImageQuery(CMsg* msg) override;
    void OnResend(CMsg* msg) override;

    // ITimerEH: once a second on the timer's thread; concludes the summaries due at a new minute.
    void Timer(int32_t param) override;
    // IIOManagerEH: on the inputs' timer thread.
    void OnInputChange(int32_t input, int32_t state) override;

    // Null before Initialize made it and after the shutdown.
    CFrameProcessorTask* GetFrameProcessor() { return frameProcessor_.get(); }
    // The flag that input changes are sent (the unit tasks).
    bool SendsInputChanges() const { return sendInputChanges_.load(); }
    bool GetGenerateVideos() const { return generateVideos_; }
    // The pass phrase of the datagram envelope ("" for plain datagrams); never logged.
    const aString& GetPassPhrase() const { return passPhrase_; }

    // Runtime detectors keyed by Id, fed with frames.
    CCollection* GetDetectors() override { return &detectors_; }
    // Configuration detectors keyed by Id, at full scale.
    CCollection* GetConfDetectors() { return &confDetectors_; }
    // Runtime optical traffic lights keyed by StaticId (1..3, file order).
    CCollection* GetTrafficLights() override { return &trafficLights_; }
    // Configuration optical traffic lights keyed by StaticId, at full scale.
    CCollection* GetConfTrafficLights() { return &confTrafficLights_; }
    // The IO-driven lights of detectors with a negative TrafficLightId (in no collection).
    const aList<CTrafficLightIO*>& GetIOTrafficLights() const { return ioTrafficLights_; }

    // The process-wide maximum packet size ("Communications/MaxPacketSize", at least 500).
    static int32_t GetMaxPacketSize();
    static void SetMaxPacketSize(int32_t size);

private:
    struct SDetectorSettings;

    // Initialize's steps.
    bool OpenLog(const char* logFile);
    void SetPersistencePaths(const char* persistenceFolder);
    bool StartNetworking();
    bool StartHistorics(const char* globalsFile);
    bool StartEngine();
    bool StartPhotographer(const char* globalsFile);
    void StartImaging();
    void CheckTrafficLights();
    bool StartProductTasks(const char* globalsFile);
    bool StartNetworkTasks(const char* globalsFile);

    // Terminate's steps; onReceiverThread: the receiver is the calling thread.
    bool BeginTerminate();
    void Shutdown(bool onReceiverThread);
    void StopProducers();
    void StopProductTasks();
    void StopIO();
    void StopNetworkTasks(bool onReceiverThread);
    void ReleaseRuntimeObjects();

    // Replies of the handlers.
    void SendAck(const CMsg& query);
    void SendNak(const CMsg& query, uint8_t code, uint8_t detail = 0);
    void SendNakTo(uint32_t queryId, uint8_t code);
    CLogicalDetector* FindByPosition(CCollection& collection, int32_t index);

    // The snapshot query's steps.
    void PaceSnapshot();
    bool TakeSnapshot(const CMsg& query);
    void SendSnapshot(const CMsg& query);
    // The summary step of the timer for one detector.
    void HandleSummary(CLogicalDetector* detector);
    // The incidence with a reference for the caller, or null.
    CIncidence* FindIncidence(int32_t incidenceId);
    // The image and video chunks an incidence answers with; null when it cannot.
    CMsg* BuildImageResponse(CIncidence& incidence, const CMsg& query);
    CMsg* BuildVideoResponse(CIncidence& incidence, const CMsg& query);
    // Sends build's reply to a picture or video query of the incidence, or a NAK (bad parameters) when the
    // incidence is not held or build gives none. handler names the query's handler in the log, replyName
    // the reply that could not be built (null: not logged).
    void AnswerIncidenceQuery(CMsg* msg, int32_t incidenceId, const char* handler,
                              CMsg* (CUnit::*build)(CIncidence&, const CMsg&), const char* replyName);

    // ReadGlobalsFile's steps.
    bool ReadSystemId(const Config& globals);
    bool ReadDescriptions(const Config& globals);
    bool ReadGenerateVideos(const Config& globals);
    bool ReadDistribution(const Config& globals, const char* key, aList<int32_t>& values);
    bool ReadCompressionQuality(const Config& globals);
    bool ReadCameraHeight(const Config& globals);
    bool ReadMaxPacketSize(const Config& globals);
    bool ReadPassword(const Config& globals);

    // CreateDetector's steps.
    bool CreateTrafficLight(const Config& file, const char* path, int32_t number, SEngineConfig& engineConfig);
    bool ReadDetectorSettings(const Config& file, const char* path, int32_t number, SDetectorSettings& settings);
    bool ReadKindSettings(const Config& file, const char* path, int32_t number, SDetectorSettings& settings);
    bool ReadVideoSettings(const Config& file, const char* path, int32_t number, SDetectorSettings& settings);
    bool FindTrafficLights(const char* path, SDetectorSettings& settings);
    bool BuildDetector(const char* path, int32_t number, SDetectorSettings& settings, SEngineConfig& engineConfig);
    CLogicalDetector* NewDetector(const SDetectorSettings& settings, const CRegion& region, bool configurationCopy);
    bool AppendEngineLoops(const char* path, int32_t number, CLogicalDetector* detector, SEngineConfig& engineConfig);

    static CTrafficLight* FindLight(CCollection& lights, int32_t id);
    // The leading decimal integer of a token (0 without one), held to the 32-bit range.
    static int32_t ToInt(const aString& token);
    static void ReleaseAll(CCollection& collection);

    int32_t unitId_;
    int32_t productType_;
    aString descriptions_[kDescriptionCount];
    bool generateVideos_;
    aList<int32_t> distributionLengths_;
    aList<int32_t> distributionSpeeds_;
    int32_t compressionQuality_;
    int32_t cameraHeight_;
    aString passPhrase_;

    CCollection detectors_;
    CCollection confDetectors_;
    CCollection trafficLights_;
    CCollection confTrafficLights_;
    aList<CTrafficLightIO*> ioTrafficLights_;  // one reference each

    std::atomic<bool> terminating_;
    std::atomic<bool> sendInputChanges_;
    aCondition endCondition_;
    int32_t startupTime_;
    int32_t timerMinute_;  // timer thread only; -1 before the first call

    // Snapshot state, receiver thread only.
    std::unique_ptr<CImageVersion> lastSnapshot_;
    int32_t lastSnapshotFocus_;
    std::vector<uint8_t> liveImage_;
    bool hasPreviousSnapshot_;
    uint32_t previousSnapshotTick_;  // the clock's tick count

    std::unique_ptr<aLog> log_;
    CSimu simu_;
    std::unique_ptr<DSP> engine_;
    CDunmarEngineProxy engineProxy_;
    std::unique_ptr<CImagingToolsProxy> imaging_;
    std::unique_ptr<COSD> osd_;
    CFSProxy fsProxy_;
    CHistoricIncidences incidencesHistoric_;
    CHistoricSummaries summariesHistoric_;

    std::unique_ptr<CFrameProcessorTask> frameProcessor_;
    std::unique_ptr<CPhotographerTask> photographer_;
    std::unique_ptr<CIO> io_;
    std::unique_ptr<CIncidenceTask> incidenceTask_;
    std::unique_ptr<aTimer> timer_;
    aCriticalSection senderLock_;  // guards sender_ against its deletion at the shutdown
    std::unique_ptr<CMessageSenderTask> sender_;
    std::unique_ptr<CMessageReceiverTask> receiver_;
};

// The process-wide unit (borrowed; null before main creates it and after it is deleted).
CUnit* GetProcessUnit();
void SetProcessUnit(CUnit* unit);
