#include "CUnit.h"

#include "CMessageManager.h"
#include "CMsg.h"
#include "CNakMsg.h"
#include "CStatusMsgQ.h"
#include "CSystem.h"
#include "ClientUtils.h"
#include "Config.h"
#include "MsgTypeTable.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/Clock.h"

CUnit::CUnit()
    : id_(0),
      port_(0),
      lastEventId_(-1),
      lastPoll_(0),
      pollNow_(true),
      monitoringPeriod_(0),
      configurationStamp_(-1),
      itemsLoaded_(false),
      system_(nullptr),
      historicIncidenceSize_(0),
      historicSummarySize_(0)
{
}

CUnit::~CUnit() = default;

bool CUnit::Initialize(const aString& configurationFile, const aString& logFolder, CSystem* system, int32_t id,
                       int32_t monitoringPeriod)
{
    system_ = system;
    id_ = id;
    monitoringPeriod_ = monitoringPeriod;
    folder_ = aString::Format("%s/Unit%.2d", logFolder.CStr(), id);
    CreateFolder(folder_);
    CreateFolder(aString::Format("%s/Incidences/", folder_.CStr()));
    CreateFolder(aString::Format("%s/Summaries/", folder_.CStr()));
    if (!LoadConfiguration(configurationFile)) {
        aLog::Error("Unit %d, Can't initialize.", id_);
        return false;
    }
    return true;
}

bool CUnit::ReadHost(const Config& config)
{
    aString key = aString::Format("Unit%d/Host", id_);
    aString host;
    if (!config.GetString(key.CStr(), host)) {
        aLog::Error("Unit %d, Missing or wrong configuration parameter (%s)", id_, key.CStr());
        return false;
    }
    // Only the strict dotted form: never a name lookup, never a text that resolves to something else.
    if (!IsValidIpAddress(host)) {
        aLog::Error("Unit %d, Wrong configuration parameter (%s)", id_, key.CStr());
        return false;
    }
    std::unique_ptr<aIpAddr> address(new aIpAddr());
    if (!address->Resolve(host)) {
        aLog::Error("Unit %d, Wrong configuration parameter (%s)", id_, key.CStr());
        return false;
    }
    address_ = std::move(address);
    host_ = host;
    return true;
}

bool CUnit::ReadPort(const Config& config)
{
    aString key = aString::Format("Unit%d/Port", id_);
    int32_t port = 0;
    if (!config.GetInt(key.CStr(), port)) {
        aLog::Error("Unit %d, Missing or wrong configuration parameter (%s)", id_, key.CStr());
        return false;
    }
    if (port <= 0 || port > 65535) {
        aLog::Error("Unit %d, Wrong configuration parameter (%s)", id_, key.CStr());
        return false;
    }
    port_ = port;
    return true;
}

bool CUnit::ReadHistoricSize(const Config& config, const char* key, const char* name, int64_t bytesPerItem,
                             int64_t limit, int32_t& size)
{
    int32_t value = 0;
    if (!config.GetInt(key, value)) {
        aLog::Error("Unit %d, Missing or wrong configuration parameter (%s)", id_, key);
        return false;
    }
    if (value < 0) {
        aLog::Error("Unit %d, Wrong configuration parameter (%s)", id_, key);
        return false;
    }
    if (bytesPerItem * value > limit) {
        aLog::Error("Unit %d, %s is too large, max size allowed %d", id_, name, static_cast<int>(limit));
        return false;
    }
    size = value;
    return true;
}

bool CUnit::LoadConfiguration(const aString& configurationFile)
{
    Config config(configurationFile.CStr());
    if (!ReadHost(config) || !ReadPort(config)) return false;
    if (!ReadHistoricSize(config, "Global/HistoricIncidenceSize", "HistoricIncidenceSize", 5,
                          kMaxHistoricIncidenceBytes, historicIncidenceSize_))
        return false;
    if (!ReadHistoricSize(config, "Global/HistoricSummarySize", "HistoricSummarySize", 1, kMaxHistoricSummaries,
                          historicSummarySize_))
        return false;
    return true;
}

void CUnit::Terminate()
{
    address_.reset();
}

int64_t CUnit::NowSeconds()
{
    return platform::MonotonicMs() / 1000;
}

void CUnit::RequestStatusRefresh()
{
    aScopedLock lock(lock_);
    int64_t elapsed = NowSeconds() - lastPoll_;
    if (elapsed >= kRefreshSpacingSeconds || elapsed >= monitoringPeriod_) pollNow_ = true;
}

bool CUnit::UpdateStatus()
{
    if (system_ == nullptr || address_ == nullptr) return false;
    {
        aScopedLock lock(lock_);
        int64_t now = NowSeconds();
        if (!pollNow_ && now - lastPoll_ < monitoringPeriod_) return false;
        pollNow_ = false;
        lastPoll_ = now;
    }
    CStatusMsgQ query(static_cast<uint32_t>(id_));
    aIpAddr address(*address_);
    CMsg* response = system_->GetMessageManager()->SendAndWait(&query, address, port_);
    bool changed = response != nullptr ? ApplyStatusResponse(response, query.GetId()) : ApplySilence();
    delete response;
    return changed;
}

bool CUnit::ApplyStatusResponse(CMsg* response, uint32_t queryId)
{
    bool changed = false;
    if (response->GetType() == MT_NAK) {
        aLog::Warning("Unit %d, UpdateStatus receive NAK", id_);
    } else if (response->GetType() != MT_STATUS_RESPONSE) {
        aLog::Warning("Unit %d, UpdateStatus receive invalid msg type %s (sendId:%d recvId:%d)", id_,
                      response->GetTypeName().CStr(), static_cast<int>(queryId), static_cast<int>(response->GetId()));
    } else {
        int64_t stamp = response->GetU32(17);
        aScopedLock reload(reloadLock_);
        if (stamp != configurationStamp_) {
            aLog::Verbose("Unit %d, UpdateStatus Update UnitItems", id_);
            if (LoadUnitItems()) {
                configurationStamp_ = stamp;
                changed = true;
                aLog::Verbose("Unit %d, UpdateStatus Update Detectors >> new configUnitTime %d (Current:%d)", id_,
                              static_cast<int>(stamp), static_cast<int>(stamp));
            } else {
                aLog::Warning("Unit %d, UpdateStatus can't LoadDetectors", id_);
            }
        }
        if (!status_.GetStatus()) {
            status_.SetStatus(true);
            changed = true;
        }
    }
    if (!status_.GetCommunication()) {
        status_.SetCommunication(true);
        changed = true;
    }
    return changed;
}

bool CUnit::ApplySilence()
{
    bool changed = false;
    if (status_.GetStatus()) {
        status_.SetStatus(false);
        changed = true;
    }
    // The configuration server's ping comes with the configuration model; until then only the unit's own
    // answers count as communication.
    bool pinged = false;
    if (pinged != status_.GetCommunication()) {
        status_.SetCommunication(pinged);
        changed = true;
    }
    return changed;
}

bool CUnit::LoadUnitItems()
{
    aScopedLock reload(reloadLock_);
    // The detectors and traffic lights come with the client object model.
    return false;
}

CIncidence* CUnit::CreateIncidence(CMsg* /*event*/)
{
    // Incidence downloads and the local historic come with their own work.
    return nullptr;
}

CSummary* CUnit::CreateSummary(CMsg* /*event*/)
{
    return nullptr;
}

void CUnit::Release(CIncidence* /*incidence*/)
{
    // Nothing is handed out until the incidence objects exist.
}

void CUnit::Release(CSummary* /*summary*/)
{
}
