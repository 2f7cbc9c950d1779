#include "aCriticalSection.h"

#include "platform/Process.h"

namespace {

// The calling thread's id, asked of the system once per thread.
int32_t CallerId()
{
    static thread_local int32_t id = static_cast<int32_t>(platform::CurrentThreadId());
    return id;
}

}  // namespace

aCriticalSection::aCriticalSection(Handover handover)
    : owner_(-1), depth_(0), handover_(handover), held_(false), queued_(0), first_(nullptr), last_(nullptr)
{
}

aCriticalSection::~aCriticalSection() {}

void aCriticalSection::Lock()
{
    int32_t caller = CallerId();
    // Only the caller itself ever stores its own id, so this test needs no lock.
    if (owner_.load(std::memory_order_relaxed) == caller) {
        ++depth_;
        return;
    }
    if (handover_ == Handover::kArrival)
        TakeInTurn();
    else
        mutex_.Lock();
    owner_.store(caller, std::memory_order_relaxed);
    depth_ = 1;
}

void aCriticalSection::Unlock()
{
    if (owner_.load(std::memory_order_relaxed) != CallerId())
        return;
    if (--depth_ > 0)
        return;
    depth_ = 0;
    owner_.store(-1, std::memory_order_relaxed);
    if (handover_ == Handover::kArrival)
        PassOn();
    else
        mutex_.Unlock();
}

void aCriticalSection::TakeInTurn()
{
    mutex_.Lock();
    if (!held_) {
        held_ = true;
        mutex_.Unlock();
        return;
    }
    SWaiter waiter;
    if (last_ != nullptr)
        last_->next = &waiter;
    else
        first_ = &waiter;
    last_ = &waiter;
    queued_.fetch_add(1, std::memory_order_relaxed);
    mutex_.Unlock();
    waiter.ready.Wait(-1);
    // The unlocking thread posts while it holds mutex_: taking it once more waits until that post
    // has returned, so the waiter's semaphore outlives its last use.
    mutex_.Lock();
    mutex_.Unlock();
}

void aCriticalSection::PassOn()
{
    mutex_.Lock();
    SWaiter* next = first_;
    if (next == nullptr) {
        held_ = false;
    } else {
        // The lock stays held: it passes straight to the longest waiter.
        first_ = next->next;
        if (first_ == nullptr)
            last_ = nullptr;
        queued_.fetch_sub(1, std::memory_order_relaxed);
        next->ready.Post();
    }
    mutex_.Unlock();
}

bool aCriticalSection::IsOwnedByCaller() const { return owner_.load(std::memory_order_relaxed) == CallerId(); }
