// CFrame: one reference-counted camera frame: its id, capture time, the camera buffer it wraps and
// the simulated engine's result for it. The camera, the frame processor's queue, the latest-frame
// slot and incidences each hold their own reference. At most 24 frames may be reserved for
// incidences in the whole process.
#pragma once

#include <cstdint>

#include "ICollectionItem.h"
#include "SEngineResult.h"

class CImageVersion;
class CIncidence;
class CSimu;
class DSP;
class IFrameBufferOwner;
class IImagingHost;
struct SFrameBuffer;

class CFrame : public ICollectionItem {
public:
    static constexpr int32_t kMaxReservedFrames = 24;
    static constexpr int32_t kMaxFrameId = 999999999;

    // Takes the next frame id; the frame starts with one reference, its creator's. The buffer, when
    // given, goes back to its owner when the frame is destroyed.
    CFrame(int64_t time, IFrameBufferOwner* owner = nullptr, SFrameBuffer* buffer = nullptr);

    int32_t GetId() const override { return id_; }
    int64_t GetTime() const { return time_; }
    bool IsReserved() const { return reserved_; }
    IFrameBufferOwner* GetCamera() const { return camera_; }
    SFrameBuffer* GetBuffer() const { return buffer_; }

    const SEngineResult& GetEngineResult() const { return engineResult_; }
    SEngineResult& GetEngineResult() { return engineResult_; }
    void SetEngineResult(const SEngineResult& result) { engineResult_ = result; }

    // Counts the frame among the reserved frames (once) and adds a reference for the caller; false,
    // nothing changed, when the frame is not reserved yet and 24 frames already are.
    bool ReserveImage();

    // Runs the engine's frame command on this frame's buffer and keeps the 264-byte result; while
    // the scenario (may be null) has a zoom request, the loop results and colours read empty. False,
    // the result left cleared (not computed), when the frame has no buffer or the engine refuses
    // it. Frame processor's thread.
    bool ProcessDsp(DSP& engine, CSimu* simu);
    // The flag word of the last frame run through the engine: 1 when occupancy was computed.
    static int32_t GetEngineFlag();

    // The incidence's large picture of this frame (picture index from 0 of count): the frame
    // enlarged to 2560 x 1920, its overlay lines handed to the engine, encoded at the unit's
    // quality and given the comment segments. A new picture for the caller, or null (logged) when
    // it cannot be made. Incidence task's thread; the first form uses the process-wide host.
    CImageVersion* CreateLargeImage(CIncidence* incidence, int32_t index, int32_t count);
    CImageVersion* CreateLargeImage(CIncidence* incidence, int32_t index, int32_t count, IImagingHost& host);

    // Frames counted as reserved in the whole process.
    static int32_t GetReservedCount();
    // The id the next frame takes is the one after this (tests set it).
    static void SetLastFrameId(int32_t id);

protected:
    ~CFrame() override;

private:
    // Hands the buffer back and stops counting the frame as reserved.
    void ReleaseImage();

    int32_t id_;
    int64_t time_;
    bool reserved_;
    IFrameBufferOwner* camera_;
    SFrameBuffer* buffer_;
    SEngineResult engineResult_;
};
