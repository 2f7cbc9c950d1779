// aCommChannel: a channel that can be waited on (WaitForChannels), such as an aUdpSocket.
#pragma once

class aCommChannel;

// Waits until one of the channels of the null-terminated array (at most the first 64) can be
// read: at most timeoutMs when it is 0 or more (0 only looks), without limit when negative.
// True with *index the array position of the first readable channel; false on a time-out or
// failure (*failed, when given, tells a failure from a time-out). A channel closed by another
// thread during the wait counts as readable.
bool WaitForChannels(aCommChannel* const* channels, int timeoutMs, int* index, bool* failed = nullptr);

class aCommChannel {
public:
    virtual ~aCommChannel() = default;
    virtual bool IsOpen() const = 0;
    // The system's socket handle; -1 when none.
    virtual int GetHandle() const = 0;

protected:
    // Pins the handle while WaitForChannels waits on it, so a Close from another thread cannot
    // let the descriptor be reused under the wait. -1 when there is none.
    virtual int AcquireHandle() { return GetHandle(); }
    virtual void ReleaseHandle() {}

    friend bool WaitForChannels(aCommChannel* const* channels, int timeoutMs, int* index, bool* failed);
};

