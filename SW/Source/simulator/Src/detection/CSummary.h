// CSummary: the statistic of one detector over one summary period. The detector's real-time
// information updates it; the unit's timer concludes it, turns it into a CSummaryData record and
// has the summaries historic save it as "%.8d.xml". Reference-counted; every operation takes the
// summary's own lock.
#pragma once

#include <cstdint>

#include "IItem.h"
#include "aCriticalSection.h"
#include "aString.h"
#include "aSyncRefCounter.h"

class CRealTimeInfo;
class CSummaryData;

class CSummary : public IItem, public aSyncRefCounter {
public:
    // Stores the three values; begin = end = now.
    void Initialize(int32_t unitId, int32_t detectorId, int32_t detectorType);

    // Writes "%.8d.xml" into the folder (through a temporary file, so a failed save leaves no
    // partial file) and adds its name to the file list. False, with an Error line, on any failure.
    bool Save(const aString& folder, int32_t number) override;
    // previous: the detector's real-time information before this one, or null.
    virtual void Update(const CRealTimeInfo* previous, const CRealTimeInfo* next) = 0;
    virtual void FillData(CSummaryData& record) const;
    // end = now; the kinds add their closing step.
    virtual void Conclude();
    virtual aString ToString() const = 0;

    int32_t GetBegin() const;
    int32_t GetEnd() const;
    int32_t GetUnitId() const { return unitId_; }
    int32_t GetDetectorId() const { return detectorId_; }
    int32_t GetDetectorType() const { return detectorType_; }

protected:
    CSummary();
    // The kind's XML after the common head, ending with "</Summary>\n" where the kind closes it.
    virtual void AppendXml(aString& xml) const = 0;
    // Seconds since the epoch of a real-time information's time.
    static int32_t ToSeconds(int64_t microseconds) { return static_cast<int32_t>(microseconds / 1000000); }
    static int32_t NowSeconds();

    int32_t begin_;
    int32_t end_;
    int32_t unitId_;
    int32_t detectorId_;
    int32_t detectorType_;
    mutable aCriticalSection lock_;

private:
    void AppendHead(aString& xml) const;
    // Writes the file whole (under a hidden temporary name no stored item can have); false, logged, on failure.
    bool WriteFile(const aString& fileName, const aString& xml) const;
};
