/*
 * Builds the inputs and expected results for camera tests and compares them with what was
 * rendered. BMP files and CDib images are both turned into a TestPicture, tightly packed with the
 * top row first, so row padding and bottom-up order never reach the comparison. Tests can compose
 * an expected picture with Paste and Flipped, then pass it with the actual one to ComparePictures,
 * which describes the first difference. Scenario text takes a separate path, through a file that
 * the simulation loads.
 */
#include "CameraFixtures.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "CDib.h"

namespace {

// Reads little-endian and checks no bounds, so callers must check the size first. The top byte is
// cast because shifting it as an int could reach the sign bit.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::string SourceDataFolder() { return std::string(KIT_SOURCE_DIR) + "/Data/Simulator/"; }

bool FakeCameraHost::LoadScenario(const std::string& folder, const std::string& text)
{
    std::string path = folder + "/Simulation.ini";
    {
        // The stream must be closed by the end of this block, or Initialize could read an
        // incomplete file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    CSimu::SetSimulationFile(path.c_str());
    bool loaded = simu_.Initialize();
    // The file name is shared by the whole class, so it is reset whether or not loading worked.
    CSimu::SetSimulationFile("");
    return loaded;
}

void TestPicture::Paste(const TestPicture& other, int32_t x, int32_t y, int32_t sourceTop, int32_t rows)
{
    // Negative rows means everything from sourceTop down to the other picture's last row.
    if (rows < 0)
        rows = other.height - sourceTop;
    for (int32_t r = 0; r < rows; ++r) {
        int32_t to = y + r, from = sourceTop + r;
        // Clipping is per row and per pixel, so a partly outside picture still lands correctly:
        // with y = -2, source rows 0 and 1 are dropped and row 2 goes to row 0.
        if (to < 0 || to >= height || from < 0 || from >= other.height)
            continue;
        for (int32_t c = 0; c < other.width; ++c) {
            if (x + c >= 0 && x + c < width)
                std::memcpy(At(x + c, to), other.At(c, from), 3);
        }
    }
}

TestPicture TestPicture::Flipped() const
{
    TestPicture flipped = *this;
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(flipped.At(0, r), At(0, height - 1 - r), static_cast<size_t>(width) * 3);
    return flipped;
}

bool ReadTestBmp(const std::string& path, TestPicture& picture)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size test comes first because the header reads after it rely on those 54 bytes being
    // present.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || U32(b, 14) != 40 || (b[28] | b[29] << 8) != 24)
        return false;
    int32_t width = static_cast<int32_t>(U32(b, 18)), height = static_cast<int32_t>(U32(b, 22));
    uint32_t offset = U32(b, 10);
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels need 15 bytes and occupy 16.
    size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    // A negative height marks a top-down BMP, which is refused here. The picture is left untouched
    // on every failure.
    if (width <= 0 || height <= 0 || b.size() < offset + stride * height)
        return false;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * height * 3);
    // The last row in the file is the top of the picture: with height 3, row 0 comes from file row
    // 2.
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(picture.At(0, r), &b[offset + stride * (height - 1 - r)], static_cast<size_t>(width) * 3);
    return true;
}

void WriteTestBmp(const std::string& path, int32_t width, int32_t height, int32_t bits, uint8_t grey)
{
    size_t stride = (static_cast<size_t>(width) * bits / 8 + 3) / 4 * 4;
    // An 8-bit BMP carries 256 palette entries of 4 bytes between header and pixels; 24-bit has
    // none.
    size_t palette = bits == 8 ? 1024 : 0;
    std::vector<uint8_t> b(54 + palette + stride * height, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b, 2, static_cast<uint32_t>(b.size()));
    PutU32(b, 10, static_cast<uint32_t>(54 + palette));
    PutU32(b, 14, 40);
    PutU32(b, 18, static_cast<uint32_t>(width));
    PutU32(b, 22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bits);
    PutU32(b, 34, static_cast<uint32_t>(stride * height));
    // Entry i is the grey (i, i, i), so an 8-bit pixel's index equals its grey level.
    for (size_t i = 0; i < palette / 4; ++i)
        b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = static_cast<uint8_t>(i);
    // Only the pixel bytes are filled; row padding stays zero. Row order is irrelevant as all rows
    // are alike.
    for (size_t r = 0; r < static_cast<size_t>(height); ++r)
        std::memset(&b[54 + palette + r * stride], grey, static_cast<size_t>(width) * bits / 8);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TestPicture PictureOf(const CDib& dib)
{
    TestPicture picture;
    // An unsuitable dib gives a 0x0 picture, which ComparePictures then reports as a size mismatch
    // against any real picture.
    if (!dib.HasPixels() || dib.GetBitCount() != 24)
        return picture;
    picture.width = dib.GetWidth();
    picture.height = dib.GetHeight();
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    for (int32_t r = 0; r < picture.height; ++r)
        std::memcpy(picture.At(0, r), dib.GetRow(r), static_cast<size_t>(picture.width) * 3);
    return picture;
}

std::string ComparePictures(const TestPicture& expected, const TestPicture& actual)
{
    // Sizes must match before the scan, since both pictures are indexed with the expected one's
    // coordinates.
    if (expected.width != actual.width || expected.height != actual.height)
        return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
               std::to_string(expected.width) + "x" + std::to_string(expected.height);
    for (int32_t y = 0; y < expected.height; ++y) {
        for (int32_t x = 0; x < expected.width; ++x) {
            const uint8_t* e = expected.At(x, y);
            const uint8_t* a = actual.At(x, y);
            if (std::memcmp(e, a, 3) != 0) {
                char text[160];
                std::snprintf(text, sizeof(text), "pixel (%d,%d) is %d,%d,%d (BGR), expected %d,%d,%d", x, y, a[0],
                              a[1], a[2], e[0], e[1], e[2]);
                return text;
            }
        }
    }
    return "";
}
