// aThread: base of every worker thread. Start creates the thread, which runs Body; the starter may
// wait until Body reports with NotifyStarted whether its set-up succeeded. Terminate sets the
// terminate flag, calls Unblock (the stop hook) and waits for the thread to end unless it is
// detached. Priority levels run from -10 (time critical) to 10 (idle) in bands of three.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "aCondition.h"
#include "aCriticalSection.h"
#include "platform/Thread.h"

class aThread {
public:
    aThread();
    aThread(const aThread&) = delete;
    aThread& operator=(const aThread&) = delete;
    // Does not stop the thread: the owner calls Terminate first.
    virtual ~aThread();

    // Creates the thread at priorityLevel. With waitForStart, returns what Body reports through
    // NotifyStarted (false when Body returns, or the thread is terminated, before it reports);
    // otherwise true at once. False when the thread cannot be created or is already running.
    // A detached thread is never joined; its Body may delete the object.
    bool Start(bool waitForStart = false, int32_t priorityLevel = 0, bool detached = false);
    // Releases a starter still waiting, sets the terminate flag, calls Unblock and, unless the
    // thread is detached or this is called on the thread itself, waits for the thread to end.
    // The owner calls it before deleting the object; calling it again does nothing more.
    void Terminate();
    bool IsTerminating() const { return terminate_.load(); }
    // Called by Body once its set-up is done (or failed); only the first report counts.
    void NotifyStarted(bool ok);
    bool IsRunning() const { return running_.load(); }
    int32_t GetPriorityLevel() const { return priority_; }
    bool IsDetached() const { return detached_; }

    // Sets the calling thread's priority by its band; false for a level outside -10..10. A refusal
    // of the operating system is ignored.
    static bool SetPriority(int32_t level);
    // The band of a level: false for a level outside -10..10.
    static bool PriorityBand(int32_t level, platform::ThreadPriority& band);

protected:
    // The stop hook: wakes Body so that it sees the terminate flag. The base does nothing.
    virtual void Unblock();
    // The thread's work.
    virtual void Body() = 0;

private:
    struct Handshake;
    struct StartContext;
    static void ThreadProc(void* argument);
    // Creates the operating-system thread; on failure frees context and undoes the start.
    bool CreateThread(StartContext* context, bool detached);

    std::atomic<bool> terminate_;
    std::atomic<bool> running_;
    int32_t priority_;
    bool detached_;
    std::shared_ptr<Handshake> handshake_;  // the start handshake of the current run
    aCriticalSection stateLock_;            // guards the handle, the handshake and the flags above
    platform::Thread thread_;
};

// Suspends the calling thread (through the foundation's clock, which tests may replace).
void aSleep(int32_t milliseconds);
