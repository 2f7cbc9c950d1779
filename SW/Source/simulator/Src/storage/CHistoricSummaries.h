// CHistoricSummaries: the unit's historic of summaries: per item its XML file, kept in the process-wide summaries folder.
#pragma once

#include "CHistoric.h"

class CHistoricSummaries : public CHistoric {
public:
    // The process-wide summaries folder; the unit sets it before initialising the historic.
    static void SetFolderPath(const aString& folder);
    static aString GetFolderPath();

    bool Initialize(const aString& globalsFile) override;
    void GetFiles(int32_t number, aList<aString>& names) const override;
};
