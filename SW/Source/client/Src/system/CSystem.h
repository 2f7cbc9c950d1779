// CSystem: the one client system of the process. It reads the client configuration file, creates a client
// unit per listed unit, opens the network, owns the receiver, event and monitoring tasks and the message
// manager, decides which received messages come from a configured unit and are new, and turns the units'
// events into the application's callbacks.
//
// Locks: the system lock is held while termination begins, while the units are released and around a
// unit's own notification callback, never while a thread is waited for.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "CMessageManager.h"
#include "CSystemMonitoringTask.h"
#include "IInternalSystemEH.h"
#include "aCriticalSection.h"
#include "aIpAddr.h"
#include "aList.h"
#include "aMap.h"
#include "aString.h"

class aLog;
class CEventTask;
class CMsg;
class CReceiverTask;
class CUnit;
class ISystemEH;

class CSystem : public IInternalSystemEH {
public:
    static constexpr int32_t kLogMaxSize = 5242880;
    static constexpr int64_t kEventIdJump = 50;  // a larger jump of event ids asks for a status refresh

    CSystem();
    // Terminate first.
    ~CSystem() override;

    // The first failing step logs and returns false; Terminate cleans up whatever was built.
    // handler becomes the system's; it is deleted by Terminate(true).
    bool Initialize(const aString& configurationFile, const aString& logFile, ISystemEH* handler);
    // From the settings read once by Initialize.
    bool LoadConfiguration(const class Config& config, const aString& logFolder);
    // Stops the monitoring, receiver and event tasks, releases the units, closes the network and the log.
    void Terminate(bool deleteHandler);

    bool GetStatus() const { return status_.load(); }
    const aList<CUnit*>& GetUnits() const { return units_; }
    CMessageManager* GetMessageManager() { return &messageManager_; }
    bool IsTerminating() const { return terminating_.load(); }
    bool IsInitialized() const { return initialized_.load(); }
    // Plain lookups without the system lock: the units do not change while the system runs.
    CUnit* GetUnitById(int32_t id) const;
    CUnit* GetUnitByIp(const aString& host) const;
    // True on one of the library's threads that run the application's callbacks.
    bool IsCallbackThread() const;

    // For the receiver task: false when the message is to be dropped. *repeated is set for an event that
    // repeats the unit's last one (acknowledged again, not delivered again); *unit receives the unit found.
    bool CanHandleMsg(CMsg* message, const aIpAddr& sender, bool* repeated = nullptr, CUnit** unit = nullptr);
    // One monitoring pass (monitoring thread only).
    void MonitorUnits();

    void OnInternalInputChanged(CMsg* message) override;
    void OnInternalRealTimeInfo(CMsg* message) override;
    void OnInternalIncidenceInfo(CMsg* message) override;
    void OnInternalSummaryInfo(CMsg* message) override;
    void OnInternalNotification(CMsg* message) override;

    // The system that runs in this process; null when none runs.
    static CSystem* GetCurrent();

private:
    bool OpenLog(const aString& logFile, aString& logFolder);
    bool ReadMonitoringPeriod(const class Config& config);
    bool ReadUnits(const class Config& config, const aString& logFolder);
    bool AddUnit(int32_t id, const class Config& config, const aString& logFolder);
    bool ReadPassword(const class Config& config);
    bool StartTasks(const class Config& config);
    void ReleaseUnits();
    // Delivers a code-0 notification for a unit whose status changed.
    void NotifyStatusChanged(CUnit* unit);

    std::atomic<bool> status_;
    ISystemEH* handler_;
    int32_t monitoringPeriod_;
    aString networkPassword_;
    std::atomic<bool> terminating_;
    std::atomic<bool> initialized_;
    std::unique_ptr<aLog> log_;
    std::unique_ptr<CReceiverTask> receiverTask_;
    std::unique_ptr<CEventTask> eventTask_;
    CSystemMonitoringTask monitoringTask_;
    aMap<int, CUnit*> unitsById_;
    aMap<aString, CUnit*> unitsByHost_;
    aList<CUnit*> units_;
    CMessageManager messageManager_;
    aCriticalSection lock_;
    bool networkOpen_;
};
