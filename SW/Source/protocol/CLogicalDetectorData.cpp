/*
 * Moves the common detector fields between memory and wire records, and creates the concrete
 * kinds. FromWire and ToWire handle the current layout at fixed offsets. The versioned pair wraps
 * them: reading converts an older record to the current layout and then parses it, while writing
 * encodes the current layout first and then converts it. Both go through the virtual FromWire and
 * ToWire, so a kind's override handles its own fields as well.
 */
#include "CLogicalDetectorData.h"

#include <cstring>
#include <new>

#include "CPresenceDetectorData.h"
#include "CQueueDetectorData.h"
#include "CRedLightDetectorData.h"
#include "CSpeedDetectorData.h"
#include "CStoppedCarDetectorData.h"
#include "DetectorWire.h"
#include "WireCodec.h"

namespace {
// Size of the stack buffers that hold a current-layout record during conversion. It must be no
// smaller than the largest version-3 record of the kinds.
constexpr size_t kLargestRecord = 167;

// Ordered by type number starting at kTypeSpeed, which is 1: type 4 uses index 3, "RED_LIGHT".
// Both lookups below depend on this order.
const char* const kTypeWords[] = {"SPEED", "QUEUE", "PRESENCE", "RED_LIGHT", "STOPPED_CAR"};
}  // namespace

const char* CLogicalDetectorData::GetTypeWord(int32_t type)
{
    return type >= kTypeSpeed && type <= kTypeStoppedCar ? kTypeWords[type - kTypeSpeed] : nullptr;
}

int32_t CLogicalDetectorData::GetTypeOfWord(const char* word)
{
    // The null test sits in the loop condition, so a null word skips the search and falls through
    // to 0, which is no type's number.
    for (int32_t type = kTypeSpeed; word != nullptr && type <= kTypeStoppedCar; ++type)
        if (std::strcmp(word, kTypeWords[type - kTypeSpeed]) == 0)
            return type;
    return 0;
}

CLogicalDetectorData::CLogicalDetectorData() : CLogicalDetectorData(kTypePresence) {}

// Both ids start at -1 until they are set or read from a record.
CLogicalDetectorData::CLogicalDetectorData(int32_t type)
    : m_type(type),
      m_unitId(-1),
      m_id(-1),
      m_coordinates(),
      m_areIncidencesEnabled(false),
      m_areSummariesEnabled(false),
      m_sendIncidences(false),
      m_sendSummaries(false),
      m_sendRealTimeInformation(false),
      m_summariesPeriod(0)
{
}

CLogicalDetectorData::~CLogicalDetectorData() {}

bool CLogicalDetectorData::FromWire(const uint8_t* record, size_t size, int32_t unitId)
{
    // This check comes before the first assignment, so a refused record leaves the object
    // unchanged. It also guarantees that the fixed offsets below lie inside the buffer.
    if (record == nullptr || size < kBaseSizeV3)
        return false;
    wire::Reader in(record, size);
    m_unitId = unitId;
    m_id = in.I32(kOffsetId);
    m_type = in.U8(kOffsetType);
    m_areSummariesEnabled = RecordFlag(in.U8(kOffsetAreSummariesEnabled));
    m_areIncidencesEnabled = RecordFlag(in.U8(kOffsetAreIncidencesEnabled));
    m_sendSummaries = RecordFlag(in.U8(kOffsetSendSummaries));
    m_sendIncidences = RecordFlag(in.U8(kOffsetSendIncidences));
    m_sendRealTimeInformation = RecordFlag(in.U8(kOffsetSendRealTimeInformation));
    m_summariesPeriod = in.I32(kOffsetSummariesPeriod);
    // At least 30 - 14 = 16 bytes remain here, one whole wire region.
    m_coordinates.FromWire(record + kOffsetCoordinatesV3, size - kOffsetCoordinatesV3);
    return true;
}

size_t CLogicalDetectorData::ToWire(uint8_t* record, size_t size) const
{
    if (record == nullptr || size < kBaseSizeV3)
        return 0;
    wire::Writer out(record, size);
    out.I32(kOffsetId, m_id);
    // Types 1..5 fit the single byte; a larger number set through SetType would lose its high
    // bits.
    out.U8(kOffsetType, static_cast<uint8_t>(m_type));
    out.U8(kOffsetAreSummariesEnabled, m_areSummariesEnabled ? 1 : 0);
    out.U8(kOffsetAreIncidencesEnabled, m_areIncidencesEnabled ? 1 : 0);
    out.U8(kOffsetSendSummaries, m_sendSummaries ? 1 : 0);
    out.U8(kOffsetSendIncidences, m_sendIncidences ? 1 : 0);
    out.U8(kOffsetSendRealTimeInformation, m_sendRealTimeInformation ? 1 : 0);
    out.I32(kOffsetSummariesPeriod, m_summariesPeriod);
    m_coordinates.ToWire(record + kOffsetCoordinatesV3, size - kOffsetCoordinatesV3);
    return kBaseSizeV3;
}

size_t CLogicalDetectorData::GetWireSize(int version) const
{
    if (version == kCurrentVersion)
        return kBaseSizeV3;
    // Versions 0..2 share one base size, 71 + 16 = 87 bytes, against 14 + 16 = 30 in version 3.
    return version >= 0 && version < kCurrentVersion ? kBaseSizeLegacy : 0;
}

bool CLogicalDetectorData::FromWireVersion(const uint8_t* record, size_t size, int version, int32_t unitId)
{
    if (version == kCurrentVersion)
        return FromWire(record, size, unitId);
    // A record of another kind is refused before its bytes are converted.
    if (record == nullptr || size <= kOffsetType || static_cast<int32_t>(record[kOffsetType]) != m_type)
        return false;
    // Conversion writes to a local buffer, so a failure here has not yet touched any field.
    uint8_t current[kLargestRecord];
    if (!ConvertDetectorWire(m_type, version, record, size, kCurrentVersion, current, sizeof current))
        return false;
    // Passes the kind's exact version-3 size instead of the buffer's size, so unused bytes at the
    // end are not offered as record data.
    return FromWire(current, DetectorWireSize(m_type, kCurrentVersion), unitId);
}

size_t CLogicalDetectorData::ToWireVersion(uint8_t* record, size_t size, int version) const
{
    if (version == kCurrentVersion)
        return ToWire(record, size);
    uint8_t current[kLargestRecord] = {};
    // The number of bytes that ToWire reports becomes the input size of the conversion; 0 means
    // that nothing was encoded, and the caller's buffer is then not converted into.
    const size_t written = ToWire(current, sizeof current);
    if (written == 0 || !ConvertDetectorWire(m_type, kCurrentVersion, current, written, version, record, size))
        return 0;
    return DetectorWireSize(m_type, version);
}

// Not virtual and limited to the base fields: what a kind adds stays as it was. The fields are
// listed by hand, so a new base field must be added here and in BaseEquals.
void CLogicalDetectorData::CopyFrom(const CLogicalDetectorData& source)
{
    m_type = source.m_type;
    m_unitId = source.m_unitId;
    m_id = source.m_id;
    m_areIncidencesEnabled = source.m_areIncidencesEnabled;
    m_areSummariesEnabled = source.m_areSummariesEnabled;
    m_sendIncidences = source.m_sendIncidences;
    m_sendSummaries = source.m_sendSummaries;
    m_sendRealTimeInformation = source.m_sendRealTimeInformation;
    m_summariesPeriod = source.m_summariesPeriod;
    m_coordinates = source.m_coordinates;
}

bool CLogicalDetectorData::BaseEquals(const CLogicalDetectorData& other) const
{
    return m_type == other.m_type && m_unitId == other.m_unitId && m_id == other.m_id &&
           m_coordinates == other.m_coordinates && m_areIncidencesEnabled == other.m_areIncidencesEnabled &&
           m_areSummariesEnabled == other.m_areSummariesEnabled && m_sendIncidences == other.m_sendIncidences &&
           m_sendSummaries == other.m_sendSummaries && m_sendRealTimeInformation == other.m_sendRealTimeInformation &&
           m_summariesPeriod == other.m_summariesPeriod;
}

// Null can also mean that memory ran out, because the allocations do not throw. The virtual
// destructor lets the caller delete the result through the base pointer.
CLogicalDetectorData* CreateDetectorData(int32_t type)
{
    switch (type) {
    case CLogicalDetectorData::kTypeSpeed: return new (std::nothrow) CSpeedDetectorData();
    case CLogicalDetectorData::kTypeQueue: return new (std::nothrow) CQueueDetectorData();
    case CLogicalDetectorData::kTypePresence: return new (std::nothrow) CPresenceDetectorData();
    case CLogicalDetectorData::kTypeRedLight: return new (std::nothrow) CRedLightDetectorData();
    case CLogicalDetectorData::kTypeStoppedCar: return new (std::nothrow) CStoppedCarDetectorData();
    default: return nullptr;
    }
}
