// CSystemEH: holds the five function pointers given to System_Initialize and calls each that is not null.
#pragma once
#include "ISystemEH.h"
#include "Kelto.h"

// Adapts the ISystemEH interface, through which CSystem reports events, to plain function
// pointers. The constructor sets the pointers and no method changes them afterwards, so the
// overrides can read them from different threads without a lock. An instance handed to
// CSystem::Initialize is deleted by Terminate(true); after Terminate(false) it remains the
// caller's.
class CSystemEH : public ISystemEH {
public:
    CSystemEH(KeltoRealTimeCallback realTime, KeltoIncidenceCallback incidence, KeltoSummaryCallback summary,
              KeltoNotificationCallback notification, KeltoInputChangedCallback inputChanged)
        : realTime_(realTime),
          incidence_(incidence),
          summary_(summary),
          notification_(notification),
          inputChanged_(inputChanged)
    {
    }

    void OnRealTimeInfo(CRealTimeInfo* information) override;
    void OnNotification(CNotification* notification) override;
    void OnInputChanged(CUnit* unit, int input, bool value) override;
    void OnIncidence(CIncidence* incidence) override;
    void OnSummary(CSummary* summary) override;

private:
    KeltoRealTimeCallback realTime_;
    KeltoIncidenceCallback incidence_;
    KeltoSummaryCallback summary_;
    KeltoNotificationCallback notification_;
    KeltoInputChangedCallback inputChanged_;
};
