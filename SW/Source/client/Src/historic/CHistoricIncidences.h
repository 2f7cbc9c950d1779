// CHistoricIncidences: the unit's historic of incidences (CIncidence items, their text file, pictures
// and video).
#pragma once

#include "CHistoric.h"

class CHistoricIncidences : public CHistoric {
public:
    CItem* LoadItem(const aString& folder, int32_t number) override;
    // Removes the text file, the pictures and the video of number, also when the text file is gone.
    void DeleteItem(const aString& folder, int32_t number) override;
};
