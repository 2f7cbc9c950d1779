// Bitmaps: strides and headers of new bitmaps, BMP files written by an encoder of the test's own
// and read back, malformed and truncated files refused with a log line, copies and block copies
// against a per-pixel reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CDib.h"
#include "DetectionFixtures.h"
#include "aDiskFile.h"
#include "aMemFile.h"

namespace {

// Channels are in red, green, blue order here, while BMP rows and palette entries store blue
// first. MakeBmp and PixelAt do the swap.
struct Rgb {
    uint8_t r, g, b;
};

// What the test's BMP encoder writes; the defaults give a plain Windows 3.x bottom-up file.
struct BmpLayout {
    // Must be at least 40: MakeBmp pads the header with headerSize - 40 zero bytes, and a smaller
    // unsigned value would wrap to a huge count.
    uint32_t headerSize = 40;
    bool topDown = false;
    uint16_t planes = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    // Takes precedence over extraImageSize, which is then ignored.
    bool zeroImageSize = false;
    int32_t extraImageSize = 0;  // added to the image size field
    // Changes the field alone and moves no bytes. A file with a gap that is meant to be readable
    // needs the same value in gap and offsetDelta.
    int32_t offsetDelta = 0;     // added to the pixel-offset field
    int32_t gap = 0;             // bytes between headers (palette) and pixels
    // Used at 8 bits alone; other depths get no palette and a colour count of 0.
    int32_t paletteEntries = 256;
};

// Appends the low byte first, as BMP fields are little-endian, and ignores bits above the
// sixteenth: 0x1234 becomes 34 12.
void Put16(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Signed fields pass through here after a cast to unsigned, which keeps their two's complement
// bits: a height of -6 is written as FA FF FF FF.
void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Colour of picture row r (0 at the top), column c; grey files use the red byte as the index.
typedef std::function<Rgb(int, int)> PixelFunction;

// Red depends on the row, green on the column and blue on both, so flipped rows, shifted columns
// and swapped channels all show up. Row 2, column 3 gives 21, 17, 5.
Rgb Pattern(int r, int c) { return Rgb{static_cast<uint8_t>(r * 10 + 1), static_cast<uint8_t>(c * 5 + 2), static_cast<uint8_t>(r + c)}; }

// The palette of the test's 8-bit files: entry i is blue i, green 255 - i, red i / 2.
Rgb PaletteEntry(int i) { return Rgb{static_cast<uint8_t>(i / 2), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i)}; }

// Builds the whole file in memory: a 14-byte file header, the info header, an optional palette, an
// optional gap, then the rows in memory order. Fields and real contents are set separately, so a
// layout can describe a file whose header disagrees with its bytes.
std::string MakeBmp(int width, int height, const PixelFunction& pixel, const BmpLayout& layout = {})
{
    // Rows are padded to a multiple of 4 bytes: 41 pixels of 24 bits take 123 bytes and a stride
    // of 124, and 13 pixels of 8 bits take a stride of 16.
    int rowBytes = width * layout.bits / 8;
    int stride = (rowBytes + 3) / 4 * 4;
    int paletteBytes = layout.bits == 8 ? 4 * layout.paletteEntries : 0;
    // The sum is unsigned, so a negative offsetDelta works by wrapping: 14 + 40 - 54 gives exactly
    // 0. With 16 palette entries the offset is 14 + 40 + 64 = 118.
    uint32_t offset = 14 + layout.headerSize + paletteBytes + layout.offsetDelta;
    uint32_t imageSize = layout.zeroImageSize ? 0 : stride * height + layout.extraImageSize;
    std::string out = "BM";
    // The file size field counts the bytes really written, gap included, and does not follow
    // offsetDelta or extraImageSize.
    Put32(out, 14 + layout.headerSize + paletteBytes + layout.gap + stride * height);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, layout.headerSize);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(layout.topDown ? -height : height));
    Put16(out, layout.planes);
    Put16(out, layout.bits);
    Put32(out, layout.compression);
    Put32(out, imageSize);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, layout.bits == 8 ? layout.paletteEntries : 0);
    Put32(out, 0);
    // Headers longer than 40 bytes share the first 40 and get zeros for the rest, 84 of them for a
    // header of 124.
    out.append(layout.headerSize - 40, '\0');
    for (int i = 0; i < paletteBytes / 4; ++i) {
        Rgb e = PaletteEntry(i);
        out.push_back(static_cast<char>(e.b));
        out.push_back(static_cast<char>(e.g));
        out.push_back(static_cast<char>(e.r));
        out.push_back('\0');
    }
    // The filler is not zero, so a reader that ignores the pixel offset would pick up wrong pixels
    // instead of passing by luck.
    out.append(layout.gap, '\x77');
    // m counts rows as they lie in the file. In a bottom-up file of height 7, the first row
    // written is picture row 6.
    for (int m = 0; m < height; ++m) {
        int row = layout.topDown ? m : height - 1 - m;
        std::string bytes;
        for (int c = 0; c < width; ++c) {
            Rgb p = pixel(row, c);
            if (layout.bits == 8) {
                bytes.push_back(static_cast<char>(p.r));
            } else {
                // Depths other than 8 all get three bytes a pixel here. For 16 and 32 bits the
                // contents are therefore meaningless, which is enough for files that must be
                // refused by their header.
                bytes.push_back(static_cast<char>(p.b));
                bytes.push_back(static_cast<char>(p.g));
                bytes.push_back(static_cast<char>(p.r));
            }
        }
        // Brings the row to exactly one stride. Padding is 0xEE rather than zero, so padding
        // mistaken for pixels is noticed. At 16 bits and width 9 the 27 bytes are cut to the
        // stride of 20.
        bytes.resize(stride, '\xEE');
        out += bytes;
    }
    return out;
}

// The bytes live in a local vector that outlasts the stream but not this call, so the bitmap must
// own its pixels once Load returns. Empty input becomes a null pointer with length 0.
bool LoadFromBytes(CDib& dib, const std::string& bytes)
{
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    aMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<int32_t>(copy.size()));
    return dib.Load(file);
}

// For 24-bit bitmaps only. GetRow returns null for a row outside the picture and that is not
// checked here, so callers must stay in range.
Rgb PixelAt(const CDib& dib, int row, int column)
{
    const uint8_t* p = dib.GetRow(row) + column * 3;
    return Rgb{p[2], p[1], p[0]};
}

// Compares by picture row, so the bottom-up memory order is tested along with the values. At 8
// bits just the red byte counts, as the index. A failed ASSERT leaves this helper, not the calling
// test, which carries on.
void ExpectPixels(const CDib& dib, int width, int height, const PixelFunction& pixel)
{
    ASSERT_TRUE(dib.HasPixels());
    ASSERT_EQ(dib.GetWidth(), width);
    ASSERT_EQ(dib.GetHeight(), height);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            Rgb want = pixel(r, c);
            if (dib.GetBitCount() == 8) {
                ASSERT_EQ(dib.GetRow(r)[c], want.r) << "row " << r << " column " << c;
            } else {
                Rgb got = PixelAt(dib, r, c);
                ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b)
                    << "row " << r << " column " << c << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
            }
        }
    }
}

}  // namespace

// Checks that header, palette and pixels lie in one block: pixels start 40 bytes after the header
// at 24 bits, and 40 + 1024 bytes after it at 8 bits.
TEST(Dib, CreateRoundsStridesAndFillsTheHeader)
{
    struct Case {
        // Create takes the height before the width, and the cases follow that order. 641 pixels
        // need 1923 bytes at 24 bits, rounded up to 1924, and 641 bytes at 8 bits, rounded up to
        // 644.
        int32_t height, width, bits, stride;
    } cases[] = {{480, 641, 24, 1924}, {480, 641, 8, 644}, {1, 1, 24, 4}, {1, 1, 8, 4},
                 {2, 3, 24, 12},       {5, 5, 8, 8},       {1920, 2560, 24, 7680}};
    for (const Case& c : cases) {
        CDib dib;
        ASSERT_TRUE(dib.Create(c.height, c.width, c.bits));
        EXPECT_EQ(dib.GetStride(), c.stride) << c.width << " x " << c.bits;
        const CDib::SInfoHeader* h = dib.GetHeader();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->size, 40u);
        EXPECT_EQ(h->width, c.width);
        EXPECT_EQ(h->height, c.height);
        EXPECT_EQ(h->planes, 1);
        EXPECT_EQ(h->bitCount, c.bits);
        EXPECT_EQ(h->compression, 0u);
        EXPECT_EQ(h->sizeImage, static_cast<uint32_t>(c.height * c.stride));
        // The four fields are joined with OR, so the result is 0 only if each of them is 0.
        EXPECT_EQ(h->xPelsPerMeter | h->yPelsPerMeter | static_cast<int32_t>(h->clrUsed | h->clrImportant), 0);
        const uint8_t* block = reinterpret_cast<const uint8_t*>(h);
        EXPECT_EQ(dib.GetPixels(), block + 40 + (c.bits == 8 ? 1024 : 0));
        if (c.bits == 8) {
            ASSERT_EQ(dib.GetPalette(), block + 40);
            // A new 8-bit bitmap starts with a grey ramp: entry i has i in blue, green and red,
            // and 0 in the fourth byte.
            for (int i = 0; i < 256; ++i) {
                const uint8_t* e = dib.GetPalette() + 4 * i;
                ASSERT_TRUE(e[0] == i && e[1] == i && e[2] == i && e[3] == 0) << "entry " << i;
            }
        } else {
            EXPECT_EQ(dib.GetPalette(), nullptr);
        }
        // Row 0 is the top row: the last row in memory.
        EXPECT_EQ(dib.GetRow(0), dib.GetPixels() + (c.height - 1) * c.stride);
        EXPECT_EQ(dib.GetRow(c.height - 1), dib.GetPixels());
        EXPECT_EQ(dib.GetRow(c.height), nullptr);
        EXPECT_EQ(dib.GetRow(-1), nullptr);
    }
}

TEST(Dib, CreateRefusesDepthsAndSizesItCannotHold)
{
    // A row of 65536 pixels at 24 bits takes 196608 bytes, and 65536 such rows make 3 * 2^32,
    // which is 0 in 32-bit arithmetic. The case of 8193 rows needs a mere 32772 bytes, so a limit
    // on total bytes alone would not refuse it.
    struct Case {
        int32_t height, width, bits;
    } cases[] = {{0, 10, 24},     {10, 0, 8},         {-5, 10, 24},          {10, -1, 24},
                 {10, 10, 16},    {10, 10, 32},       {10, 10, 0},           {65536, 65536, 24},
                 {2147483647, 2147483647, 24},        {8193, 1, 8},          {8192, 8192, 24}};
    for (const Case& c : cases) {
        MemoryLog log;
        CDib dib;
        // The bitmap holds pixels beforehand, so the checks below prove that a refused Create also
        // drops the old picture.
        ASSERT_TRUE(dib.Create(4, 4, 24));
        EXPECT_FALSE(dib.Create(c.height, c.width, c.bits)) << c.height << " x " << c.width << " x " << c.bits;
        EXPECT_FALSE(dib.HasPixels());
        EXPECT_EQ(dib.GetWidth(), 0);
        EXPECT_TRUE(log.Contains("Dib: Picture size not supported")) << c.height << " x " << c.width;
    }
}

TEST(Dib, LoadsA24BitFileOfOddWidth)
{
    TempFolder folder;
    std::string path = folder.Path() + "/Car.bmp";
    std::string bytes = MakeBmp(41, 7, Pattern);
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing flushes the buffered bytes; both the command and aDiskFile open the path
        // afterwards and need the complete file.
        std::fclose(f);
    }
    // The test's encoder writes what the file tool knows as a plain BMP.
    int status = -1;
    // This check needs the file command on the machine that runs the tests.
    std::string described = RunCommand("file -b '" + path + "'", &status);
    EXPECT_NE(described.find("PC bitmap, Windows 3.x format, 41 x 7 x 24"), std::string::npos) << described;

    aDiskFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "rb"));
    CDib dib;
    ASSERT_TRUE(dib.Load(file));
    EXPECT_EQ(dib.GetBitCount(), 24);
    EXPECT_EQ(dib.GetStride(), 124);
    EXPECT_EQ(dib.GetImageSize(), 7 * 124);
    EXPECT_EQ(dib.GetPalette(), nullptr);
    ExpectPixels(dib, 41, 7, Pattern);
}

TEST(Dib, Loads8BitFilesWithTheirOwnPalette)
{
    // Width 13 is below 16, so r * 16 + c gives each pixel its own index, from 0 to 76.
    auto index = [](int r, int c) { return Rgb{static_cast<uint8_t>(r * 16 + c), 0, 0}; };
    CDib dib;
    // The initialiser is positional: header size 40, not top-down, one plane, 8 bits. Reordering
    // the fields of BmpLayout would silently change its meaning.
    ASSERT_TRUE(LoadFromBytes(dib, MakeBmp(13, 5, index, BmpLayout{40, false, 1, 8})));
    EXPECT_EQ(dib.GetBitCount(), 8);
    EXPECT_EQ(dib.GetStride(), 16);
    ExpectPixels(dib, 13, 5, index);
    ASSERT_NE(dib.GetPalette(), nullptr);
    // The palette must come from the file, not from the grey ramp of a new bitmap: entry 10 is
    // blue 10, green 245, red 5. The fourth byte is left unchecked.
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = dib.GetPalette() + 4 * i;
        Rgb want = PaletteEntry(i);
        ASSERT_TRUE(e[0] == want.b && e[1] == want.g && e[2] == want.r) << "entry " << i;
    }
}

// At 9 x 6 and 24 bits the stride is 28 and the pixels take 168 bytes. Fields of 0 and 170 are
// both accepted. A pixel offset of 0 means the pixels follow the headers directly, and an offset
// of 64 must skip the 10 gap bytes.
TEST(Dib, LoadsFilesWhateverTheirImageSizeAndOffsetFieldsSay)
{
    struct Case {
        const char* name;
        BmpLayout layout;
    } cases[] = {
        {"image size 0", [] { BmpLayout l; l.zeroImageSize = true; return l; }()},
        {"image size with 2 spare bytes", [] { BmpLayout l; l.extraImageSize = 2; return l; }()},
        {"pixel offset 0", [] { BmpLayout l; l.offsetDelta = -54; return l; }()},
        {"gap before the pixels", [] { BmpLayout l; l.gap = 10; l.offsetDelta = 10; return l; }()},
        {"8 bits with image size 0", [] { BmpLayout l; l.bits = 8; l.zeroImageSize = true; return l; }()},
    };
    for (const Case& c : cases) {
        CDib dib;
        // Both branches are wrapped in PixelFunction because a lambda and a plain function have no
        // common type for the conditional operator.
        PixelFunction pixel = c.layout.bits == 8 ? PixelFunction([](int r, int col) { return Rgb{static_cast<uint8_t>(r + col), 0, 0}; })
                                                 : PixelFunction(Pattern);
        ASSERT_TRUE(LoadFromBytes(dib, MakeBmp(9, 6, pixel, c.layout))) << c.name;
        ExpectPixels(dib, 9, 6, pixel);
        // The loaded header carries the computed size, 168 or at 8 bits 72, whatever the file's
        // own field said.
        EXPECT_EQ(dib.GetHeader()->sizeImage, static_cast<uint32_t>(6 * dib.GetStride())) << c.name;
    }
}

TEST(Dib, RefusesFilesItCannotReadWithALogLine)
{
    // 222 bytes: 54 of headers and 6 rows of 28. The cut cases keep 30 bytes, which ends inside
    // the headers, or 212, which ends inside the last row.
    std::string good = MakeBmp(9, 6, Pattern);
    auto layout = [](std::function<void(BmpLayout&)> change) {
        BmpLayout l;
        change(l);
        return l;
    };
    // logged holds just the part of the message that identifies the reason. For example, the
    // palette of 16 entries yields pixel offset 118, and 168 - 12 yields image size 156.
    struct Case {
        const char* name;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"empty stream", "", "Dib: Picture stream empty or unreadable"},
        {"one byte", "B", "Dib: Picture stream empty or unreadable"},
        {"GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", "Dib: Unknown picture format (first bytes 47 49)"},
        {"headers cut", good.substr(0, 30), "Dib: BMP file shorter than its headers"},
        {"V5 header", MakeBmp(9, 6, Pattern, layout([](BmpLayout& l) { l.headerSize = 124; })), "Dib: BMP format not supported (header 124 bytes"},
        {"V4 header", MakeBmp(9, 6, Pattern, layout([](BmpLayout& l) { l.headerSize = 108; })), "Dib: BMP format not supported (header 108 bytes"},
        {"top-down", MakeBmp(9, 6, Pattern, layout([](BmpLayout& l) { l.topDown = true; })), "Dib: BMP size not supported (9 x -6"},
        {"two planes", MakeBmp(9, 6, Pattern, layout([](BmpLayout& l) { l.planes = 2; })), "Dib: BMP format not supported"},
        {"RLE8", MakeBmp(9, 6, Pattern, layout([](BmpLayout& l) { l.bits = 8; l.compression = 1; })), "compression 1)"},
        {"16 bits", MakeBmp(9, 6, Pattern, layout([](BmpLayout& l) { l.bits = 16; })), "16 bits"},
        {"32 bits", MakeBmp(9, 6, Pattern, layout([](BmpLayout& l) { l.bits = 32; })), "32 bits"},
        {"short palette", MakeBmp(9, 6, Pattern, layout([](BmpLayout& l) { l.bits = 8; l.paletteEntries = 16; })), "Dib: BMP pixel offset 118 not supported"},
        {"image size too small", MakeBmp(9, 6, Pattern, layout([](BmpLayout& l) { l.extraImageSize = -12; })), "Dib: BMP image size 156 does not fit 9 x 6"},
        {"pixels cut", good.substr(0, good.size() - 10), "Dib: BMP file truncated"},
        {"palette cut", MakeBmp(9, 6, Pattern, layout([](BmpLayout& l) { l.bits = 8; })).substr(0, 600), "Dib: BMP file truncated"},
    };
    for (const Case& c : cases) {
        MemoryLog log;
        CDib dib;
        // Starts with a valid picture, so a failed load must also leave the bitmap empty rather
        // than keep the old pixels.
        ASSERT_TRUE(dib.Create(2, 2, 24));
        EXPECT_FALSE(LoadFromBytes(dib, c.bytes)) << c.name;
        EXPECT_FALSE(dib.HasPixels()) << c.name;
        EXPECT_TRUE(log.Contains(c.logged)) << c.name << " did not log: " << c.logged;
    }
}

TEST(Dib, RefusesAbsurdSizesWithoutAllocatingThem)
{
    // Width and height whose product (with 3 bytes a pixel) overflows 32 bits, in a 60-byte file.
    struct Case {
        int32_t width, height;
    } cases[] = {{65536, 65536}, {2147483647, 2}, {-7, 5}, {0, 5}, {8193, 1}, {8000, 8000}};
    for (const Case& c : cases) {
        // A valid 1 x 1 file is patched in place: width at byte 18, height at byte 22, image size
        // at byte 34. Zeroing the image size keeps a mismatch in that field from being the reason
        // for refusal.
        std::string bytes = MakeBmp(1, 1, Pattern);
        std::string w, h;
        Put32(w, static_cast<uint32_t>(c.width));
        Put32(h, static_cast<uint32_t>(c.height));
        bytes.replace(18, 4, w);
        bytes.replace(22, 4, h);
        bytes.replace(34, 4, std::string(4, '\0'));
        MemoryLog log;
        CDib dib;
        EXPECT_FALSE(LoadFromBytes(dib, bytes)) << c.width << " x " << c.height;
        EXPECT_TRUE(log.Contains("Dib: BMP size not supported")) << c.width << " x " << c.height;
    }
    // A size that is supported but whose pixels are not in the file.
    std::string bytes = MakeBmp(1, 1, Pattern);
    std::string w;
    // 4000 pixels take 12000 bytes a row, so 4000 rows need 48000000 bytes, while the file still
    // has the 4 bytes of its single padded row.
    Put32(w, 4000);
    bytes.replace(18, 4, w);
    bytes.replace(22, 4, w);
    bytes.replace(34, 4, std::string(4, '\0'));
    MemoryLog log;
    CDib dib;
    EXPECT_FALSE(LoadFromBytes(dib, bytes));
    EXPECT_TRUE(log.Contains("Dib: BMP file truncated (4 of 48000000 bytes"));
}

// The files are 1102 bytes at 8 bits and 102 at 24 bits, and every shorter length is tried, 0
// included. Cutting just the final byte loses nothing but padding, yet the load must still fail:
// the last row has to be present to its full stride.
TEST(Dib, EveryTruncationOfAFileIsRefused)
{
    for (uint16_t bits : {uint16_t(8), uint16_t(24)}) {
        BmpLayout layout;
        layout.bits = bits;
        std::string bytes = MakeBmp(5, 3, Pattern, layout);
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            MemoryLog log;
            CDib dib;
            EXPECT_FALSE(LoadFromBytes(dib, bytes.substr(0, cut))) << bits << " bits cut at " << cut;
            EXPECT_FALSE(dib.HasPixels());
        }
    }
}

// A failed Open leaves the stream closed. Load must then report it in the same way as an empty
// stream.
TEST(Dib, ReadsAFileThroughAClosedDiskFileAsAFailure)
{
    MemoryLog log;
    aDiskFile file;
    EXPECT_FALSE(file.Open("/nonexistent-folder/Road.bmp", "rb"));
    CDib dib;
    EXPECT_FALSE(dib.Load(file));
    EXPECT_TRUE(log.Contains("Dib: Picture stream empty or unreadable"));
}

TEST(Dib, CloneCopiesPixelsPaletteAndComments)
{
    CDib source;
    ASSERT_TRUE(LoadFromBytes(source, MakeBmp(13, 5, [](int r, int c) { return Rgb{uint8_t(r * 13 + c), 0, 0}; }, BmpLayout{40, false, 1, 8})));
    source.SetComment("Image", "1/3");
    source.SetComment("SIG", "abc");

    CDib copy;
    // The target differs in size and depth and has a comment of its own, so Clone has to replace
    // its block and its comments instead of merging them.
    ASSERT_TRUE(copy.Create(2, 2, 24));
    copy.SetComment("Old", "x");
    ASSERT_TRUE(source.Clone(copy));
    EXPECT_EQ(copy.GetBitCount(), 8);
    EXPECT_EQ(copy.GetStride(), source.GetStride());
    EXPECT_EQ(std::memcmp(copy.GetHeader(), source.GetHeader(), 40), 0);
    EXPECT_EQ(std::memcmp(copy.GetPalette(), source.GetPalette(), 1024), 0);
    EXPECT_EQ(std::memcmp(copy.GetPixels(), source.GetPixels(), source.GetImageSize()), 0);
    // Equal contents at different addresses: the copy has pixels of its own.
    EXPECT_NE(copy.GetPixels(), source.GetPixels());
    ASSERT_NE(copy.GetComments(), nullptr);
    EXPECT_EQ(copy.GetComments()->GetCount(), 2);
    aString value;
    EXPECT_TRUE(copy.GetComments()->Lookup("Image", value));
    EXPECT_EQ(value, "1/3");
    EXPECT_FALSE(copy.GetComments()->Contains("Old"));

    // A bitmap without comments leaves a copy without comments.
    CDib plain;
    ASSERT_TRUE(plain.Create(5, 13, 8));
    ASSERT_TRUE(plain.Clone(copy));
    EXPECT_EQ(copy.GetComments(), nullptr);
}

// With the same height, width and depth the target's pixel address must not change, so pointers
// into it stay valid across the Clone.
TEST(Dib, CloneIntoABitmapOfTheSameShapeKeepsItsBlock)
{
    CDib source, target;
    ASSERT_TRUE(LoadFromBytes(source, MakeBmp(11, 4, Pattern)));
    ASSERT_TRUE(target.Create(4, 11, 24));
    const uint8_t* before = target.GetPixels();
    ASSERT_TRUE(source.Clone(target));
    EXPECT_EQ(target.GetPixels(), before);
    ExpectPixels(target, 11, 4, Pattern);

    // Cloning a bitmap onto itself succeeds and must leave the pixels intact.
    ASSERT_TRUE(source.Clone(source));
    ExpectPixels(source, 11, 4, Pattern);

    CDib empty;
    // Cloning an empty bitmap counts as success and empties the target.
    ASSERT_TRUE(empty.Clone(target));
    EXPECT_FALSE(target.HasPixels());
}

TEST(Dib, BlitCopiesTheBlockClippedToBothBitmaps)
{
    const int sw = 7, sh = 6, dw = 10, dh = 8;
    // Source blue is 7 and destination blue is 200, so a copied pixel can never be mistaken for an
    // untouched one; red and green tell which row and column it came from.
    auto sourcePixel = [](int r, int c) { return Rgb{uint8_t(100 + r), uint8_t(150 + c), 7}; };
    auto destinationPixel = [](int r, int c) { return Rgb{uint8_t(r), uint8_t(c), 200}; };
    struct Case {
        // x and y place the block in the destination, and sourceRow is its first source row from
        // the top; source columns start at 0. With x = -3, destination column 0 receives source
        // column 3. With y = 1 and sourceRow = -2, the first two block rows have no source, so
        // destination row 3 receives source row 0. The largest 32-bit values test clipping where x
        // + width would overflow.
        int x, y, sourceRow, width, height;
    } cases[] = {{0, 0, 0, 7, 6},   {2, 1, 0, 7, 6},   {3, 2, 2, 4, 3},    {8, 0, 0, 7, 6},
                 {0, 5, 0, 7, 6},   {-3, 0, 0, 7, 6},  {0, -4, 0, 7, 6},   {0, 0, 4, 7, 6},
                 {1, 1, -2, 7, 6},  {0, 0, 0, 0, 6},   {0, 0, 0, 7, -3},   {20, 0, 0, 7, 6},
                 {0, 30, 0, 7, 6},  {0, 0, 9, 7, 6},   {-100, -100, 0, 7, 6},
                 {2147483647, 0, 0, 7, 6}, {0, 0, 0, 2147483647, 2147483647}};
    for (const Case& c : cases) {
        CDib source, destination;
        ASSERT_TRUE(LoadFromBytes(source, MakeBmp(sw, sh, sourcePixel)));
        ASSERT_TRUE(LoadFromBytes(destination, MakeBmp(dw, dh, destinationPixel)));
        // Blit reports success even when clipping leaves nothing to copy, as with width 0, height
        // -3 or x = 20.
        EXPECT_TRUE(source.Blit(&destination, c.x, c.y, c.sourceRow, c.width, c.height));
        // Reference: every pixel of the block that lies inside both bitmaps is copied.
        for (int r = 0; r < dh; ++r) {
            for (int col = 0; col < dw; ++col) {
                Rgb want = destinationPixel(r, col);
                // 64-bit arithmetic keeps the reference itself free of overflow for the extreme
                // cases.
                int64_t br = static_cast<int64_t>(r) - c.y, bc = static_cast<int64_t>(col) - c.x;
                int64_t sr = c.sourceRow + br;
                if (br >= 0 && br < c.height && bc >= 0 && bc < c.width && sr >= 0 && sr < sh && bc < sw)
                    want = sourcePixel(static_cast<int>(sr), static_cast<int>(bc));
                Rgb got = PixelAt(destination, r, col);
                ASSERT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b)
                    << "case x=" << c.x << " y=" << c.y << " row=" << c.sourceRow << " w=" << c.width
                    << " h=" << c.height << " at " << r << "," << col;
            }
        }
    }
}

// Both bitmaps need pixels and the same depth. The last check shows that 8 bits to 8 bits is
// allowed, so it is the mismatch that is refused and not the depth.
TEST(Dib, BlitRefusesMissingPixelsAndOtherDepths)
{
    CDib colour, grey, empty;
    ASSERT_TRUE(colour.Create(4, 4, 24));
    ASSERT_TRUE(grey.Create(4, 4, 8));
    EXPECT_FALSE(colour.Blit(&grey, 0, 0, 0, 4, 4));
    EXPECT_FALSE(empty.Blit(&colour, 0, 0, 0, 4, 4));
    EXPECT_FALSE(colour.Blit(&empty, 0, 0, 0, 4, 4));
    EXPECT_FALSE(colour.Blit(nullptr, 0, 0, 0, 4, 4));
    CDib other;
    ASSERT_TRUE(other.Create(4, 4, 8));
    EXPECT_TRUE(grey.Blit(&other, 0, 0, 0, 4, 4));
}

TEST(Dib, CopyRowsClearsPaddingAndKeepsMemoryRowOrder)
{
    CDib dib;
    ASSERT_TRUE(dib.Create(3, 5, 24));  // stride 16
    // Fills the padding with a non-zero value first, so the zero expected in byte 15 of each row
    // must have been written by CopyRows.
    std::memset(dib.GetPixels(), 0xAB, dib.GetImageSize());
    // Source rows are 20 bytes apart, of which 15 are pixels and 5 must be skipped: memory row 1
    // starts with source byte 20, whose value is 21. Source row 0 goes to the first row in memory,
    // which is the bottom of the picture.
    std::vector<uint8_t> source(3 * 20);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(dib.CopyRows(source.data(), 20));
    for (int m = 0; m < 3; ++m) {
        const uint8_t* row = dib.GetPixels() + m * 16;
        for (int b = 0; b < 15; ++b)
            ASSERT_EQ(row[b], source[m * 20 + b]) << "memory row " << m << " byte " << b;
        EXPECT_EQ(row[15], 0);
    }

    MemoryLog log;
    // A source stride of 14 is less than the 15 pixel bytes of a row, so copying would run into
    // the next source row.
    EXPECT_FALSE(dib.CopyRows(source.data(), 14));
    EXPECT_TRUE(log.Contains("Dib: Source rows of 14 bytes are shorter than a row of 15 bytes"));
    CDib empty;
    EXPECT_FALSE(empty.CopyRows(source.data(), 20));
}
