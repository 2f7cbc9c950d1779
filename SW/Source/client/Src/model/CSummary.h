// CSummary (client library): a detector's summary as the application receives it and as the unit's
// summary historic stores it: the CSummaryData record with a reference count and a historic number.
#pragma once

#include "CItem.h"
#include "CSummaryData.h"

class CSummary : public CSummaryData, public CItem {
public:
    // One reference, the creator's.
    CSummary();

    // The item's own operations, reached without the record's Load of the same name.
    using CItem::Load;
    using CSummaryData::Load;

protected:
    ~CSummary() override;
};
