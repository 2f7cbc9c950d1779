// Test support for the camera: a fake unit that gives the camera a scenario, a product, the data
// folder and the first detector's type; the test's own 24-bit BMP reader and a small BMP writer,
// independent of CDib, so that rendered frames are checked against pictures the test composes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CSimu.h"
#include "ICameraHost.h"

class CDib;

// The committed assets' data folder.
std::string SourceDataFolder();

class FakeCameraHost : public ICameraHost {
public:
    FakeCameraHost(int32_t product, int32_t firstDetectorType, const std::string& dataFolder)
        : product_(product), firstDetectorType_(firstDetectorType), dataFolder_(dataFolder)
    {
    }

    const CSimu* GetSimu() const override { return hasSimu_ ? &simu_ : nullptr; }
    int32_t GetProductType() const override { return product_; }
    aString GetDataFolder() const override { return aString(dataFolder_.c_str()); }
    int32_t GetFirstDetectorType() const override { return firstDetectorType_; }

    // Writes the scenario into folder/Simulation.ini and loads it; false when the scenario refuses.
    bool LoadScenario(const std::string& folder, const std::string& text);
    CSimu& Simu() { return simu_; }
    void SetHasSimu(bool has) { hasSimu_ = has; }

private:
    int32_t product_;
    int32_t firstDetectorType_;
    std::string dataFolder_;
    bool hasSimu_ = true;
    CSimu simu_;
};

// A picture as three bytes (blue, green, red) per pixel, row 0 at the top.
struct TestPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    uint8_t* At(int32_t x, int32_t y) { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
    const uint8_t* At(int32_t x, int32_t y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
    // Copies the other picture's rows [sourceTop, sourceTop + rows) to (x, y), clipped here.
    void Paste(const TestPicture& other, int32_t x, int32_t y, int32_t sourceTop = 0, int32_t rows = -1);
    // Row order reversed.
    TestPicture Flipped() const;
};

// Reads a 24-bit BMP with a 40-byte header and bottom-up rows; false for anything else.
bool ReadTestBmp(const std::string& path, TestPicture& picture);
// A BMP of 8 or 24 bits filled with one grey level.
void WriteTestBmp(const std::string& path, int32_t width, int32_t height, int32_t bits, uint8_t grey);
// The CDib's pixels, top row first (24 bits only).
TestPicture PictureOf(const CDib& dib);
// Empty when equal; else where and how the first pixel differs.
std::string ComparePictures(const TestPicture& expected, const TestPicture& actual);
