// IFrameProcessorHost: what the frame processor task reads from the unit that owns it. The
// simulated unit (CUnit) implements it; tests use a fake. Called on the frame processor's thread
// (every getter) and on the photographer's thread (IsTerminating); what the getters return must
// stay alive until the task is terminated.
//
// - IsTerminating: the unit's terminating flag; once set, captured frames are no longer queued.
// - GetSimu: the scenario (its pause flag and zoom request); null when there is none, which
//   counts as not paused.
// - GetEngine: the simulated engine, initialised before the task starts; null runs no engine and
//   leaves each frame's result cleared.
// - GetCamera: the camera, for its two per-frame notifications; may be null.
// - GetTrafficLights: the runtime optical traffic lights (CTrafficLightOptical items), in
//   collection order; may be null.
// - GetDetectors: the runtime detectors (CLogicalDetector items), in collection order; may be null.
#pragma once

class CCamera;
class CCollection;
class CSimu;
class DSP;

class IFrameProcessorHost {
public:
    virtual ~IFrameProcessorHost() = default;

    virtual bool IsTerminating() const = 0;
    virtual CSimu* GetSimu() = 0;
    virtual DSP* GetEngine() = 0;
    virtual CCamera* GetCamera() = 0;
    virtual CCollection* GetTrafficLights() = 0;
    virtual CCollection* GetDetectors() = 0;
};
