/*
 * Waits for a termination signal in a loop, records it, runs the stop action once and ends the
 * thread.
 */
#include "CTerminationWatcher.h"

#include <utility>

#include "aLog.h"
#include "platform/Signals.h"

CTerminationWatcher::CTerminationWatcher(std::function<void()> stop) : stop_(std::move(stop)), signal_(0) {}

CTerminationWatcher::~CTerminationWatcher()
{
    Terminate();
}

void CTerminationWatcher::Body()
{
    while (!IsTerminating()) {
        const int received = platform::WaitForTerminationSignal();
        // Zero means the wait ended without a signal, so the loop condition is checked again.
        if (received == 0)
            continue;
        signal_.store(received);
        aLog::Message("Main: signal %d received, terminating the unit.", received);
        if (stop_)
            stop_();
        return;
    }
}

void CTerminationWatcher::Unblock()
{
    platform::WakeTerminationWait();
}
