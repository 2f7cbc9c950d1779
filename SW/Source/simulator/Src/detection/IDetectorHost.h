// IDetectorHost: everything a detector needs from the unit that owns it. The simulated unit
// (CUnit) implements it; detector tests use a fake. Detectors call it from the frame processor's
// thread, with their own lock held, and from the unit's timer and receiver threads, so an
// implementation must be safe from several threads and must not call back into the detector.
//
// What each operation stands for in the unit:
// - GetUnitId: "Global/SystemId", stamped on every record and message a detector makes.
// - GetProductType: the process-wide product type (0 TenbrookeMR, 1 TenbrookeMRPlus,
//   2 DunmarrowPX, 3 DunmarrowPXPlus).
// - GetCameraHeight: "Engine/CameraHeight" in millimetres (0 on TenbrookeMR, where it is not read).
// - GetDistributionSpeeds / GetDistributionLengths: "Engine/DistributionSpeeds" (km/h) and
//   "Engine/DistributionLengths" (mm), ascending, each starting with 0 as the unit reads them;
//   a summary takes at most the first 6.
// - GetDescription: descriptions 1 to 4 ("Global/Description%d") for indexes 0 to 3; "" otherwise.
// - IsVideoEnabled: the generate-videos switch ("Global/GenerateVideos", DunmarrowPXPlus only).
// - SendMessage: queues a message for the central system through the message sender; the host
//   owns the message from the call on, whether it is sent or dropped. False when it was dropped.
// - EnqueueIncidence: hands a finished incidence to the incidence task, which takes a reference of
//   its own (the caller keeps and releases its own). False when the unit has no incidence task.
// - GetInput: the level of digital input 0..3 (false for another index).
// - GetVehicleLength: the engine's vehicle-length table, the length in millimetres of the vehicle
//   the engine last placed on the loop at that engine position; -1 outside 0..14 or before any.
// - GetReservedFrameCount: frames reserved for incidences in the whole process (at most 24).
#pragma once

#include <cstdint>

#include "aList.h"
#include "aString.h"

class CMsg;
class CIncidence;

class IDetectorHost {
public:
    virtual ~IDetectorHost() = default;

    virtual int32_t GetUnitId() const = 0;
    virtual int32_t GetProductType() const = 0;
    virtual int32_t GetCameraHeight() const = 0;
    virtual const aList<int32_t>& GetDistributionSpeeds() const = 0;
    virtual const aList<int32_t>& GetDistributionLengths() const = 0;
    virtual aString GetDescription(int32_t index) const = 0;
    virtual bool IsVideoEnabled() const = 0;

    // Takes ownership of message.
    virtual bool SendMessage(CMsg* message) = 0;
    // The incidence task adds its own reference.
    virtual bool EnqueueIncidence(CIncidence* incidence) = 0;

    virtual bool GetInput(int32_t index) const = 0;
    virtual int32_t GetVehicleLength(int32_t enginePosition) const = 0;
    virtual int32_t GetReservedFrameCount() const = 0;
};
