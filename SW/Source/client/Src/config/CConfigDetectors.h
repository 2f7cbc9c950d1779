// CConfigDetectors: the detectors part of a unit's configuration session. It holds only its owning
// configuration, whose unit id, session number, lock and transaction its requests use. Every request
// runs under the configuration's lock; the New operations take no lock and send nothing.
#pragma once

#include <cstdint>

class CConfiguration;
class CConfigDetector;
class CLogicalDetectorData;
class CMsg;

class CConfigDetectors {
public:
    // owner is borrowed; the configuration owns this part and outlives it.
    explicit CConfigDetectors(CConfiguration* owner) : owner_(owner) {}
    CConfigDetectors(const CConfigDetectors&) = delete;
    CConfigDetectors& operator=(const CConfigDetectors&) = delete;
    virtual ~CConfigDetectors();

    CConfiguration* GetOwner() const { return owner_; }

    // The unit's number of detectors, 0 without a reply.
    int32_t Count();
    // The record of the kind the unit sent (the caller's), or null. index -1 reads the detector id.
    CLogicalDetectorData* Get(int32_t index, int32_t id);
    // The record's class picks the request and forces the record's Type; action and old id go to the
    // unit unchanged. 0 acknowledged, the subcode of a refusal with code 3, 1 for code 4, 2 without
    // an accepted reply, 4 (nothing sent) for a record of no kind or a Type outside 1 to 5.
    int32_t Set(int32_t action, CLogicalDetectorData& record, int32_t oldId);
    // True when the unit acknowledged; index -1 removes the detector id.
    bool Remove(int32_t index, int32_t id);
    // A new editable detector of the kind the unit sent (one reference, the caller's), or null. It
    // carries the loops of a new record, not the unit's.
    CConfigDetector* GetDetector(int32_t index, int32_t id);

    // New editable detectors with a record's initial values (one reference, the caller's).
    static CConfigDetector* NewPresenceDetector();
    static CConfigDetector* NewQueueDetector();
    static CConfigDetector* NewRedLightDetector();
    static CConfigDetector* NewSpeedDetector();
    static CConfigDetector* NewStoppedCarDetector();

private:
    // The detector record of a reply (185-188, 191), or null after the kind's error line.
    CLogicalDetectorData* LoadRecord(const CMsg& reply) const;
    // The set request for the record's class, or null for a record of no known kind.
    CMsg* BuildSet(int32_t action, CLogicalDetectorData& record, int32_t oldId) const;

    CConfiguration* owner_;
};
