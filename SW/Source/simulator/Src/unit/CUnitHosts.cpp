// CUnit as the host of its tasks and detectors: what each of them reads from the unit.
#include "CUnit.h"

#include "CCamera.h"
#include "CFrame.h"
#include "CIncidence.h"
#include "CIncidenceTask.h"
#include "CIO.h"
#include "CLogicalDetector.h"
#include "CMessageReceiverTask.h"
#include "CMessageSenderTask.h"
#include "CMsg.h"
#include "CPhotographerTask.h"
#include "DSP.h"
#include "aScopedLock.h"

namespace {

// Forwards questions about the camera, frames, inputs, engine and detectors to the objects the
// unit holds, and passes messages and incidences on to its tasks. Camera questions go through this
// one lookup, which starts at the photographer task and gives null when there is none. The getters
// that depend on such a helper test for null and return a default instead.
CCamera* CameraOf(const CPhotographerTask* photographer)
{
    return photographer != nullptr ? photographer->GetCamera() : nullptr;
}

}  // namespace

// The caller gives the message up for good: it goes to the sender, or is deleted here when there
// is no sender. Handlers can therefore pass a fresh object and must not touch it afterwards.
bool CUnit::SendMessage(CMsg* message)
{
    // Covers both the null test and the call, and is the same lock OnAck, OnNak and OnResend take
    // before using the sender.
    aScopedLock lock(senderLock_);
    if (sender_ == nullptr) {
        delete message;
        return false;
    }
    return sender_->SendMessage(message);
}

// A missing task or a null incidence gives false and, unlike in SendMessage, nothing is deleted
// here.
bool CUnit::EnqueueIncidence(CIncidence* incidence)
{
    if (incidenceTask_ == nullptr || incidence == nullptr)
        return false;
    return incidenceTask_->Enqueue(incidence);
}

bool CUnit::GetInput(int32_t index) const { return io_ != nullptr && io_->GetInput(index) != 0; }

int32_t CUnit::GetVehicleLength(int32_t enginePosition) const
{
    return engine_ != nullptr ? engine_->GetVehicleLength(enginePosition) : -1;
}

int32_t CUnit::GetReservedFrameCount() const { return CFrame::GetReservedCount(); }

// Communication counts as on until the simulation can be asked: with no camera, or with a negative
// current index, the answer is true.
bool CUnit::IsCommunicationOn() const
{
    const CCamera* camera = CameraOf(photographer_.get());
    if (camera == nullptr)
        return true;
    const int32_t index = camera->GetCurrentIndex();
    return index < 0 || simu_.IsCommunicationOn(index);
}

CCamera* CUnit::GetCamera() { return CameraOf(photographer_.get()); }

aString CUnit::GetDataFolder() const { return CIncidence::GetDataFolder(); }

int32_t CUnit::GetFirstDetectorType() const
{
    // The cast only serves to call First() from a const method; the collection is read, not
    // changed.
    CCollection& detectors = const_cast<CCollection&>(detectors_);
    const CLogicalDetector* first = static_cast<const CLogicalDetector*>(detectors.First());
    return first != nullptr ? first->GetDetectorType() : -1;
}

SCameraBuffer* CUnit::GetCameraBuffer(int32_t index)
{
    CCamera* camera = GetCamera();
    return camera != nullptr ? camera->GetBuffer(index) : nullptr;
}

int32_t CUnit::GetBackgroundWidth() const
{
    const CCamera* camera = CameraOf(photographer_.get());
    return camera != nullptr ? camera->GetBackgroundWidth() : 0;
}

int32_t CUnit::GetBackgroundHeight() const
{
    const CCamera* camera = CameraOf(photographer_.get());
    return camera != nullptr ? camera->GetBackgroundHeight() : 0;
}

// A missing camera gives -1 here, while the background sizes give 0, so callers have to test for
// different values.
int32_t CUnit::GetCarWidth(int32_t kind) const
{
    const CCamera* camera = CameraOf(photographer_.get());
    return camera != nullptr ? camera->GetCarWidth(kind) : -1;
}

int32_t CUnit::GetCarHeight(int32_t kind) const
{
    const CCamera* camera = CameraOf(photographer_.get());
    return camera != nullptr ? camera->GetCarHeight(kind) : -1;
}

const CFrameStatus* CUnit::GetCurrentFrameStatus() const
{
    const CCamera* camera = CameraOf(photographer_.get());
    if (camera == nullptr)
        return nullptr;
    return simu_.GetFrameStatus(camera->GetCurrentIndex());
}

int32_t CUnit::GetListeningPort() const { return receiver_ != nullptr ? receiver_->GetListeningPort() : 0; }

CLogicalDetector* CUnit::FindDetector(int32_t detectorId)
{
    return static_cast<CLogicalDetector*>(detectors_.GetById(detectorId));
}
