// CSummaryPath: the summary of a two-loop detector: volume, average headway, speed and length,
// and how speeds and lengths spread over the unit's distribution ranges (n limits give n + 1
// ranges; range 0, below the first limit, is reported as "unknown").
#pragma once

#include <cstdint>

#include "CSummary.h"
#include "aList.h"

class CSummaryPath : public CSummary {
public:
    static constexpr int32_t kMaxLimits = 6;
    static constexpr int32_t kMaxRanges = kMaxLimits + 1;

    // At most 6 limits of each list are used; more are logged and left out.
    CSummaryPath(const aList<int32_t>& speedLimits, const aList<int32_t>& lengthLimits);

    void Update(const CRealTimeInfo* previous, const CRealTimeInfo* next) override;
    void FillData(CSummaryData& record) const override;
    void Conclude() override;
    aString ToString() const override;

    int32_t GetVolume() const;
    int32_t GetAvgSpeed() const;
    int32_t GetAvgLength() const;
    int32_t GetAvgHeadway() const;
    int32_t GetSpeedCount(int32_t range) const;
    int32_t GetSpeedPercentage(int32_t range) const;
    int32_t GetLengthCount(int32_t range) const;
    int32_t GetLengthPercentage(int32_t range) const;

protected:
    // One distribution: limits, counts and percentages per range.
    struct Distribution {
        int32_t limitCount = 0;
        int32_t limits[kMaxLimits] = {};
        int32_t counts[kMaxRanges] = {};
        int32_t percentages[kMaxRanges] = {};
        void SetLimits(const aList<int32_t>& list, const char* what);
        void Add(int32_t value);
        aString RangesText(const char* limitFormat) const;
        void AppendXml(aString& xml, const char* element) const;
        int32_t PercentageSum() const;
    };

    void AppendXml(aString& xml) const override;
    void AppendPathXml(aString& xml) const;

    int32_t volume_;
    int32_t avgHeadway_;
    int32_t avgSpeed_;
    int32_t avgLength_;
    int64_t speedSum_;
    int32_t speedCount_;
    int64_t lengthSum_;
    int32_t lengthCount_;
    bool closeTag_;
    Distribution speeds_;
    Distribution lengths_;
};
