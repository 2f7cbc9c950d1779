/*
 * Waits on a null-terminated list of channels until one can be read: it collects a socket handle
 * from each, waits on them together, then gives the handles back.
 */
#include "aCommChannel.h"

#include "platform/Socket.h"

namespace {
constexpr int kMaxChannels = 64;
}

bool WaitForChannels(aCommChannel* const* channels, int timeoutMs, int* index, bool* failed) {
    if (failed != nullptr) *failed = true;
    if (channels == nullptr) return false;
    aCommChannel* taken[kMaxChannels];
    int handles[kMaxChannels];
    int count = 0;
    while (count < kMaxChannels && channels[count] != nullptr) {
        taken[count] = channels[count];
        handles[count] = taken[count]->AcquireHandle();
        ++count;
    }
    int found = -1;
    platform::WaitResult result =
        count > 0 ? platform::SocketWaitAnyReadable(handles, count, timeoutMs < 0 ? -1 : timeoutMs, &found)
                  : platform::WaitResult::Failed;
    for (int i = 0; i < count; ++i) {
        // A channel that gave no socket is not released, so each release pairs with a handle
        // really obtained.
        if (handles[i] != platform::kNoSocket) taken[i]->ReleaseHandle();
    }
    if (failed != nullptr) *failed = result == platform::WaitResult::Failed;
    // A time-out returns false with *failed false.
    if (result != platform::WaitResult::Ready) return false;
    if (index != nullptr) *index = found;
    return true;
}
