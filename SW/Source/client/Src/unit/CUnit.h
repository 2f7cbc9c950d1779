// CUnit (client side): the library's handle on one configured unit. It reads the unit's address, port and
// historic sizes from the configuration file, owns the unit's folder beside the log, keeps the unit's
// status and the id of its last event, and polls its status for the monitoring task.
//
// This is the part that the system, the message manager and the tasks use; the unit's queries, detectors,
// traffic lights, historics and configuration model are completed in place by their own work.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "CUnitStatus.h"
#include "aCriticalSection.h"
#include "aIpAddr.h"
#include "aString.h"

class CIncidence;
class CMsg;
class CSummary;
class CSystem;

class CUnit {
public:
    static constexpr int32_t kMaxHistoricIncidenceBytes = 65536;  // 5 bytes per incidence
    static constexpr int32_t kMaxHistoricSummaries = 327680;
    static constexpr int64_t kRefreshSpacingSeconds = 10;

    CUnit();
    virtual ~CUnit();

    // system is borrowed. Creates the unit's folders and reads its settings.
    bool Initialize(const aString& configurationFile, const aString& logFolder, CSystem* system, int32_t id,
                    int32_t monitoringPeriod);
    bool LoadConfiguration(const aString& configurationFile);
    // Ends the unit's use; called once, before the unit is deleted. Safe on a half-initialized unit.
    void Terminate();

    int32_t GetId() const { return id_; }
    int32_t GetPort() const { return port_; }
    // Null until the configuration has been read.
    const aIpAddr* GetIpAddress() const { return address_.get(); }
    // The configured host text ("" until read).
    const aString& GetHost() const { return host_; }
    const aString& GetFolder() const { return folder_; }
    CUnitStatus* GetStatus() { return &status_; }
    bool AreItemsLoaded() const { return itemsLoaded_.load(); }
    int32_t GetHistoricIncidenceSize() const { return historicIncidenceSize_; }
    int32_t GetHistoricSummarySize() const { return historicSummarySize_; }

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
    // Seconds of a steady clock: a step of the wall clock never stops the polls.
    static int64_t NowSeconds();
    bool ApplyStatusResponse(CMsg* response, uint32_t queryId);
    bool ApplySilence();

    int32_t id_;
    int32_t port_;
    std::atomic<int64_t> lastEventId_;
    int64_t lastPoll_;         // steady seconds of the last poll; guarded by lock_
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
    CSystem* system_;
    CUnitStatus status_;
    int32_t historicIncidenceSize_;
    int32_t historicSummarySize_;
};
