// CHistoricIncidences: the unit's historic of incidences: per item its XML description, its pictures
// and its video, kept in the process-wide incidences folder.
#pragma once

#include "CHistoric.h"

class CHistoricIncidences : public CHistoric {
public:
    // The process-wide incidences folder; the unit sets it before initialising the historic.
    static void SetFolderPath(const aString& folder);
    static aString GetFolderPath();

    bool Initialize(const aString& globalsFile) override;
    void GetFiles(int32_t number, aList<aString>& names) const override;
};
