/*
 * Passes incidences from the detectors to one worker thread through a queue that owns a reference
 * to each. Enqueue adds the reference, Body takes the items in order, and Handle makes the
 * pictures, saves, and then either releases the incidence or hands its reference to the detector.
 * lock_ keeps accepting_, pending_ and the order of queueing consistent. Unblock closes the queue
 * with a null item, and Terminate handles what is left after the thread has ended.
 */
#include "CIncidenceTask.h"

#include "CHistoric.h"
#include "CIncidence.h"
#include "CIncidenceData.h"
#include "CIncidenceInfoMsgE.h"
#include "CLogicalDetector.h"
#include "IIncidenceTaskHost.h"
#include "aGuard.h"
#include "aLog.h"
#include "aScopedLock.h"

CIncidenceTask::CIncidenceTask() : host_(nullptr), queue_(), lock_(), accepting_(true), pending_(0) {}

CIncidenceTask::~CIncidenceTask()
{
    A_GUARD_BEGIN
    host_ = nullptr;
    // With no host, HandleRemaining releases what is queued without saving it, since the unit may
    // be partly gone by now.
    HandleRemaining();
    A_GUARD_END
}

bool CIncidenceTask::Initialize(IIncidenceTaskHost* host)
{
    bool started = false;
    A_GUARD_BEGIN
    host_ = host;
    started = Start(false, kPriorityLevel);
    if (started)
        aLog::Message("CIncidenceTask: Initialized");
    else
        aLog::Error("CIncidenceTask: can't start the thread");
    A_GUARD_END
    return started;
}

bool CIncidenceTask::Enqueue(CIncidence* incidence)
{
    if (incidence == nullptr)
        return false;
    aScopedLock lock(lock_);
    if (!accepting_) {
        aLog::Warning("IncidenceTask: Enqueue refused, the task is stopping (Incidence %d)", incidence->GetId());
        return false;
    }
    // The reference comes before Put because the thread can take the incidence at once. It then
    // needs lock_ to lower pending_, which this method holds until the count is raised, so the
    // count cannot drop below zero.
    incidence->AddRef();
    aLog::Verbose("IncidenceTask: Enqueue Incidence %d (Incidence.frames %d) PendingIncidens.Count%d",
                  incidence->GetId(), incidence->GetFramesCount(), pending_);
    if (!queue_.Put(incidence)) {
        aLog::Error("IncidenceTask: can't queue Incidence %d", incidence->GetId());
        incidence->Release();
        return false;
    }
    ++pending_;
    return true;
}

void CIncidenceTask::Terminate()
{
    A_GUARD_BEGIN
    aLog::Message("IncidenceTask: Terminate() begin  (pending incidences:%d)", GetPendingCount());
    aThread::Terminate();
    // The thread saved what was queued before the stop; whatever it could not take is saved here.
    HandleRemaining();
    aLog::Message("IncidenceTask: Terminate() end");
    A_GUARD_END
}

int32_t CIncidenceTask::GetPendingCount() const
{
    aScopedLock lock(lock_);
    return pending_;
}

void CIncidenceTask::Unblock()
{
    aScopedLock lock(lock_);
    // Nothing is queued after the stop item, so the thread takes every incidence before it.
    if (accepting_) {
        accepting_ = false;
        queue_.Put(nullptr);
    }
}

void CIncidenceTask::Body()
{
    A_GUARD_BEGIN
    aLog::Message("CIncidenceTask: Body() begin");
    for (;;) {
        aLog::Verbose("CIncidenceTask: waiting incidence...");
        CIncidence* incidence = nullptr;
        // The null item ends the loop; pending_ does not count it.
        if (!queue_.Get(incidence) || incidence == nullptr)
            break;
        {
            aScopedLock lock(lock_);
            --pending_;
        }
        Handle(incidence);
    }
    aLog::Message("CIncidenceTask: Body() end");
    A_GUARD_END
}

void CIncidenceTask::HandleRemaining()
{
    for (;;) {
        {
            aScopedLock lock(lock_);
            // With A, B and the stop item queued, pending_ is 2: two rounds take A and B, then
            // this returns and leaves the stop item.
            if (pending_ == 0)
                return;
        }
        // At least one incidence is queued, so this does not wait.
        CIncidence* incidence = nullptr;
        if (!queue_.Get(incidence))
            return;
        if (incidence == nullptr)
            continue;
        {
            aScopedLock lock(lock_);
            --pending_;
        }
        if (host_ != nullptr) {
            Handle(incidence);
        } else {
            aLog::Error("IncidenceTask: Incidence %d dropped unsaved, no unit", incidence->GetId());
            incidence->Release();
        }
    }
}

// The pictures are made first because saving writes them. A failed save is logged, yet the
// detector can still get the incidence and the event goes out.
void CIncidenceTask::Handle(CIncidence* incidence)
{
    A_GUARD_BEGIN
    incidence->HandleFrames();
    CHistoric* historic = host_->GetIncidencesHistoric();
    if (historic == nullptr)
        aLog::Error("IncidenceTask: no incidences historic, Incidence %d not saved", incidence->GetId());
    else if (!historic->Save(incidence))
        aLog::Error("IncidenceTask: Incidence %d not saved", incidence->GetId());
    CLogicalDetector* detector = host_->FindDetector(incidence->GetDetectorId());
    if (detector == nullptr || !detector->SendsIncidences()) {
        incidence->Release();
        incidence = nullptr;
    } else {
        // The record is filled while this method still owns the reference; after AddIncidence the
        // incidence must not be touched.
        CIncidenceData record;
        incidence->GetData(record);
        CIncidenceInfoMsgE* message = new CIncidenceInfoMsgE(record, static_cast<uint32_t>(host_->GetUnitId()));
        // The detector's recent incidences take over the queue's reference.
        detector->AddIncidence(incidence);
        incidence = nullptr;
        host_->SendMessage(message);
    }
    A_GUARD_END
}
