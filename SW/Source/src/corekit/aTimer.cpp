#include "aTimer.h"

#include "aLog.h"
#include "aScopedLock.h"
#include "platform/Process.h"

aTimer::aTimer() : state_(StateIdle), period_(-1), param_(0), handler_(nullptr) {}

// A timer thread must not outlive its object.
aTimer::~aTimer()
{
    if (IsRunning())
        Terminate();
}

bool aTimer::Create(ITimerEH* handler, int32_t param)
{
    // A running timer keeps its handler and period; Terminate it first.
    if (IsRunning()) {
        aLog::Warning("aTimer: Create() refused, the timer thread is already running");
        return false;
    }
    {
        aScopedLock lock(lock_);
        state_ = StateIdle;
        period_ = -1;
        handler_ = handler;
        param_ = param;
        // A timer created again after Terminate must sleep, not find the stop signal still set.
        condition_.Reset();
    }
    return aThread::Start(false, 0, false);
}

void aTimer::Start(int32_t periodMs)
{
    aScopedLock lock(lock_);
    period_ = periodMs;
    state_ = StateStartRequested;
    // The condition stays signaled until the timer thread has seen the request, so a start made
    // before that thread sleeps is not lost.
    condition_.Set();
}

void aTimer::Unblock()
{
    aScopedLock lock(lock_);
    state_ = StateIdle;
    condition_.Set();
}

int32_t aTimer::GetState()
{
    aScopedLock lock(lock_);
    return state_;
}

int32_t aTimer::GetPeriod()
{
    aScopedLock lock(lock_);
    return period_;
}

void aTimer::Body()
{
    aLog::Verbose("Timer: Entry(%ld) begin", static_cast<long>(platform::CurrentThreadId()));
    while (!IsTerminating()) {
        int32_t period = GetPeriod();
        condition_.Wait(period);
        ITimerEH* handler = nullptr;
        int32_t param = 0;
        if (!TakeWake(handler, param))
            continue;
        if (handler != nullptr)
            handler->Timer(param);
        else
            aLog::Warning("aTimer: There is no event handler installed.");
    }
    aLog::Verbose("Timer: Entry() end");
}

bool aTimer::TakeWake(ITimerEH*& handler, int32_t& param)
{
    aScopedLock lock(lock_);
    if (state_ == StateStartRequested) {
        // The first call comes one full period after the start.
        state_ = StateRunning;
        condition_.Reset();
        return false;
    }
    if (state_ != StateRunning)
        return false;
    handler = handler_;
    param = param_;
    return true;
}
