// CEventTask: the event thread. The receiver task posts the units' events; this thread hands them to the
// system (IInternalSystemEH), one at a time and in the order received, so that slow work such as picture
// downloads never delays the receiving of datagrams.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "aCriticalSection.h"
#include "aSynchroQueue.h"
#include "aThread.h"

class CMsg;
class IInternalSystemEH;

class CEventTask : public aThread {
public:
    CEventTask();
    // Frees what is still queued when Terminate was not called.
    ~CEventTask() override;

    // handler is borrowed. Starts the thread without waiting for it.
    bool Initialize(IInternalSystemEH* handler);
    // Takes message over; called by the receiver thread.
    void PostMessage(CMsg* message);
    // A callback still running completes first; events still queued are freed.
    void Terminate();
    // True on the event thread itself.
    bool IsCurrentThread() const;

    // Nothing to wake: Terminate puts a null item into the queue.
    void OnStop() {}

protected:
    void Unblock() override { OnStop(); }
    void Body() override;

private:
    void Handle(CMsg* message);
    void FreeQueued();

    std::unique_ptr<aSynchroQueue<CMsg*>> queue_;
    std::atomic<int32_t> queued_;  // items in the queue, null items included
    IInternalSystemEH* handler_;
    std::atomic<bool> stopping_;
    aCriticalSection lock_;
    std::atomic<uint32_t> threadId_;
};
