/*
 * Starts and stops the client and passes the units' events on to the application's handler.
 * Initialize opens the log, loads the units, opens the network and starts the tasks, in that
 * order; Terminate stops the threads before it deletes the units they use. CanHandleMsg decides
 * whether a received message is accepted, and the OnInternal methods turn messages into handler
 * calls. The unit list and both maps point to the same CUnit objects; they are filled before the
 * tasks start and emptied after they stop, which is why lookups take no lock.
 */
#include "CSystem.h"

#include <cstdlib>

#include "CConfiguration.h"
#include "CEventTask.h"
#include "CMsg.h"
#include "CNotification.h"
#include "CRealTimeInfo.h"
#include "CRealTimeInfoMsgE.h"
#include "CReceiverTask.h"
#include "CUnit.h"
#include "ClientUtils.h"
#include "Comm.h"
#include "Config.h"
#include "ISystemEH.h"
#include "aFileSystem.h"
#include "aLog.h"
#include "aScopedLock.h"

namespace {

std::atomic<CSystem*> currentSystem{nullptr};

constexpr int32_t kUnitIdOffset = 1;   // the frame's unit id
// Byte 17 depends on the kind of message: OnInternalNotification reads a code there,
// OnInternalInputChanged the input number.
constexpr int32_t kEventCodeOffset = 17;
constexpr int32_t kInputBitOffset = 17;
constexpr int32_t kInputValueOffset = 18;

}  // namespace

CSystem::CSystem()
    : status_(true),
      handler_(nullptr),
      monitoringPeriod_(0),
      terminating_(false),
      initialized_(false),
      networkOpen_(false)
{
}

CSystem::~CSystem()
{
    CSystem* self = this;
    // Clears the pointer only while it still names this object, so destroying one system cannot
    // unregister another that was initialized later. The local copy is needed because a failed
    // exchange overwrites its first argument.
    currentSystem.compare_exchange_strong(self, nullptr);
}

CSystem* CSystem::GetCurrent()
{
    return currentSystem.load();
}

bool CSystem::Initialize(const aString& configurationFile, const aString& logFile, ISystemEH* handler)
{
    // Set before the first step that can fail, so after a failed Initialize GetCurrent still
    // returns this object until Terminate or the destructor runs.
    currentSystem.store(this);
    handler_ = handler;
    aString logFolder;
    if (!OpenLog(logFile, logFolder)) return false;
    // The one reading of the file: the log, the units, their sessions and the network take their keys
    // from it.
    const Config config(configurationFile.CStr());
    if (!LoadConfiguration(config, logFolder)) {
        aLog::Error("System: Can't initialize file configuration");
        return false;
    }
    // Trimmed on a copy, so networkPassword_ keeps the text as read. An empty result goes to
    // CommInit as a null pointer with length 0.
    aString password = networkPassword_;
    password.TrimBoth();
    if (CommInit(password.IsEmpty() ? nullptr : password.CStr(), password.GetLength()) == 0) {
        aLog::Error("System: Initialize() Error initializing network");
        return false;
    }
    // Tells Terminate that CommInit succeeded, so CommCleanup runs once for it and not at all
    // after an earlier failure.
    networkOpen_ = true;
    InitMsgVersions();
    // Set before the tasks start: the monitoring task's first poll may be answered before StartTasks returns.
    initialized_.store(true);
    if (!StartTasks(config)) {
        // Tasks already started keep running until Terminate; with the flag down, CanHandleMsg
        // drops whatever they receive.
        initialized_.store(false);
        return false;
    }
    aLog::Message("System: Initialized");
    return true;
}

bool CSystem::OpenLog(const aString& logFile, aString& logFolder)
{
    logFolder = GetFullPath(logFile);
    // Cuts the file name off and keeps the separator: "/var/log/client.log" becomes "/var/log/". A
    // path without any separator ends up empty, which the first test catches before the last
    // character is read.
    while (!logFolder.IsEmpty() && *logFolder.GetLastChar() != '/' && *logFolder.GetLastChar() != '\\')
        logFolder.DropRight(1);
    if (!FileExists(logFolder) && !MakeDirectory(logFolder)) {
        aLog::Error("System: Initialize(...) Can't create log path %s", logFolder.CStr());
        return false;
    }
    CreateFolder(logFolder);
    log_.reset(new aLog(logFile.CStr(), kLogMaxSize, false, false));
    log_->SetLevel(aLog::LevelMessage);
    return true;
}

// The order matters: the receiver task is given raw pointers to the event task and the message
// manager, so both must be ready first. A failure returns at once and leaves the earlier parts for
// Terminate to stop.
bool CSystem::StartTasks(const Config& config)
{
    if (!messageManager_.Initialize(this, config)) {
        aLog::Error("System: Can't initialize MessageManager");
        return false;
    }
    eventTask_.reset(new CEventTask());
    if (!eventTask_->Initialize(this)) {
        aLog::Error("System: Can't initialize EventTask");
        return false;
    }
    receiverTask_.reset(new CReceiverTask());
    if (!receiverTask_->Initialize(this, eventTask_.get(), &messageManager_)) return false;
    aLog::Verbose("Initialize SystemMonitoringTask");
    monitoringTask_.Initialize(this);
    return true;
}

bool CSystem::LoadConfiguration(const Config& config, const aString& logFolder)
{
    if (log_ == nullptr || !log_->Configure(config)) {
        aLog::Error("Can't initialize log levels");
        return false;
    }
    // Evaluated left to right and stopped at the first failure. The period has to come before the
    // units, because AddUnit hands monitoringPeriod_ to each of them.
    return ReadMonitoringPeriod(config) && ReadUnits(config, logFolder) && ReadPassword(config);
}

bool CSystem::ReadMonitoringPeriod(const Config& config)
{
    int32_t period = 0;
    if (!config.GetInt("Units/MonitoringPeriod", period)) {
        aLog::Error("System: Missing or wrong configuration parameter (Units/MonitoringPeriod)");
        return false;
    }
    if (period <= 0) {
        aLog::Error("System: Invalid configuration parameter (Units/MonitoringPeriod=%d)", period);
        return false;
    }
    monitoringPeriod_ = period;
    return true;
}

bool CSystem::ReadUnits(const Config& config, const aString& logFolder)
{
    aString list;
    if (!config.GetString("Units/UnitsList", list)) {
        aLog::Error("System: Missing or wrong configuration parameter (Units/UnitsList)");
        return false;
    }
    // Units are added as the list is read: "3,7" adds both, while "3,x" adds unit 3 and then
    // fails, leaving unit 3 registered until Terminate. If the tokenizer yields no item, the
    // result is true with no units.
    aStringTokenizer items(list.CStr(), ",");
    while (items.HasMore()) {
        aString item = items.Next();
        int id = 0;
        // Items are not trimmed: " 3" is refused.
        if (!item.IsNumber() || !item.ToInt(&id) || id <= 0) {
            aLog::Error("System: Invalid unit list value %s", item.CStr());
            return false;
        }
        if (!AddUnit(id, config, logFolder)) return false;
    }
    return true;
}

bool CSystem::AddUnit(int32_t id, const Config& config, const aString& logFolder)
{
    // A repeated id or host would leave one of the two units unreachable and never released.
    if (GetUnitById(id) != nullptr) {
        aLog::Error("System: Unit %d appears twice in Units/UnitsList", id);
        return false;
    }
    // Owned here until registration is complete, so each early return deletes the unit after its
    // explicit Terminate.
    std::unique_ptr<CUnit> unit(new CUnit());
    if (!unit->Initialize(config, logFolder, this, id, monitoringPeriod_)) {
        aLog::Error("System: Can't initialize unit %d", id);
        unit->Terminate();
        return false;
    }
    CUnit* sameHost = GetUnitByIp(unit->GetHost());
    if (sameHost != nullptr) {
        aLog::Error("System: Unit %d has the same host %s as unit %d", id, unit->GetHost().CStr(), sameHost->GetId());
        unit->Terminate();
        return false;
    }
    // The unit enters all three containers before release() gives up ownership; from then on
    // ReleaseUnits is what deletes it.
    units_.AddTail(unit.get());
    unitsById_.SetAt(id, unit.get());
    unitsByHost_.SetAt(unit->GetHost(), unit.get());
    unit.release();
    return true;
}

bool CSystem::ReadPassword(const Config& config)
{
    networkPassword_ = "";
    // The parameter must be present but may be empty: a missing one makes Initialize fail, an
    // empty one selects plain communications.
    if (!config.GetString("Network/Password", networkPassword_)) {
        aLog::Error("System: Missing configuration parameter (Network/Password)");
        return false;
    }
    if (networkPassword_.IsEmpty())
        aLog::Message("System: Using plain communications");
    else
        aLog::Message("System: Using encrypted communications");
    return true;
}

// Also cleans up after a failed Initialize, so parts that may not have been built are tested
// first. The units go only after the threads have stopped, since those threads look them up
// without a lock.
void CSystem::Terminate(bool deleteHandler)
{
    // Queries waiting on any thread give up at once, so no join below waits for a time-out; this comes
    // before the system lock, which a unit's notification callback may hold while it waits for a query.
    messageManager_.Stop();
    CConfiguration::StopTransactions();  // and the configuration sessions' requests, the monitoring ping among them
    {
        // Waits for a callback that OnInternalNotification is running under this lock. Once the
        // flag is set, CanHandleMsg refuses messages, NotifyStatusChanged stays silent and
        // MonitorUnits stops before its next unit.
        aScopedLock lock(lock_);
        terminating_.store(true);
    }
    monitoringTask_.Terminate();
    // Stopped before the event task, because the receiver holds a raw pointer to it.
    if (receiverTask_) {
        receiverTask_->Terminate();
        receiverTask_.reset();
    }
    if (eventTask_) {
        eventTask_->Terminate();
        eventTask_.reset();
    }
    messageManager_.CloseSendSocket();
    {
        aScopedLock lock(lock_);
        ReleaseUnits();
    }
    // With false the handler stays with the caller and is not deleted.
    if (deleteHandler) {
        delete handler_;
        handler_ = nullptr;
    }
    if (networkOpen_) {
        CommCleanup();
        networkOpen_ = false;
    }
    CSystem* self = this;
    currentSystem.compare_exchange_strong(self, nullptr);
    log_.reset();
}

void CSystem::ReleaseUnits()
{
    while (!units_.IsEmpty()) {
        CUnit* unit = units_.GetHead();
        units_.RemoveAt(units_.GetHeadPosition());
        // Both keys are read from the unit, so the map entries must go before it is deleted;
        // afterwards no container still points to it.
        unitsById_.RemoveKey(unit->GetId());
        unitsByHost_.RemoveKey(unit->GetHost());
        unit->Terminate();
        delete unit;
    }
}

CUnit* CSystem::GetUnitById(int32_t id) const
{
    CUnit* unit = nullptr;
    return unitsById_.Lookup(id, unit) ? unit : nullptr;
}

CUnit* CSystem::GetUnitByIp(const aString& host) const
{
    CUnit* unit = nullptr;
    return unitsByHost_.Lookup(host, unit) ? unit : nullptr;
}

bool CSystem::IsCallbackThread() const
{
    // The monitoring thread counts because MonitorUnits reaches the handler through
    // NotifyStatusChanged. eventTask_ is null before StartTasks and after Terminate.
    return (eventTask_ && eventTask_->IsCurrentThread()) || monitoringTask_.IsCurrentThread();
}

bool CSystem::CanHandleMsg(CMsg* message, const aIpAddr& sender, bool* repeated, CUnit** unitFound)
{
    if (repeated != nullptr) *repeated = false;
    if (!initialized_.load() || terminating_.load()) return false;
    // An id above the int32 range turns negative and matches no unit, as ReadUnits accepts
    // positive ids only.
    int32_t unitId = static_cast<int32_t>(message->GetU32(kUnitIdOffset));
    int64_t messageId = message->GetId();
    aString senderHost = sender.ToString();
    CUnit* unit = GetUnitById(unitId);
    if (unit != nullptr) {
        aString unitHost = unit->GetIpAddress()->ToString();
        // A known unit id must come from that unit's own address; there is no fallback to the
        // address lookup, which serves unknown ids only.
        if (senderHost != unitHost) {
            aLog::Warning("CanHandleMsg Received message from unit %d (wrong ip Addr '%s') valid addr '%s', ignore msg",
                          unitId, senderHost.CStr(), unitHost.CStr());
            return false;
        }
        aLog::Message("CSystem::CreateMsgInformation find by unitId:%d", unitId);
    } else {
        unit = GetUnitByIp(senderHost);
        if (unit == nullptr) {
            aLog::Warning("CanHandleMsg Received message %u from inexistent unit %s", static_cast<uint32_t>(messageId),
                          senderHost.CStr());
            return false;
        }
        aLog::Message("CSystem::CreateMsgInformation find by Ip:%s", senderHost.CStr());
    }
    // Compared with the last event only: after event 120, a second 120 is a repeat, while 119
    // passes as new. Responses are exempt.
    if (!message->IsResponse() && messageId == unit->GetLastEventId()) {
        aLog::Verbose("CanHandleMsg Received message %u already handled", static_cast<uint32_t>(messageId));
        if (repeated != nullptr) *repeated = true;
        return false;
    }
    // Measured before the last id is updated below, and for responses too. With last id 120, ids
    // 70 to 170 are within the limit, while 69 or 171 asks for a refresh.
    int64_t jump = messageId - unit->GetLastEventId();
    if (!unit->AreItemsLoaded() || jump > kEventIdJump || jump < -kEventIdJump) unit->RequestStatusRefresh();
    // Responses leave the last id alone, so events are compared with events only.
    if (!message->IsResponse()) unit->SetLastEventId(messageId);
    if (unitFound != nullptr) *unitFound = unit;
    return true;
}

// Runs without the system lock, unlike the delivery at the end of OnInternalNotification. The
// notification lives on the stack and is gone when the callback returns.
void CSystem::NotifyStatusChanged(CUnit* unit)
{
    CNotification notification(unit, CNotification::StatusChanged);
    if (handler_ != nullptr && initialized_.load() && !terminating_.load()) handler_->OnNotification(&notification);
}

void CSystem::MonitorUnits()
{
    bool allCommunicating = true;
    for (aListNode<CUnit*>* node = units_.GetHeadPosition(); node != nullptr && !terminating_.load();
         node = node->GetNext()) {
        CUnit* unit = node->GetValue();
        if (unit->UpdateStatus()) {
            // Lowered before the callback, so a handler that reads GetStatus already sees the
            // loss. The value stored after the loop covers the units visited; with no units it is
            // true.
            if (!unit->GetStatus()->GetCommunication()) status_.store(false);
            NotifyStatusChanged(unit);
        }
        if (!unit->GetStatus()->GetCommunication()) allCommunicating = false;
    }
    status_.store(allCommunicating);
}

void CSystem::OnInternalInputChanged(CMsg* message)
{
    if (handler_ == nullptr) return;
    CUnit* unit = GetUnitById(static_cast<int32_t>(message->GetU32(kUnitIdOffset)));
    // The unit is null when the message's id is not configured, which can happen for a message
    // CanHandleMsg matched by address alone.
    handler_->OnInputChanged(unit, message->GetU8(kInputBitOffset), message->GetFlag(kInputValueOffset));
}

void CSystem::OnInternalRealTimeInfo(CMsg* message)
{
    const CRealTimeInfoMsgE* event = dynamic_cast<const CRealTimeInfoMsgE*>(message);
    if (event == nullptr) return;
    // The application keeps the object only by taking a reference of its own during the callback.
    CRealTimeInfo* information = new CRealTimeInfo();
    // Load must succeed before IsValid is asked. The Release below runs in every case, so an
    // undelivered object is freed too.
    if (information->Load(*event) && information->IsValid() && handler_ != nullptr)
        handler_->OnRealTimeInfo(information);
    information->Release();
}

void CSystem::OnInternalIncidenceInfo(CMsg* message)
{
    int32_t unitId = static_cast<int32_t>(message->GetU32(kUnitIdOffset));
    CUnit* unit = GetUnitById(unitId);
    if (unit == nullptr) {
        aLog::Warning("System::OnInternalIncidenceInfo Received Incidence from undefined unit %d ", unitId);
        return;
    }
    CIncidence* incidence = unit->CreateIncidence(message);
    if (incidence == nullptr) return;
    if (handler_ != nullptr) handler_->OnIncidence(incidence);
    // Gives back what CreateIncidence returned, whether or not a handler was there to see it.
    CUnit::Release(incidence);
}

void CSystem::OnInternalSummaryInfo(CMsg* message)
{
    int32_t unitId = static_cast<int32_t>(message->GetU32(kUnitIdOffset));
    CUnit* unit = GetUnitById(unitId);
    if (unit == nullptr) {
        aLog::Warning("System::OnInternalSummaryInfo Received Summary from undefined unit %d ", unitId);
        return;
    }
    // Same path as an incidence: the unit builds the object, the handler sees it during the call,
    // and the release follows.
    CSummary* summary = unit->CreateSummary(message);
    if (summary == nullptr) return;
    if (handler_ != nullptr) handler_->OnSummary(summary);
    CUnit::Release(summary);
}

void CSystem::OnInternalNotification(CMsg* message)
{
    int32_t unitId = static_cast<int32_t>(message->GetU32(kUnitIdOffset));
    int32_t code = message->GetU8(kEventCodeOffset);
    CUnit* unit = GetUnitById(unitId);
    CNotification notification(unit, code);
    // A start from an unknown unit is dropped; other codes are delivered with a null unit.
    if (code == CNotification::Started || code == CNotification::StartedAgain) {
        if (unit == nullptr) {
            aLog::Warning("System::OnInternalNotification Received NTC_STARTUP from undefined unit %d ", unitId);
            return;
        }
        // A start can produce two callbacks: StatusChanged if the status changed, then the start
        // itself, after the items have been asked for.
        if (unit->UpdateStatus()) NotifyStatusChanged(unit);
        if (!unit->AreItemsLoaded()) unit->LoadUnitItems();
    }
    // Taken only around the callback: the status update and item loading above stay outside, so
    // they do not hold up Terminate when it needs this lock.
    aScopedLock lock(lock_);
    if (handler_ != nullptr) handler_->OnNotification(&notification);
}
