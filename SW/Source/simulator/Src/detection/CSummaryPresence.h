// CSummaryPresence: the summary of a presence detector: vehicles counted (each change to occupied)
// and their average headway.
#pragma once

#include <cstdint>

#include "CSummary.h"

class CSummaryPresence : public CSummary {
public:
    CSummaryPresence();

    void Update(const CRealTimeInfo* previous, const CRealTimeInfo* next) override;
    void FillData(CSummaryData& record) const override;
    aString ToString() const override;

    int32_t GetVolume() const;
    int32_t GetAvgHeadway() const;

protected:
    void AppendXml(aString& xml) const override;

private:
    int32_t volume_;
    int32_t avgHeadway_;
};
