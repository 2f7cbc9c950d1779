// The grey picture made from a colour frame: every pixel the integer mean of its three bytes, and
// zoomed a quarter window shown in 4 x 4 blocks; compared with the mean the test takes itself.
#include <gtest/gtest.h>

#include <cstdint>

#include "CDib.h"
#include "CImagingToolsProxy.h"

namespace {

// Three different bytes per pixel, so a wrong byte or a wrong order shows.
void PaintColour(CDib& dib, int32_t width, int32_t height)
{
    // Create takes the height before the width. A failed ASSERT here leaves only this helper, not
    // the test that called it.
    ASSERT_TRUE(dib.Create(height, width, 24));
    for (int32_t row = 0; row < height; ++row) {
        // Rows are reached through the stride because a row may be padded: 13 pixels take 39
        // bytes, which is not a multiple of four.
        uint8_t* line = dib.GetPixels() + static_cast<int64_t>(row) * dib.GetStride();
        for (int32_t column = 0; column < width; ++column) {
            // Row 1, column 2 gets 45, 228 and 202, so its expected grey value is 475 / 3 = 158.
            line[3 * column] = static_cast<uint8_t>((row * 31 + column * 7) % 256);
            line[3 * column + 1] = static_cast<uint8_t>(255 - (column * 13 + row) % 256);
            line[3 * column + 2] = static_cast<uint8_t>((row * column + 200) % 256);
        }
    }
}

// The expected grey value at memory row and column.
int Expected(const CDib& colour, bool zoom, int32_t left, int32_t top, int32_t row, int32_t column)
{
    // Under zoom one source pixel serves four rows and four columns. With left 480, columns 0 to 3
    // read source column 480 and column 639 reads 480 + 159 = 639.
    const int32_t sourceRow = zoom ? top + row / 4 : row;
    const int32_t sourceColumn = zoom ? left + column / 4 : column;
    const uint8_t* pixel = colour.GetPixels() + static_cast<int64_t>(sourceRow) * colour.GetStride() + sourceColumn * 3;
    // The bytes are added as int, so a sum of up to 765 cannot wrap, and the division drops the
    // remainder.
    return (pixel[0] + pixel[1] + pixel[2]) / 3;
}

TEST(GreyFill, EveryPixelIsTheMeanOfItsSourcePixelWithAndWithoutZoom)
{
    // Several windows sit at the last place that fits: 13 x 7 at 9,5 ends at column 9 + 12 / 4 =
    // 12 and row 5 + 6 / 4 = 6. Widths such as 13, 37 and 641 are not multiples of four, so both
    // pictures are tried with awkward row lengths.
    struct Case {
        int32_t width, height;
        bool zoom;
        int32_t left, top;
    } cases[] = {{640, 480, false, 0, 0},   {640, 480, true, 0, 0},    {640, 480, true, 480, 360},
                 {640, 480, true, 123, 77}, {13, 7, false, 0, 0},      {13, 7, true, 9, 5},
                 {1, 1, false, 0, 0},       {1, 1, true, 0, 0},        {641, 3, false, 0, 0},
                 {641, 3, true, 480, 2},    {37, 61, true, 27, 45},    {2560, 9, false, 0, 0}};
    for (const Case& c : cases) {
        CDib colour;
        PaintColour(colour, c.width, c.height);
        CDib grey;
        ASSERT_TRUE(grey.Create(c.height, c.width, 8));
        ASSERT_TRUE(CImagingToolsProxy::FillGrey(colour, c.zoom, c.left, c.top, grey))
            << c.width << " x " << c.height << " zoom " << c.zoom;
        for (int32_t row = 0; row < c.height; ++row) {
            // The grey picture has its own stride, which differs from that of the colour picture.
            const uint8_t* line = grey.GetPixels() + static_cast<int64_t>(row) * grey.GetStride();
            for (int32_t column = 0; column < c.width; ++column) {
                ASSERT_EQ(Expected(colour, c.zoom, c.left, c.top, row, column), line[column])
                    << c.width << " x " << c.height << " zoom " << c.zoom << " at " << row << "," << column;
            }
        }
    }
}

TEST(GreyFill, RefusesPicturesThatDoNotMatchAndWindowsThatLeaveThePicture)
{
    // The first four cases break one size or depth each. The zoomed ones start a step outside the
    // range: left 481 would reach column 481 + 159 = 640 of a picture whose last column is 639,
    // and left 10 would reach column 13 of 13.
    struct Case {
        int32_t colourWidth, colourHeight, colourBits, greyWidth, greyHeight, greyBits;
        bool zoom;
        int32_t left, top;
    } cases[] = {{640, 480, 24, 320, 480, 8, false, 0, 0}, {640, 480, 24, 640, 479, 8, false, 0, 0},
                 {640, 480, 8, 640, 480, 8, false, 0, 0},  {640, 480, 24, 640, 480, 24, false, 0, 0},
                 {640, 480, 24, 640, 480, 8, true, 481, 0}, {640, 480, 24, 640, 480, 8, true, 0, 361},
                 {640, 480, 24, 640, 480, 8, true, -1, 0},  {13, 7, 24, 13, 7, 8, true, 10, 0}};
    for (const Case& c : cases) {
        CDib colour;
        ASSERT_TRUE(colour.Create(c.colourHeight, c.colourWidth, c.colourBits));
        CDib grey;
        ASSERT_TRUE(grey.Create(c.greyHeight, c.greyWidth, c.greyBits));
        EXPECT_FALSE(CImagingToolsProxy::FillGrey(colour, c.zoom, c.left, c.top, grey))
            << c.colourWidth << " x " << c.colourHeight << " zoom " << c.zoom << " " << c.left << "," << c.top;
    }
    // A CDib that was never created has no pixels to read, so the call must refuse it even though
    // the grey target is valid.
    CDib empty;
    CDib grey;
    ASSERT_TRUE(grey.Create(480, 640, 8));
    EXPECT_FALSE(CImagingToolsProxy::FillGrey(empty, false, 0, 0, grey));
}

}  // namespace
