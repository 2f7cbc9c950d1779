// CLogicalDetector: the base of the simulated unit's detectors (presence, queue, speed, red light,
// stopped car). It holds the host unit, the detector's configuration record, its loops, the
// current real-time information, the running summary and the two most recent incidences, and runs
// the common road from a detector event to real-time information, summary and real-time event.
// Everything that touches a detector runs under its recursive lock (GetLock); the kinds' frame
// handlers take it for their whole run.
#pragma once

#include <atomic>
#include <cstdint>

#include "CCollection.h"
#include "ICollectionItem.h"
#include "aCriticalSection.h"
#include "aList.h"
#include "aString.h"

class CDetectorEvent;
class CFrame;
class CLogicalDetectorData;
class CLoop;
class CRealTimeInfo;
class CRealTimeInfoData;
class CSummary;
class IDetectorHost;

class CLogicalDetector : public ICollectionItem {
public:
    // The record's Id; -1 until the kind's initialisation has made the record.
    int32_t GetId() const override;
    // The record's detector type (CLogicalDetectorData::kType...); -1 until the record is made.
    int32_t GetDetectorType() const;
    // True for the kinds without summaries and real-time information (red light, stopped car).
    bool HasNoSummaries() const;

    // Prepares a new running summary (called after each CreateSummary by the kind).
    virtual void InitializeSummary(CSummary* summary) = 0;
    // Runs once per frame on the frame processor's thread.
    virtual void HandleFrame(const CFrame& frame) = 0;
    // The real-time information of a finished event (the caller owns the new reference), or null.
    virtual CRealTimeInfo* CreateRTInfo(CDetectorEvent* event, int64_t time) = 0;
    // The loops the unit appends to the engine configuration, in the order they take engine
    // positions (the loop list unless the kind says otherwise).
    virtual void GetEngineLoops(aList<CLoop*>& loops) const;

    aString GetName() const;
    // The name for log lines (valid while the name is not changed).
    const char* GetNameText() const { return name_.CStr(); }

    // Real-time information of the event at time: updates the summary, becomes the current
    // information and goes out as an event when the detector sends real-time information.
    // Called with the detector lock held.
    void HandleInfoChange(CDetectorEvent* event, int64_t time);
    // The current real-time information with a reference for the caller, or null.
    CRealTimeInfo* GetCurrentRTInfo();
    // One bit per loop, the first loop most significant: 1 occupied.
    uint32_t GetLoopsState();
    // A new summary of the detector type's kind (null for types without one), stamped with now.
    CSummary* CreateSummary(int32_t unitId, int32_t detectorId, int32_t detectorType);
    // Called by the unit's timer once per change of the wall-clock minute; true when due.
    bool IsSummaryDue();
    // Concludes the running summary and installs a new one; the caller receives the concluded
    // summary with the detector's reference (null when the detector has none).
    CSummary* ConcludeSummary();
    // Keeps the incidence among the two most recent, taking the caller's reference; the oldest of
    // three is released.
    void AddIncidence(ICollectionItem* incidence);

    // Task flags, written by the receiver's thread and read by the others without the detector
    // lock; SetTaskFlags also copies them into the record under the lock.
    bool AreSummariesEnabled() const { return areSummariesEnabled_.load(); }
    bool AreIncidencesEnabled() const { return areIncidencesEnabled_.load(); }
    bool SendsSummaries() const { return sendSummaries_.load(); }
    bool SendsIncidences() const { return sendIncidences_.load(); }
    bool SendsRealTimeInformation() const { return sendRealTimeInformation_.load(); }
    void SetTaskFlags(bool areSummariesEnabled, bool areIncidencesEnabled, bool sendSummaries, bool sendIncidences,
                      bool sendRealTimeInformation);

    aCriticalSection& GetLock() { return lock_; }
    IDetectorHost* GetHost() const { return host_; }
    // The configuration record (owned by the kind), or null before initialisation.
    const CLogicalDetectorData* GetRecord() const { return record_; }
    const aList<CLoop*>& GetLoops() const { return loops_; }
    CSummary* GetSummary() const { return summary_; }  // borrowed, under the detector lock
    const CRealTimeInfoData* GetLastRTData() const { return lastRecord_; }  // under the detector lock
    CCollection& GetIncidences() { return incidences_; }
    int32_t GetMinutesToSummary() const { return minutesToSummary_; }
    bool GetDirection() const { return direction_; }
    int32_t GetAnglePercentage() const { return anglePercentage_; }
    int32_t GetSummariesPeriod() const;

protected:
    CLogicalDetector();
    // Releases the real-time information, the summary and the incidences.
    ~CLogicalDetector() override;

    // Stores the record (the kind owns it) and works out angle, direction and minutes to summary.
    void Initialize(CLogicalDetectorData* record);

    IDetectorHost* host_;
    CLogicalDetectorData* record_;
    CRealTimeInfo* currentInfo_;
    CSummary* summary_;
    int32_t minutesToSummary_;
    int32_t lastMinute_;
    aString name_;
    aList<CLoop*> loops_;
    aCriticalSection lock_;
    bool direction_;
    int32_t anglePercentage_;
    CDetectorEvent* currentEvent_;
    CRealTimeInfoData* lastRecord_;
    CCollection incidences_;

private:
    void ComputeAngle();
    void RearmSummary(int32_t minute);
    static int32_t CurrentMinute();

    std::atomic<bool> areSummariesEnabled_;
    std::atomic<bool> areIncidencesEnabled_;
    std::atomic<bool> sendSummaries_;
    std::atomic<bool> sendIncidences_;
    std::atomic<bool> sendRealTimeInformation_;
};
