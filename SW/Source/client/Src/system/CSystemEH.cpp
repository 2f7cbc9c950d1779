/*
 * Forwards each system event to the matching C callback, passing the object's own address as the
 * handle. An event whose callback is null is dropped. Nothing is copied or retained here, so a
 * handle is good only as long as the object behind it.
 */
#include "CSystemEH.h"

// Handles are the library's own objects seen through the opaque types of Kelto.h.

void CSystemEH::OnRealTimeInfo(CRealTimeInfo* information)
{
    if (realTime_) realTime_(reinterpret_cast<KeltoRealTimeInformation*>(information));
}

void CSystemEH::OnNotification(CNotification* notification)
{
    if (notification_) notification_(reinterpret_cast<KeltoNotification*>(notification));
}

void CSystemEH::OnInputChanged(CUnit* unit, int input, bool value)
{
    // The flag goes out as exactly 1 or 0.
    if (inputChanged_) inputChanged_(reinterpret_cast<KeltoUnit*>(unit), input, value ? 1 : 0);
}

void CSystemEH::OnIncidence(CIncidence* incidence)
{
    if (incidence_) incidence_(reinterpret_cast<KeltoIncidence*>(incidence));
}

void CSystemEH::OnSummary(CSummary* summary)
{
    if (summary_) summary_(reinterpret_cast<KeltoSummary*>(summary));
}
