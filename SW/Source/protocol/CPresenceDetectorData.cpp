/*
 * Keeps one presence detector in memory and moves it to and from the version 3 record. Reading and
 * writing both pass the record to the base class for the common fields, then hand the bytes from
 * the loop offset on to m_loop. The object itself reads and writes only version 3; the functions
 * at the end convert whole records between layouts.
 */
#include "CPresenceDetectorData.h"

#include "DetectorWire.h"

CPresenceDetectorData::CPresenceDetectorData() : CLogicalDetectorData(kTypePresence), m_loop() {}

CPresenceDetectorData::~CPresenceDetectorData() {}

bool CPresenceDetectorData::IsComplete() const
{
    return m_loop.HasRegion();
}

bool CPresenceDetectorData::FromWire(const uint8_t* record, size_t size, int32_t unitId)
{
    // Every check comes before the first read, so a refused record leaves the object unchanged.
    if (record == nullptr || size < kWireSizeV3 || record[kOffsetType] != kTypePresence)
        return false;
    CLogicalDetectorData::FromWire(record, size, unitId);
    // A record of exactly 46 bytes leaves 46 - 30 = 16 bytes for the loop region.
    m_loop.FromWire(record + kOffsetLoopV3, size - kOffsetLoopV3);
    return true;
}

size_t CPresenceDetectorData::ToWire(uint8_t* record, size_t size) const
{
    if (record == nullptr || size < kWireSizeV3)
        return 0;
    CLogicalDetectorData::ToWire(record, size);
    m_loop.ToWire(record + kOffsetLoopV3, size - kOffsetLoopV3);
    return kWireSizeV3;
}

size_t CPresenceDetectorData::GetWireSize(int version) const
{
    return DetectorWireSize(kTypePresence, version);
}

bool CPresenceDetectorData::operator==(const CPresenceDetectorData& other) const
{
    return BaseEquals(other) && m_loop == other.m_loop;
}

namespace {
constexpr int32_t kKind = CLogicalDetectorData::kTypePresence;
}  // namespace

// The six functions cover each ordered pair of the three layouts; versions 1 and 2 share one, and
// the template gets 1 for both.
bool PresenceWireV0ToV3(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 0, 3>(s, ss, d, ds); }
bool PresenceWireV12ToV3(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 1, 3>(s, ss, d, ds); }
bool PresenceWireV3ToV12(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 3, 1>(s, ss, d, ds); }
bool PresenceWireV3ToV0(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 3, 0>(s, ss, d, ds); }
bool PresenceWireV12ToV0(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 1, 0>(s, ss, d, ds); }
bool PresenceWireV0ToV12(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 0, 1>(s, ss, d, ds); }
