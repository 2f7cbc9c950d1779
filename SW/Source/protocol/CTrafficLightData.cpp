/*
 * Moves a traffic light between an in-memory list of heap-allocated lamps and its fixed 40-byte
 * record. FromWire and ToWire handle the current layout only; the versioned pair takes version 0
 * through a scratch record, with LoadLights scaling up ahead of FromWire and TrafficLightWireToV0
 * scaling down after ToWire. Lamps enter the list through AddLight, and RemoveLight,
 * RemoveAllLights and the destructor delete them, so a pointer from GetLight goes stale when its
 * lamp is removed or a FromWire replaces the lamps.
 */
#include "CTrafficLightData.h"

#include <cinttypes>
#include <cstring>
#include <new>

#include "WireCodec.h"
#include "aLog.h"

namespace {

constexpr size_t kLightType = 0;
constexpr size_t kLightX = 1;
constexpr size_t kLightY = 3;
constexpr size_t kLightRadius = 5;
// 65535 / 4 is 16383: 16383 * 4 = 65532 still fits 16 bits, while 16384 * 4 = 65536 would wrap to
// 0.
constexpr uint32_t kLargestQuarterValue = 0xFFFF / 4;

// Number of lamps a record holds: its count, at most 5.
int32_t WireLightsCount(const uint8_t* record)
{
    // The count byte can say up to 255; without the cap the callers' loops would run past the
    // record. A byte of 9 gives 5.
    const int32_t count = record[CTrafficLightData::kOffsetLightsCount];
    return count < CTrafficLightData::kMaxWireLights ? count : CTrafficLightData::kMaxWireLights;
}

uint8_t* LightAt(uint8_t* record, int32_t index)
{
    // No range check: callers keep index within 0 to 4. Index 4 gives 5 + 7 * 4 = 33, a slot that
    // ends exactly at byte 40.
    return record + CTrafficLightData::kOffsetLights + CTrafficLightData::kLightWireSize * static_cast<size_t>(index);
}

const uint8_t* LightAt(const uint8_t* record, int32_t index)
{
    return record + CTrafficLightData::kOffsetLights + CTrafficLightData::kLightWireSize * static_cast<size_t>(index);
}

bool RecordsFit(const uint8_t* source, size_t sourceSize, const uint8_t* destination, size_t destinationSize)
{
    return source != nullptr && destination != nullptr && sourceSize >= CTrafficLightData::kWireSize &&
           destinationSize >= CTrafficLightData::kWireSize;
}

}  // namespace

CTrafficLightData::CTrafficLightData() : m_unitId(-1), m_id(-1), m_lights() {}

CTrafficLightData::~CTrafficLightData()
{
    RemoveAllLights();
}

CLight* CTrafficLightData::GetLight(int32_t n) const
{
    aList<CLight*>::Position position = m_lights.FindIndex(n);
    return position != nullptr ? position->GetValue() : nullptr;
}

bool CTrafficLightData::RemoveLight(int32_t n)
{
    aList<CLight*>::Position position = n >= 0 ? m_lights.FindIndex(n) : nullptr;
    if (position == nullptr) return false;
    // The lamp's pointer is read from the node, so this has to come before RemoveAt.
    delete position->GetValue();
    m_lights.RemoveAt(position);
    return true;
}

bool CTrafficLightData::AddLight(int32_t x, int32_t y, int32_t radius, int32_t type)
{
    CLight* light = new (std::nothrow) CLight(x, y, radius, type);
    if (light == nullptr)
        return false;
    m_lights.AddTail(light);
    return true;
}

void CTrafficLightData::RemoveAllLights()
{
    for (CLight* light : m_lights)
        delete light;
    m_lights.RemoveAll();
}

bool CTrafficLightData::FromWire(const uint8_t* record, size_t size, int32_t unitId)
{
    if (record == nullptr || size < kWireSize)
        return false;
    m_unitId = unitId;
    m_id = static_cast<int32_t>(wire::LoadU32(record + kOffsetId));
    // AddLight only appends, so the old lamps would otherwise stay in front of the new ones.
    RemoveAllLights();
    const int32_t count = WireLightsCount(record);
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* light = LightAt(record, i);
        // A lamp that cannot be allocated ends the reading with the lamps read so far.
        if (!AddLight(wire::LoadU16(light + kLightX), wire::LoadU16(light + kLightY),
                      wire::LoadU16(light + kLightRadius), light[kLightType]))
            break;
    }
    return true;
}

size_t CTrafficLightData::ToWire(uint8_t* record, size_t size) const
{
    if (record == nullptr || size < kWireSize)
        return 0;
    std::memset(record, 0, kWireSize);
    wire::StoreU32(record + kOffsetId, static_cast<uint32_t>(m_id));
    int32_t written = 0;
    for (const CLight* light : m_lights) {
        if (written == kMaxWireLights)
            break;
        uint8_t* out = LightAt(record, written);
        // The casts keep the low 8 or 16 bits: an X of 65537 is written as 1, and -1 as 65535,
        // which FromWire reads back as 65535.
        out[kLightType] = static_cast<uint8_t>(light->GetType());
        wire::StoreU16(out + kLightX, static_cast<uint16_t>(light->GetX()));
        wire::StoreU16(out + kLightY, static_cast<uint16_t>(light->GetY()));
        wire::StoreU16(out + kLightRadius, static_cast<uint16_t>(light->GetRadius()));
        ++written;
    }
    // Counts the slots filled, not the lamps held: with 7 lamps in the list it is 5.
    record[kOffsetLightsCount] = static_cast<uint8_t>(written);
    return kWireSize;
}

bool CTrafficLightData::FromWireVersion(const uint8_t* record, size_t size, int version, int32_t unitId)
{
    if (version == kCurrentVersion)
        return FromWire(record, size, unitId);
    if (version != 0)
        return false;
    uint8_t current[kWireSize];
    // The scaling ends in a scratch record, so a value that does not fit stops the call before
    // FromWire has touched this object.
    return LoadLights(record, size, current, sizeof current) && FromWire(current, sizeof current, unitId);
}

size_t CTrafficLightData::ToWireVersion(uint8_t* record, size_t size, int version) const
{
    if (version == kCurrentVersion)
        return ToWire(record, size);
    if (version != 0)
        return 0;
    uint8_t current[kWireSize];
    // Cannot return 0, as the scratch buffer has exactly the size ToWire asks for; the caller's
    // buffer is checked in the conversion below.
    ToWire(current, sizeof current);
    return TrafficLightWireToV0(current, sizeof current, record, size) ? kWireSize : 0;
}

void CTrafficLightData::CopyTo(CTrafficLightData& destination) const
{
    // Without this the loop below would append to the very list it is walking.
    if (&destination == this)
        return;
    destination.m_unitId = m_unitId;
    destination.m_id = m_id;
    for (const CLight* light : m_lights) {
        if (!destination.AddLight(light->GetX(), light->GetY(), light->GetRadius(), light->GetType()))
            break;
    }
}

bool CTrafficLightData::LoadLights(const uint8_t* source, size_t sourceSize, uint8_t* destination,
                                   size_t destinationSize)
{
    if (!RecordsFit(source, sourceSize, destination, destinationSize))
        return false;
    uint8_t converted[kWireSize];
    // Working on a copy leaves the destination untouched when a later lamp fails, and lets source
    // and destination be the same buffer.
    std::memcpy(converted, source, kWireSize);
    const int32_t count = WireLightsCount(converted);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* light = LightAt(converted, i);
        for (size_t field : {kLightX, kLightY, kLightRadius}) {
            const uint32_t value = wire::LoadU16(light + field);
            if (value > kLargestQuarterValue) {
                aLog::Error("TrafficLight: version-0 lamp value %" PRIu32 " of lamp %d does not fit when scaled by 4",
                            value, static_cast<int>(i));
                return false;
            }
            wire::StoreU16(light + field, static_cast<uint16_t>(value * 4));
        }
    }
    std::memcpy(destination, converted, kWireSize);
    return true;
}

bool CTrafficLightData::operator==(const CTrafficLightData& other) const
{
    if (m_unitId != other.m_unitId || m_id != other.m_id || GetLightsCount() != other.GetLightsCount())
        return false;
    // Lamps are compared pairwise from the head, so the same lamps in another order are unequal.
    aList<CLight*>::Position mine = m_lights.GetHeadPosition();
    aList<CLight*>::Position theirs = other.m_lights.GetHeadPosition();
    while (mine != nullptr && theirs != nullptr) {
        if (*m_lights.GetNext(mine) != *other.m_lights.GetNext(theirs))
            return false;
    }
    return true;
}

bool TrafficLightWireToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize)
{
    if (!RecordsFit(source, sourceSize, destination, destinationSize))
        return false;
    uint8_t converted[CTrafficLightData::kWireSize];
    std::memcpy(converted, source, sizeof converted);
    const int32_t count = WireLightsCount(converted);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t* light = LightAt(converted, i);
        // Integer division drops the remainder: 103 becomes 25, which LoadLights turns back into
        // 100, so a trip through version 0 can lose up to 3 units.
        for (size_t field : {kLightX, kLightY, kLightRadius})
            wire::StoreU16(light + field, static_cast<uint16_t>(wire::LoadU16(light + field) / 4));
    }
    std::memcpy(destination, converted, sizeof converted);
    return true;
}
