// CTerminationWatcher: the thread that takes SIGINT and SIGTERM and asks for the orderly end.
// The signals are blocked in every thread (platform::BlockTerminationSignals, first in main), so
// nothing runs in a signal handler: this thread waits for them and calls the stop action on its
// own stack. Terminate ends the wait when the program ends for another reason.
#pragma once

#include <atomic>
#include <functional>

#include "aThread.h"

class CTerminationWatcher : public aThread {
public:
    // stop runs on the watcher's thread, once, at the first signal.
    explicit CTerminationWatcher(std::function<void()> stop);
    ~CTerminationWatcher() override;

    // The signal that asked for the end; 0 while none came.
    int GetSignal() const { return signal_.load(); }

protected:
    void Body() override;
    void Unblock() override;

private:
    std::function<void()> stop_;
    std::atomic<int> signal_;
};
