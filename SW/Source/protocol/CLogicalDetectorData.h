// CLogicalDetectorData: the fields common to every detector record (identifier, type, enables,
// summary period, the detector's region), the base of the five kinds. Records in memory always hold
// the version-3 layout's content; older layouts are converted where they are read or written.
// Record flags are true only when their byte is 1 (message flags follow another rule).
#pragma once

#include <cstddef>
#include <cstdint>

#include "CRegion.h"

class CLogicalDetectorData {
public:
    // Detector types, the same numbers on the wire, in files and in logs.
    static constexpr int32_t kTypeSpeed = 1;
    static constexpr int32_t kTypeQueue = 2;
    static constexpr int32_t kTypePresence = 3;
    static constexpr int32_t kTypeRedLight = 4;
    static constexpr int32_t kTypeStoppedCar = 5;
    // The type's word in files: "SPEED", "QUEUE", "PRESENCE", "RED_LIGHT", "STOPPED_CAR"; null for
    // another number.
    static const char* GetTypeWord(int32_t type);
    // The type of a word (compared exactly); 0 for another word or null.
    static int32_t GetTypeOfWord(const char* word);

    // Layout of the base part (record offsets).
    static constexpr size_t kOffsetId = 0;
    static constexpr size_t kOffsetType = 4;
    static constexpr size_t kOffsetAreSummariesEnabled = 5;
    static constexpr size_t kOffsetAreIncidencesEnabled = 6;
    static constexpr size_t kOffsetSendSummaries = 7;
    static constexpr size_t kOffsetSendIncidences = 8;
    static constexpr size_t kOffsetSendRealTimeInformation = 9;
    static constexpr size_t kOffsetSummariesPeriod = 10;
    static constexpr size_t kOffsetCoordinatesV3 = 14;
    static constexpr size_t kOffsetCoordinatesLegacy = 71;  // 14..70 are zeros in versions 0-2
    static constexpr size_t kBaseSizeV3 = 30;
    static constexpr size_t kBaseSizeLegacy = 87;

    // The highest record version.
    static constexpr int kCurrentVersion = 3;

    // A new base record has type 3; the kinds pass their own number.
    CLogicalDetectorData();
    explicit CLogicalDetectorData(int32_t type);
    CLogicalDetectorData(const CLogicalDetectorData& other) = default;
    CLogicalDetectorData& operator=(const CLogicalDetectorData& other) = default;
    virtual ~CLogicalDetectorData();

    // Whether the loops that the kind needs have regions.
    virtual bool IsComplete() const = 0;

    // Reads the unit id and the base fields of a version-3 record; the kinds also read their own
    // fields and refuse (false, nothing changed) a record whose type byte is not theirs.
    virtual bool FromWire(const uint8_t* record, size_t size, int32_t unitId);
    // Writes the version-3 record (the base: 30 bytes, flags as 1 or 0, coordinates cut to 16 bits).
    // Returns the number of bytes written, 0 (nothing written) when the buffer is too small.
    virtual size_t ToWire(uint8_t* record, size_t size) const;
    // The kind's record size at a version 0..3; 0 for another version.
    virtual size_t GetWireSize(int version) const;

    // Reads a record of any version 0..3, converting it to version 3 first (version 0: regions
    // multiplied by 4). False, nothing changed, for a bad version, size, type or region.
    bool FromWireVersion(const uint8_t* record, size_t size, int version, int32_t unitId);
    // Writes the record in the layout of a version 0..3; returns the bytes written or 0.
    size_t ToWireVersion(uint8_t* record, size_t size, int version) const;

    // Copies type, unit id, id, the five flags, SummariesPeriod and Coordinates.
    void CopyFrom(const CLogicalDetectorData& source);

    int32_t GetType() const { return m_type; }
    void SetType(int32_t type) { m_type = type; }
    int32_t GetUnitId() const { return m_unitId; }
    void SetUnitId(int32_t unitId) { m_unitId = unitId; }
    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    CRegion& GetCoordinates() { return m_coordinates; }
    const CRegion& GetCoordinates() const { return m_coordinates; }
    void SetCoordinates(const CRegion& region) { m_coordinates = region; }
    bool GetAreIncidencesEnabled() const { return m_areIncidencesEnabled; }
    void SetAreIncidencesEnabled(bool value) { m_areIncidencesEnabled = value; }
    bool GetAreSummariesEnabled() const { return m_areSummariesEnabled; }
    void SetAreSummariesEnabled(bool value) { m_areSummariesEnabled = value; }
    bool GetSendIncidences() const { return m_sendIncidences; }
    void SetSendIncidences(bool value) { m_sendIncidences = value; }
    bool GetSendSummaries() const { return m_sendSummaries; }
    void SetSendSummaries(bool value) { m_sendSummaries = value; }
    bool GetSendRealTimeInformation() const { return m_sendRealTimeInformation; }
    void SetSendRealTimeInformation(bool value) { m_sendRealTimeInformation = value; }
    int32_t GetSummariesPeriod() const { return m_summariesPeriod; }
    void SetSummariesPeriod(int32_t minutes) { m_summariesPeriod = minutes; }

    // True only for the byte value 1.
    static bool RecordFlag(uint8_t value) { return value == 1; }

protected:
    // Base fields equal (the unit id included).
    bool BaseEquals(const CLogicalDetectorData& other) const;

private:
    int32_t m_type;
    int32_t m_unitId;
    int32_t m_id;
    CRegion m_coordinates;
    bool m_areIncidencesEnabled;
    bool m_areSummariesEnabled;
    bool m_sendIncidences;
    bool m_sendSummaries;
    bool m_sendRealTimeInformation;
    int32_t m_summariesPeriod;
};

// A new record of the kind named by type (1..5), owned by the caller; null for another type.
CLogicalDetectorData* CreateDetectorData(int32_t type);
