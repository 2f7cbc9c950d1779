// CUnit (client side): the library's handle on one configured unit. It reads the unit's address, port and
// historic sizes from the configuration file, owns the unit's folder beside the log, keeps the unit's
// status and the id of its last event, and polls its status for the monitoring task.
//
// Every query an application makes of the unit is one blocking exchange through the message manager; the
// unit's detectors and traffic lights are loaded from the unit and kept in two collections.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "CCollection.h"
#include "CConfiguration.h"
#include "CHistoricIncidences.h"
#include "CHistoricSummaries.h"
#include "CUnitStatus.h"
#include "CVersionInfo.h"
#include "aCriticalSection.h"
#include "aIpAddr.h"
#include "aString.h"

class CIncidence;
class Config;
class CLogicalDetector;
class CMsg;
class CRealTimeInfo;
class CSummary;
class CSystem;
class CTrafficLight;

class CUnit {
public:
    static constexpr int32_t kMaxHistoricIncidenceBytes = 65536;  // 5 bytes per incidence
    static constexpr int32_t kMaxHistoricSummaries = 327680;
    static constexpr int64_t kRefreshSpacingSeconds = 10;
    // Bounds on the counts a unit announces: each index costs one blocking query.
    static constexpr uint32_t kMaxDetectors = 40;
    static constexpr uint32_t kMaxTrafficLights = 16;
    static constexpr int32_t kMaxIncidenceImages = 3;
    // A video announced larger than this is refused before any file is made.
    static constexpr uint32_t kMaxVideoBytes = 67108864;

    CUnit();
    virtual ~CUnit();

    // system is borrowed. Creates the unit's folders, reads its own settings, then initialises its
    // configuration session, all from config (the file read once by the system).
    bool Initialize(const Config& config, const aString& logFolder, CSystem* system, int32_t id,
                    int32_t monitoringPeriod);
    bool LoadConfiguration(const Config& config);
    // Ends the unit's use (historics, address, detectors and traffic lights); called once, before the unit
    // is deleted. Safe on a half-initialized unit.
    void Terminate();

    int32_t GetId() const { return id_; }
    int32_t GetPort() const { return port_; }
    // Null until the configuration has been read.
    const aIpAddr* GetIpAddress() const { return address_.get(); }
    // The configured host text ("" until read).
    const aString& GetHost() const { return host_; }
    const aString& GetFolder() const { return folder_; }
    CUnitStatus* GetStatus() { return &status_; }
    CConfiguration* GetConfiguration() { return &configuration_; }
    bool AreItemsLoaded() const { return itemsLoaded_.load(); }
    int32_t GetHistoricIncidenceSize() const { return historicIncidenceSize_; }
    int32_t GetHistoricSummarySize() const { return historicSummarySize_; }
    CHistoricIncidences* GetHistoricIncidences() { return &historicIncidences_; }
    CHistoricSummaries* GetHistoricSummaries() { return &historicSummaries_; }

    // Detectors and traffic lights in the order of loading. Each object returned carries one reference
    // for the caller. By index: n of 0 or less gives the first, null past the end.
    int32_t GetDetectorsCount() const { return detectors_.Count(); }
    int32_t GetTrafficLightsCount() const { return trafficLights_.Count(); }
    CLogicalDetector* GetDetectorByIndex(int32_t n);
    CLogicalDetector* GetDetectorById(int32_t id);
    CTrafficLight* GetTrafficLightByIndex(int32_t n);
    CTrafficLight* GetTrafficLightById(int32_t id);
    // Empties both collections, giving back their references.
    void ClearItems();

    // The queries: each blocks the calling thread for at most retries times the time-out.
    bool Reboot();
    // output 0..255 (sent as a byte), time in milliseconds.
    bool ActivateOutput(int32_t output, int32_t time);
    // The outputs are written only on success.
    bool GetIOValues(int32_t* inputs, int32_t* outputs);
    // The unit's version information (borrowed, never null), refreshed when the unit answers.
    CVersionInfo* GetVersion();
    // A new CRealTimeInfo (the caller owns one reference), or null.
    CRealTimeInfo* GetRealTimeInfo(int32_t detectorId);
    bool SetUnitTasks(int32_t sendInputChanges);
    bool GetUnitTasks(bool* sendInputChanges);
    // The five task values in their wire order. Whenever the unit answers, the loaded detector takes them.
    bool SetDetectorTasks(int32_t detectorId, int32_t summariesComputed, int32_t incidencesDetected,
                          int32_t summariesSent, int32_t incidencesSent, int32_t realTimeSent);
    // Writes the five outputs (false on failure) and the loaded detector's flags in every case.
    bool GetDetectorTasks(int32_t detectorId, bool* summariesComputed, bool* incidencesDetected,
                          bool* summariesSent, bool* incidencesSent, bool* realTimeSent);

    // Chunked transfers; each blocks for the whole transfer and ends early when the system terminates.
    // The unit's current picture into buffer (from its start) with the unit's states. The region is in
    // the detectors' scale, right and bottom edges first; detectorsStatus holds 40 values, redFlags 3.
    // Focus, the two counts and the size are 0 unless the first response came; the size is set only on
    // success. One snapshot of a unit at a time.
    bool GetSnapshot(int32_t roiX2, int32_t roiY2, int32_t roiX1, int32_t roiY1, int32_t capture, int32_t zoom,
                     int32_t bufferSize, uint8_t* buffer, int32_t* imageSize, int32_t* focus, int32_t* detectorsCount,
                     int32_t* detectorsStatus, int32_t* trafficLightsCount, int32_t* redFlags, int32_t* inputs,
                     int32_t* outputs);
    // One picture of an incidence (index from 0): its size, with out set to a new[] buffer the caller owns
    // (null for size 0); or -1 with out null.
    int32_t GetIncidencePicture(int32_t incidenceId, int32_t index, uint8_t** out);
    // The video of an incidence written into the incidence historic's folder under a fresh download name
    // (never a stored item's): its size, or -1 with no file left. With downloadPath the file is kept and
    // its path given (the caller moves or removes it); without, it is removed once the size is known.
    int32_t GetIncidenceVideo(int32_t incidenceId, aString* downloadPath = nullptr);

    // The id of the last event accepted from the unit (-1 before the first); receiver thread only.
    int64_t GetLastEventId() const { return lastEventId_.load(); }
    void SetLastEventId(int64_t id) { lastEventId_.store(id); }

    // Polls the unit's status when its monitoring period has passed since the last poll; true when the
    // status or the communication flag changed.
    bool UpdateStatus();
    // Makes the next monitoring pass poll the unit (at most every 10 s, or every period when shorter).
    void RequestStatusRefresh();
    // Loads the unit's detectors and traffic lights; one reload of a unit at a time.
    bool LoadUnitItems();
    // The incidence (one reference for the caller) stored from an incidence event, or null.
    CIncidence* CreateIncidence(CMsg* event);
    // The summary (one reference for the caller) stored from a summary event, or null.
    CSummary* CreateSummary(CMsg* event);
    // Gives back the reference that CreateIncidence or CreateSummary handed out.
    static void Release(CIncidence* incidence);
    static void Release(CSummary* summary);

private:
    bool ReadHost(const class Config& config);
    bool ReadPort(const class Config& config);
    bool ReadHistoricSize(const class Config& config, const char* key, const char* name, int64_t bytesPerItem,
                          int64_t limit, int32_t& size);
    // Milliseconds of a steady clock: a step of the wall clock never stops the polls.
    static int64_t NowMs();
    bool ApplyStatusResponse(CMsg* response, uint32_t queryId);
    bool ApplySilence();
    // Whether the unit's configuration server answers a ping (the configuration session's ping).
    bool PingConfiguration();

    // Sends query to the unit and waits: the response (the caller owns it) or null.
    CMsg* Exchange(CMsg& query);
    bool AcknowledgedQuery(CMsg& query);
    bool LoadDetectors();
    bool LoadTrafficLights();
    // The detector of a response of type 73-76 or 79 with its record set; null for another type.
    CLogicalDetector* CreateDetector(CMsg* response);
    // Writes the five flags into the loaded detector with that id, when there is one.
    void StoreDetectorTasks(int32_t detectorId, bool summariesComputed, bool incidencesDetected,
                            bool summariesSent, bool incidencesSent, bool realTimeSent);
    void AddIncidencePictures(CIncidence* incidence, int32_t incidenceId, int32_t imagesCount);
    // Removes a downloaded video that was not moved into the historic.
    static void DropVideoDownload(CIncidence* incidence);

    int32_t id_;
    int32_t port_;
    std::atomic<int64_t> lastEventId_;
    int64_t lastPoll_;         // steady milliseconds of the last poll; guarded by lock_
    bool pollNow_;             // the next pass polls; guarded by lock_
    int32_t monitoringPeriod_;
    aString folder_;
    int64_t configurationStamp_;  // UpTime of the last status response the items were loaded for; -1 none;
                                  // guarded by reloadLock_
    aCriticalSection reloadLock_;  // serialises the reloads of the monitoring and event threads
    std::atomic<bool> itemsLoaded_;
    std::unique_ptr<aIpAddr> address_;
    aString host_;
    aCriticalSection lock_;
    aCriticalSection snapshotLock_;  // one snapshot transfer at a time
    CSystem* system_;
    CUnitStatus status_;
    CConfiguration configuration_;  // the unit's configuration session
    CVersionInfo versionInfo_;
    CCollection detectors_;
    CCollection trafficLights_;
    CHistoricIncidences historicIncidences_;
    CHistoricSummaries historicSummaries_;
    int32_t historicIncidenceSize_;
    int32_t historicSummarySize_;
};
