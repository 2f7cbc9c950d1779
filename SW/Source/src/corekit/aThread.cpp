#include "aThread.h"

#include "aGuard.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/Clock.h"

// The start handshake of one run, shared by the starter and the new thread so that neither needs
// the aThread object once the other may have deleted it.
struct aThread::Handshake {
    aCondition started;
    std::atomic<bool> reported{false};
    std::atomic<bool> result{true};
    bool starterWaits = false;
};

struct aThread::StartContext {
    aThread* thread;
    std::shared_ptr<Handshake> handshake;
};

namespace {

// The aThread whose Body runs on this thread, and its handshake.
thread_local aThread* currentThread = nullptr;
thread_local void* currentHandshake = nullptr;

struct PriorityRow {
    int32_t lowest;
    int32_t highest;
    platform::ThreadPriority band;
};

const PriorityRow kPriorityBands[] = {
    {-10, -8, platform::ThreadPriority::TimeCritical},
    {-7, -5, platform::ThreadPriority::Highest},
    {-4, -2, platform::ThreadPriority::AboveNormal},
    {-1, 1, platform::ThreadPriority::Normal},
    {2, 4, platform::ThreadPriority::BelowNormal},
    {5, 7, platform::ThreadPriority::Lowest},
    {8, 10, platform::ThreadPriority::Idle},
};

}  // namespace

aThread::aThread() : terminate_(false), running_(false), priority_(0), detached_(false) {}

aThread::~aThread() {}

bool aThread::Start(bool waitForStart, int32_t priorityLevel, bool detached)
{
    std::shared_ptr<Handshake> handshake = std::make_shared<Handshake>();
    handshake->starterWaits = waitForStart;
    StartContext* context = new StartContext{this, handshake};
    {
        aScopedLock lock(stateLock_);
        if (running_.load()) {
            delete context;
            aLog::Warning("Thread: Start() refused, the thread is already running");
            return false;
        }
        priority_ = priorityLevel;
        terminate_ = false;
        detached_ = detached;
        handshake_ = handshake;
        running_ = true;
        // A joinable thread's handle is stored under the lock, so that a Terminate from another
        // thread always finds it.
        if (!detached && !CreateThread(context, false))
            return false;
    }
    // From here on a detached thread may already have ended and deleted this object.
    if (detached && !CreateThread(context, true))
        return false;
    if (!waitForStart)
        return true;
    handshake->started.Wait(-1);
    return handshake->result.load();
}

bool aThread::CreateThread(StartContext* context, bool detached)
{
    if (thread_.Create(&aThread::ThreadProc, context, detached))
        return true;
    delete context;
    aScopedLock lock(stateLock_);
    running_ = false;
    handshake_.reset();
    return false;
}

void aThread::ThreadProc(void* argument)
{
    StartContext* context = static_cast<StartContext*>(argument);
    aThread* self = context->thread;
    std::shared_ptr<Handshake> handshake = std::move(context->handshake);
    delete context;
    currentThread = self;
    currentHandshake = handshake.get();
    SetPriority(self->priority_);
    A_GUARD_BEGIN
    self->Body();
    A_GUARD_END
    // Nothing of self from here on: a detached body may have deleted its object.
    currentThread = nullptr;
    currentHandshake = nullptr;
    // A body that ended without reporting must not leave its starter waiting for ever.
    if (handshake->starterWaits && !handshake->reported.exchange(true)) {
        handshake->result = false;
        handshake->started.Set();
    }
}

void aThread::NotifyStarted(bool ok)
{
    std::shared_ptr<Handshake> held;
    Handshake* handshake = nullptr;
    if (currentThread == this) {
        handshake = static_cast<Handshake*>(currentHandshake);
    } else {
        aScopedLock lock(stateLock_);
        held = handshake_;
        handshake = held.get();
    }
    if (handshake == nullptr)
        return;
    if (!handshake->reported.exchange(true)) {
        handshake->result = ok;
        handshake->started.Set();
    }
}

void aThread::Terminate()
{
    bool onOwnThread = currentThread == this;
    if (!onOwnThread) {
        std::shared_ptr<Handshake> handshake;
        {
            aScopedLock lock(stateLock_);
            handshake = handshake_;
        }
        // A starter still waiting is released; the thread never reported its start.
        if (handshake && !handshake->reported.exchange(true)) {
            handshake->result = false;
            handshake->started.Set();
        }
    }
    terminate_ = true;
    Unblock();
    if (onOwnThread)
        return;  // a thread cannot wait for its own end; the owner's Terminate joins it later
    aScopedLock lock(stateLock_);
    if (!detached_)
        thread_.Join();
    running_ = false;
}

void aThread::Unblock() {}

bool aThread::PriorityBand(int32_t level, platform::ThreadPriority& band)
{
    for (const PriorityRow& row : kPriorityBands) {
        if (level >= row.lowest && level <= row.highest) {
            band = row.band;
            return true;
        }
    }
    return false;
}

bool aThread::SetPriority(int32_t level)
{
    platform::ThreadPriority band = platform::ThreadPriority::Normal;
    if (!PriorityBand(level, band))
        return false;
    platform::SetCurrentThreadPriority(band);
    return true;
}

void aSleep(int32_t milliseconds) { platform::SleepMs(milliseconds); }
