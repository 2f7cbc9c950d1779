// CIncidenceTask: the thread that takes finished incidences from the detectors, makes their large
// pictures, saves them in the incidences historic and announces them to the central system.
#pragma once

#include <cstdint>

#include "aThread.h"

class CIncidence;
class IIncidenceTaskHost;

class CIncidenceTask : public aThread {
public:
    CIncidenceTask();
    // Releases every incidence still queued; the owner calls Terminate first.
    ~CIncidenceTask() override;

    // Stores the host (borrowed, alive until Terminate) and starts the thread.
    bool Initialize(IIncidenceTaskHost* host);
    // Queues the incidence with a reference of its own; the caller keeps its reference.
    bool Enqueue(CIncidence* incidence);
    // Saves what is still queued, stops and joins the thread.
    void Terminate();
    int32_t GetPendingCount() const;

protected:
    void Unblock() override;
    void Body() override;
};
