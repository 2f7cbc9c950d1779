/*
 * Keeps a traffic light's identifier and lamps, taken from settings keys or from a fixed-size wire
 * record, and copies them into a protocol record. Both inputs finish validating before they touch
 * the members, so a failure keeps the previous light and the lamp count stays in step with the
 * list. The wire path is the stricter one: it refuses a zero Id, an empty lamp list and a light
 * without a RED lamp, all of which the settings path accepts.
 */
#include "CConfigTrafficLight.h"

#include <cstdio>
#include <cstring>

#include "CTrafficLightData.h"
#include "Config.h"
#include "WireCodec.h"
#include "aLog.h"
#include "aString.h"

namespace {

// The position in the array is the lamp type, so the order must follow the CLight type constants.
const char* const kLightWords[] = {"RED", "GREEN", "AMBER", "OTHER"};  // by lamp type

const char* const kOwner = "CConfigTrafficLight";

bool ReadInt(const Config& file, const aString& key, int32_t& value)
{
    if (file.GetInt(key.CStr(), value))
        return true;
    aLog::Error("%s: Missing or wrong configuration parameter (%s)", kOwner, key.CStr());
    return false;
}

const uint8_t* LampAt(const uint8_t* record, int32_t lamp)
{
    // Lamps count from 0 here; the caller must keep the index below the record's lamp capacity.
    return record + CTrafficLightData::kOffsetLights + CTrafficLightData::kLightWireSize * static_cast<size_t>(lamp);
}

}  // namespace

CConfigTrafficLight::CConfigTrafficLight() : m_id(0), m_numLights(0) {}

CConfigTrafficLight::~CConfigTrafficLight() {}

int32_t CConfigTrafficLight::LightTypeFromWord(const char* word)
{
    for (int32_t type = CLight::kTypeRed; type <= CLight::kTypeOther; ++type) {
        // A null word matches nothing and ends as -1.
        if (word != nullptr && std::strcmp(word, kLightWords[type]) == 0)
            return type;
    }
    return -1;
}

const CLight* CConfigTrafficLight::GetLight(int32_t n) const
{
    aList<CLight>::Position position = m_lights.FindIndex(n);
    // The pointer refers to the element inside the list, so it must not be kept across a Load or
    // SetFromData that replaces the lamps.
    return position != nullptr ? &m_lights.GetAt(position) : nullptr;
}

bool CConfigTrafficLight::LoadLight(int32_t section, int32_t lamp, const Config& file, aList<CLight>& lights) const
{
    const aString typeKey = aString::Format("Light%d_%d/Type", section, lamp);
    aString word;
    // A missing key and an unknown word both become -1 and share one Error line.
    const int32_t type = file.GetString(typeKey.CStr(), word) ? LightTypeFromWord(word.CStr()) : -1;
    if (type < 0) {
        aLog::Error("%s: Missing or wrong configuration parameter (%s)", kOwner, typeKey.CStr());
        return false;
    }
    int32_t x = 0, y = 0, radius = 0;
    // Reading stops at the first bad key, so a lamp produces one Error line at most.
    if (!ReadInt(file, aString::Format("Light%d_%d/X", section, lamp), x) ||
        !ReadInt(file, aString::Format("Light%d_%d/Y", section, lamp), y) ||
        !ReadInt(file, aString::Format("Light%d_%d/Radius", section, lamp), radius))
        return false;
    lights.AddTail(CLight(x, y, radius, type));
    return true;
}

bool CConfigTrafficLight::Load(int32_t section, const Config& file)
{
    int32_t id = 0, numLights = 0;
    if (!ReadInt(file, aString::Format("TrafficLight%d/Id", section), id))
        return false;
    const aString countKey = aString::Format("TrafficLight%d/NumLights", section);
    if (!ReadInt(file, countKey, numLights))
        return false;
    // This range also makes the later narrowing to uint8_t lossless. A count of 0 passes and gives
    // a light without lamps.
    if (numLights < 0 || numLights > kMaxLights) {
        aLog::Error("%s: Invalid configuration parameter (%s=%d), at most %d lamps", kOwner, countKey.CStr(), numLights,
                    kMaxLights);
        return false;
    }
    aList<CLight> lights;
    // Lamp numbers in the file start at 1: section 2 with NumLights 3 reads Light2_1, Light2_2 and
    // Light2_3.
    for (int32_t lamp = 1; lamp <= numLights; ++lamp) {
        if (!LoadLight(section, lamp, file, lights))
            return false;
    }
    m_id = id;
    m_numLights = static_cast<uint8_t>(numLights);
    m_lights = lights;
    return true;
}

// Id, lamp count, lamp types, then a RED lamp among them.
int32_t CConfigTrafficLight::Check(const uint8_t* record)
{
    if (wire::LoadU32(record + CTrafficLightData::kOffsetId) == 0)
        return kDetailZeroId;
    const uint8_t count = record[CTrafficLightData::kOffsetLightsCount];
    if (count == 0)
        return kDetailBadLights;
    // Bounding the count before the loop keeps LampAt inside the record's five lamp slots.
    if (count > kMaxLights) {
        aLog::Error("%s: Traffic-light record with %d lamps, at most %d", kOwner, count, kMaxLights);
        return kDetailBadLights;
    }
    bool hasRed = false;
    // Slots past the count are not examined. The loop goes on after a RED lamp because a later
    // lamp may still have a bad type: types 1, 0 pass, 1, 2 give 20, and 0, 4 give 16.
    for (int32_t lamp = 0; lamp < count; ++lamp) {
        const uint8_t type = LampAt(record, lamp)[0];
        if (type > CLight::kTypeOther)
            return kDetailBadLightType;
        hasRed = hasRed || type == CLight::kTypeRed;
    }
    return hasRed ? kDetailValid : kDetailBadLights;
}

int32_t CConfigTrafficLight::SetFromData(const uint8_t* record, size_t size)
{
    // The full record size is needed even when fewer than five lamps are used.
    if (record == nullptr || size < CTrafficLightData::kWireSize) {
        aLog::Error("%s: Traffic-light record too short (%zu bytes, %zu needed)", kOwner,
                    record == nullptr ? size_t(0) : size, CTrafficLightData::kWireSize);
        return kDetailBadLights;
    }
    const int32_t detail = Check(record);
    if (detail != kDetailValid)
        return detail;
    m_id = static_cast<int32_t>(wire::LoadU32(record + CTrafficLightData::kOffsetId));
    m_numLights = record[CTrafficLightData::kOffsetLightsCount];
    // The old lamps are dropped only now, after Check has accepted the whole record.
    m_lights.RemoveAll();
    for (int32_t lamp = 0; lamp < m_numLights; ++lamp) {
        const uint8_t* wireLamp = LampAt(record, lamp);
        // A wire lamp is a type byte followed by X, Y and radius as 16-bit numbers at offsets 1, 3
        // and 5.
        m_lights.AddTail(CLight(wire::LoadU16(wireLamp + 1), wire::LoadU16(wireLamp + 3), wire::LoadU16(wireLamp + 5),
                                wireLamp[0]));
    }
    return kDetailValid;
}

void CConfigTrafficLight::FillData(CTrafficLightData& data) const
{
    data.SetId(m_id);
    data.RemoveAllLights();
    for (const CLight& light : m_lights)
        data.AddLight(light.GetX(), light.GetY(), light.GetRadius(), light.GetType());
}

void CConfigTrafficLight::Dump() const
{
    std::printf("CConfigTrafficLight::Dump() BEGIN ...\n");
    std::printf("Id=%d\n", m_id);
    std::printf("NumLights = %d\n", m_numLights);
    std::printf("States:\n");
    for (const CLight& light : m_lights)
        light.Dump();
}
