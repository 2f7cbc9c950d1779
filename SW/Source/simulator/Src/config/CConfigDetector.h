// CConfigDetector: the configuration server's own copy of one detector of the detectors file, the
// base of its five kinds (CCSpeedDetector, CCQueueDetector, CCPresenceDetector, CCRedDetector,
// CCStoppedCarDetector). Loaded from the file at start-up and changed only from the version-3 wire
// records of configuration requests; the unit's running detectors never see it. Regions are at
// full scale (2560 x 1920).
#pragma once

#include <cstddef>
#include <cstdint>

#include "CRegion.h"

class CLogicalDetectorData;
class Config;

class CConfigDetector {
public:
    // Detail codes of the checks (0: valid), sent as the detail of refusal 3.
    enum DetailCode : int32_t {
        kDetailValid = 0,
        kDetailZeroId = 3,
        kDetailBadType = 4,  // also a record too short for its kind
        kDetailShortSummariesPeriod = 5,
        kDetailBadAreIncidencesEnabled = 6,
        kDetailBadAreSummariesEnabled = 7,
        kDetailBadSendIncidences = 8,
        kDetailBadSendSummaries = 9,
        kDetailBadSendRealTimeInformation = 10,
        kDetailZeroDistance = 12,
        kDetailZeroLength = 13,
        kDetailBadRegion = 19,
        kDetailBadInputs = 23,
        kDetailSameInputs = 24,
        kDetailBadTrafficLightId = 25,
        kDetailBadCalculateMetrics = 26,
        kDetailBadIsVideoEnabled = 27,
    };

    static constexpr int32_t kMinimumSummariesPeriod = 5;

    CConfigDetector(const CConfigDetector&) = delete;
    CConfigDetector& operator=(const CConfigDetector&) = delete;
    virtual ~CConfigDetector();

    // Checks the common fields of a version-3 record of this kind and, when all pass, copies them.
    // Returns the first failing check's detail code; nothing changes unless it is 0.
    virtual int32_t SetCommonData(const uint8_t* record, size_t size);
    // Reads section "Detector<section>" of the detectors file; no value checks. False (with an
    // Error line, the record unchanged) for a missing or malformed key or a type word of another kind.
    virtual bool Load(int32_t section, const Config& file);
    // Prints the record to standard output.
    virtual void Dump() const;
    // Checks the whole version-3 record (common fields, then the kind's) and copies every field only
    // when all pass; the presence and queue kinds use this one. Returns the detail code.
    virtual int32_t SetFromData(const uint8_t* record, size_t size);
    // Writes the fields into a protocol record of this kind (loops stay empty).
    virtual void FillData(CLogicalDetectorData& data) const;

    // A new protocol record of this kind filled by FillData, owned by the caller; null without memory.
    CLogicalDetectorData* CreateData() const;

    int32_t GetId() const { return m_common.id; }
    int32_t GetType() const { return m_common.type; }
    const CRegion& GetCoordinates() const { return m_common.coordinates; }
    bool GetAreIncidencesEnabled() const { return m_common.areIncidencesEnabled; }
    bool GetAreSummariesEnabled() const { return m_common.areSummariesEnabled; }
    bool GetSendIncidences() const { return m_common.sendIncidences; }
    bool GetSendSummaries() const { return m_common.sendSummaries; }
    bool GetSendRealTimeInformation() const { return m_common.sendRealTimeInformation; }
    int32_t GetSummariesPeriod() const { return m_common.summariesPeriod; }

    // Detector type 1..5 of a type word ("SPEED", "QUEUE", "PRESENCE", "RED_LIGHT", "STOPPED_CAR",
    // exact case); 0 for another word.
    static int32_t TypeFromWord(const char* word);
    // Size of the version-3 record of a detector type; 0 for another type.
    static size_t RecordSize(int32_t type);

protected:
    struct CommonFields {
        int32_t id = 0;
        int32_t type = 0;
        CRegion coordinates;
        bool areIncidencesEnabled = false;
        bool areSummariesEnabled = false;
        bool sendIncidences = false;
        bool sendSummaries = false;
        bool sendRealTimeInformation = false;
        int32_t summariesPeriod = 0;
    };

    // One integer key of a section and where its value goes.
    struct KeyTarget {
        const char* key;  // the part after "Detector%d/"
        int32_t* value;
    };

    explicit CConfigDetector(int32_t type);

    // The common checks of a record, in their fixed order; a record shorter than the kind's gives 4.
    int32_t CheckCommon(const uint8_t* record, size_t size) const;
    // Copies the common fields of a record that passed CheckCommon.
    void CopyCommon(const uint8_t* record);
    // Reads the common keys of a section into fields; false after an Error line.
    bool LoadCommon(int32_t section, const Config& file, CommonFields& fields) const;
    void SetCommon(const CommonFields& fields) { m_common = fields; }
    // The signed 32-bit little-endian number at an offset of a record whose size was checked.
    static int32_t RecordInt(const uint8_t* record, size_t offset);
    // Reads "Detector<section>/<key>" for each key in order; the first missing or non-numeric one
    // gives Error "<owner>: Missing or wrong configuration parameter (<key>)" and false.
    static bool ReadKeys(const Config& file, const char* owner, int32_t section, const KeyTarget* keys, size_t count);
    // The kinds' Load: the common keys, then the kind's keys (ReadKeys); the common fields are set
    // only when all were read, the caller then sets its own.
    bool LoadWithKeys(int32_t section, const Config& file, const char* owner, const KeyTarget* keys, size_t count);
    // The kinds' SetFromData: the common checks, then the kind's; copies the common fields only when
    // all pass, the caller then copies its own. Returns the detail code.
    int32_t CheckAndCopyCommon(const uint8_t* record, size_t size, int32_t (*checkOwn)(const uint8_t* record));

private:
    bool LoadCoordinates(int32_t section, const Config& file, CRegion& region) const;

    CommonFields m_common;
};

// A new record of the kind named by the type word, owned by the caller; null for another word.
CConfigDetector* CreateConfigDetector(const char* typeWord);
