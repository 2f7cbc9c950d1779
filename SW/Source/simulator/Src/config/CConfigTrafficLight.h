// CConfigTrafficLight: the configuration server's record of one optical traffic light of the
// detectors file: its identifier and up to 5 lamps (full scale). Loaded at start-up and changed only
// from the wire records of configuration requests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CLight.h"
#include "aList.h"

class CTrafficLightData;
class Config;

class CConfigTrafficLight {
public:
    // Detail codes of the checks (0: valid), sent as the detail of refusal 3.
    enum DetailCode : int32_t {
        kDetailValid = 0,
        kDetailZeroId = 3,
        kDetailBadLightType = 16,
        kDetailBadLights = 20,  // no lamp, more than the record holds, or no RED lamp
    };

    // The most lamps a traffic-light record carries.
    static constexpr int32_t kMaxLights = 5;

    CConfigTrafficLight();
    CConfigTrafficLight(const CConfigTrafficLight&) = delete;
    CConfigTrafficLight& operator=(const CConfigTrafficLight&) = delete;
    virtual ~CConfigTrafficLight();

    // Prints the record to standard output.
    virtual void Dump() const;

    // Reads section "TrafficLight<section>" and its lamps "Light<section>_<j>" of the detectors file.
    // False (with an Error line, the record unchanged) for a missing or malformed key, an unknown
    // lamp word, or a lamp count outside 0..5.
    bool Load(int32_t section, const Config& file);
    // Checks a version-1 traffic-light record (40 bytes) and, when valid, takes its Id and lamps
    // (the old lamps are dropped). Returns the detail code; nothing changes unless it is 0.
    int32_t SetFromData(const uint8_t* record, size_t size);
    // Sets Id and appends a copy of every lamp to a protocol record (emptied first).
    void FillData(CTrafficLightData& data) const;

    int32_t GetId() const { return m_id; }
    uint8_t GetNumLights() const { return m_numLights; }
    const aList<CLight>& GetLights() const { return m_lights; }
    // Lamp n from 0; null outside the list.
    const CLight* GetLight(int32_t n) const;

    // Lamp type 0..3 of a lamp word ("RED", "GREEN", "AMBER", "OTHER", exact case); -1 for another word.
    static int32_t LightTypeFromWord(const char* word);

private:
    static int32_t Check(const uint8_t* record);
    bool LoadLight(int32_t section, int32_t lamp, const Config& file, aList<CLight>& lights) const;

    int32_t m_id;
    uint8_t m_numLights;
    aList<CLight> m_lights;
};
