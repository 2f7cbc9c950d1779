// CLogicalDetector (client library): the base of the detector objects a unit loads from its detector
// information responses and hands to the application. The application's handle is this part of the
// object; the kind's record (CSpeedDetectorData ...) is reached through GetData. Reference counted:
// the unit's collection holds one reference, every handle given out one more.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CLogicalDetectorData.h"
#include "CRefCounter.h"
#include "CRegion.h"
#include "ICollectionItem.h"
#include "aCriticalSection.h"
#include "aString.h"

class CLoopData;

class CLogicalDetector : public CRefCounter, public ICollectionItem {
public:
    // The five detector tasks, in the order of the set-detector-tasks query.
    struct STasks {
        bool areSummariesEnabled;
        bool areIncidencesEnabled;
        bool sendSummaries;
        bool sendIncidences;
        bool sendRealTimeInformation;
    };

    // The region of loop index (borrowed from the detector), null outside 0 .. GetLoopsCount() - 1.
    // A loop the unit sent without region answers an all-zero region.
    virtual CRegion* GetLoopCoordinates(int32_t index) = 0;
    virtual int32_t GetLoopsCount() = 0;
    // Fills the record from the version-3 record of a detector information response and logs the kind's
    // lines. False, the record unchanged, for a record of another kind or too short. Called once, before
    // the detector is shared.
    virtual bool SetData(int32_t unitId, const uint8_t* record, size_t size) = 0;

    // ICollectionItem: the record's detector id; the references are those of CRefCounter.
    int32_t GetId() const override;
    void AddRef() override { CRefCounter::AddRef(); }
    void Release() override { CRefCounter::Release(); }

    // The kind's record (its CLogicalDetectorData part); null for a null detector.
    static CLogicalDetectorData* GetData(CLogicalDetector* detector);

    // The task flags may change after loading (set and get detector tasks) while other threads read
    // them: these two go through the detector's own lock.
    void SetTasks(const STasks& tasks);
    STasks GetTasks() const;

protected:
    // record is the object's own record part, constructed before this base.
    explicit CLogicalDetector(CLogicalDetectorData* record);
    ~CLogicalDetector() override;

    // The region of a loop, or the detector's all-zero region for a loop without one.
    CRegion* RegionOf(CLoopData& loop);
    // Reads the record through the kind's reader, logging a refused one.
    bool ReadRecord(const char* kindName, int32_t unitId, const uint8_t* record, size_t size);
    // "x1,y1  x2,y2  x3,y3  x4,y4" of a loop as it is carried on the wire (zeros without region).
    static aString FormatLoop(const CLoopData& loop);

private:
    CLogicalDetectorData* record_;  // points into this object
    CRegion emptyRegion_;           // answered for a loop without region
    mutable aCriticalSection tasksLock_;
};
