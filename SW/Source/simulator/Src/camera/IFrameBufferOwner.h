// IFrameBufferOwner: what hands out the camera buffer a frame wraps and takes it back when the
// frame's last reference goes (the camera).
#pragma once

struct SFrameBuffer;

class IFrameBufferOwner {
public:
    virtual ~IFrameBufferOwner() = default;
    // Takes the buffer back; called once per frame, from the thread that releases the frame last.
    virtual void ReleaseBuffer(SFrameBuffer* buffer) = 0;
};
