// CCamera: the unit's synthetic camera. Paints each frame from bitmap assets: a background (the
// road or the street), the traffic light in the scenario's colour (Dunmarrow products) and the cars
// of the scenario's next frame status, into one of a fixed pool of buffers, at most one frame per
// 76 ms. A captured frame holds its buffer until the frame is destroyed.
//
// Capture runs on the photographer's thread only; ReleaseBuffer on whichever thread releases a
// frame last; GetBuffer and GetCurrentIndex from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "CDib.h"
#include "CFrame.h"
#include "IFrameBufferOwner.h"
#include "SCameraBuffer.h"
#include "aCriticalSection.h"
#include "aList.h"
#include "aString.h"

class CFrameStatus;
class ICameraHost;
struct SCarStatus;
struct SFrameBuffer;

class CCamera : public IFrameBufferOwner {
public:
    // Enough buffers that a capture always finds one even while the most frames that incidences may
    // reserve are alive, the frame processor's 11 pending frames are queued and it holds its latest.
    static constexpr int32_t kBufferCount = CFrame::kMaxReservedFrames + 13;
    static constexpr int32_t kCarKinds = 6;
    static constexpr int32_t kFrameRate = 13;       // frames per second
    static constexpr int32_t kCapturePeriod = 76;   // milliseconds between captures
    static constexpr int32_t kBackgroundWidth = 640;
    static constexpr int32_t kBackgroundHeight = 480;

    // host (borrowed) must outlive the camera.
    explicit CCamera(ICameraHost* host);
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;
    // Every frame must be gone before the camera: a frame released later would return its buffer
    // to freed memory (the unit destroys the camera last).
    ~CCamera() override;

    virtual int32_t GetFrameRate() const { return kFrameRate; }
    // Loads the assets from the host's data folder and makes the buffers; false, with an Error
    // line, when a bitmap is missing, unreadable or of the wrong kind, or the scenario has no frame.
    virtual bool Initialize();
    // Deletes every loaded bitmap; captures return null afterwards.
    virtual void Terminate();
    // Paces to one frame per 76 ms, then paints the next frame status into a free buffer and
    // returns the new frame with one reference (the caller's); null when no buffer is free or the
    // camera is not initialised.
    virtual CFrame* Capture();
    // The frame processor's two per-frame notifications; the synthetic camera has nothing to do.
    virtual void NotifyFrame(CFrame* frame, int32_t bufferIndex);
    virtual void NotifyFrameDone(CFrame* frame);
    // Takes the buffer record of a destroyed frame (and frees it); the next capture reuses the
    // buffer.
    void ReleaseBuffer(SFrameBuffer* buffer) override;

    // The buffer entry, or null outside 0 .. kBufferCount - 1.
    SCameraBuffer* GetBuffer(int32_t index);
    // Size of the kind's bitmap; another kind logs "Undefined CarType" and gives -1 (height) or
    // the width of kind 0 (width).
    int32_t GetCarWidth(int32_t kind) const;
    int32_t GetCarHeight(int32_t kind) const;
    // Size of the backgrounds (both are 640 x 480), 0 before initialisation.
    int32_t GetBackgroundWidth() const { return backgroundWidth_; }
    int32_t GetBackgroundHeight() const { return backgroundHeight_; }

    // The frame status drawn into the last captured frame, -1 before the first capture.
    int32_t GetCurrentIndex() const { return currentIndex_.load(); }
    int32_t GetFrameStatusCount() const { return frameStatusCount_; }
    // After the first capture: true when the street bitmap is the background, false for the road
    // (the first detector is a speed detector).
    bool IsStreetBackground() const { return streetBackground_; }
    // Where the traffic light is drawn (its top left corner, rows from the top).
    int32_t GetTrafficLightX() const { return trafficLightX_; }
    int32_t GetTrafficLightY() const { return trafficLightY_; }
    // Frames captured and not yet destroyed.
    int32_t GetLiveFrameCount() const { return liveFrames_.load(); }
    // Buffers free for the next capture (photographer's thread).
    int32_t GetFreeBufferCount() const { return freeBuffers_.GetCount(); }

private:
    bool LoadBackground(const char* name, std::unique_ptr<CDib>& bitmap);
    bool LoadTrafficLights();
    bool LoadCars();
    bool LoadCar(const aString& path, std::unique_ptr<CDib>& loaded, std::unique_ptr<CDib>& mirrored);
    enum LoadResult { kLoaded, kNotOpened, kNotRead };
    // Opens the file "rb" and reads it into a new bitmap.
    static LoadResult LoadBitmap(const aString& path, std::unique_ptr<CDib>& bitmap);
    static bool HasDepth(const CDib& bitmap, const aString& path, const char* what);
    void FreeBitmaps();
    aString ImagePath(const char* name) const;

    void ReclaimReleasedBuffers();
    void Pace();
    const CDib* ChooseBackground();
    const CFrameStatus* NextFrameStatus();
    void DrawTrafficLight(const CFrameStatus& status, CDib& image) const;
    void DrawCar(const SCarStatus& car, CDib& image) const;
    void StampTime(const CFrameStatus& status, SFrameBuffer& record);

    ICameraHost* host_;
    int32_t frameStatusCount_;
    std::atomic<int32_t> currentIndex_;
    bool hasLastCapture_;
    uint32_t lastCapture_;  // tick count of the last capture
    int32_t trafficLightX_;
    int32_t trafficLightY_;
    int32_t backgroundWidth_;
    int32_t backgroundHeight_;
    bool backgroundChosen_;
    bool streetBackground_;
    bool initialized_;
    bool showsTrafficLight_;
    std::unique_ptr<SCameraBuffer[]> buffers_;
    aList<int32_t> freeBuffers_;  // photographer's thread only
    std::unique_ptr<CDib> cars_[kCarKinds];
    std::unique_ptr<CDib> mirroredCars_[kCarKinds];  // row r is row height - 1 - r of the loaded one
    std::unique_ptr<CDib> road_;
    std::unique_ptr<CDib> street_;
    enum { kLightNone, kLightRed, kLightGreen, kLightAmber, kLightBitmaps };
    std::unique_ptr<CDib> trafficLights_[kLightBitmaps];
    // The capture time of the last frame (seconds, milliseconds), -1 before the first.
    int64_t stampSeconds_;
    int64_t stampMilliseconds_;
    std::atomic<int32_t> liveFrames_;
    aCriticalSection lock_;             // guards released_ and GetBuffer
    aList<SFrameBuffer*> released_;     // owned
};
