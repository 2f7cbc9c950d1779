/*
 * Runs the simulated detection engine, whose commands take their input from one shared command
 * buffer and leave their output there. Configuration turns each loop into a vertical range per car
 * kind; a frame command then compares the simulated cars with those ranges and makes the frame's
 * JPEG, which also fills the grey image that the live-image focus is measured on. So Initialize
 * comes first, then a configuration, then frames, and a focus needs an earlier frame. One lock
 * guards all of this state, and methods that hold it call others that take it again, so its owner
 * must be able to re-enter it.
 */
#include "DSP.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "CFrameStatus.h"
#include "CImagingToolsProxy.h"
#include "CSimu.h"
#include "IEngineHost.h"
#include "PixelLoops.h"
#include "SCameraBuffer.h"
#include "SCarStatus.h"
#include "aLog.h"
#include "aScopedLock.h"

namespace {

// Starting value of MinPolygonY, and therefore its answer for a polygon without vertices.
constexpr int32_t kNoVertexMinY = 1944;

int32_t ClampToInt32(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The colour word of the result for a frame status's light colour.
int32_t ColourWord(int32_t lightColour)
{
    switch (lightColour) {
    case CFrameStatus::LC_RED: return 1;
    case CFrameStatus::LC_GREEN: return 2;
    case CFrameStatus::LC_AMBER: return 3;
    // Zero is also what CalculateLoopOccupancy reports for a red light that no lamp watches, so a
    // reader of the result can't tell the two apart.
    default: return 0;
    }
}

// Each of the width 24-bit pixels of in four times over in out.
KIT_PIXEL_LOOP void EnlargeRow(const uint8_t* in, uint8_t* out, int32_t width)
{
    // The ranges cover the whole row: at a width of 640, 1920 bytes are read and 7680 written.
    PixelLoops::NoteRead(in, static_cast<size_t>(width) * 3);
    PixelLoops::NoteWrite(out, static_cast<size_t>(width) * 12);
    for (int32_t column = 0; column < width; ++column) {
        const uint8_t* pixel = in + column * 3;
        uint8_t* block = out + column * 12;
        for (int32_t copy = 0; copy < 12; copy += 3) {
            block[copy] = pixel[0];
            block[copy + 1] = pixel[1];
            block[copy + 2] = pixel[2];
        }
    }
}

// Both far edges count as inside, so x may equal the image width. These are corner coordinates,
// not pixel indexes, and must not be used to address a pixel.
bool IsPointInImage(int32_t x, int32_t y)
{
    return x >= 0 && x <= DSP::kImageWidth && y >= 0 && y <= DSP::kImageHeight;
}

}  // namespace

// Count finds the end of the list by the empty marker in x, so unused slots must hold it from the
// start.
DSP::SPolygon::SPolygon()
{
    for (int32_t i = 0; i < kMaxVertices; ++i)
        x[i] = y[i] = kEmptyVertex;
}

int32_t DSP::SPolygon::Count() const
{
    int32_t count = 0;
    while (count < kMaxVertices && x[count] != kEmptyVertex)
        ++count;
    return count;
}

// A full polygon drops the vertex and answers false. Vertices go in without gaps, because Count
// stops at the first empty slot.
bool DSP::SPolygon::Append(int32_t vertexX, int32_t vertexY)
{
    int32_t count = Count();
    if (count >= kMaxVertices)
        return false;
    x[count] = vertexX;
    y[count] = vertexY;
    return true;
}

// Length in millimetres recorded for a loop when a car of this kind covers it; kinds come in pairs
// of equal length, and an unknown kind gives -1.
int32_t DSP::GetKindLength(int32_t kind)
{
    static const int32_t kLengths[SLoopLimits::kKinds] = {6000, 6000, 8000, 8000, 12000, 12000};
    return kind >= 0 && kind < SLoopLimits::kKinds ? kLengths[kind] : -1;
}

DSP::DSP(IEngineHost* host)
    : host_(host), lock_(aCriticalSection::Handover::kArrival), word_(0), loopCount_(0), lightCount_(0),
      redLampDetection_(false), backgroundHeight_(0), currentBufferIndex_(-1), largeImageSource_(-1),
      frameSeen_(false), liveLeft_(0), liveRight_(0), liveTop_(0), liveBottom_(0), zoom_(false), jpegSize_(0)
{
    std::memset(loops_, 0, sizeof(loops_));
    // A height of -1 makes OccupyLoop skip the kind until a configuration has read the real
    // heights from the host.
    for (int32_t kind = 0; kind < SLoopLimits::kKinds; ++kind)
        carHeights_[kind] = -1;
    for (int32_t loop = 0; loop < SEngineConfig::kLoopCount; ++loop)
        vehicleLengths_[loop] = -1;
}

DSP::~DSP() = default;

int32_t DSP::GetJpegSize() const
{
    // A new frame may replace the JPEG once the lock is released, so use the length CopyJpeg
    // returns with its bytes rather than this one.
    aScopedLock lock(lock_);
    return jpegSize_;
}

bool DSP::Initialize(int32_t word)
{
    aScopedLock lock(lock_);
    word_ = word;
    for (int32_t loop = 0; loop < SEngineConfig::kLoopCount; ++loop)
        vehicleLengths_[loop] = -1;
    // Zero-filled, and null instead of an exception when memory runs out. The existence of this
    // buffer is what the other methods test to see whether the engine is initialised.
    commandBuffer_.reset(new (std::nothrow) uint8_t[kCommandBufferSize]());
    if (!commandBuffer_) {
        aLog::Error("DSP: Can't make the command buffer of %d bytes", kCommandBufferSize);
        return false;
    }
    if (!grey_.Create(kImageHeight, kImageWidth, 8) || !colour_.Create(kImageHeight, kImageWidth, 24) ||
        !large_.Create(kLargeHeight, kLargeWidth, 24)) {
        aLog::Error("DSP: Can't make the working images");
        // Dropping the buffer again makes later commands refuse to run instead of working on
        // missing images.
        commandBuffer_.reset();
        return false;
    }
    return true;
}

void DSP::Release()
{
    // Pointers from GetCommandBuffer die here, so a caller must hold the lock for as long as it
    // uses one. The configuration and the working images stay.
    aScopedLock lock(lock_);
    jpeg_.reset();
    jpegSize_ = 0;
    commandBuffer_.reset();
}

bool DSP::ExecCommand(int32_t code, int32_t inputSize, int32_t outputSize, int32_t reserved)
{
    (void)reserved;
    aScopedLock lock(lock_);
    if (!commandBuffer_) {
        aLog::Error("DSP: Command %d refused: the engine is not initialised", code);
        return false;
    }
    // The handlers copy whole structs whatever the output size says; that size is checked for its
    // range and not used further.
    if (inputSize < 0 || inputSize > kCommandBufferSize || outputSize < 0 || outputSize > kCommandBufferSize) {
        aLog::Error("DSP: Command %d refused: sizes %d and %d lie outside the %d-byte command buffer", code,
                    inputSize, outputSize, kCommandBufferSize);
        return false;
    }
    switch (code) {
    case kConfigureLoops: {
        if (inputSize < static_cast<int32_t>(sizeof(SEngineConfig))) {
            aLog::Error("DSP: Command 105 refused: %d input bytes, the configuration has %d", inputSize,
                        static_cast<int32_t>(sizeof(SEngineConfig)));
            return false;
        }
        SEngineConfig config;
        // The struct is copied out and back rather than cast in place, so the handler works on a
        // properly aligned object.
        std::memcpy(&config, commandBuffer_.get(), sizeof(config));
        bool configured = ConfigureLoops(config);
        // Copied back after a refusal too, so that the caller finds initialized at 0.
        std::memcpy(commandBuffer_.get(), &config, sizeof(config));
        return configured;
    }
    case kProcessFrame: {
        // The flag word has two roles: it brings in the camera buffer index and takes out whether
        // occupancy was computed.
        SEngineResult result;
        std::memcpy(&result, commandBuffer_.get(), sizeof(result));
        bool handled = HandleFrame(result);
        std::memcpy(commandBuffer_.get(), &result, sizeof(result));
        return handled;
    }
    case kLiveImage: {
        if (inputSize < static_cast<int32_t>(sizeof(SLiveImageBlock))) {
            aLog::Error("DSP: Command 108 refused: %d input bytes, the live-image block has %d", inputSize,
                        static_cast<int32_t>(sizeof(SLiveImageBlock)));
            return false;
        }
        SLiveImageBlock block;
        std::memcpy(&block, commandBuffer_.get(), sizeof(block));
        // The command succeeds even for a window outside the picture or before the first frame;
        // the focus is then 0.
        LiveImage(block);
        std::memcpy(commandBuffer_.get(), &block, sizeof(block));
        return true;
    }
    case kOverlayText:
        // The size check above keeps this scan inside the buffer. The number of lines found does
        // not affect the answer.
        ReadOverlayLines(commandBuffer_.get(), inputSize);
        return true;
    // An unknown code counts as success and leaves the buffer untouched.
    default:
        return true;
    }
}

bool DSP::ProcessFrame(int32_t bufferIndex, SEngineResult& result)
{
    aScopedLock lock(lock_);
    // Tested here as well as in ExecCommand because the next step already writes into the buffer.
    if (!commandBuffer_) {
        aLog::Error("DSP: Command 107 refused: the engine is not initialised");
        return false;
    }
    // Just the flag word is set; the rest still holds what the last command left. When the flag
    // comes back 0, the loop and light fields are such leftovers and must not be read as a result.
    std::memcpy(commandBuffer_.get() + offsetof(SEngineResult, flag), &bufferIndex, sizeof(bufferIndex));
    bool handled = ExecCommand(kProcessFrame, sizeof(SEngineResult), sizeof(SEngineResult), 0);
    std::memcpy(&result, commandBuffer_.get(), sizeof(result));
    return handled;
}

// ---- command 105 ----

bool DSP::CheckConfiguration(const SEngineConfig& config) const
{
    // The counts are checked before they serve as bounds for the fixed arrays below and in
    // TakeLights.
    if (config.loopCount < 0 || config.loopCount > SEngineConfig::kLoopCount) {
        aLog::Error("DSP: Configuration refused: %d loops, at most %d", config.loopCount, SEngineConfig::kLoopCount);
        return false;
    }
    if (config.lightCount < 0 || config.lightCount > SEngineConfig::kLightCount) {
        aLog::Error("DSP: Configuration refused: %d traffic lights, at most %d", config.lightCount,
                    SEngineConfig::kLightCount);
        return false;
    }
    for (int32_t light = 0; light < config.lightCount; ++light) {
        int32_t lamps = config.lights[light].lampCount;
        if (lamps < 0 || lamps > SEngineLight::kLampCount) {
            aLog::Error("DSP: Configuration refused: traffic light %d has %d lamps, at most %d", light + 1, lamps,
                        SEngineLight::kLampCount);
            return false;
        }
    }
    for (int32_t loop = 0; loop < config.loopCount; ++loop) {
        const SEngineLoopRegion& r = config.loops[loop];
        const int32_t xs[4] = {r.x1, r.x2, r.x3, r.x4};
        const int32_t ys[4] = {r.y1, r.y2, r.y3, r.y4};
        for (int32_t point = 0; point < 4; ++point) {
            // Lamp positions get no such check, which is why TakeLights subtracts them in 64 bits.
            if (!IsPointInImage(xs[point], ys[point])) {
                aLog::Error("DSP: Configuration refused: loop %d point %d (%d,%d) lies outside the %d x %d image",
                            loop, point + 1, xs[point], ys[point], kImageWidth, kImageHeight);
                return false;
            }
        }
    }
    return true;
}

bool DSP::LoopLimitsOf(const SEngineLoopRegion& region, int32_t width, int32_t height, SLoopLimits& limits) const
{
    // Scales the region to background pixels, cuts out the strip of lane that a car of each kind
    // fills, and keeps the strip's smallest and largest y. Cars move along y, so these two numbers
    // are all OccupyLoop needs.
    const int32_t xs[4] = {region.x1, region.x2, region.x3, region.x4};
    const int32_t ys[4] = {region.y1, region.y2, region.y3, region.y4};
    SPolygon polygon;
    int32_t smallestX = width;
    int32_t largestX = 0;
    for (int32_t point = 0; point < 4; ++point) {
        // Multiplying before dividing keeps the fraction: x 161 on a background 1000 wide gives
        // 161 * 1000 / 640 = 251.
        int32_t x = static_cast<int32_t>(static_cast<int64_t>(xs[point]) * width / kImageWidth);
        int32_t y = static_cast<int32_t>(static_cast<int64_t>(ys[point]) * height / kImageHeight);
        polygon.Append(x, y);
        smallestX = std::min(smallestX, x);
        largestX = std::max(largestX, x);
    }
    const int32_t centre = static_cast<int32_t>(static_cast<int64_t>(width) * kLaneCentre / kImageWidth);
    for (int32_t kind = 0; kind < SLoopLimits::kKinds; ++kind) {
        // A pair of -1 means that this kind never covers the loop, and it stays when one of the
        // tests below skips the kind.
        limits.lowest[kind] = limits.highest[kind] = -1;
        int32_t carWidth = host_->GetCarWidth(kind);
        if (carWidth <= 0)
            continue;
        int32_t half = carWidth / 2;
        // Quick way out for a loop wholly beside the car. One that merely touches the car's edge
        // passes this test and is emptied by the clipping.
        if (centre + half < smallestX || centre - half > largestX)
            continue;
        SPolygon leftPart;
        SPolygon band;
        // Two cuts make the strip: first everything left of the car's right edge, then of that
        // everything right of its left edge.
        ClipPolygon(polygon, centre + half, kKeepLeft, leftPart);
        ClipPolygon(leftPart, centre - half, kKeepRight, band);
        // A band that only touches the loop leaves nothing: the kind never covers it.
        if (band.Count() == 0)
            continue;
        limits.lowest[kind] = MinPolygonY(band);
        limits.highest[kind] = MaxPolygonY(band);
    }
    return true;
}

void DSP::TakeLights(const SEngineConfig& config)
{
    bool anyRed = false;
    bool detected = false;
    for (int32_t light = 0; light < SEngineConfig::kLightCount; ++light) {
        // Lights beyond the configured count are reset too, so nothing of an earlier configuration
        // survives.
        lights_[light] = SLight();
        if (light >= config.lightCount)
            continue;
        lights_[light].lampCount = config.lights[light].lampCount;
        for (int32_t lamp = 0; lamp < config.lights[light].lampCount; ++lamp) {
            const SEngineLamp& in = config.lights[light].lamps[lamp];
            SLamp& out = lights_[light].lamps[lamp];
            out.type = in.type;
            out.x = in.x;
            out.y = in.y;
            out.radius = in.radius;
            if (in.type != 1)
                continue;
            anyRed = true;
            // One red lamp within the tolerance on both axes is enough for the whole
            // configuration; each red lamp elsewhere logs a warning. A distance equal to the
            // tolerance is already too far.
            if (std::abs(static_cast<int64_t>(in.x) - kRedLampX) < kRedLampTolerance &&
                std::abs(static_cast<int64_t>(in.y) - kRedLampY) < kRedLampTolerance) {
                detected = true;
            } else {
                aLog::Warning("Simulation > Red traffic light no has detection, simulator red light coords (%d,%d)",
                              kRedLampX, kRedLampY);
            }
        }
    }
    // Without this, CalculateLoopOccupancy reports a red light as 0. A configuration with no red
    // lamp ends up the same way.
    redLampDetection_ = anyRed && detected;
}

bool DSP::ConfigureLoops(SEngineConfig& config)
{
    // Cleared first so that every refusal below returns it as 0.
    config.initialized = 0;
    if (!CheckConfiguration(config))
        return false;
    const int32_t width = host_->GetBackgroundWidth();
    const int32_t height = host_->GetBackgroundHeight();
    if (width <= 0 || height <= 0 || width > CDib::kMaxDimension || height > CDib::kMaxDimension) {
        aLog::Error("DSP: Configuration refused: the background is %d x %d pixels", width, height);
        return false;
    }
    // Limits are worked out in a local array and members change after the last check, so a refused
    // configuration leaves the previous one in force.
    SLoopLimits limits[SEngineConfig::kLoopCount];
    for (int32_t loop = 0; loop < config.loopCount; ++loop)
        LoopLimitsOf(config.loops[loop], width, height, limits[loop]);

    loopCount_ = config.loopCount;
    lightCount_ = config.lightCount;
    // The limits are in pixels of this background, so the height is kept with them. If the
    // background or the car sizes change, the loops must be configured again.
    backgroundHeight_ = height;
    for (int32_t kind = 0; kind < SLoopLimits::kKinds; ++kind)
        carHeights_[kind] = host_->GetCarHeight(kind);
    // Slots past the count are cleared. The vehicle lengths are not touched here; Initialize
    // resets those.
    for (int32_t loop = 0; loop < SEngineConfig::kLoopCount; ++loop) {
        loops_[loop] = loop < loopCount_ ? config.loops[loop] : SEngineLoopRegion{0, 0, 0, 0, 0, 0, 0, 0};
        loopLimits_[loop] = loop < loopCount_ ? limits[loop] : SLoopLimits();
    }
    TakeLights(config);
    config.initialized = 1;
    return true;
}

// ---- polygons ----

void DSP::ClipPolygon(const SPolygon& polygon, int32_t line, ClipSide side, SPolygon& output)
{
    // Clearing comes before the input is read, so output must not be the same object as polygon.
    output = SPolygon();
    const int32_t count = polygon.Count();
    // Strict on both sides: a vertex on the line counts as outside, which is what leaves a merely
    // touching polygon empty.
    auto inside = [line, side](int32_t x) { return side == kKeepLeft ? x < line : x > line; };
    auto crossing = [line](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        if (x2 == x1)
            return y1;
        // Where the edge meets the line: from (100,0) to (300,200) with the line at 150, y is 0 +
        // 50 * 200 / 200 = 50.
        return static_cast<int32_t>(y1 + static_cast<int64_t>(line - x1) * (y2 - y1) / (x2 - x1));
    };
    for (int32_t i = 0; i < count; ++i) {
        // Each step handles the edge from the previous vertex to this one; the first vertex pairs
        // with the last, which closes the polygon.
        const int32_t previous = i == 0 ? count - 1 : i - 1;
        const int32_t x1 = polygon.x[i], y1 = polygon.y[i];
        const int32_t x2 = polygon.x[previous], y2 = polygon.y[previous];
        if (inside(x1)) {
            // The edge enters the kept side, so the crossing goes in before the vertex to keep the
            // outline in order.
            if (!inside(x2))
                output.Append(line, crossing(x1, y1, x2, y2));
            output.Append(x1, y1);
        } else if (inside(x2)) {
            // The edge leaves the kept side, so the crossing stands in for the vertex that is
            // dropped.
            output.Append(line, crossing(x1, y1, x2, y2));
        }
    }
}

int32_t DSP::MinPolygonY(const SPolygon& polygon)
{
    int32_t lowest = kNoVertexMinY;
    for (int32_t i = 0; i < polygon.Count(); ++i)
        lowest = std::min(lowest, polygon.y[i]);
    return lowest;
}

int32_t DSP::MaxPolygonY(const SPolygon& polygon)
{
    // Zero is also the answer for an empty polygon. Checked loop corners are never negative, so it
    // can't hide a real value.
    int32_t highest = 0;
    for (int32_t i = 0; i < polygon.Count(); ++i)
        highest = std::max(highest, polygon.y[i]);
    return highest;
}

// ---- command 107 ----

bool DSP::HandleFrame(SEngineResult& result)
{
    // Read before the flag is overwritten; after that the index lives on in currentBufferIndex_,
    // where MakeFrameJpeg finds it.
    const int32_t index = result.flag;
    SCameraBuffer* buffer = host_->GetCameraBuffer(index);
    if (buffer == nullptr) {
        aLog::Error("DSP: Command 107 refused: camera buffer %d does not exist", index);
        result.flag = 0;
        return false;
    }
    currentBufferIndex_ = index;
    // The flag word says whether occupancy was computed; it never keeps the buffer index.
    result.flag = 0;
    CSimu* simu = host_->GetSimu();
    // While the simulation is paused or a zoom is requested, occupancy is skipped and the flag
    // stays 0, but the JPEG is still made.
    if (simu != nullptr && !simu->IsPaused() && !simu->GetZoomRequest()) {
        const CFrameStatus* status = simu->GetFrameStatus(buffer->frameStatusIndex);
        if (status != nullptr) {
            result.flag = 1;
            CalculateLoopOccupancy(result, *status);
        } else {
            aLog::Warning("DSP: Camera buffer %d shows no frame status (%d)", index, buffer->frameStatusIndex);
        }
    }
    if (simu != nullptr)
        simu->CheckZoomRequest();
    MakeFrameJpeg(host_->GetCompressionQuality());
    if (simu != nullptr)
        simu->SendSnapshot();
    // A missing frame status or a failed JPEG does not fail the command; they show in the flag and
    // in the JPEG size.
    return true;
}

void DSP::CalculateLoopOccupancy(SEngineResult& result, const CFrameStatus& status)
{
    for (int32_t loop = 0; loop < SEngineResult::kLoopCount; ++loop) {
        SEngineLoopResult& entry = result.loops[loop];
        // The entry comes out of the shared buffer with old contents. A configured loop without a
        // car then reads as stationary and not occupied.
        std::memset(&entry, 0, sizeof(entry));
        entry.stationary = loop < loopCount_ ? 1 : 0;
    }
    // Only the simulated light (light 1) has a colour; red shows only where a red lamp watches it.
    int32_t colour = ColourWord(status.GetLightColour());
    // Green and amber pass through whether or not a red lamp is watched.
    result.lightColour[0] = colour == 1 && !redLampDetection_ ? 0 : colour;
    result.lightColour[1] = 0;
    result.lightColour[2] = 0;

    for (int32_t loop = 0; loop < loopCount_; ++loop) {
        // Cars are taken in order and write the same entry, so when several cover one loop, the
        // last one decides its percentage and movement.
        for (int32_t position = 0; position < status.GetCarCount(); ++position) {
            const SCarStatus* car = status.GetCar(position);
            if (car == nullptr)
                continue;
            OccupyLoop(loop, *car, status.IsCarMoving(*car), backgroundHeight_, result.loops[loop]);
        }
    }
}

void DSP::OccupyLoop(int32_t loop, const SCarStatus& car, bool moving, int32_t height, SEngineLoopResult& entry)
{
    // The kind indexes the limit and height arrays below, so it is checked first.
    if (car.kind < 0 || car.kind >= SLoopLimits::kKinds)
        return;
    const int32_t lo = loopLimits_[loop].lowest[car.kind];
    const int32_t hi = loopLimits_[loop].highest[car.kind];
    const int32_t carHeight = carHeights_[car.kind];
    if (lo == -1 || hi == -1 || carHeight <= 0 || height <= 0)
        return;
    // Positions count up from the bottom edge while rows count down from the top: at half of
    // kTopPosition on a height of 480, top is 240. With heading set, that row is the car's lower
    // end, so a car 60 high starts at 180.
    int64_t top = height - static_cast<int64_t>(car.position) * height / SCarStatus::kTopPosition;
    if (car.heading)
        top -= carHeight;
    // The part outside the background is cut off. With height 480 and a car 60 high, top 450
    // leaves 30 rows; top -20 leaves 40, starting at row 0.
    int64_t visible = carHeight;
    if (top + carHeight > height) {
        visible = height - top;
    } else if (top < 0) {
        visible = carHeight + top;
        top = 0;
    }
    if (visible <= 0)
        return;  // the camera paints nothing of this car
    const int64_t bottom = top + visible;
    const int64_t span = hi - lo;
    bool covers = false;
    // The car's top edge lies within the loop. With limits 100 and 300 and top 150, the result is
    // 100 + (-50 * 100 / 200) = 75, the share of the loop below that edge.
    if (lo < top && top < hi && span > 0) {
        entry.occupied = 1;
        entry.percentage = static_cast<int32_t>(100 + (lo - top) * 100 / span);
        covers = true;
    }
    if (lo < bottom && bottom < hi && span > 0) {
        entry.occupied = 1;
        entry.percentage = static_cast<int32_t>((lo - bottom) * 100 / span);
        covers = true;
    }
    // The comparisons include equality, so a car that exactly fills the range counts as 100. A
    // range of zero height can match here alone, since the cases above need a span to divide by.
    if (top <= lo && bottom >= hi) {
        entry.occupied = 1;
        entry.percentage = 100;
        covers = true;
    }
    if (covers) {
        entry.movement = moving ? 2 : 0;
        entry.stationary = moving ? 0 : 1;
        // Stays after the car has left, so GetVehicleLength keeps answering with the last car that
        // covered the loop.
        vehicleLengths_[loop] = GetKindLength(car.kind);
    }
}

void DSP::MakeFrameJpeg(int32_t quality)
{
    // The old JPEG goes first, so each early return below leaves none rather than one from an
    // earlier frame.
    jpeg_.reset();
    jpegSize_ = 0;
    SCameraBuffer* buffer = currentBufferIndex_ >= 0 ? host_->GetCameraBuffer(currentBufferIndex_) : nullptr;
    if (buffer == nullptr || !buffer->image.HasPixels())
        return;
    const CDib& frame = buffer->image;
    if (frame.GetWidth() != kImageWidth || frame.GetHeight() != kImageHeight || frame.GetBitCount() != 24 ||
        !grey_.HasPixels()) {
        aLog::Error("DSP: Camera buffer %d is %d x %d pixels of %d bits; the engine takes %d x %d of 24",
                    currentBufferIndex_, frame.GetWidth(), frame.GetHeight(), frame.GetBitCount(), kImageWidth,
                    kImageHeight);
        return;
    }
    // The tools fill the grey image from this frame, whether or not its JPEG fits.
    frameSeen_ = true;
    CImagingToolsProxy tools(*this);
    std::unique_ptr<uint8_t[]> bytes;
    const int32_t length = tools.GetJpegImage(quality, bytes);
    if (length <= 0)
        return;
    jpeg_ = std::move(bytes);
    jpegSize_ = length;
}

// ---- command 108 ----

void DSP::LiveImage(SLiveImageBlock& block)
{
    // The two corners may come in any order.
    liveLeft_ = std::min(block.x1, block.x2);
    liveRight_ = std::max(block.x1, block.x2);
    // The grey image is stored bottom-up, so the window's rows count from the bottom.
    const int64_t row1 = static_cast<int64_t>(kImageHeight) - block.y1;
    // Subtracted in 64 bits because the rows are not checked yet and an extreme value would
    // overflow. With a height of 480, row 100 becomes 380.
    const int64_t row2 = static_cast<int64_t>(kImageHeight) - block.y2;
    liveTop_ = ClampToInt32(std::min(row1, row2));
    liveBottom_ = ClampToInt32(std::max(row1, row2));
    const bool valid = block.x1 >= 0 && block.x1 <= kImageWidth && block.x2 >= 0 && block.x2 <= kImageWidth &&
                       block.y1 >= 0 && block.y1 <= kImageHeight && block.y2 >= 0 && block.y2 <= kImageHeight;
    // A window outside the picture never zooms: the zoomed grey image would read outside the frame.
    zoom_ = valid && block.zoom != 0;
    // A valid window keeps just its centre: it gets the fixed live size and is pushed back inside
    // where it would cross an edge. An invalid one is stored as given, apart from ordering,
    // flipping and clamping.
    if (valid) {
        int32_t left = (liveLeft_ + liveRight_ - kLiveWindowWidth) / 2;
        if (left < 0)
            left = 0;
        if (left + kLiveWindowWidth > kImageWidth)
            left = kImageWidth - kLiveWindowWidth;
        int32_t top = (liveTop_ + liveBottom_ - kLiveWindowHeight) / 2;
        if (top < 0)
            top = 0;
        if (top > kImageHeight - kLiveWindowHeight)
            top = kImageHeight - kLiveWindowHeight;
        liveLeft_ = left;
        liveRight_ = left + kLiveWindowWidth;
        liveTop_ = top;
        liveBottom_ = top + kLiveWindowHeight;
    }
    // Before the first frame the grey image holds no picture, so the focus is 0, as it is for an
    // invalid window.
    block.x1 = valid && frameSeen_ ? CalculateFocus(grey_, liveLeft_, liveTop_, liveRight_, liveBottom_) : 0;
}

int32_t DSP::CalculateFocus(const CDib& grey, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!grey.HasPixels() || grey.GetBitCount() != 8)
        return 0;
    // At least 8 pixels each way also keeps the two divisors at the end from being 0.
    if (left < 0 || top < 0 || right > grey.GetWidth() || bottom > grey.GetHeight() || right - left < 8 ||
        bottom - top < 8)
        return 0;
    const uint8_t* pixels = grey.GetPixels();
    const int64_t stride = grey.GetStride();
    int64_t sum = 0;
    // Samples every eighth pixel of every eighth row. Starting one in and stopping one short keeps
    // all four neighbours inside the window.
    for (int32_t row = top + 1; row < bottom - 1; row += 8) {
        const uint8_t* line = pixels + row * stride;
        for (int32_t column = left + 1; column < right - 1; column += 8) {
            const int32_t p = line[column];
            sum += std::abs(p - line[column - 1]) + std::abs(p - line[column + 1]) + std::abs(p - line[column - stride]) +
                   std::abs(p - line[column + stride]);
        }
    }
    if (sum == 0)
        return 0;
    // Scales the sum to a hundred times the average per sample: a 160 x 120 window has 20 x 15
    // samples, so a sum of 6000 gives 600000 / 20 = 30000, then 30000 / 15 = 2000.
    const int64_t q = sum * 100 / ((right - left) / 8);
    if (q < 1)
        return 0;
    return ClampToInt32(q / ((bottom - top) / 8));
}

// ---- command 116 ----

int32_t DSP::ReadOverlayLines(const uint8_t* block, int32_t inputSize) const
{
    int32_t lines = 0;
    // A slot counts if it fits completely within the input; the first one that starts with a zero
    // byte ends the list.
    for (int64_t slot = kOverlayFirstSlot; slot + kOverlaySlotSize <= inputSize; slot += kOverlaySlotSize) {
        if (block[slot] == 0)
            break;
        ++lines;
    }
    return lines;
}

// ---- buffers and state ----

SCameraBuffer* DSP::GetCurrentBuffer()
{
    // The lock covers the lookup alone. The buffer belongs to the host, and its contents are not
    // protected once this returns.
    aScopedLock lock(lock_);
    return currentBufferIndex_ >= 0 ? host_->GetCameraBuffer(currentBufferIndex_) : nullptr;
}

int32_t DSP::GetCurrentBufferIndex() const
{
    aScopedLock lock(lock_);
    return currentBufferIndex_;
}

bool DSP::UpscaleFrame(int32_t bufferIndex)
{
    aScopedLock lock(lock_);
    SCameraBuffer* buffer = host_->GetCameraBuffer(bufferIndex);
    if (buffer == nullptr) {
        aLog::Error("DSP: Can't enlarge camera buffer %d: there is no such buffer", bufferIndex);
        return false;
    }
    const CDib& frame = buffer->image;
    if (!frame.HasPixels() || frame.GetWidth() != kImageWidth || frame.GetHeight() != kImageHeight ||
        frame.GetBitCount() != 24 || !large_.HasPixels()) {
        aLog::Error("DSP: Can't enlarge camera buffer %d: %d x %d pixels of %d bits", bufferIndex, frame.GetWidth(),
                    frame.GetHeight(), frame.GetBitCount());
        return false;
    }
    // Set after the checks, so a refused call keeps the number of the buffer that large_ really
    // shows.
    largeImageSource_ = bufferIndex;
    const uint8_t* source = frame.GetPixels();
    uint8_t* target = large_.GetPixels();
    const int64_t sourceStride = frame.GetStride();
    const int64_t targetStride = large_.GetStride();
    for (int32_t row = 0; row < kImageHeight; ++row) {
        // Source row 3 fills target rows 12 to 15: it is widened once, then that finished row is
        // copied three times.
        uint8_t* out = target + static_cast<int64_t>(row) * 4 * targetStride;
        EnlargeRow(source + row * sourceStride, out, kImageWidth);
        for (int32_t copy = 1; copy < 4; ++copy)
            std::memcpy(out + copy * targetStride, out, static_cast<size_t>(kLargeWidth) * 3);
    }
    return true;
}

int32_t DSP::GetLargeImageSource() const
{
    aScopedLock lock(lock_);
    return largeImageSource_;
}

int32_t DSP::GetVehicleLength(int32_t position) const
{
    aScopedLock lock(lock_);
    // -1 stands both for a position out of range and for a loop that no car has covered since
    // Initialize.
    return position >= 0 && position < SEngineConfig::kLoopCount ? vehicleLengths_[position] : -1;
}

int32_t DSP::GetLoopCount() const
{
    aScopedLock lock(lock_);
    return loopCount_;
}

int32_t DSP::GetTrafficLightCount() const
{
    aScopedLock lock(lock_);
    return lightCount_;
}

bool DSP::GetLoopLimits(int32_t position, SLoopLimits& limits) const
{
    aScopedLock lock(lock_);
    // Bounded by the configured count, not the array size, so an unused slot is never handed out
    // as a loop.
    if (position < 0 || position >= loopCount_)
        return false;
    limits = loopLimits_[position];
    return true;
}

bool DSP::HasRedLampDetection() const
{
    aScopedLock lock(lock_);
    return redLampDetection_;
}

void DSP::GetLiveWindow(int32_t& left, int32_t& right, int32_t& top, int32_t& bottom) const
{
    // All four edges are read under one lock, so they belong to the same live-image command.
    aScopedLock lock(lock_);
    left = liveLeft_;
    right = liveRight_;
    top = liveTop_;
    bottom = liveBottom_;
}

bool DSP::IsZoom() const
{
    aScopedLock lock(lock_);
    return zoom_;
}

bool DSP::CopyJpeg(std::unique_ptr<uint8_t[]>& bytes, int32_t& length) const
{
    aScopedLock lock(lock_);
    if (!jpeg_ || jpegSize_ <= 0)
        return false;
    // The caller gets its own copy because the next frame frees jpeg_. Without a JPEG, bytes and
    // length keep their old values.
    bytes.reset(new uint8_t[jpegSize_]);
    std::memcpy(bytes.get(), jpeg_.get(), jpegSize_);
    length = jpegSize_;
    return true;
}
