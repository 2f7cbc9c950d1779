// CSummary (client library): a detector's summary as the application receives it and as the unit's
// summary historic stores it: the CSummaryData record with a reference count and a historic number.
// File "%.8d.txt": unit id, DetectorId, detector word, Begin, End, then the values of the detector type
// (lists comma-separated on one line, up to their first negative value).
#pragma once

#include "CItem.h"
#include "CSummaryData.h"

class CItemFile;

class CSummary : public CSummaryData, public CItem {
public:
    // One reference, the creator's.
    CSummary();

    // The item's own operations, reached without the record's Load of the same name.
    using CSummaryData::Load;
    // Reads the text file of number in folder (ending in a slash). A missing, truncated or garbled file,
    // or a stopped-car summary, logs its line and leaves IsLoaded false. "RED_LIGHT" reads as "SPEED".
    void Load(const aString& folder, int32_t number) override;
    // Speed, queue and presence summaries only; written under a temporary name and renamed. False, with a
    // log line and nothing of number changed, when it cannot be stored.
    bool Save(const aString& folder, int32_t number) override;
    bool Match(CFilter* filter) override;

    // "10,20" for 10, 20, -1, 30; "" for an empty list or a negative first value.
    static aString FormatList(const aList<int32_t>& list);
    // The values of a list line split at commas (runs of commas count as one); a line without any value
    // gives the one value 0.
    static void ParseList(const aString& line, aList<int32_t>& list);

protected:
    ~CSummary() override;

private:
    bool ReadTypeLines(CItemFile& file, const aString& path);
    bool EndsEarly(const aString& path) const;
};
