// CRealTimeInfo (client library): one detector's real-time information as the application receives it:
// the CRealTimeInfoData record with a reference count. The application's handle is the object itself
// (its record part).
#pragma once

#include "CRealTimeInfoData.h"
#include "CRefCounter.h"

class CRealTimeInfo : public CRealTimeInfoData, public CRefCounter {
public:
    // One reference, the creator's; the record is filled through CRealTimeInfoData.
    CRealTimeInfo();

    // True for the detector types that send real-time information (1 speed, 2 queue, 3 presence);
    // any other type is logged as an error and answers false.
    bool IsValid() const;

protected:
    ~CRealTimeInfo() override;
};
