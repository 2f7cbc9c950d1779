// CSummaryQueue: the summary of a queue detector: how many seconds the queue stood at each level.
// Band b holds the time at level 20 x (b - 1); band 0 is "unknown".
#pragma once

#include <cstdint>

#include "CSummary.h"

class CSummaryQueue : public CSummary {
public:
    static constexpr int32_t kBands = 7;

    CSummaryQueue();

    // The level the period starts at and when it was reached (microseconds).
    void Prepare(int32_t level, int64_t time);

    void Update(const CRealTimeInfo* previous, const CRealTimeInfo* next) override;
    void FillData(CSummaryData& record) const override;
    void Conclude() override;
    aString ToString() const override;

    int32_t GetBandSeconds(int32_t band) const;
    int32_t GetBandPercentage(int32_t band) const;

protected:
    void AppendXml(aString& xml) const override;

private:
    // Adds whole seconds since the previous level change to the previous level's band.
    void AddElapsed(int64_t until);

    int32_t seconds_[kBands];
    int32_t percentages_[kBands];
    int32_t previousLevel_;
    int64_t previousChange_;  // microseconds
};
