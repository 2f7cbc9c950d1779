// CIncidenceTask: the thread that takes finished incidences from the detectors, makes their large
// pictures, saves them in the incidences historic and announces them to the central system.
#pragma once

#include <cstdint>

#include "aCriticalSection.h"
#include "aSynchroQueue.h"
#include "aThread.h"

class CIncidence;
class IIncidenceTaskHost;

class CIncidenceTask : public aThread {
public:
    // Priority level of the task's thread.
    static constexpr int32_t kPriorityLevel = 8;

    CIncidenceTask();
    // Releases every incidence still queued; the owner calls Terminate first.
    ~CIncidenceTask() override;

    // Stores the host (borrowed, alive until Terminate) and starts the thread.
    bool Initialize(IIncidenceTaskHost* host);
    // Queues the incidence with a reference of its own; the caller keeps its reference. False,
    // nothing taken, for a null incidence or once the task is stopping.
    bool Enqueue(CIncidence* incidence);
    // Saves what is still queued, stops and joins the thread.
    void Terminate();
    // Incidences queued and not yet taken by the thread.
    int32_t GetPendingCount() const;

protected:
    void Unblock() override;
    void Body() override;

private:
    // Makes the pictures, saves and announces the incidence (or releases it); takes the queue's
    // reference.
    void Handle(CIncidence* incidence);
    // Handles what the thread left in the queue (it never ran, or it failed).
    void HandleRemaining();

    IIncidenceTaskHost* host_;
    aSynchroQueue<CIncidence*> queue_;
    mutable aCriticalSection lock_;  // guards the two fields below and orders queueing
    bool accepting_;
    int32_t pending_;
};
