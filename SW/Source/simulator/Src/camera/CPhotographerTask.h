// CPhotographerTask: the thread that drives the synthetic camera. It captures a frame about every
// 76 ms and hands it to the receiver of frames (the frame processor task); when the camera has no
// free buffer it simply tries again at the next period.
#pragma once

#include <cstdint>
#include <memory>

#include "aThread.h"

class CCamera;
class ICameraHost;
class IPhotographerEH;

class CPhotographerTask : public aThread {
public:
    static constexpr int32_t kPriorityLevel = -9;

    // host (borrowed) must outlive the task; it is handed to the camera.
    explicit CPhotographerTask(ICameraHost* host);
    // Stops the thread if it still runs, then deletes the camera: every frame must be gone by then.
    ~CPhotographerTask() override;

    // Stores the receiver (borrowed, outlives the task), makes the camera and initialises it; false
    // when the camera cannot start. The settings file is not read by the synthetic camera.
    bool Initialize(IPhotographerEH* receiver, const char* settingsFile);
    // Starts the thread and waits until it runs; false without an initialised camera.
    bool Start();
    // Stops the thread and waits for it; the camera stays until the task is deleted.
    void Terminate();

    // Null before Initialize.
    CCamera* GetCamera() const { return camera_.get(); }

protected:
    void Body() override;
    // The thread notices the stop flag after its current capture; nothing to wake.
    void Unblock() override;

private:
    ICameraHost* host_;
    IPhotographerEH* receiver_;
    std::unique_ptr<CCamera> camera_;
    bool initialized_;
};
