// CHistoricSummaries: the unit's historic of summaries (CSummary items, one text file each).
#pragma once

#include "CHistoric.h"

class CHistoricSummaries : public CHistoric {
public:
    CItem* LoadItem(const aString& folder, int32_t number) override;
    void DeleteItem(const aString& folder, int32_t number) override;
};
