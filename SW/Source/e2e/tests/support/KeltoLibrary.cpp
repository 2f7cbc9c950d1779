/*
 * Collects what the library's callbacks deliver so that a test thread can wait for it. The static
 * On... functions, which take no user pointer, reach one shared Callbacks object through Get,
 * append to its lists under its mutex and wake the waiters. A test calls WaitFor with a condition
 * on those lists, reads them under Mutex(), and ends with ReleaseAll to return the kept
 * references.
 */
#include "KeltoLibrary.h"

#include <chrono>

namespace e2e {

Callbacks& Callbacks::Get()
{
    // Allocated on first use and not deleted, so a callback arriving while the program exits still
    // finds a live object.
    static Callbacks* callbacks = new Callbacks();
    return *callbacks;
}

bool Callbacks::WaitFor(const std::function<bool()>& predicate, int timeoutMs)
{
    // The mutex is not recursive: the caller must not hold Mutex() here, and the predicate must
    // not lock it.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), predicate);
}

void Callbacks::Notify() { changed_.notify_all(); }

void Callbacks::ReleaseAll()
{
    // The release loops come before the clears, which would lose the pointers still owed a
    // release.
    std::lock_guard<std::mutex> lock(mutex_);
    for (KeltoIncidence* incidence : incidences)
        K(Incidence_Release)(incidence);
    for (KeltoSummary* summary : summaries)
        K(Summary_Release)(summary);
    incidences.clear();
    summaries.clear();
    notifications.clear();
    realTimes.clear();
    inputs.clear();
    incidenceCalls = 0;
    summaryCalls = 0;
}

void Callbacks::OnRealTime(KeltoRealTimeInformation* information)
{
    // The values are read before locking, so the lock covers just the append and the wake-up.
    RealTimeSeen seen;
    seen.detectorId = K(RealTimeInformation_get_DetectorId)(information);
    seen.detectorType = K(RealTimeInformation_get_DetectorType)(information);
    seen.speed = K(RealTimeInformation_get_Speed)(information);
    seen.length = K(RealTimeInformation_get_Length)(information);
    seen.occupied = K(RealTimeInformation_get_IsOccupied)(information);
    Callbacks& self = Get();
    std::lock_guard<std::mutex> lock(self.mutex_);
    self.realTimes.push_back(seen);
    self.Notify();
}

void Callbacks::OnIncidence(KeltoIncidence* incidence)
{
    Callbacks& self = Get();
    std::lock_guard<std::mutex> lock(self.mutex_);
    ++self.incidenceCalls;
    K(Incidence_AddRef)(incidence);
    self.incidences.push_back(incidence);
    self.Notify();
}

void Callbacks::OnSummary(KeltoSummary* summary)
{
    Callbacks& self = Get();
    std::lock_guard<std::mutex> lock(self.mutex_);
    ++self.summaryCalls;
    K(Summary_AddRef)(summary);
    self.summaries.push_back(summary);
    self.Notify();
}

void Callbacks::OnNotification(KeltoNotification* notification)
{
    NotificationSeen seen;
    seen.code = K(Notification_get_Code)(notification);
    KeltoUnit* unit = K(Notification_get_Unit)(notification);
    // Without a unit, unitId, status and communication keep their -1.
    if (unit != nullptr) {
        seen.unitId = K(Unit_get_Id)(unit);
        KeltoUnitStatus* status = K(Unit_get_Status)(unit);
        seen.status = K(UnitStatus_get_Status)(status);
        seen.communication = K(UnitStatus_get_Communication)(status);
    }
    Callbacks& self = Get();
    std::lock_guard<std::mutex> lock(self.mutex_);
    self.notifications.push_back(seen);
    self.Notify();
}

void Callbacks::OnInputChanged(KeltoUnit* unit, int input, int value)
{
    InputSeen seen;
    seen.unitId = unit != nullptr ? K(Unit_get_Id)(unit) : -1;
    seen.input = input;
    seen.value = value;
    Callbacks& self = Get();
    std::lock_guard<std::mutex> lock(self.mutex_);
    self.inputs.push_back(seen);
    self.Notify();
}

}  // namespace e2e
