// Test support for the simulated engine: a fake unit that gives the engine a scenario the test
// writes, a few 640 x 480 camera buffers, the background and car bitmap sizes and the compression
// quality; and a test-side model of where the camera paints a car, from the car's own fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CameraFixtures.h"
#include "DSP.h"
#include "IEngineHost.h"
#include "SCameraBuffer.h"
#include "SEngineConfig.h"

class FakeEngineHost : public IEngineHost {
public:
    static constexpr int32_t kBuffers = 4;
    // Car kinds 0..5 as wide and tall as the committed assets are meant to be.
    static constexpr int32_t kWidths[6] = {80, 85, 96, 97, 116, 120};
    static constexpr int32_t kHeights[6] = {120, 126, 160, 168, 240, 250};

    FakeEngineHost();

    CSimu* GetSimu() override { return hasSimu_ ? &camera_.Simu() : nullptr; }
    SCameraBuffer* GetCameraBuffer(int32_t index) override;
    int32_t GetBackgroundWidth() const override { return width_; }
    int32_t GetBackgroundHeight() const override { return height_; }
    int32_t GetCarWidth(int32_t kind) const override;
    int32_t GetCarHeight(int32_t kind) const override;
    int32_t GetCompressionQuality() const override { return 75; }

    // Writes the scenario into folder and loads it; false when the scenario refuses.
    bool LoadScenario(const std::string& folder, const std::string& text);
    CSimu& Simu() { return camera_.Simu(); }
    void SetHasSimu(bool has) { hasSimu_ = has; }
    void SetBackground(int32_t width, int32_t height) { width_ = width, height_ = height; }
    // Buffer index shows frame status status.
    void Show(int32_t index, int32_t status) { buffers_[index]->frameStatusIndex = status; }
    // Every pixel of the buffer's picture gets the three bytes value(x, y) (picture rows from the top).
    template <class Value>
    void Paint(int32_t index, Value value)
    {
        CDib& image = buffers_[index]->image;
        for (int32_t y = 0; y < image.GetHeight(); ++y) {
            uint8_t* row = image.GetRow(y);
            for (int32_t x = 0; x < image.GetWidth(); ++x)
                row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = static_cast<uint8_t>(value(x, y));
        }
    }

private:
    FakeCameraHost camera_;
    bool hasSimu_ = true;
    int32_t width_ = 640;
    int32_t height_ = 480;
    std::vector<std::unique_ptr<SCameraBuffer>> buffers_;
};

// A rectangle loop: columns left..right, rows top..bottom (640 x 480, rows from the top).
SEngineLoopRegion RectangleLoop(int32_t left, int32_t top, int32_t right, int32_t bottom);
// An engine configuration of these loops and no light.
SEngineConfig ConfigOf(const std::vector<SEngineLoopRegion>& loops);
// Writes the configuration into the engine's buffer and runs command 105 (under the engine lock).
bool Configure(DSP& engine, const SEngineConfig& config, int32_t inputSize = sizeof(SEngineConfig));

// The rows [top, bottom) the camera paints for a car of that bitmap height on an image of
// height rows, worked out from the car's position and heading; false when nothing is painted.
bool PaintedBand(int32_t position, bool heading, int32_t carHeight, int32_t height, int32_t& top, int32_t& bottom);
