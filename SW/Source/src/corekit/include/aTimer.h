// aTimer: a thread that calls ITimerEH::Timer once per period, the first call one period after
// Start. Each period is counted from the end of the previous call. Create starts the thread, which
// sleeps until Start; Terminate (from aThread) stops it.
#pragma once

#include <cstdint>

#include "ITimerEH.h"
#include "aCondition.h"
#include "aCriticalSection.h"
#include "aThread.h"

class aTimer : public aThread {
public:
    enum State : int32_t {
        StateIdle = 0,
        StateStartRequested = 1,
        StateRunning = 2,
    };

    aTimer();
    // Terminates the timer thread if the owner has not.
    ~aTimer() override;

    // Starts the timer thread (priority level 0, not detached, without waiting); false when it
    // cannot be created or is still running (Terminate first). handler may be null (a warning is
    // logged each period instead).
    bool Create(ITimerEH* handler, int32_t param);
    // Begins (or restarts) the periods with periodMs; may be called from within the handler, and
    // right after Create.
    void Start(int32_t periodMs);

    int32_t GetState();
    int32_t GetPeriod();

protected:
    // Serves termination only: the timer goes idle and its thread stops sleeping.
    void Unblock() override;
    void Body() override;

private:
    // One wake of the timer thread: true when the handler (which may be null) is due.
    bool TakeWake(ITimerEH*& handler, int32_t& param);

    aCondition condition_;
    int32_t state_;
    aCriticalSection lock_;
    int32_t period_;
    int32_t param_;
    ITimerEH* handler_;
};
