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

aCriticalSection::aCriticalSection() : owner_(-1), depth_(0) {}

aCriticalSection::~aCriticalSection() {}

void aCriticalSection::Lock()
{
    int32_t caller = CallerId();
    // Only the caller itself ever stores its own id, so this test needs no lock.
    if (owner_.load(std::memory_order_relaxed) == caller) {
        ++depth_;
        return;
    }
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
    mutex_.Unlock();
}

bool aCriticalSection::IsOwnedByCaller() const { return owner_.load(std::memory_order_relaxed) == CallerId(); }
