// DSP: the simulated image-processing engine. It answers the engine commands from the scenario's
// geometry instead of from pixels: command 105 takes the loop and traffic-light configuration
// (SEngineConfig), 107 turns one camera frame into loop occupancies and the colour of traffic
// light 1 (SEngineResult) and refreshes the per-frame grey JPEG, 108 measures the focus of a live-
// image window, 116 takes overlay lines and ignores them. Commands read their input from and leave
// their output in one shared command buffer.
//
// Every command and every reader of the engine's state runs under the engine's recursive lock; a
// caller that fills the command buffer, runs a command and reads its output holds GetLock() across
// all three (or uses ProcessFrame, which does). The lock passes to its waiters in the order they
// came, so the frame thread, which takes it back to back, cannot keep the others out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "CDib.h"
#include "SEngineConfig.h"
#include "SEngineResult.h"
#include "SLoopLimits.h"
#include "aCriticalSection.h"

class CFrameStatus;
class IEngineHost;
struct SCameraBuffer;
struct SCarStatus;

class DSP {
public:
    static constexpr int32_t kCommandBufferSize = 5039872;
    static constexpr int32_t kConfigureLoops = 105;
    static constexpr int32_t kTerminate = 106;
    static constexpr int32_t kProcessFrame = 107;
    static constexpr int32_t kLiveImage = 108;
    static constexpr int32_t kOverlayText = 116;

    static constexpr int32_t kImageWidth = 640;
    static constexpr int32_t kImageHeight = 480;
    static constexpr int32_t kLargeWidth = 2560;
    static constexpr int32_t kLargeHeight = 1920;
    static constexpr int32_t kLaneCentre = 515;        // in 640 x 480 columns
    static constexpr int32_t kRedLampX = 620;          // the simulated light's red lamp
    static constexpr int32_t kRedLampY = 38;
    static constexpr int32_t kRedLampTolerance = 20;
    static constexpr int32_t kLiveWindowWidth = 160;
    static constexpr int32_t kLiveWindowHeight = 120;
    static constexpr int32_t kOverlaySlotSize = 255;
    static constexpr int32_t kOverlayFirstSlot = 4;

    // A polygon of the loop clipping. Unused slots hold kEmptyVertex in both coordinates. Two
    // clips of a quadrilateral need at most 16 slots, whatever its shape.
    static constexpr int32_t kMaxVertices = 16;
    static constexpr int32_t kEmptyVertex = 3000;
    struct SPolygon {
        int32_t x[kMaxVertices];
        int32_t y[kMaxVertices];
        SPolygon();
        int32_t Count() const;
        bool Append(int32_t vertexX, int32_t vertexY);
    };
    enum ClipSide { kKeepLeft = 0, kKeepRight = 1 };

    // The 28-byte block of command 108. On output x1 holds the focus value.
    struct SLiveImageBlock {
        int32_t x1;
        int32_t x2;
        int32_t y1;
        int32_t y2;
        uint8_t zoom;
        uint8_t unused[3];
        int32_t smallBuffer;   // not used by the simulated engine; 0
        int32_t callerWord;    // not used by the simulated engine
    };

    // Loop vehicle lengths in millimetres by car kind: cars, vans, trucks.
    static int32_t GetKindLength(int32_t kind);

    // host (borrowed) must outlive the engine.
    explicit DSP(IEngineHost* host);
    DSP(const DSP&) = delete;
    DSP& operator=(const DSP&) = delete;
    virtual ~DSP();

    virtual aCriticalSection& GetLock() { return lock_; }
    // A word nothing sets (0); read by the overlay-text path only.
    virtual int32_t GetEngineWord() const { return 0; }
    // Size of the frame JPEG of the last command 107, 0 when there is none.
    virtual int32_t GetJpegSize() const;
    // Makes the (zeroed) command buffer and the three images, resets the vehicle lengths to -1 and
    // stores the word; false, with an Error line, when memory cannot be had.
    virtual bool Initialize(int32_t word);
    // Frees the frame JPEG and the command buffer; commands are refused afterwards.
    virtual void Release();
    // Runs command code on the command buffer; input and output sizes are bytes of the buffer the
    // command may read and write. False, with an Error line, when the engine is not initialised,
    // a size lies outside the buffer or is short of the command's block, or the command refused
    // its input (105: bad configuration; 107: bad buffer index). Other codes do nothing.
    virtual bool ExecCommand(int32_t code, int32_t inputSize, int32_t outputSize, int32_t reserved);

    // The command buffer (null before Initialize); touch it only while holding GetLock().
    uint8_t* GetCommandBuffer() { return commandBuffer_.get(); }

    // Command 107 for the camera buffer, its 264-byte result copied out, all under the lock.
    bool ProcessFrame(int32_t bufferIndex, SEngineResult& result);

    // The camera buffer of the frame last given to command 107, null before the first.
    SCameraBuffer* GetCurrentBuffer();
    int32_t GetCurrentBufferIndex() const;
    // Enlarges the camera buffer's 640 x 480 colour picture four times into the large image; false,
    // with an Error line, for a buffer outside the pool or a picture that is not 640 x 480 x 24.
    bool UpscaleFrame(int32_t bufferIndex);
    int32_t GetLargeImageSource() const;

    // The length in millimetres of the vehicle last placed on the loop; -1 before any and outside
    // 0..14.
    int32_t GetVehicleLength(int32_t position) const;

    int32_t GetLoopCount() const;
    int32_t GetTrafficLightCount() const;
    // False outside 0 .. loop count - 1.
    bool GetLoopLimits(int32_t position, SLoopLimits& limits) const;
    // True when a configured red lamp lies where the simulated light shows its red lamp; only then
    // does command 107 report red.
    bool HasRedLampDetection() const;
    // The live-image window of the last command 108, rows counted from the bottom of the picture.
    void GetLiveWindow(int32_t& left, int32_t& right, int32_t& top, int32_t& bottom) const;
    bool IsZoom() const;
    // A copy of the frame JPEG of the last command 107; false when there is none.
    bool CopyJpeg(std::unique_ptr<uint8_t[]>& bytes, int32_t& length) const;
    // The working images; touch them only while holding GetLock().
    CDib& GetGreyImage() { return grey_; }
    CDib& GetColourImage() { return colour_; }
    CDib& GetLargeImage() { return large_; }

    // One Sutherland-Hodgman step against the vertical line x = line.
    static void ClipPolygon(const SPolygon& polygon, int32_t line, ClipSide side, SPolygon& output);
    // Smallest y of the used vertices, 1944 without any; largest, 0 without any.
    static int32_t MinPolygonY(const SPolygon& polygon);
    static int32_t MaxPolygonY(const SPolygon& polygon);
    // The focus measure of the window (memory rows of the 8-bit image); 0 for a window of less
    // than 8 x 8 pixels or one that leaves the image.
    static int32_t CalculateFocus(const CDib& grey, int32_t left, int32_t top, int32_t right, int32_t bottom);

protected:
    // Command 105 on the block; false, with an Error line and the old configuration kept, when the
    // block asks for more than 15 loops, 3 lights or 5 lamps, or a loop leaves the image.
    bool ConfigureLoops(SEngineConfig& config);
    // Command 107 on the block.
    bool HandleFrame(SEngineResult& result);
    void CalculateLoopOccupancy(SEngineResult& result, const CFrameStatus& status);
    // Command 108 on the block.
    void LiveImage(SLiveImageBlock& block);
    // Command 116 on the block of inputSize bytes; returns the number of lines read.
    int32_t ReadOverlayLines(const uint8_t* block, int32_t inputSize) const;
    // Replaces the frame JPEG by the imaging tools' JPEG of the current camera buffer (grey, of its
    // live-image window when zoomed) at the quality.
    void MakeFrameJpeg(int32_t quality);

private:
    struct SLamp {
        int32_t type = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t radius = 0;
    };
    struct SLight {
        int32_t lampCount = 0;
        SLamp lamps[SEngineLight::kLampCount];
    };

    bool CheckConfiguration(const SEngineConfig& config) const;
    bool LoopLimitsOf(const SEngineLoopRegion& region, int32_t width, int32_t height, SLoopLimits& limits) const;
    void TakeLights(const SEngineConfig& config);
    void OccupyLoop(int32_t loop, const SCarStatus& car, bool moving, int32_t height, SEngineLoopResult& entry);

    IEngineHost* host_;
    mutable aCriticalSection lock_;
    int32_t word_;
    std::unique_ptr<uint8_t[]> commandBuffer_;
    int32_t loopCount_;
    int32_t lightCount_;
    SEngineLoopRegion loops_[SEngineConfig::kLoopCount];   // scaled to the background
    SLoopLimits loopLimits_[SEngineConfig::kLoopCount];
    SLight lights_[SEngineConfig::kLightCount];
    bool redLampDetection_;
    int32_t backgroundHeight_;                            // taken at command 105
    int32_t carHeights_[SLoopLimits::kKinds];
    int32_t vehicleLengths_[SEngineConfig::kLoopCount];
    int32_t currentBufferIndex_;
    int32_t largeImageSource_;
    bool frameSeen_;                                       // a frame reached the grey image
    int32_t liveLeft_;
    int32_t liveRight_;
    int32_t liveTop_;
    int32_t liveBottom_;
    bool zoom_;
    std::unique_ptr<uint8_t[]> jpeg_;
    int32_t jpegSize_;
    CDib grey_;
    CDib colour_;
    CDib large_;
};

static_assert(sizeof(DSP::SLiveImageBlock) == 28, "live-image block is 28 bytes");
static_assert(offsetof(DSP::SLiveImageBlock, zoom) == 16, "zoom flag at 16");
static_assert(offsetof(DSP::SLiveImageBlock, smallBuffer) == 20, "small buffer word at 20");
