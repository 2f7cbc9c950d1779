/*
 * Feeds a simulated engine with camera buffers, image sizes and a scenario, and configures its
 * loops. The host owns the buffers and lends out plain pointers, so it must outlive an engine that
 * uses them. Configurations are built as plain structures and then copied into the engine's
 * command buffer.
 */
#include "EngineFixtures.h"

#include <cstring>

#include "CSimu.h"
#include "aScopedLock.h"

constexpr int32_t FakeEngineHost::kWidths[6];
constexpr int32_t FakeEngineHost::kHeights[6];

FakeEngineHost::FakeEngineHost() : camera_(ICameraHost::kDunmarrowPXPlus, -1, "")
{
    for (int32_t i = 0; i < kBuffers; ++i) {
        buffers_.emplace_back(new SCameraBuffer());
        // Height comes before width here: 480 rows of 640 pixels.
        buffers_.back()->image.Create(480, 640, 24);
        buffers_.back()->frameStatusIndex = 0;
    }
}

SCameraBuffer* FakeEngineHost::GetCameraBuffer(int32_t index)
{
    return index >= 0 && index < kBuffers ? buffers_[index].get() : nullptr;
}

int32_t FakeEngineHost::GetCarWidth(int32_t kind) const { return kind >= 0 && kind < 6 ? kWidths[kind] : -1; }

int32_t FakeEngineHost::GetCarHeight(int32_t kind) const { return kind >= 0 && kind < 6 ? kHeights[kind] : -1; }

bool FakeEngineHost::LoadScenario(const std::string& folder, const std::string& text)
{
    return camera_.LoadScenario(folder, text);
}

SEngineLoopRegion RectangleLoop(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return SEngineLoopRegion{left, top, right, top, right, bottom, left, bottom};
}

SEngineConfig ConfigOf(const std::vector<SEngineLoopRegion>& loops)
{
    SEngineConfig config;
    // Clearing everything leaves unused loops and the light at zero. More than 15 loops keep their
    // true number in loopCount, but only the first 15 are copied.
    std::memset(&config, 0, sizeof(config));
    config.loopCount = static_cast<int32_t>(loops.size());
    for (size_t i = 0; i < loops.size() && i < 15; ++i)
        config.loops[i] = loops[i];
    return config;
}

bool Configure(DSP& engine, const SEngineConfig& config, int32_t inputSize)
{
    // The lock covers the copy, the command and the reading of the answer, because all three use
    // the same command buffer.
    aScopedLock lock(engine.GetLock());
    std::memcpy(engine.GetCommandBuffer(), &config, sizeof(config));
    bool executed = engine.ExecCommand(DSP::kConfigureLoops, inputSize, 1, 0);
    return executed && engine.GetCommandBuffer()[0] == 1;
}

bool PaintedBand(int32_t position, bool heading, int32_t carHeight, int32_t height, int32_t& top, int32_t& bottom)
{
    // The leading edge sits position / 25,000 of the height above the bottom edge; the bitmap of a
    // car heading down ends there instead of starting there. Only rows inside the image are painted.
    int64_t y = height - static_cast<int64_t>(position) * height / 25000;
    if (heading)
        y -= carHeight;
    // Clips to the image. With position 24000, height 480 and a 120-row car heading down, y is 20
    // - 120 = -100, so rows 0 to 19 remain. A car wholly outside returns false and leaves top and
    // bottom unchanged.
    int64_t first = y < 0 ? 0 : y;
    int64_t last = y + carHeight > height ? height : y + carHeight;
    if (last <= first)
        return false;
    top = static_cast<int32_t>(first);
    bottom = static_cast<int32_t>(last);
    return true;
}
