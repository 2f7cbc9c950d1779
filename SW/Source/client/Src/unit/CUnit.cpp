/*
 * Keeps one unit's state in step with the remote unit and turns its events into stored objects.
 * Queries go through Exchange, which blocks on the system's message manager and hands back a
 * response the caller must free; callers then sort out silence, a NAK and a reply of the wrong
 * type. A status poll compares the stamp in the reply with the one last loaded and, when they
 * differ, reloads the detectors and traffic lights as one all-or-nothing set. Incidence and
 * summary events become reference-counted objects that are handed out only once the historic has
 * accepted them. Initialize has to succeed before queries can reach the unit, and Terminate cuts
 * them off again by dropping the address.
 */
#include "CUnit.h"

#include <algorithm>

#include "CAckMsg.h"
#include "CDetectorInfoMsgQ.h"
#include "CDetectorTasksMsgQ.h"
#include "CDetectorTasksMsgR.h"
#include "CDetectorsCountMsgQ.h"
#include "CDetectorsCountMsgR.h"
#include "CIOMsgQ.h"
#include "CIOMsgR.h"
#include "CIncidence.h"
#include "CIncidenceInfoMsgE.h"
#include "CLogicalDetector.h"
#include "CMessageManager.h"
#include "CMsg.h"
#include "CNakMsg.h"
#include "COutputMsgQ.h"
#include "CPresenceDetector.h"
#include "CPresenceDetectorInfoMsgR.h"
#include "CQueueDetector.h"
#include "CQueueDetectorInfoMsgR.h"
#include "CRealTimeInfo.h"
#include "CRealTimeMsgQ.h"
#include "CRealTimeMsgR.h"
#include "CRebootMsgQ.h"
#include "CRedLightDetector.h"
#include "CRedLightDetectorInfoMsgR.h"
#include "CSetDetectorTasksMsgQ.h"
#include "CSetUnitTasksMsgQ.h"
#include "CSpeedDetector.h"
#include "CSpeedDetectorInfoMsgR.h"
#include "CStatusMsgQ.h"
#include "CStoppedCarDetector.h"
#include "CStoppedCarDetectorInfoMsgR.h"
#include "CSummary.h"
#include "CSummaryInfoMsgE.h"
#include "CTrafficLight.h"
#include "CTrafficLightInfoMsgQ.h"
#include "CTrafficLightInfoMsgR.h"
#include "CTrafficLightsCountMsgQ.h"
#include "CTrafficLightsCountMsgR.h"
#include "CUnitTasksMsgQ.h"
#include "CUnitTasksMsgR.h"
#include "CVersionMsgQ.h"
#include "CVersionMsgR.h"
#include "CSystem.h"
#include "ClientUtils.h"
#include "Config.h"
#include "MsgTypeTable.h"
#include "aFileSystem.h"
#include "aLog.h"
#include "aGuard.h"
#include "aScopedLock.h"
#include "platform/Clock.h"

// The starting values force work on the first pass: pollNow_ makes UpdateStatus poll whatever the
// clock says, and a stamp of -1 can't equal the unsigned 32-bit stamp of a reply, so the first
// valid status response loads the items. Until Initialize sets system_, Exchange returns null and
// UpdateStatus returns false.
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

// The collections release nothing themselves: whatever Terminate did not empty is given back here.
CUnit::~CUnit()
{
    ClearItems();
}

// The members are set before anything is read because the later steps depend on them: the
// configuration keys and log lines use id_, and LoadConfiguration starts the historics only when
// folder_ is filled in. A false result can leave the unit partly set up, with its folders already
// created.
bool CUnit::Initialize(const Config& config, const aString& logFolder, CSystem* system, int32_t id,
                       int32_t monitoringPeriod)
{
    system_ = system;
    id_ = id;
    monitoringPeriod_ = monitoringPeriod;
    // The folder number is padded to two digits while the configuration keys are not: unit 3 keeps
    // its files in "Unit03" but reads "Unit3/Host"; unit 12 uses "Unit12" for both.
    folder_ = aString::Format("%s/Unit%.2d", logFolder.CStr(), id);
    CreateFolder(folder_);
    CreateFolder(aString::Format("%s/Incidences/", folder_.CStr()));
    CreateFolder(aString::Format("%s/Summaries/", folder_.CStr()));
    // The unit's own settings come first: its strict check of the host's dotted form runs before the
    // session resolves the same text, so no setting can start a name lookup.
    if (!LoadConfiguration(config)) {
        aLog::Error("Unit %d, Can't initialize.", id_);
        return false;
    }
    return configuration_.Initialize(id_, config);  // logs its own error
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
    // The new address is built aside and moved into address_ only after it resolves, so a failed
    // read leaves the earlier address_ and host_ untouched and still matching each other.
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
    // Port 0 is refused along with negative numbers, which leaves 1 to 65535. port_ changes only
    // after this check.
    if (port <= 0 || port > 65535) {
        aLog::Error("Unit %d, Wrong configuration parameter (%s)", id_, key.CStr());
        return false;
    }
    port_ = port;
    return true;
}

// Checks value * bytesPerItem against limit, so the unit of limit follows from bytesPerItem.
// Incidences pass 5 and 65536 bytes: 13107 items need 65535 and pass, 13108 need 65540 and fail.
// Summaries pass 1, which makes the limit a plain count of items. Zero is accepted, and size is
// written only on success.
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
    // The product is computed in 64 bits because bytesPerItem is int64_t; in 32 bits a huge
    // configured value could wrap round and slip under the limit.
    if (bytesPerItem * value > limit) {
        aLog::Error("Unit %d, %s is too large, max size allowed %d", id_, name, static_cast<int>(limit));
        return false;
    }
    size = value;
    return true;
}

// Stops at the first bad setting, and the settings read before it stay assigned. Both sizes come
// from the Global section, so units sharing a configuration get the same limits. The historics
// start only after both sizes have passed.
bool CUnit::LoadConfiguration(const Config& config)
{
    if (!ReadHost(config) || !ReadPort(config)) return false;
    if (!ReadHistoricSize(config, "Global/HistoricIncidenceSize", "HistoricIncidenceSize", 5,
                          kMaxHistoricIncidenceBytes, historicIncidenceSize_))
        return false;
    if (!ReadHistoricSize(config, "Global/HistoricSummarySize", "HistoricSummarySize", 1, kMaxHistoricSummaries,
                          historicSummarySize_))
        return false;
    // Without a folder (the settings read on their own) there is nowhere to keep a historic.
    if (!folder_.IsEmpty()) {
        historicIncidences_.Initialize(aString::Format("%s/Incidences/", folder_.CStr()), historicIncidenceSize_,
                                       id_);
        historicSummaries_.Initialize(aString::Format("%s/Summaries/", folder_.CStr()), historicSummarySize_, id_);
    }
    return true;
}

// Once address_ is gone, Exchange returns null and UpdateStatus returns false, so later calls on
// this object send nothing. The destructor's ClearItems then normally finds both collections
// empty.
void CUnit::Terminate()
{
    historicIncidences_.Terminate();
    historicSummaries_.Terminate();
    address_.reset();
    ClearItems();
}

int64_t CUnit::NowMs()
{
    return platform::MonotonicMs();
}

// Asks for a poll without making one, so the caller never waits for the unit. With a period of 60
// s, a request 4 s after the last poll is dropped and one after 12 s sets pollNow_. With a period
// of 5 s, a request after 6 s already counts.
void CUnit::RequestStatusRefresh()
{
    aScopedLock lock(lock_);
    int64_t elapsed = NowMs() - lastPoll_;
    // The period is in seconds and the clock in milliseconds. The int64_t factor widens the
    // product, which would overflow 32 bits from about 2.1 million seconds upwards.
    if (elapsed >= kRefreshSpacingSeconds * 1000 || elapsed >= monitoringPeriod_ * int64_t(1000)) pollNow_ = true;
}

// Decides under lock_ whether a poll is due, then talks to the unit with the lock released, so
// RequestStatusRefresh is not held up for the length of a time-out. No response goes to
// ApplySilence; any other outcome, a NAK included, goes to ApplyStatusResponse.
bool CUnit::UpdateStatus()
{
    if (system_ == nullptr || address_ == nullptr) return false;
    {
        aScopedLock lock(lock_);
        int64_t now = NowMs();
        if (!pollNow_ && now - lastPoll_ < monitoringPeriod_ * int64_t(1000)) return false;
        // The request is cleared and the time taken before the query goes out. A refresh asked for
        // during a slow exchange is therefore kept for the next pass, and the period runs from the
        // start of the poll, not from its answer.
        pollNow_ = false;
        lastPoll_ = now;
    }
    CStatusMsgQ query(static_cast<uint32_t>(id_));
    CMsg* response = Exchange(query);
    bool changed = response != nullptr ? ApplyStatusResponse(response, query.GetId()) : ApplySilence();
    delete response;
    return changed;
}

// Any reply proves that the unit can be reached, so the communication flag goes up even for a NAK
// or a wrong type. Only a real status response can raise the status flag or trigger a reload.
// Neither flag is lowered here; that is left to ApplySilence.
bool CUnit::ApplyStatusResponse(CMsg* response, uint32_t queryId)
{
    bool changed = false;
    if (response->GetType() == MT_NAK) {
        aLog::Warning("Unit %d, UpdateStatus receive NAK", id_);
    } else if (response->GetType() != MT_STATUS_RESPONSE) {
        aLog::Warning("Unit %d, UpdateStatus receive invalid msg type %s (sendId:%u recvId:%u)", id_,
                      response->GetTypeName().CStr(), queryId, response->GetId());
    } else {
        int64_t stamp = response->GetU32(17);
        // Held from the comparison to the update of the stamp, so two threads can't both find the
        // same stamp new and load twice. LoadUnitItems enters reloadLock_ again on this thread,
        // which means the lock has to be re-entrant.
        aScopedLock reload(reloadLock_);
        if (stamp != configurationStamp_) {
            aLog::Verbose("Unit %d, UpdateStatus Update UnitItems", id_);
            if (LoadUnitItems()) {
                // The stamp is recorded only after a complete load. After a failed one the old
                // value stays, so the next status response still differs and the load is tried
                // again.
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

// Without an answer the status goes down at once, but communication depends on a second path, the
// configuration session's ping. A unit that answers only there ends up with status false and
// communication true. Returns true only when one of the flags really moved.
bool CUnit::ApplySilence()
{
    bool changed = false;
    if (status_.GetStatus()) {
        status_.SetStatus(false);
        changed = true;
    }
    bool pinged = PingConfiguration();
    if (pinged != status_.GetCommunication()) {
        status_.SetCommunication(pinged);
        changed = true;
    }
    return changed;
}

bool CUnit::PingConfiguration()
{
    return configuration_.Ping();
}

// The common path of the queries here. Null covers a unit that is not set up or already terminated
// as well as an exchange that brought no response, so callers can't tell these apart. The caller
// deletes the result; most put it straight into a unique_ptr.
CMsg* CUnit::Exchange(CMsg& query)
{
    if (system_ == nullptr || address_ == nullptr) return nullptr;
    aIpAddr address(*address_);
    return system_->GetMessageManager()->SendAndWait(&query, address, port_);
}

// Silence, a NAK and any other type of reply all give false; only an explicit MT_ACK counts as
// done.
bool CUnit::AcknowledgedQuery(CMsg& query)
{
    std::unique_ptr<CMsg> response(Exchange(query));
    return response != nullptr && response->GetType() == MT_ACK;
}

namespace {

// Runs a query inside the last-resort guard; a caught exception gives the query's failure result.
template <class Result, class Work>
Result GuardedQuery(Result failure, Work&& work)
{
    Result result = failure;
    if (!A_GUARDED([&] { result = work(); })) return failure;
    return result;
}

template <class Detector>
CLogicalDetector* NewDetector()
{
    return new Detector();
}

// Leaves *size untouched when the response is not a Reply, so the caller has to set it beforehand
// and test the returned pointer first. The record points into the response and must be used before
// that is deleted.
template <class Reply>
const uint8_t* RecordOf(CMsg* response, size_t* size)
{
    Reply* reply = dynamic_cast<Reply*>(response);
    return reply != nullptr ? reply->GetRecord(size) : nullptr;
}

// Ties a response type to everything needed to build its detector. line is a log format with a
// single %d for the unit's id; create and record must belong to the same kind, or a detector would
// be given another kind's record.
struct SDetectorKind {
    uint16_t type;
    const char* line;
    CLogicalDetector* (*create)();
    const uint8_t* (*record)(CMsg* response, size_t* size);
};

// Supporting another kind of detector means adding a row here; a type without a row is rejected by
// CreateDetector, and that fails the whole load.
const SDetectorKind kDetectorKinds[] = {
    {CSpeedDetectorInfoMsgR::kType, "Unit %d, LoadDetectors: SPEED", &NewDetector<CSpeedDetector>,
     &RecordOf<CSpeedDetectorInfoMsgR>},
    {CPresenceDetectorInfoMsgR::kType, "Unit %d, LoadDetectors: PRESENCE", &NewDetector<CPresenceDetector>,
     &RecordOf<CPresenceDetectorInfoMsgR>},
    {CQueueDetectorInfoMsgR::kType, "Unit %d, LoadDetectors: QUEUE", &NewDetector<CQueueDetector>,
     &RecordOf<CQueueDetectorInfoMsgR>},
    {CRedLightDetectorInfoMsgR::kType, "Unit %d, LoadDetectors: RED LIGHT", &NewDetector<CRedLightDetector>,
     &RecordOf<CRedLightDetectorInfoMsgR>},
    {CStoppedCarDetectorInfoMsgR::kType, "Unit %d, LoadDetectors: STOPPED CAR", &NewDetector<CStoppedCarDetector>,
     &RecordOf<CStoppedCarDetectorInfoMsgR>},
};

const SDetectorKind* FindDetectorKind(uint16_t type)
{
    for (const SDetectorKind& kind : kDetectorKinds)
        if (kind.type == type) return &kind;
    return nullptr;
}

}  // namespace

// ---- detectors and traffic lights ----

CLogicalDetector* CUnit::GetDetectorByIndex(int32_t n)
{
    ICollectionItem* item = detectors_.First();
    for (int32_t k = 0; k < n && item != nullptr; ++k) item = detectors_.Next(item, true);
    return dynamic_cast<CLogicalDetector*>(item);
}

CLogicalDetector* CUnit::GetDetectorById(int32_t id)
{
    return dynamic_cast<CLogicalDetector*>(detectors_.GetById(id));
}

CTrafficLight* CUnit::GetTrafficLightByIndex(int32_t n)
{
    ICollectionItem* item = trafficLights_.First();
    for (int32_t k = 0; k < n && item != nullptr; ++k) item = trafficLights_.Next(item, true);
    return dynamic_cast<CTrafficLight*>(item);
}

CTrafficLight* CUnit::GetTrafficLightById(int32_t id)
{
    return dynamic_cast<CTrafficLight*>(trafficLights_.GetById(id));
}

void CUnit::ClearItems()
{
    for (CCollection* collection : {&detectors_, &trafficLights_}) {
        // Starts again from First each round because the item just handled is no longer in the
        // collection. The loop ends when First finds nothing.
        while (ICollectionItem* item = collection->First()) {
            // The look-up's reference, then the collection's (unless another thread took the item out first).
            if (collection->Remove(item)) item->Release();
            item->Release();
        }
    }
}

// Holds reloadLock_ across all the blocking queries, at most 1 + 40 + 1 + 16 = 58 exchanges at the
// count limits, so a second caller may wait that long. Detectors must load first: LoadDetectors
// empties both collections, which would throw away traffic lights loaded before it.
bool CUnit::LoadUnitItems()
{
    aScopedLock reload(reloadLock_);
    bool loaded = false;
    // A caught exception leaves a partial set: it is emptied and the load fails.
    if (!A_GUARDED([&] { loaded = LoadDetectors() && LoadTrafficLights(); })) {
        ClearItems();
        return false;
    }
    if (!loaded) return false;
    aLog::Message("Unit %d, configuration loaded", id_);
    itemsLoaded_.store(true);
    return true;
}

// The caller receives the detector's creation reference; on an unreadable record it is released
// here. Null means the type is unknown or the record was refused, and LoadDetectors treats both as
// a failed load.
CLogicalDetector* CUnit::CreateDetector(CMsg* response)
{
    const SDetectorKind* kind = FindDetectorKind(response->GetType());
    if (kind == nullptr) {
        aLog::Warning("Unit %d, Unit::LoadDetectors receive invalid msg type %s", id_, response->GetTypeName().CStr());
        return nullptr;
    }
    aLog::Verbose(kind->line, id_);
    CLogicalDetector* detector = kind->create();
    size_t size = 0;
    const uint8_t* record = kind->record(response, &size);
    // The null test comes first, so SetData runs only on a record that exists.
    if (record == nullptr || !detector->SetData(static_cast<int32_t>(response->GetUnitId()), record, size)) {
        aLog::Warning("Unit %d, LoadDetectors can't read the detector record of %s", id_,
                      response->GetTypeName().CStr());
        detector->Release();
        return nullptr;
    }
    return detector;
}

bool CUnit::LoadDetectors()
{
    // The old set is dropped before the unit is asked, so lookups during a reload find a partly
    // filled collection, and a failed reload leaves it empty.
    ClearItems();
    CDetectorsCountMsgQ countQuery(static_cast<uint32_t>(id_));
    std::unique_ptr<CMsg> response(Exchange(countQuery));
    if (response == nullptr) {
        aLog::Warning("Unit %d, LoadUnitItems, no receive MsgDetectorCountR", id_);
        return false;
    }
    if (response->GetType() == MT_NAK) {
        aLog::Error("Unit %d, LoadUnitItems CDetectorsCountMsgQ receive NAK", id_);
        return false;
    }
    if (response->GetType() != CDetectorsCountMsgR::kType) {
        aLog::Warning("Unit %d, Unit::LoadUnitItems receive invalid msg type %s", id_, response->GetTypeName().CStr());
        return false;
    }
    uint32_t count = response->GetU32(17);
    // The cut bounds the number of blocking queries and is not a failure: a unit that announces 50
    // detectors has indexes 0 to 39 loaded and the load still succeeds.
    if (count > kMaxDetectors) {
        aLog::Warning("Unit %d, LoadUnitItems detectors count %u cut to %u", id_, count, kMaxDetectors);
        count = kMaxDetectors;
    }
    for (uint32_t i = 0; i < count; ++i) {
        CDetectorInfoMsgQ query(static_cast<uint32_t>(id_), i);
        response.reset(Exchange(query));
        if (response == nullptr) {
            aLog::Verbose("Unit %d, LoadDetectors No receive msg, can't complete configuration", id_);
            ClearItems();
            return false;
        }
        CLogicalDetector* detector = response->GetType() == MT_NAK ? nullptr : CreateDetector(response.get());
        if (detector == nullptr) {
            ClearItems();
            return false;
        }
        aLog::Verbose("Unit %d, LoadUnitItems Append Detector:%d", id_, detector->GetId());
        // The collection takes over the creation reference: nothing here releases the detector
        // after this, and ClearItems later gives that reference back.
        detectors_.Append(detector);
    }
    return true;
}

// Does not clear at the start, because the detectors just loaded are already in place. Each
// failure does clear both collections, so a unit never keeps detectors without its traffic lights.
bool CUnit::LoadTrafficLights()
{
    CTrafficLightsCountMsgQ countQuery(static_cast<uint32_t>(id_));
    std::unique_ptr<CMsg> response(Exchange(countQuery));
    if (response == nullptr) {
        aLog::Verbose("Unit %d, Unit traffic lights count null", id_);
    } else if (response->GetType() == MT_NAK) {
        aLog::Error("Unit %d, LoadUnitItems CTrafficLightsCountMsgQ receive NAK", id_);
    } else if (response->GetType() != CTrafficLightsCountMsgR::kType) {
        aLog::Warning("Unit %d, Unit::LoadUnitItems receive invalid msg type %s", id_, response->GetTypeName().CStr());
    }
    // One exit for the three cases logged above. Past this point the response exists and has the
    // count type, so the count can be read.
    if (response == nullptr || response->GetType() != CTrafficLightsCountMsgR::kType) {
        ClearItems();
        return false;
    }
    uint32_t count = response->GetU32(17);
    if (count > kMaxTrafficLights) {
        aLog::Warning("Unit %d, LoadUnitItems traffic lights count %u cut to %u", id_, count, kMaxTrafficLights);
        count = kMaxTrafficLights;
    }
    for (uint32_t i = 0; i < count; ++i) {
        CTrafficLightInfoMsgQ query(static_cast<uint32_t>(id_), i);
        response.reset(Exchange(query));
        if (response == nullptr) {
            aLog::Verbose("Unit %d, traffic lights count null", id_);
            ClearItems();
            return false;
        }
        if (response->GetType() == MT_NAK) {
            aLog::Message("Unit %d, LoadUnitItems CTrafficLightInfoMsgQ receive NAK", id_);
            ClearItems();
            return false;
        }
        CTrafficLightInfoMsgR* reply = dynamic_cast<CTrafficLightInfoMsgR*>(response.get());
        // Another reply in place of a traffic light would leave the set short while reported complete.
        if (reply == nullptr) {
            aLog::Warning("Unit %d, Unit::LoadTrafficLights receive invalid msg type %s", id_,
                          response->GetTypeName().CStr());
            ClearItems();
            return false;
        }
        CTrafficLight* light = new CTrafficLight();
        // Upgrade must succeed before the record is read. On failure the light is not yet in a
        // collection, so its reference has to be given back here; ClearItems would not reach it.
        if (!reply->Upgrade() || !reply->ReadTrafficLight(*light)) {
            aLog::Warning("Unit %d, LoadTrafficLights can't read the traffic light record", id_);
            light->Release();
            ClearItems();
            return false;
        }
        trafficLights_.Append(light);
        aLog::Message("Unit %d, LoadUnitItems Append TrafficLight:%d  NumLights:%d", id_, light->GetId(),
                      light->GetLightsCount());
    }
    return true;
}

// ---- queries ----

bool CUnit::Reboot()
{
    return GuardedQuery(false, [&] {
        CRebootMsgQ query(static_cast<uint32_t>(id_), 0);
        return AcknowledgedQuery(query);
    });
}

// The range check has to come before the cast: as a uint8_t, 256 becomes 0 and 257 becomes 1. No
// response is logged as an error, while a NAK returns false without a log line.
bool CUnit::ActivateOutput(int32_t output, int32_t time)
{
    // The output travels as a byte: a larger number would switch another output.
    if (output < 0 || output > 255) {
        aLog::Warning("Unit %d, ActivateOutput (bit:%d,time:%d) invalid output", id_, output, time);
        return false;
    }
    return GuardedQuery(false, [&] {
        COutputMsgQ query(static_cast<uint32_t>(id_), static_cast<uint8_t>(output), time);
        std::unique_ptr<CMsg> response(Exchange(query));
        if (response == nullptr) {
            aLog::Error("Unit %d, ActivateOutput (bit:%d,time:%d) NO RESPONSE", id_, output, time);
            return false;
        }
        return response->GetType() == MT_ACK;
    });
}

// Either pointer may be null when the caller wants only the other value.
bool CUnit::GetIOValues(int32_t* inputs, int32_t* outputs)
{
    return GuardedQuery(false, [&] {
        CIOMsgQ query(static_cast<uint32_t>(id_));
        std::unique_ptr<CMsg> response(Exchange(query));
        if (response == nullptr) return false;
        if (response->GetType() == MT_NAK) {
            aLog::Warning("Unit %d, GetIOValues receive NAK", id_);
            return false;
        }
        const CIOMsgR* reply = dynamic_cast<const CIOMsgR*>(response.get());
        if (reply == nullptr) return false;
        if (inputs != nullptr) *inputs = static_cast<int32_t>(reply->GetInputChannels());
        if (outputs != nullptr) *outputs = static_cast<int32_t>(reply->GetOutputChannels());
        return true;
    });
}

// The query's result is dropped on purpose: when it fails, versionInfo_ keeps what it held before.
// Callers share this one object, so a later call changes the values behind a pointer already
// handed out.
CVersionInfo* CUnit::GetVersion()
{
    GuardedQuery(false, [&] {
        CVersionMsgQ query(static_cast<uint32_t>(id_));
        std::unique_ptr<CMsg> response(Exchange(query));
        if (response == nullptr) return false;
        if (response->GetType() == MT_NAK) {
            aLog::Warning("Unit %d, GetVersion receive NAK", id_);
            return false;
        }
        const CVersionMsgR* reply = dynamic_cast<const CVersionMsgR*>(response.get());
        if (reply == nullptr) return false;
        versionInfo_.Set(reply->GetName(), reply->GetMajor(), reply->GetMinor(), reply->GetRevision());
        return true;
    });
    return &versionInfo_;
}

CRealTimeInfo* CUnit::GetRealTimeInfo(int32_t detectorId)
{
    // The cast gives GuardedQuery a CRealTimeInfo* to deduce from, since a bare nullptr would
    // deduce std::nullptr_t. The lambda states its return type because its returns mix nullptr
    // with a pointer.
    return GuardedQuery(static_cast<CRealTimeInfo*>(nullptr), [&]() -> CRealTimeInfo* {
        CRealTimeMsgQ query(static_cast<uint32_t>(id_), static_cast<uint32_t>(detectorId));
        std::unique_ptr<CMsg> response(Exchange(query));
        if (response == nullptr) {
            aLog::Warning("Unit %d, GetRealTimeInfo no receive RealTimeMsgR", id_);
            return nullptr;
        }
        if (response->GetType() == MT_NAK) {
            aLog::Warning("Unit %d, GetRealTimeInfo receive NAK", id_);
            return nullptr;
        }
        const CRealTimeMsgR* reply = dynamic_cast<const CRealTimeMsgR*>(response.get());
        if (reply == nullptr) {
            aLog::Warning("Unit %d, GetRealTimeInfo receive invalid msg type %s", id_, response->GetTypeName().CStr());
            return nullptr;
        }
        CRealTimeInfo* information = new CRealTimeInfo();
        if (!reply->ReadRecord(*information)) {
            aLog::Warning("Unit %d, GetRealTimeInfo can't read the real-time record", id_);
            information->Release();
            return nullptr;
        }
        return information;
    });
}

bool CUnit::SetUnitTasks(int32_t sendInputChanges)
{
    return GuardedQuery(false, [&] {
        CSetUnitTasksMsgQ query(static_cast<uint32_t>(id_), sendInputChanges != 0);
        return AcknowledgedQuery(query);
    });
}

bool CUnit::GetUnitTasks(bool* sendInputChanges)
{
    bool value = false;
    bool result = GuardedQuery(false, [&] {
        CUnitTasksMsgQ query(static_cast<uint32_t>(id_));
        std::unique_ptr<CMsg> response(Exchange(query));
        if (response == nullptr) {
            aLog::Warning("Unit %d, GetUnitTasks no receive CUnitTasksMsgR", id_);
            return false;
        }
        if (response->GetType() == MT_NAK) {
            aLog::Warning("Unit %d, GetUnitTasks receive NAK", id_);
            return false;
        }
        const CUnitTasksMsgR* reply = dynamic_cast<const CUnitTasksMsgR*>(response.get());
        if (reply == nullptr) {
            aLog::Warning("Unit %d, GetUnitTasks receive invalid msg type %s", id_, response->GetTypeName().CStr());
            return false;
        }
        value = reply->GetSendInputChanges();
        return true;
    });
    // Written even on failure, and then always false, so the caller never reads a stale value.
    if (sendInputChanges != nullptr) *sendInputChanges = result && value;
    return result;
}

// The lookup hands over a reference, which is released once the flags are set. An id that isn't
// loaded is ignored, so a query for such a detector can still succeed.
void CUnit::StoreDetectorTasks(int32_t detectorId, bool summariesComputed, bool incidencesDetected,
                               bool summariesSent, bool incidencesSent, bool realTimeSent)
{
    CLogicalDetector* detector = GetDetectorById(detectorId);
    if (detector == nullptr) return;
    CLogicalDetector::STasks tasks = {summariesComputed, incidencesDetected, summariesSent, incidencesSent,
                                      realTimeSent};
    detector->SetTasks(tasks);
    detector->Release();
}

// Any non-zero argument counts as on. The flags are stored for any answer, but the result is true
// only for an ACK; without an answer the loaded detector keeps its earlier flags.
bool CUnit::SetDetectorTasks(int32_t detectorId, int32_t summariesComputed, int32_t incidencesDetected,
                             int32_t summariesSent, int32_t incidencesSent, int32_t realTimeSent)
{
    const bool flags[5] = {summariesComputed != 0, incidencesDetected != 0, summariesSent != 0,
                           incidencesSent != 0, realTimeSent != 0};
    return GuardedQuery(false, [&] {
        CSetDetectorTasksMsgQ query(static_cast<uint32_t>(id_), static_cast<uint32_t>(detectorId), flags[0],
                                    flags[1], flags[2], flags[3], flags[4]);
        std::unique_ptr<CMsg> response(Exchange(query));
        if (response == nullptr) return false;
        StoreDetectorTasks(detectorId, flags[0], flags[1], flags[2], flags[3], flags[4]);
        return response->GetType() == MT_ACK;
    });
}

bool CUnit::GetDetectorTasks(int32_t detectorId, bool* summariesComputed, bool* incidencesDetected,
                             bool* summariesSent, bool* incidencesSent, bool* realTimeSent)
{
    bool flags[5] = {false, false, false, false, false};
    bool result = GuardedQuery(false, [&] {
        CDetectorTasksMsgQ query(static_cast<uint32_t>(id_), static_cast<uint32_t>(detectorId));
        std::unique_ptr<CMsg> response(Exchange(query));
        if (response == nullptr) {
            aLog::Warning("Unit %d, GetDetectorTasks no receive CDetectorTasksMsgR", id_);
            return false;
        }
        if (response->GetType() == MT_NAK) {
            aLog::Warning("Unit %d, GetDetectorTasks receive NAK", id_);
            return false;
        }
        const CDetectorTasksMsgR* reply = dynamic_cast<const CDetectorTasksMsgR*>(response.get());
        if (reply == nullptr) {
            aLog::Warning("Unit %d, GetDetectorTasks receive invalid msg type %s", id_,
                          response->GetTypeName().CStr());
            return false;
        }
        flags[0] = reply->GetDetectSum();
        flags[1] = reply->GetDetectInc();
        flags[2] = reply->GetSendSum();
        flags[3] = reply->GetSendInc();
        flags[4] = reply->GetSendRT();
        return true;
    });
    // Needed for an exception caught between the getters above, which could leave some flags
    // filled in; the caller would then get a mixture along with a false result.
    if (!result) std::fill(flags, flags + 5, false);
    bool* outputs[5] = {summariesComputed, incidencesDetected, summariesSent, incidencesSent, realTimeSent};
    for (int k = 0; k < 5; ++k)
        if (outputs[k] != nullptr) *outputs[k] = flags[k];
    StoreDetectorTasks(detectorId, flags[0], flags[1], flags[2], flags[3], flags[4]);
    return result;
}

// ---- events ----

void CUnit::AddIncidencePictures(CIncidence* incidence, int32_t incidenceId, int32_t imagesCount)
{
    if (imagesCount > kMaxIncidenceImages) {
        aLog::Warning("Unit %d, Incidence %d images count %d cut to %d", id_, incidenceId, imagesCount,
                      kMaxIncidenceImages);
        imagesCount = kMaxIncidenceImages;
    }
    for (int32_t i = 0; i < imagesCount; ++i) {
        uint8_t* picture = nullptr;
        int32_t size = GetIncidencePicture(incidenceId, i, &picture);
        if (size > 0) {
            incidence->AddImage(picture, size);  // takes the buffer
            continue;
        }
        // An empty slot keeps the next pictures at their own image numbers.
        if (size < 0) aLog::Warning("Unit %d, Can't receive image %d from Incidence %d", id_, i + 1, incidenceId);
        incidence->AddMissingImage();
    }
}

// Builds the incidence in the order record, pictures, video, historic. A picture or video that
// can't be fetched costs only itself and the incidence is still stored; an unreadable record, a
// caught exception or a refusal by the historic gives null. Each failure after the object is made
// releases its reference, and on success that reference passes to the caller.
CIncidence* CUnit::CreateIncidence(CMsg* event)
{
    CIncidenceInfoMsgE* incidenceEvent = dynamic_cast<CIncidenceInfoMsgE*>(event);
    if (incidenceEvent == nullptr) return nullptr;
    CIncidence* incidence = new CIncidence();
    incidence->SetHistoricLock(historicIncidences_.GetSharedLock());
    // Calls through the base pointer look names up in CIncidenceData, so they reach its members
    // even where CIncidence declares others of the same name.
    CIncidenceData* record = incidence;
    if (!record->Load(*incidenceEvent)) {
        aLog::Warning("Unit %d, Can't read the incidence event", id_);
        incidence->Release();
        return nullptr;
    }
    const int32_t incidenceId = record->GetId();
    if (!A_GUARDED([&] {
            AddIncidencePictures(incidence, incidenceId, record->GetImagesCount());
            SVideoInfo video = record->GetVideoInfo();
            // Leaves only the guarded lambda, not CreateIncidence: an incidence without video
            // dimensions skips the download and goes on to be stored.
            if (video.Width <= 0 || video.Height <= 0) return;
            aString download;
            if (GetIncidenceVideo(incidenceId, &download) < 0)
                aLog::Warning("Unit %d, Can't receive video from Incidence %d", id_, incidenceId);
            else
                incidence->SetVideoDownload(download);
        })) {
        DropVideoDownload(incidence);
        incidence->Release();
        return nullptr;
    }
    bool stored = historicIncidences_.Add(incidence);
    // Save moved the download under the item's number; what is left of it belongs to nobody.
    DropVideoDownload(incidence);
    if (!stored) {
        incidence->Release();
        return nullptr;
    }
    return incidence;
}

// The qualified Load calls the CSummaryData version directly, without virtual dispatch. A summary
// the historic refuses is released and reported as null, so the caller never holds one that was
// not stored.
CSummary* CUnit::CreateSummary(CMsg* event)
{
    const CSummaryInfoMsgE* summaryEvent = dynamic_cast<const CSummaryInfoMsgE*>(event);
    if (summaryEvent == nullptr) return nullptr;
    CSummary* summary = new CSummary();
    summary->CSummaryData::Load(*summaryEvent);  // its checks log; they do not stop the summary
    if (!historicSummaries_.Add(summary)) {
        summary->Release();
        return nullptr;
    }
    return summary;
}

// Takes a copy of the path, because the member is cleared at the end. After a successful move the
// file is no longer under this name, so only the path is reset; calling it again with an empty
// path does nothing. It must run before the incidence is released, since the path is read from it.
void CUnit::DropVideoDownload(CIncidence* incidence)
{
    const aString download = incidence->GetVideoDownload();
    if (download.IsEmpty()) return;
    if (aFileSystem::FileExists(download)) aFileSystem::RemoveFile(download);
    incidence->SetVideoDownload(aString());
}

// Accepts null, so the result of a failed CreateIncidence can be passed straight in. It gives back
// one reference and removes nothing from the historic.
void CUnit::Release(CIncidence* incidence)
{
    if (incidence != nullptr) incidence->Release();
}

void CUnit::Release(CSummary* summary)
{
    if (summary != nullptr) summary->Release();
}
