/*
 * Runs a queue consumer on its own thread: PostMessage puts messages in, Body takes them out,
 * Handle picks the handler's callback by type, and Body then deletes the message. The atomic count
 * beside the queue lets FreeQueued empty it without blocking once the thread has ended. Initialize
 * must come before the first post, since a message posted without a queue is deleted at once.
 */
#include "CEventTask.h"

#include "CMsg.h"
#include "IInternalSystemEH.h"
#include "MsgTypeTable.h"
#include "aGuard.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/Process.h"

CEventTask::CEventTask() : queued_(0), handler_(nullptr), stopping_(false), threadId_(0) {}

CEventTask::~CEventTask()
{
    FreeQueued();
}

bool CEventTask::Initialize(IInternalSystemEH* handler)
{
    // The handler, queue and flags must be in place before Start, because Body reads them from its
    // first pass on.
    handler_ = handler;
    queue_.reset(new aSynchroQueue<CMsg*>());
    queued_.store(0);
    stopping_.store(false);
    return Start(false, 0, false);
}

void CEventTask::PostMessage(CMsg* message)
{
    if (!queue_ || !queue_->Put(message)) {
        delete message;
        return;
    }
    queued_.fetch_add(1);
}

void CEventTask::Terminate()
{
    // The flag goes up before the null item wakes Get, so Body sees it and leaves. The queue is
    // destroyed last because Body uses it until the thread ends.
    stopping_.store(true);
    if (queue_) PostMessage(nullptr);
    aThread::Terminate();
    FreeQueued();
    queue_.reset();
}

bool CEventTask::IsCurrentThread() const
{
    // The stored id outlives the thread and the platform may reuse it, so IsRunning is asked too.
    return IsRunning() && threadId_.load() == platform::CurrentThreadId();
}

void CEventTask::FreeQueued()
{
    if (!queue_) return;
    // Only once the thread has ended: no consumer is left, and the count says Get will not block.
    while (queued_.load() > 0) {
        CMsg* message = nullptr;
        if (!queue_->Get(message)) break;
        queued_.fetch_sub(1);
        delete message;
    }
}

void CEventTask::Body()
{
    threadId_.store(platform::CurrentThreadId());
    for (;;) {
        CMsg* message = nullptr;
        {
            aScopedLock lock(lock_);
            if (!queue_->Get(message)) {
                if (IsTerminating() || stopping_.load()) break;
                continue;
            }
            queued_.fetch_sub(1);
        }
        if (IsTerminating() || stopping_.load()) {
            delete message;
            break;
        }
        A_GUARD_BEGIN
        Handle(message);
        A_GUARD_END
        delete message;
    }
}

void CEventTask::Handle(CMsg* message)
{
    // The handler must not keep the message: Body deletes it after this call.
    if (message == nullptr || handler_ == nullptr) return;
    switch (message->GetType()) {
    case MT_INPUT_CHANGED:
        handler_->OnInternalInputChanged(message);
        break;
    case MT_NOTIFICATION:
        handler_->OnInternalNotification(message);
        break;
    case MT_SUMMARY_INFORMATION:
        handler_->OnInternalSummaryInfo(message);
        break;
    case MT_INCIDENCE_INFORMATION:
        handler_->OnInternalIncidenceInfo(message);
        break;
    case MT_REAL_TIME_INFORMATION:
        handler_->OnInternalRealTimeInfo(message);
        break;
    default:
        break;
    }
}
