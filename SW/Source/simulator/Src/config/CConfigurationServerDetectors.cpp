// CConfigurationServer: the detectors and traffic lights of the detectors file, loaded by the
// product type's rule, and their requests (count, read, add, change, remove). Changes stay in
// memory.
#include <cstring>
#include <new>
#include <utility>

#include "CConfigurationServer.h"
#include "CLogicalDetectorData.h"
#include "CNakMsg.h"
#include "CPresenceDetectorData.h"
#include "CQueueDetectorData.h"
#include "CRedLightDetectorData.h"
#include "CSpeedDetectorData.h"
#include "CStoppedCarDetectorData.h"
#include "CTrafficLightData.h"
#include "Config.h"
#include "MsgTypeTable.h"
#include "WireCodec.h"
#include "aLog.h"
#include "messages/CConfigGetDetectorsCountMsgR.h"
#include "messages/CConfigGetPresenceDetectorMsgR.h"
#include "messages/CConfigGetQueueDetectorMsgR.h"
#include "messages/CConfigGetRedLightDetectorMsgR.h"
#include "messages/CConfigGetSpeedDetectorMsgR.h"
#include "messages/CConfigGetStoppedCarDetectorMsgR.h"
#include "messages/CConfigGetTrafficLightMsgR.h"
#include "messages/CConfigGetTrafficLightsCountMsgR.h"

namespace {

// Product types.
constexpr int32_t kTenbrookeMR = 0;
constexpr int32_t kTenbrookeMRPlus = 1;
constexpr int32_t kDunmarrowPX = 2;
constexpr int32_t kDunmarrowPXPlus = 3;

// Gives each product type its own bit, so a set of products fits in one mask. Types 1 and 3 give 2
// and 8, which make the mask 10.
constexpr uint32_t ProductBit(int32_t productType) { return 1u << productType; }
// Tells whether a product is in a mask made with ProductBit. With mask 11 (products 0, 1 and 3),
// product 2 tests 11 & 4, which is 0, so the answer is false.
bool ProductIn(uint32_t products, int32_t productType)
{
    // The range test has to come first: shifting a 32-bit value by a negative count or by 32 or
    // more is undefined. A product type outside 0 to 31 therefore belongs to no mask.
    return productType >= 0 && productType < 32 && (products & ProductBit(productType)) != 0;
}

// Request fields (frame positions).
constexpr int32_t kIndexOffset = 21;
// Read only when the index field holds kByIdentifier; otherwise the index alone picks the record.
constexpr int32_t kIdOffset = 25;
// Same position as kIndexOffset, but in the set requests, where a 16-bit mode stands here instead
// of a 32-bit index.
constexpr int32_t kActionOffset = 21;
// Directly behind the 2-byte action (21 + 2). Its 4 bytes end at 27, where the detector record
// begins.
constexpr int32_t kDetectorOldIdOffset = 23;
constexpr int32_t kDetectorRecordOffset = 27;
// In the traffic-light request the record follows the action at once and the old Id comes last,
// the reverse of the detector layout. The 40-byte record ends at 63, which is where
// kTrafficLightOldIdOffset points.
constexpr int32_t kTrafficLightRecordOffset = 23;
constexpr int32_t kTrafficLightOldIdOffset = 63;
// Subtracted from the frame length to find how long a detector record is.
constexpr int32_t kFrameTail = 2;  // check byte and ETX

// Set-request modes.
constexpr uint16_t kDetectorModify = 0;
// The traffic-light modes go on from these as 2 and 3 instead of starting again at 0, so the two
// sets of modes can't be exchanged.
constexpr uint16_t kDetectorAdd = 1;
constexpr uint16_t kTrafficLightModify = 2;
constexpr uint16_t kTrafficLightAdd = 3;

// Index value that makes a request select by Id. Real indexes start at 0, so it can't hide a
// record.
constexpr int32_t kByIdentifier = -1;

// Reads a signed 32-bit field. The signed result is what lets an index of all one bits compare
// equal to kByIdentifier.
int32_t RequestI32(const uint8_t* request, int32_t at)
{
    // Reads 4 bytes with no bounds test; ProcessDetectorRequest has checked the frame length
    // before a handler gets here.
    return static_cast<int32_t>(wire::LoadU32(request + at));
}

// Which detector kinds a product loads from the detectors file at start-up (Tenbrooke products).
struct LoadRule {
    int32_t productType;
    uint32_t kinds;  // bits by detector type
};

// The type must be 0 to 31 for the shift to be defined. LoadsKind tests that range before it calls
// this with a type taken from a record.
constexpr uint32_t KindBit(int32_t type) { return 1u << type; }

// One row per product, since LoadsKind stops at the first match. The Dunmarrow products need no
// row: LoadDetectorsAndTrafficLights checks the kinds itself.
const LoadRule kLoadRules[] = {
    {kTenbrookeMR, KindBit(CLogicalDetectorData::kTypePresence) | KindBit(CLogicalDetectorData::kTypeQueue)},
    {kTenbrookeMRPlus, KindBit(CLogicalDetectorData::kTypeSpeed) | KindBit(CLogicalDetectorData::kTypeQueue) |
                           KindBit(CLogicalDetectorData::kTypePresence)},
};

// Decides whether LoadDetectors keeps a record it has read. For kTenbrookeMR a presence detector
// gives true and a speed detector false, while kTenbrookeMRPlus takes both.
bool LoadsKind(int32_t productType, int32_t type)
{
    for (const LoadRule& rule : kLoadRules) {
        if (rule.productType == productType)
            return type >= 0 && type < 32 && (rule.kinds & KindBit(type)) != 0;
    }
    // A product without a row loads no kind at all, so LoadDetectors would drop every detector of
    // its file with a Warning and still succeed.
    return false;
}

// The reply that carries a detector of one kind, built by its protocol class.
template <class Reply, class Data>
std::vector<uint8_t> BuildDetectorReply(uint32_t unitId, uint32_t queryId, const CLogicalDetectorData& data)
{
    // The table row is chosen by type number, and the cast confirms that the object really is of
    // the matching class. On a mismatch the empty vector tells GetDetector that no frame was
    // built.
    const Data* record = dynamic_cast<const Data*>(&data);
    if (record == nullptr)
        return std::vector<uint8_t>();
    const Reply reply(unitId, queryId, static_cast<uint16_t>(CDetectorRecordMsg::kRecordVersion), *record);
    // The bytes are copied because the reply object, and the frame read through it, are local to
    // this call.
    return std::vector<uint8_t>(reply.GetFrame(), reply.GetFrame() + reply.GetFrameLength());
}

// Links a detector type to its log line and to the BuildDetectorReply instance for its data class,
// so GetDetector needs no branch per kind.
struct DetectorReplyRow {
    int32_t type;
    const char* line;  // Verbose, before sending
    // Returns the complete frame, or an empty vector when data is not of the class the row
    // expects.
    std::vector<uint8_t> (*build)(uint32_t unitId, uint32_t queryId, const CLogicalDetectorData& data);
};

// In each row the type, the reply class and the data class must agree. A wrong data class would
// still compile, but the cast in the builder would fail and the client would get a NAK.
const DetectorReplyRow kDetectorReplies[] = {
    {CLogicalDetectorData::kTypePresence, "ConfigServer: Sending Presence Detector response",
     &BuildDetectorReply<CConfigGetPresenceDetectorMsgR, CPresenceDetectorData>},
    {CLogicalDetectorData::kTypeQueue, "ConfigServer: Sending Queue Detector response",
     &BuildDetectorReply<CConfigGetQueueDetectorMsgR, CQueueDetectorData>},
    {CLogicalDetectorData::kTypeSpeed, "ConfigServer: Sending Speed Detector response",
     &BuildDetectorReply<CConfigGetSpeedDetectorMsgR, CSpeedDetectorData>},
    {CLogicalDetectorData::kTypeRedLight, "ConfigServer: Sending Red Detector response",
     &BuildDetectorReply<CConfigGetRedLightDetectorMsgR, CRedLightDetectorData>},
    {CLogicalDetectorData::kTypeStoppedCar, "ConfigServer: Sending Red Detector response",
     &BuildDetectorReply<CConfigGetStoppedCarDetectorMsgR, CStoppedCarDetectorData>},
};

// Turns a type number into the word that CreateConfigDetector takes, so a detector added by
// request is created through the same factory as one read from the file.
const char* TypeWord(int32_t type)
{
    const char* word = CLogicalDetectorData::GetTypeWord(type);
    // An unknown type has no word. The null is replaced because callers use the result as a C
    // string.
    return word != nullptr ? word : "";
}

}  // namespace

// One set-detector request: the kind it carries, the prefix of its Error texts and the products
// that may set it.
struct CConfigurationServer::DetectorKind {
    uint16_t msgType;          // the request's message type
    int32_t type;
    const char* owner;         // "ConfigServer_SetPresenceDetector" and the like
    uint32_t products;         // ProductBit of each product allowed to set the kind
    bool productInRuleText;    // the product-rule text ends with the product type
};

namespace {

// Bits 1, 2 and 8, together 11. Used for the presence and queue kinds.
const uint32_t kAllButDunmarrowPX = ProductBit(kTenbrookeMR) | ProductBit(kTenbrookeMRPlus) | ProductBit(kDunmarrowPXPlus);
// Bits 2 and 8, together 10: the speed kind is open to the two Plus products only.
const uint32_t kSpeedProducts = ProductBit(kTenbrookeMRPlus) | ProductBit(kDunmarrowPXPlus);
// Bits 4 and 8, together 12. Used for the red-light and stopped-car kinds, the same two that the
// Dunmarrow loader accepts.
const uint32_t kDunmarrowProducts = ProductBit(kDunmarrowPX) | ProductBit(kDunmarrowPXPlus);

}  // namespace

const CConfigurationServer::HandlerRow CConfigurationServer::kDetectorHandlers[] = {
    {MT_CNF_GET_DETECTORS_COUNT_QUERY, &CConfigurationServer::GetDetectorsCount},
    {MT_CNF_REMOVE_DETECTOR_QUERY, &CConfigurationServer::RemoveDetector},
    {MT_CNF_GET_DETECTOR_QUERY, &CConfigurationServer::GetDetector},
    {MT_CNF_SET_PRESENCE_DETECTOR_QUERY, &CConfigurationServer::SetDetectorRequest},
    {MT_CNF_SET_QUEUE_DETECTOR_QUERY, &CConfigurationServer::SetDetectorRequest},
    {MT_CNF_SET_RED_LIGHT_DETECTOR_QUERY, &CConfigurationServer::SetDetectorRequest},
    {MT_CNF_SET_SPEED_DETECTOR_QUERY, &CConfigurationServer::SetDetectorRequest},
    {MT_CNF_SET_STOPPED_CAR_DETECTOR_QUERY, &CConfigurationServer::SetDetectorRequest},
    {MT_CNF_GET_TRAFFIC_LIGHTS_COUNT_QUERY, &CConfigurationServer::GetTrafficLightsCount},
    {MT_CNF_REMOVE_TRAFFIC_LIGHT_QUERY, &CConfigurationServer::RemoveTrafficLight},
    {MT_CNF_GET_TRAFFIC_LIGHT_QUERY, &CConfigurationServer::GetTrafficLight},
    {MT_CNF_SET_TRAFFIC_LIGHT_QUERY, &CConfigurationServer::SetTrafficLight},
};

// Dispatches a request by its message type. False means that the type is not in the table and
// nothing was sent, so the caller can try elsewhere. True means that the request was taken here,
// even when the answer was a NAK.
bool CConfigurationServer::ProcessDetectorRequest(const uint8_t* request, int32_t length)
{
    // Read before any length test, so the caller must pass a frame that holds at least the header
    // fields read here, at 9 and 11.
    const uint16_t type = static_cast<uint16_t>(wire::LoadU16(request + 9));
    for (const HandlerRow& row : kDetectorHandlers) {
        if (row.type != type)
            continue;
        // The handlers read fixed positions: the frame must have its type's exact length.
        const SMsgTypeInfo* info = GetMsgTypeInfo(type);
        // A type without length information is refused like a wrong length. This one test covers
        // every handler, which is why they read fields without checking bounds. A new handler row
        // therefore needs an entry in the message type table too.
        if (info == nullptr || !MsgLengthFits(*info, wire::LoadU16(request + 11), request, length)) {
            aLog::Error("ConfigServer: Wrong length (%d) for message type %u", length, static_cast<unsigned>(type));
            SendNak(NKC_BAD_FORMAT, 0);
            return true;
        }
        (this->*row.handler)(request, length);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool CConfigurationServer::LoadDetectorRecords()
{
    // Only the two Dunmarrow types take the path with traffic lights. Every other value goes to
    // LoadDetectors, where kLoadRules decides what is kept.
    if (productType_ == kDunmarrowPX || productType_ == kDunmarrowPXPlus)
        return LoadDetectorsAndTrafficLights();
    return LoadDetectors();
}

void CConfigurationServer::ClearDetectors()
{
    // The map holds plain pointers to records owned by the vector, so both are emptied together,
    // the map first. Clearing only the vector would leave the map pointing at destroyed records.
    detectorMap_.RemoveAll();
    detectors_.clear();
}

void CConfigurationServer::ClearTrafficLights()
{
    // Same order as in ClearDetectors, for the same reason: the vector owns the lights and the map
    // only points at them.
    trafficLightMap_.RemoveAll();
    trafficLights_.clear();
}

// Takes ownership of a loaded detector and enters it in both containers. A repeated Id is no
// failure: the newcomer is destroyed when this returns and the load goes on. With Ids 4, 7, 4 in
// the file, the list ends as 4, 7.
void CConfigurationServer::KeepDetector(std::unique_ptr<CConfigDetector> detector, int32_t section)
{
    if (detectorMap_.Contains(detector->GetId())) {
        aLog::Warning("ConfigServer: Detector id %d repeated in section %d of %s, the first one is kept",
                      detector->GetId(), section, detectorsFile_.CStr());
        return;
    }
    // Must come before the move, which leaves detector null. The stored pointer stays valid when
    // the vector grows, because only the unique_ptr moves and not the record.
    detectorMap_.SetAt(detector->GetId(), detector.get());
    detectors_.push_back(std::move(detector));
}

// The traffic-light twin of KeepDetector, with the same first-one-wins rule and the same order of
// map entry before move.
void CConfigurationServer::KeepTrafficLight(std::unique_ptr<CConfigTrafficLight> light, int32_t section)
{
    if (trafficLightMap_.Contains(light->GetId())) {
        aLog::Warning("ConfigServer: Traffic light id %d repeated in section %d of %s, the first one is kept",
                      light->GetId(), section, detectorsFile_.CStr());
        return;
    }
    trafficLightMap_.SetAt(light->GetId(), light.get());
    trafficLights_.push_back(std::move(light));
}

// Tenbrooke products: the kinds the product does not have are dropped with a Warning.
bool CConfigurationServer::LoadDetectors()
{
    const Config file(detectorsFile_.CStr());
    // Old records go before the count is read, so a load that fails later leaves only the
    // detectors read up to that point. The traffic lights are cleared too, and this path loads
    // none.
    ClearDetectors();
    ClearTrafficLights();
    int32_t count = 0;
    if (!file.GetInt("Global/NumDetectors", count)) {
        aLog::Error("ConfigurationServer: Missing or wrong configuration parameter (Global/NumDetectors)");
        return false;
    }
    // Sections are numbered from 1, so a count of 3 reads Detector1 to Detector3. A count of 0 or
    // less reads nothing and the load succeeds with an empty list.
    for (int32_t n = 1; n <= count; ++n) {
        const aString typeKey = aString::Format("Detector%d/Type", n);
        aString word;
        if (!file.GetString(typeKey.CStr(), word)) {
            aLog::Error("ConfigurationServer: Missing or wrong configuration parameter (%s)", typeKey.CStr());
            return false;
        }
        std::unique_ptr<CConfigDetector> detector(CreateConfigDetector(word.CStr()));
        if (detector == nullptr) {
            aLog::Error("ConfigurationServer: Not exist detector type '%s'", word.CStr());
            return false;
        }
        // Loading comes before the product test, so a broken section fails the whole load even if
        // its kind would have been dropped.
        if (!detector->Load(n, file)) {
            aLog::Error("ConfigurationServer: Can't load configuration detector %d", n);
            return false;
        }
        // A kind the product does not load costs only this detector: the unique_ptr frees it at
        // the end of the pass and the next section is read.
        if (!LoadsKind(productType_, detector->GetType())) {
            aLog::Warning("ConfigServer: Incorrect detector (id=%d type:%d) for this product\n", detector->GetId(),
                          detector->GetType());
            continue;
        }
        // The section number is passed on only for the Warning about a repeated Id.
        KeepDetector(std::move(detector), n);
    }
    return true;
}

// Dunmarrow products: the traffic lights, then only red-light and stopped-car detectors.
bool CConfigurationServer::LoadDetectorsAndTrafficLights()
{
    aLog::Verbose("ConfigServer: LoadDetectorsAndTrafficLights()");
    const Config file(detectorsFile_.CStr());
    // Tested before anything is cleared, so when the file can't be opened the records already in
    // memory remain.
    if (!file.IsLoaded()) {
        aLog::Error("ConfigServer: Can't open detector values file");
        return false;
    }
    ClearTrafficLights();
    ClearDetectors();
    int32_t lights = 0;
    // Both counts are required here. A file that lacks this one fails before any detector is read,
    // even if it has no lights to list.
    if (!file.GetInt("Global/NumTrafficLights", lights)) {
        aLog::Error("CConfigurationServer: Missing or wrong configuration parameter (%s)", "Global/NumTrafficLights");
        return false;
    }
    for (int32_t k = 1; k <= lights; ++k) {
        std::unique_ptr<CConfigTrafficLight> light(new (std::nothrow) CConfigTrafficLight);
        // The null test must stand first, because the nothrow new reports a lack of memory by
        // returning null and Load would then be called on it.
        if (light == nullptr || !light->Load(k, file)) {
            aLog::Error("CConfigurationServer: Can't create traffic light %d", k);
            return false;
        }
        KeepTrafficLight(std::move(light), k);
    }
    int32_t count = 0;
    if (!file.GetInt("Global/NumDetectors", count)) {
        aLog::Error("ConfigurationServer: Missing or wrong configuration parameter (Global/NumDetectors)");
        return false;
    }
    for (int32_t n = 1; n <= count; ++n) {
        const aString typeKey = aString::Format("Detector%d/Type", n);
        aString word;
        if (!file.GetString(typeKey.CStr(), word)) {
            aLog::Error("CConfigDetector: Missing or wrong configuration parameter (%s)", typeKey.CStr());
            return false;
        }
        const int32_t type = CConfigDetector::TypeFromWord(word.CStr());
        // Stricter than LoadDetectors: a kind other than these two ends the load with false
        // instead of being skipped. The word is checked before the object is created, so no
        // unwanted detector is built.
        if (type != CLogicalDetectorData::kTypeRedLight && type != CLogicalDetectorData::kTypeStoppedCar) {
            aLog::Error("CConfigDetector: Invalid parameter (%s)", word.CStr());
            return false;
        }
        std::unique_ptr<CConfigDetector> detector(CreateConfigDetector(word.CStr()));
        if (detector == nullptr || !detector->Load(n, file)) {
            aLog::Error("ConfigServer: Load detector incorrect in line %d", n);
            return false;
        }
        KeepDetector(std::move(detector), n);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lookups

namespace {

// The records are kept twice: in load and add order, and by Id.
template <class Record>
Record* FindRecord(const aMap<int32_t, Record*>& byId, int32_t id)
{
    // Returned only when the lookup succeeds; an absent Id gives null, which the callers use as
    // their test for existence.
    Record* record = nullptr;
    return byId.Lookup(id, record) ? record : nullptr;
}

// By index in load and add order, or by Id when the index is kByIdentifier.
template <class Record>
Record* SelectRecord(const std::vector<std::unique_ptr<Record>>& list, const aMap<int32_t, Record*>& byId,
                     int32_t index, int32_t id)
{
    // With index -1 and Id 7 the map is searched for 7. With any other index the Id is ignored,
    // even if it names a record.
    if (index == kByIdentifier)
        return FindRecord(byId, id);
    // The negative test must precede the cast, which would turn a negative index into a huge
    // unsigned one. In a list of 2, indexes 0 and 1 are valid and 2 gives null.
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return nullptr;
    return list[static_cast<size_t>(index)].get();
}

template <class Record>
void RemoveRecord(std::vector<std::unique_ptr<Record>>& list, aMap<int32_t, Record*>& byId, Record* record)
{
    // The key is taken from the record, so this has to run before the erase that destroys it.
    byId.RemoveKey(record->GetId());
    for (auto position = list.begin(); position != list.end(); ++position) {
        if (position->get() == record) {
            // Frees the record, so the caller's pointer is dead afterwards. Later records move
            // down one place: after index 0 is removed, the former index 1 answers to 0. The loop
            // must end here because erase invalidates position.
            list.erase(position);
            return;
        }
    }
}

}  // namespace

// The lookup used by the add and modify requests. The result points into the list and stays valid
// until that record is removed or the list is cleared.
CConfigDetector* CConfigurationServer::FindDetector(int32_t id) const
{
    return FindRecord(detectorMap_, id);
}

CConfigTrafficLight* CConfigurationServer::FindTrafficLight(int32_t id) const
{
    return FindRecord(trafficLightMap_, id);
}

// Shared by the get and remove requests, so an index means the same record in both as long as
// nothing is removed in between.
CConfigDetector* CConfigurationServer::SelectDetector(int32_t index, int32_t id) const
{
    return SelectRecord(detectors_, detectorMap_, index, id);
}

CConfigTrafficLight* CConfigurationServer::SelectTrafficLight(int32_t index, int32_t id) const
{
    return SelectRecord(trafficLights_, trafficLightMap_, index, id);
}

// Expects a record that is in the list, as SelectDetector returns it. The pointer must not be used
// after the call.
void CConfigurationServer::RemoveDetectorRecord(CConfigDetector* detector)
{
    RemoveRecord(detectors_, detectorMap_, detector);
}

void CConfigurationServer::RemoveTrafficLightRecord(CConfigTrafficLight* light)
{
    RemoveRecord(trafficLights_, trafficLightMap_, light);
}

// ---------------------------------------------------------------------------------------------
// Detector requests

void CConfigurationServer::GetDetectorsCount(const uint8_t*, int32_t)
{
    aLog::Verbose("ConfigServer: GetDetectorsCount()");
    // A client can walk the list with indexes 0 to this count minus 1.
    const CConfigGetDetectorsCountMsgR reply(UnitId, replyMsgId_, static_cast<uint32_t>(detectors_.size()));
    aLog::Verbose("ConfigServer: Sending DetectorsCount response");
    SendBuilt(reply.GetFrame(), reply.GetFrameLength());
}

void CConfigurationServer::GetDetector(const uint8_t* request, int32_t)
{
    const int32_t index = RequestI32(request, kIndexOffset);
    const CConfigDetector* detector = SelectDetector(index, RequestI32(request, kIdOffset));
    if (detector == nullptr) {
        aLog::Error(index == kByIdentifier ? "ConfigServer: Wrong detector id" : "ConfigServer: Wrong detector index");
        SendNak(NKC_BAD_PARAMETERS, 1);
        return;
    }
    for (const DetectorReplyRow& row : kDetectorReplies) {
        // The reply's class depends on the stored detector, not on the request: one query type
        // serves all five kinds.
        if (row.type != detector->GetType())
            continue;
        // A temporary copy of the detector's values in protocol form; it is released on leaving
        // this pass, after the frame has been built from it.
        std::unique_ptr<CLogicalDetectorData> data(detector->CreateData());
        const std::vector<uint8_t> frame =
            data != nullptr ? row.build(UnitId, replyMsgId_, *data) : std::vector<uint8_t>();
        // Missing data and a failed cast both end up here. The break leads to the same error and
        // NAK as a type without a row, so the client gets an answer in each case.
        if (frame.empty())
            break;
        aLog::Verbose("%s", row.line);
        SendBuilt(frame.data(), static_cast<int32_t>(frame.size()));
        return;
    }
    aLog::Error("ConfigServer: Can't write detector %d (type %d)", detector->GetId(), detector->GetType());
    SendNak(NKC_UNKNOWN_ERROR, 0);
}

void CConfigurationServer::RemoveDetector(const uint8_t* request, int32_t)
{
    const int32_t index = RequestI32(request, kIndexOffset);
    const int32_t id = RequestI32(request, kIdOffset);
    if (index == kByIdentifier)
        aLog::Verbose("ConfigServer: RemoveDetector(id=%d)", id);
    else
        aLog::Verbose("ConfigServer: RemoveDetector(index=%d)", index);
    CConfigDetector* detector = SelectDetector(index, id);
    if (detector == nullptr) {
        aLog::Error(index == kByIdentifier ? "ConfigServer: Wrong detector Id" : "ConfigServer: Wrong detector index");
        SendNak(NKC_BAD_PARAMETERS, 1);
        return;
    }
    // The detector is destroyed here, and with it the last use of the pointer; the acknowledgement
    // needs nothing from it.
    RemoveDetectorRecord(detector);
    SendAck();
}

// All five set requests arrive here and differ only in their DetectorKind row, which SetDetector
// and its helpers use for the allowed products, the expected type and the log prefix.
void CConfigurationServer::SetDetectorRequest(const uint8_t* request, int32_t length)
{
    // Must list every message type that kDetectorHandlers sends to this method. A type routed here
    // without a row would leave the loop with no reply sent.
    static const DetectorKind kKinds[] = {
        {MT_CNF_SET_PRESENCE_DETECTOR_QUERY, CLogicalDetectorData::kTypePresence, "ConfigServer_SetPresenceDetector",
         kAllButDunmarrowPX, false},
        {MT_CNF_SET_QUEUE_DETECTOR_QUERY, CLogicalDetectorData::kTypeQueue, "ConfigServer_SetQueueDetector",
         kAllButDunmarrowPX, false},
        {MT_CNF_SET_RED_LIGHT_DETECTOR_QUERY, CLogicalDetectorData::kTypeRedLight, "ConfigServer_SetRedLightDetector",
         kDunmarrowProducts, true},
        {MT_CNF_SET_SPEED_DETECTOR_QUERY, CLogicalDetectorData::kTypeSpeed, "ConfigServer_SetSpeedDetector",
         kSpeedProducts, false},
        {MT_CNF_SET_STOPPED_CAR_DETECTOR_QUERY, CLogicalDetectorData::kTypeStoppedCar,
         "ConfigServer_SetStoppedCarDetectorr", kDunmarrowProducts, false},
    };
    const uint16_t msgType = static_cast<uint16_t>(wire::LoadU16(request + 9));
    for (const DetectorKind& kind : kKinds) {
        if (kind.msgType == msgType) {
            SetDetector(kind, request, length);
            return;
        }
    }
}

// Action at 21, OldId at 23, the version-3 record of the kind from 27 (its length was checked).
void CConfigurationServer::SetDetector(const DetectorKind& kind, const uint8_t* request, int32_t length)
{
    const uint8_t* record = request + kDetectorRecordOffset;
    // What remains between the record start and the two closing bytes. A frame of 100 bytes would
    // give 100 - 27 - 2 = 71.
    const size_t size = static_cast<size_t>(length - kDetectorRecordOffset - kFrameTail);
    // The Id is the first field of the record, so it can be read without decoding the rest.
    const int32_t id = RequestI32(record, 0);
    // Used only in the log texts below. The kind that counts is the one tied to the message type.
    const int32_t type = record[CLogicalDetectorData::kOffsetType];
    // The product is tested before the action, so a product that may not set this kind gets a NAK
    // whatever mode the request holds.
    if (!ProductIn(kind.products, productType_)) {
        if (kind.productInRuleText)
            aLog::Error("%s: Incorrect detector (id=%d  type=%d) for this product %d", kind.owner, id, type,
                        productType_);
        else
            aLog::Error("%s: Incorrect detector (id=%d  type=%d) for this product", kind.owner, id, type);
        SendNak(NKC_UNKNOWN_ERROR, 1);
        return;
    }
    switch (wire::LoadU16(request + kActionOffset)) {
    case kDetectorAdd:
        AddDetector(kind, record, size);
        return;
    case kDetectorModify:
        ModifyDetector(kind, record, size, RequestI32(request, kDetectorOldIdOffset));
        return;
    default:
        // Any other mode changes nothing and is still acknowledged.
        SendAck();
        return;
    }
}

// Builds and fills the new detector completely before either container is touched, so every
// refusal leaves the stored records as they were.
void CConfigurationServer::AddDetector(const DetectorKind& kind, const uint8_t* record, size_t size)
{
    const int32_t id = RequestI32(record, 0);
    if (FindDetector(id) != nullptr) {
        aLog::Error("%s: Error, detector exist %d (NKC_CANT_COMPLETE)", kind.owner, id);
        SendNak(NKC_CANT_COMPLETE, 1);
        return;
    }
    // The class comes from the request's kind and not from the type byte in the record.
    std::unique_ptr<CConfigDetector> detector(CreateConfigDetector(TypeWord(kind.type)));
    if (detector == nullptr) {
        aLog::Error("%s: Can't create detector (NKC_UNKNOWN_ERROR)", kind.owner);
        SendNak(NKC_UNKNOWN_ERROR, 0);
        return;
    }
    const int32_t detail = detector->SetFromData(record, size);
    // SetFromData reports the result as a detail code, and the client receives that code in the
    // NAK.
    if (detail != CConfigDetector::kDetailValid) {
        aLog::Error("%s: Wrong detector values (NKC_BAD_PARAMETERS-%d)", kind.owner, detail);
        SendNak(NKC_BAD_PARAMETERS, static_cast<uint8_t>(detail));
        return;
    }
    // From here the add can't be refused. The new detector goes to the end of the list, so the
    // indexes of the others do not change.
    detectorMap_.SetAt(detector->GetId(), detector.get());
    detectors_.push_back(std::move(detector));
    SendAck();
}

// The record found by its new Id (when that is the old one) or by the old Id takes the values; a
// rename keeps its list position. A record of another kind is not changed through this request.
void CConfigurationServer::ModifyDetector(const DetectorKind& kind, const uint8_t* record, size_t size, int32_t oldId)
{
    const int32_t id = RequestI32(record, 0);
    // With detectors 5 and 9 stored: new 5, old 5 changes 5 in place; new 7, old 5 finds nothing
    // at 7 and renames 5; new 9, old 5 is refused, since it would give two detectors the Id 9.
    CConfigDetector* detector = FindDetector(id);
    if (detector != nullptr && id != oldId) {
        aLog::Error("ConfigServer_SetDetector: Error, detector exist %d (NKC_CANT_COMPLETE)", id);
        SendNak(NKC_CANT_COMPLETE, 0);
        return;
    }
    // No record has the new Id, so this is a rename or a request for a detector that does not
    // exist. The second lookup tells the two apart.
    if (detector == nullptr)
        detector = FindDetector(oldId);
    if (detector == nullptr) {
        aLog::Error("%s: No detector %d nor %d to modify", kind.owner, id, oldId);
        SendNak(NKC_BAD_PARAMETERS, 1);
        return;
    }
    // Checked before any value is written, so that a queue request, for example, can't write its
    // record into a speed detector that has the same Id.
    if (detector->GetType() != kind.type) {
        aLog::Error("%s: Detector %d is of type %d, not %d", kind.owner, detector->GetId(), detector->GetType(),
                    kind.type);
        aLog::Error("%s: Wrong detector values (NKC_BAD_PARAMETERS-%d)", kind.owner, CConfigDetector::kDetailBadType);
        SendNak(NKC_BAD_PARAMETERS, CConfigDetector::kDetailBadType);
        return;
    }
    // Saved now because SetFromData may replace the Id, and the old key is needed to correct the
    // map.
    const int32_t previousId = detector->GetId();
    const int32_t detail = detector->SetFromData(record, size);
    if (detail != CConfigDetector::kDetailValid) {
        aLog::Error("%s: Wrong detector values (NKC_BAD_PARAMETERS-%d)", kind.owner, detail);
        SendNak(NKC_BAD_PARAMETERS, static_cast<uint8_t>(detail));
        return;
    }
    // Only the map depends on the Id. Without this step the detector would still be found under
    // its old Id and not under the new one. The list holds the same object and needs no change.
    if (detector->GetId() != previousId) {
        detectorMap_.RemoveKey(previousId);
        detectorMap_.SetAt(detector->GetId(), detector);
    }
    SendAck();
}

// ---------------------------------------------------------------------------------------------
// Traffic-light requests

void CConfigurationServer::GetTrafficLightsCount(const uint8_t*, int32_t)
{
    aLog::Verbose("ConfigServer: GetTrafficLightsCount()");
    const CConfigGetTrafficLightsCountMsgR reply(UnitId, replyMsgId_, static_cast<uint32_t>(trafficLights_.size()));
    aLog::Verbose("ConfigServer: Sending TrafficLightsCount response");
    SendBuilt(reply.GetFrame(), reply.GetFrameLength());
}

void CConfigurationServer::GetTrafficLight(const uint8_t* request, int32_t)
{
    const int32_t index = RequestI32(request, kIndexOffset);
    const int32_t id = RequestI32(request, kIdOffset);
    if (index == kByIdentifier)
        aLog::Verbose("ConfigServer: GetTrafficLight(id=%d)", id);
    else
        aLog::Verbose("ConfigServer: GetTrafficLight(index=%d)", index);
    // Follows the same rule as the detector requests: -1 selects by Id, any other value by
    // position in the traffic-light list.
    const CConfigTrafficLight* light = SelectTrafficLight(index, id);
    if (light == nullptr) {
        aLog::Error(index == kByIdentifier ? "ConfigServer: Wrong trafficLight id"
                                           : "ConfigServer: Wrong trafficLight index");
        SendNak(NKC_BAD_PARAMETERS, 1);
        return;
    }
    CTrafficLightData data;
    // Copies the light's values into the protocol record, from which the reply is then built.
    light->FillData(data);
    const CConfigGetTrafficLightMsgR reply(UnitId, replyMsgId_, static_cast<uint16_t>(CTrafficLightData::kCurrentVersion),
                                           data);
    aLog::Verbose("ConfigServer: Sending TrafficLight response");
    SendBuilt(reply.GetFrame(), reply.GetFrameLength());
}

void CConfigurationServer::RemoveTrafficLight(const uint8_t* request, int32_t)
{
    const int32_t index = RequestI32(request, kIndexOffset);
    const int32_t id = RequestI32(request, kIdOffset);
    if (index == kByIdentifier)
        aLog::Verbose("ConfigServer: RemoveTrafficLight (id=%d)", id);
    else
        aLog::Verbose("ConfigServer: RemoveTrafficLight (index=%d)", index);
    // The light is looked up before anything changes, so a wrong index or Id is refused with both
    // containers untouched.
    CConfigTrafficLight* light = SelectTrafficLight(index, id);
    if (light == nullptr) {
        aLog::Error(index == kByIdentifier ? "ConfigServer: Wrong trafficLight Id"
                                           : "ConfigServer: Wrong trafficLight index");
        SendNak(NKC_BAD_PARAMETERS, 1);
        return;
    }
    RemoveTrafficLightRecord(light);  // the detectors that name it keep its Id
    SendAck();
}

// Action at 21, the 40-byte record from 23, OldId at 63.
void CConfigurationServer::SetTrafficLight(const uint8_t* request, int32_t)
{
    // The record has a fixed size, so the handlers get kWireSize and the frame length is not
    // needed, unlike in SetDetector.
    const uint8_t* record = request + kTrafficLightRecordOffset;
    switch (wire::LoadU16(request + kActionOffset)) {
    case kTrafficLightAdd:
        AddTrafficLight(record, CTrafficLightData::kWireSize);
        return;
    case kTrafficLightModify:
        ModifyTrafficLight(record, CTrafficLightData::kWireSize, RequestI32(request, kTrafficLightOldIdOffset));
        return;
    default:
        // As with detectors, a mode other than add or modify is acknowledged without effect. That
        // includes 0 and 1, the detector modes.
        SendAck();
        return;
    }
}

// Follows AddDetector step by step, but creates the object directly, since there is only one class
// of traffic light and no type word to look up.
void CConfigurationServer::AddTrafficLight(const uint8_t* record, size_t size)
{
    const int32_t id = RequestI32(record, 0);
    if (FindTrafficLight(id) != nullptr) {
        aLog::Error("ConfigServer_SetTrafficLight: Error, detector exist %d (NKC_CANT_COMPLETE)", id);
        SendNak(NKC_CANT_COMPLETE, 1);
        return;
    }
    std::unique_ptr<CConfigTrafficLight> light(new (std::nothrow) CConfigTrafficLight);
    if (light == nullptr) {
        aLog::Error("ConfigServer_SetTrafficLight: Can't create trafficLight (NKC_UNKNOWN_ERROR)");
        SendNak(NKC_UNKNOWN_ERROR, 0);
        return;
    }
    // The light is still owned by this method alone, so on a wrong value it is destroyed at the
    // return and never becomes visible to other requests.
    const int32_t detail = light->SetFromData(record, size);
    if (detail != CConfigTrafficLight::kDetailValid) {
        aLog::Error("ConfigServer_SetTrafficLight: Wrong trafficLight values (NKC_BAD_PARAMETERS-%d)", detail);
        SendNak(NKC_BAD_PARAMETERS, static_cast<uint8_t>(detail));
        return;
    }
    // The map entry is made while light still holds the pointer; after the move it is null.
    trafficLightMap_.SetAt(light->GetId(), light.get());
    trafficLights_.push_back(std::move(light));
    SendAck();
}

// Applies the Id rules of ModifyDetector without the kind test. With lights 1 and 2 stored, new 3,
// old 1 renames light 1, while new 2, old 1 is refused.
void CConfigurationServer::ModifyTrafficLight(const uint8_t* record, size_t size, int32_t oldId)
{
    const int32_t id = RequestI32(record, 0);
    CConfigTrafficLight* light = FindTrafficLight(id);
    if (light != nullptr && id != oldId) {
        aLog::Error("ConfigServer_SetTrafficLight: Error, modifying exist trafficLight (new=%d,old=%d)", id, oldId);
        SendNak(NKC_CANT_COMPLETE, 0);
        return;
    }
    if (light == nullptr)
        light = FindTrafficLight(oldId);
    if (light == nullptr) {
        aLog::Error("ConfigServer_SetTrafficLight: No trafficLight %d nor %d to modify", id, oldId);
        SendNak(NKC_BAD_PARAMETERS, 1);
        return;
    }
    // Read before the values are written, for the comparison that decides whether the map needs a
    // new key.
    const int32_t previousId = light->GetId();
    const int32_t detail = light->SetFromData(record, size);
    if (detail != CConfigTrafficLight::kDetailValid) {
        aLog::Error("ConfigServer_SetTrafficLight: Wrong trafficLight values (NKC_BAD_PARAMETERS-%d)", detail);
        SendNak(NKC_BAD_PARAMETERS, static_cast<uint8_t>(detail));
        return;
    }
    if (light->GetId() != previousId) {
        // The old key is removed and the same pointer entered under the new Id. The light keeps
        // its index, so clients that address it by position still reach it.
        trafficLightMap_.RemoveKey(previousId);
        trafficLightMap_.SetAt(light->GetId(), light);
    }
    SendAck();
}
