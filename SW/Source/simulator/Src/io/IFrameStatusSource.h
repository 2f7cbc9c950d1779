// IFrameStatusSource: where the inputs and outputs (CIO) find the scenario's frame status that the
// camera last showed. The unit implements it with the scenario and the camera's current index
// (CSimu::GetFrameStatus of that index); tests use a fake.
#pragma once

class CFrameStatus;

class IFrameStatusSource {
public:
    virtual ~IFrameStatusSource() = default;

    // The current frame status, or null when there is none (no frame shown yet, or an index
    // outside the list). Called on the inputs' timer thread; the frame status must stay alive and
    // unchanged while the source is installed.
    virtual const CFrameStatus* GetCurrentFrameStatus() const = 0;
};
