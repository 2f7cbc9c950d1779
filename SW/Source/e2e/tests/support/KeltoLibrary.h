// libKelto.so as an application meets it: loaded and its exports resolved through the client tests' loader
// (KeltoExports.h), and what the five callbacks hand over recorded under one lock with a condition to wait on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Kelto.h"
#include "KeltoExports.h"

namespace e2e {

using fake::KeltoLibrary;

struct NotificationSeen {
    int code = -1;
    int unitId = -1;
    int status = -1;         // the unit's status when the callback ran
    int communication = -1;  // the same for its communication
};

struct RealTimeSeen {
    int detectorId = -1;
    int detectorType = -1;
    int speed = 0;
    int length = 0;
    int occupied = 0;
};

struct InputSeen {
    int unitId = -1;
    int input = -1;
    int value = -1;
};

// What the callbacks received. Incidences and summaries are kept with a reference of their own (given back
// by ReleaseAll); the rest is copied out inside the callback.
class Callbacks {
public:
    static Callbacks& Get();

    // Waits until the predicate, checked under the lock, holds; false after timeoutMs.
    bool WaitFor(const std::function<bool()>& predicate, int timeoutMs);
    std::mutex& Mutex() { return mutex_; }

    std::vector<NotificationSeen> notifications;
    std::vector<RealTimeSeen> realTimes;
    std::vector<InputSeen> inputs;
    std::vector<KeltoIncidence*> incidences;
    std::vector<KeltoSummary*> summaries;
    int incidenceCalls = 0;
    int summaryCalls = 0;

    // Gives back every kept reference and forgets everything.
    void ReleaseAll();

    static void OnRealTime(KeltoRealTimeInformation* information);
    static void OnIncidence(KeltoIncidence* incidence);
    static void OnSummary(KeltoSummary* summary);
    static void OnNotification(KeltoNotification* notification);
    static void OnInputChanged(KeltoUnit* unit, int input, int value);

private:
    void Notify();

    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace e2e
