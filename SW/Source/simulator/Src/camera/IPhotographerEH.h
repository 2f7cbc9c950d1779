// IPhotographerEH: the receiver of the frames the photographer task captures (the frame processor
// task). Called on the photographer's thread, one frame at a time.
#pragma once

class CFrame;

class IPhotographerEH {
public:
    virtual ~IPhotographerEH() = default;
    // The frame is borrowed: the caller keeps its own reference and releases it when this returns,
    // so a receiver that keeps the frame adds a reference of its own.
    virtual void BufferComplete(CFrame* frame) = 0;
};
