// CTrafficLightData: a traffic light's record: unit id, identifier and its lamps in order.
// Wire record (40 bytes): 0 Id (4), 4 lamp count (1, 0..5), then per lamp i at 5 + 7 * i: Type (1),
// X, Y, Radius (unsigned 16-bit each); absent lamps' slots are zero. Version 1 carries X, Y and
// Radius as they are, version 0 each divided by 4.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CLight.h"
#include "aList.h"

class CTrafficLightData {
public:
    static constexpr size_t kWireSize = 40;
    static constexpr int32_t kMaxWireLights = 5;
    static constexpr size_t kOffsetId = 0;
    static constexpr size_t kOffsetLightsCount = 4;
    static constexpr size_t kOffsetLights = 5;
    static constexpr size_t kLightWireSize = 7;
    static constexpr int kCurrentVersion = 1;

    CTrafficLightData();
    CTrafficLightData(const CTrafficLightData&) = delete;
    CTrafficLightData& operator=(const CTrafficLightData&) = delete;
    // Deletes the lamps.
    virtual ~CTrafficLightData();

    int32_t GetUnitId() const { return m_unitId; }
    void SetUnitId(int32_t unitId) { m_unitId = unitId; }
    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }

    // The lamps, owned by the record.
    const aList<CLight*>& GetLights() const { return m_lights; }
    int32_t GetLightsCount() const { return m_lights.GetCount(); }
    // Lamp n from 0; null outside the list.
    CLight* GetLight(int32_t n) const;
    // Appends a new lamp; false when it cannot be allocated.
    bool AddLight(int32_t x, int32_t y, int32_t radius, int32_t type);
    void RemoveAllLights();
    // Removes and deletes lamp n from 0; false when there is none (a pointer to it becomes invalid).
    bool RemoveLight(int32_t n);

    // Reads a version-1 record: unit id, Id and one new lamp per lamp of the record (at most 5), as
    // they stand. The lamps held before are replaced. False, nothing changed, for a short buffer.
    bool FromWire(const uint8_t* record, size_t size, int32_t unitId);
    // Writes the version-1 record: Id, the count written and the first 5 lamps. Returns 40, or 0
    // when the buffer is too small.
    size_t ToWire(uint8_t* record, size_t size) const;
    // The same for version 0 or 1 (version 0: coordinates and radius at a quarter).
    bool FromWireVersion(const uint8_t* record, size_t size, int version, int32_t unitId);
    size_t ToWireVersion(uint8_t* record, size_t size, int version) const;

    // Copies unit id and Id, and appends a copy of every lamp to the destination's lamps.
    void CopyTo(CTrafficLightData& destination) const;

    // Version-0 record to version 1: the 40 bytes copied, X, Y and Radius of each counted lamp (at
    // most 5) multiplied by 4. False, nothing written, when a value would not fit 16 bits.
    static bool LoadLights(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);

    bool operator==(const CTrafficLightData& other) const;
    bool operator!=(const CTrafficLightData& other) const { return !(*this == other); }

private:
    int32_t m_unitId;
    int32_t m_id;
    aList<CLight*> m_lights;  // owned
};

// Version-1 record to version 0: X, Y and Radius of each counted lamp (at most 5) divided by 4.
bool TrafficLightWireToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
