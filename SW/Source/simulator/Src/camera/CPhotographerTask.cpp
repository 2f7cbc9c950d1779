/*
 * Runs the capture loop on its own thread: each frame from the camera goes to the receiver, then
 * the loop drops its reference. Initialize must succeed before Start, because Start refuses
 * without an initialised camera.
 */
#include "CPhotographerTask.h"

#include "CCamera.h"
#include "CFrame.h"
#include "IPhotographerEH.h"
#include "aLog.h"

CPhotographerTask::CPhotographerTask(ICameraHost* host)
    : host_(host), receiver_(nullptr), initialized_(false)
{
}

CPhotographerTask::~CPhotographerTask()
{
    // Body uses camera_ on the thread, so the thread must have ended before the camera is deleted.
    aThread::Terminate();
    camera_.reset();
}

bool CPhotographerTask::Initialize(IPhotographerEH* receiver, const char* settingsFile)
{
    (void)settingsFile;
    receiver_ = receiver;
    initialized_ = false;
    // A repeated Initialize keeps the existing camera and initialises it again.
    if (camera_ == nullptr)
        camera_.reset(new CCamera(host_));
    if (!camera_->Initialize())
        return false;
    initialized_ = true;
    aLog::Verbose("CPhotographerTask.Initialize() end");
    return true;
}

bool CPhotographerTask::Start()
{
    aLog::Verbose("CPhotographer Start");
    if (!initialized_) {
        aLog::Error("PhotographerTask: Start() refused, the camera is not initialized");
        return false;
    }
    return aThread::Start(true, kPriorityLevel, false);
}

void CPhotographerTask::Terminate()
{
    aLog::Verbose("PhotographerTask: Terminate() begin");
    aThread::Terminate();
    aLog::Verbose("PhotographerTask: Terminate() end");
}

void CPhotographerTask::Unblock() {}

void CPhotographerTask::Body()
{
    NotifyStarted(true);
    aLog::Verbose("CPhotographerTask: Body() begin");
    while (!IsTerminating()) {
        CFrame* frame = camera_->Capture();
        if (frame == nullptr)
            continue;
        if (receiver_ != nullptr)
            receiver_->BufferComplete(frame);
        // Gives up the reference Capture returned; without this the frame would hold its buffer
        // for good and the pool would run dry.
        frame->Release();
    }
    aLog::Verbose("CPhotographerTask: Body() end");
}
