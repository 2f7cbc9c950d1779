// JPEG in memory: pictures encoded by CDib and decoded by djpeg, compared pixel by pixel within a
// tolerance; comment markers found by the test's own marker walk and by rdjpgcom; quantisation
// tables held against cjpeg's at the same quality; JPEGs made by cjpeg decoded by CDib; damaged,
// truncated and absurd JPEGs refused with a log line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>  // before jpeglib.h, which needs FILE and size_t
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "CDib.h"
#include "DetectionFixtures.h"
#include "aDiskFile.h"
#include "aMemFile.h"

namespace {

// The channels are int rather than bytes so that two pixels can be subtracted without wrapping.
struct Rgb {
    int r, g, b;
};
typedef std::function<Rgb(int, int)> PixelFunction;  // picture row (0 at the top), column

// Samples are held top row first without padding, one byte each for grey and three for colour. An
// empty data vector marks a picture that could not be read.
struct Pnm {
    int type = 0;  // 5 grey, 6 colour
    int width = 0, height = 0;
    std::vector<uint8_t> data;
    Rgb At(int r, int c) const
    {
        // Grey is spread over all three channels, so callers can compare grey and colour pictures
        // in the same way.
        if (type == 5) {
            int v = data[static_cast<size_t>(r) * width + c];
            return Rgb{v, v, v};
        }
        const uint8_t* p = &data[(static_cast<size_t>(r) * width + c) * 3];
        return Rgb{p[0], p[1], p[2]};
    }
};

// Reads the header by hand: the digit after P gives the type, then come width, height and the
// largest sample value. The samples are taken as one byte each, which holds for the 255 used here.
Pnm ParsePnm(const std::string& bytes)
{
    Pnm pnm;
    if (bytes.size() < 2 || bytes[0] != 'P')
        return pnm;
    size_t i = 2;
    int values[3] = {0, 0, 0};
    for (int n = 0; n < 3; ++n) {
        // White space and # comment lines may stand before each number. A comment is skipped up to
        // its newline, which the next pass then takes as white space.
        while (i < bytes.size() && (isspace(static_cast<unsigned char>(bytes[i])) || bytes[i] == '#')) {
            if (bytes[i] == '#')
                while (i < bytes.size() && bytes[i] != '\n')
                    ++i;
            else
                ++i;
        }
        while (i < bytes.size() && isdigit(static_cast<unsigned char>(bytes[i])))
            values[n] = values[n] * 10 + (bytes[i++] - '0');
    }
    ++i;  // the one white-space character before the samples
    pnm.type = bytes[1] - '0';
    pnm.width = values[0];
    pnm.height = values[1];
    size_t expected = static_cast<size_t>(pnm.width) * pnm.height * (pnm.type == 6 ? 3 : 1);
    // With fewer samples than the header promises the data stays empty, and Compare then reports
    // its huge default difference instead of reading past the end.
    if (i + expected <= bytes.size())
        pnm.data.assign(bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(i + expected));
    return pnm;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The stream is closed when the function returns, so a command started afterwards sees the
    // whole file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Grey pictures take the red value, as Paint does, so one pixel function can feed both the tool's
// input and the bitmap.
std::string MakePnm(int width, int height, bool colour, const PixelFunction& pixel)
{
    // A 97 x 61 grey picture starts with P5, then 97 61, then 255, each on its own line. Exactly
    // one newline follows 255, because the next byte is already a sample.
    std::string out = (colour ? "P6\n" : "P5\n") + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            Rgb p = pixel(r, c);
            if (colour) {
                out.push_back(static_cast<char>(p.r));
                out.push_back(static_cast<char>(p.g));
                out.push_back(static_cast<char>(p.b));
            } else {
                out.push_back(static_cast<char>(p.r));
            }
        }
    }
    return out;
}

// Paints a bitmap of the given depth; grey bitmaps take the red value.
void Paint(CDib& dib, int width, int height, int bits, const PixelFunction& pixel)
{
    ASSERT_TRUE(dib.Create(height, width, bits));
    for (int r = 0; r < height; ++r) {
        // GetRow counts from the top of the picture, so the pixel function never needs to know
        // that memory runs bottom-up.
        uint8_t* row = dib.GetRow(r);
        for (int c = 0; c < width; ++c) {
            Rgb p = pixel(r, c);
            if (bits == 8) {
                row[c] = static_cast<uint8_t>(p.r);
            } else {
                // Colour bitmaps store blue first. DibPixel undoes this order, and the two must
                // change together.
                row[3 * c] = static_cast<uint8_t>(p.b);
                row[3 * c + 1] = static_cast<uint8_t>(p.g);
                row[3 * c + 2] = static_cast<uint8_t>(p.r);
            }
        }
    }
}

// The reverse of Paint: r counts from the top, and a grey byte is returned in all three channels.
Rgb DibPixel(const CDib& dib, int r, int c)
{
    const uint8_t* row = dib.GetRow(r);
    if (dib.GetBitCount() == 8)
        return Rgb{row[c], row[c], row[c]};
    return Rgb{row[3 * c + 2], row[3 * c + 1], row[3 * c]};
}

std::string Encode(const CDib& dib, int quality)
{
    std::unique_ptr<uint8_t[]> buffer;
    int32_t length = 0;
    // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. A failed
    // encode is recorded, and the empty string returned below makes the caller's own checks fail
    // too.
    EXPECT_TRUE(dib.EncodeJpeg(quality, buffer, length));
    if (!buffer)
        return std::string();
    // The length is passed on explicitly because JPEG data contains zero bytes.
    return std::string(reinterpret_cast<const char*>(buffer.get()), static_cast<size_t>(length));
}

struct Djpeg {
    // Stays at -1 unless the command reports its exit status, so a run that never happened cannot
    // pass for success.
    int status = -1;
    std::string errors;
    Pnm picture;
};

// The file names are fixed, so a second call with the same folder overwrites the files of the
// first.
Djpeg DecodeWithDjpeg(const TempFolder& folder, const std::string& jpeg)
{
    std::string in = folder.Path() + "/in.jpg", out = folder.Path() + "/out.pnm", err = folder.Path() + "/err.txt";
    WriteFile(in, jpeg);
    Djpeg result;
    // With -pnm djpeg writes P5 for a grey JPEG and P6 for a colour one, which lets tests check
    // the number of components. Its warnings go to a file because the tests also want them to be
    // empty.
    RunCommand("djpeg -pnm -outfile '" + out + "' '" + in + "' 2>'" + err + "'", &result.status);
    result.errors = TempFolder::Read(err);
    result.picture = ParsePnm(TempFolder::Read(out));
    return result;
}

// Mean and largest absolute difference of all samples.
struct Difference {
    // The defaults lie beyond every tolerance used here, so a picture that cannot be compared
    // fails the check.
    double mean = 1e9;
    int largest = 1 << 30;
};

Difference Compare(const Pnm& picture, int width, int height, const PixelFunction& pixel, bool grey)
{
    Difference d;
    // A wrong size or missing samples return before the first call of At, which does not check its
    // indices.
    if (picture.width != width || picture.height != height || picture.data.empty())
        return d;
    double sum = 0;
    int largest = 0;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            Rgb want = pixel(r, c), got = picture.At(r, c);
            // For grey, all three channels are held against the wanted red value, the one Paint
            // stored.
            int diffs[3] = {std::abs(got.r - want.r), std::abs(got.g - (grey ? want.r : want.g)),
                            std::abs(got.b - (grey ? want.r : want.b))};
            for (int x : diffs) {
                sum += x;
                largest = std::max(largest, x);
            }
        }
    }
    // A grey difference is counted three times and divided by three again, so grey and colour
    // means are on the same scale.
    d.mean = sum / (3.0 * width * height);
    d.largest = largest;
    return d;
}

// The length field counts its own two bytes but not the marker, so it is the payload size plus 2.
struct Segment {
    int marker;
    size_t offset;  // of the 0xFF
    std::string payload;  // without the length field
    int lengthField;
};

// Walks the marker segments from SOI up to and including SOS.
std::vector<Segment> WalkMarkers(const std::string& jpeg)
{
    std::vector<Segment> segments;
    if (jpeg.size() < 2 || static_cast<uint8_t>(jpeg[0]) != 0xFF || static_cast<uint8_t>(jpeg[1]) != 0xD8)
        return segments;
    size_t i = 2;
    while (i + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[i]) == 0xFF) {
        int marker = static_cast<uint8_t>(jpeg[i + 1]);
        // Lengths are stored high byte first. The bytes 00 10 give 16: a payload of 14 bytes, with
        // the next marker 18 bytes after this one.
        int length = (static_cast<uint8_t>(jpeg[i + 2]) << 8) | static_cast<uint8_t>(jpeg[i + 3]);
        // A length below 2 would make the payload size negative, and one running past the end has
        // no complete payload. Either ends the walk, and the segments found so far are kept.
        if (length < 2 || i + 2 + length > jpeg.size())
            break;
        segments.push_back(Segment{marker, i, jpeg.substr(i + 4, length - 2), length});
        // After SOS come the coded picture data, which have no length field, so the walk cannot go
        // further.
        if (marker == 0xDA)
            break;
        i += 2 + length;
    }
    return segments;
}

// The texts come in file order, which is what lets a test check that one comment stands before the
// others.
std::vector<std::string> ComTexts(const std::string& jpeg)
{
    std::vector<std::string> texts;
    for (const Segment& s : WalkMarkers(jpeg))
        if (s.marker == 0xFE)
            texts.push_back(s.payload);
    return texts;
}

// The payloads are joined, so it makes no difference whether an encoder writes its tables in one
// segment or in several.
std::string Dqt(const std::string& jpeg)
{
    std::string tables;
    for (const Segment& s : WalkMarkers(jpeg))
        if (s.marker == 0xDB)
            tables += s.payload;
    return tables;
}

// A triangle wave: continuous, so JPEG keeps it closely.
int Triangle(int x)
{
    // Rises from 0 to 255 and falls back to 0 within 510 steps: 255 gives 255, 300 gives 209 and
    // 509 gives 0. The argument must not be negative.
    int t = x % 510;
    return t < 256 ? t : 509 - t;
}

// Each channel runs in a different direction, so swapped channels or axes show. Row 10, column 100
// gives 209, 60, 200.
Rgb Smooth(int r, int c) { return Rgb{Triangle(c * 3), Triangle(r * 2 + 40), Triangle(r + c + 90)}; }

// Bands of pure colours with soft gradients: catches swapped channels and flipped rows.
Rgb Bands(int r, int c)
{
    // The bands fit a width of 97: columns 0 to 32, 33 to 64 and 65 to 96. In a wider picture all
    // further columns join the last band. The shade stays within a byte up to row 127.
    int third = c * 3 / 97;
    int shade = r * 2;
    if (third == 0)
        return Rgb{230, shade, 20};
    if (third == 1)
        return Rgb{20, 230, shade};
    return Rgb{shade, 20, 230};
}

// A four-component JPEG made with libjpeg directly, stored as CMYK or YCCK.
std::string MakeFourComponentJpeg(int width, int height, J_COLOR_SPACE stored)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* output = nullptr;
    unsigned long size = 0;
    // Given a null pointer, libjpeg allocates the output itself and enlarges it as needed; the
    // caller must release it with free.
    jpeg_mem_dest(&info, &output, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // The defaults depend on the input colour space, which must be set before this call. They also
    // choose the stored colour space, so the wanted one has to be set after it.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, stored);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            row[4 * c] = static_cast<uint8_t>(c * 8);
            row[4 * c + 1] = static_cast<uint8_t>(r * 8);
            row[4 * c + 2] = 40;
            row[4 * c + 3] = 200;
        }
        JSAMPROW sample = row.data();
        jpeg_write_scanlines(&info, &sample, 1);
    }
    jpeg_finish_compress(&info);
    // The pointer and size are final only once jpeg_finish_compress has run. The bytes are copied
    // before free, as jpeg_destroy_compress does not release this buffer.
    std::string bytes(reinterpret_cast<const char*>(output), size);
    jpeg_destroy_compress(&info);
    std::free(output);
    return bytes;
}

bool LoadBytes(CDib& dib, const std::string& bytes)
{
    // The memory file reads from this copy, which has to live until Load returns.
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    aMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<int32_t>(copy.size()));
    return dib.Load(file);
}

}  // namespace

TEST(Jpeg, ABitmapBlueOnItsBottomHalfGivesAJpegWhoseLowerHalfIsBlue)
{
    TempFolder folder;
    // Red on top and blue below makes a flipped picture and swapped red and blue both visible,
    // though the two faults together would cancel out; the band and gradient pictures cover that.
    auto pixel = [](int r, int) { return r < 240 ? Rgb{255, 0, 0} : Rgb{0, 0, 255}; };
    CDib dib;
    Paint(dib, 640, 480, 24, pixel);
    Djpeg decoded = DecodeWithDjpeg(folder, Encode(dib, 75));
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.errors, "");
    ASSERT_EQ(decoded.picture.type, 6);
    ASSERT_EQ(decoded.picture.width, 640);
    ASSERT_EQ(decoded.picture.height, 480);
    for (int r = 0; r < 480; r += 3) {
        // Rows 225 to 255 are left out, because lossy coding may blend the two colours near row
        // 240.
        if (r > 224 && r < 256)
            continue;  // the edge between the halves
        for (int c = 0; c < 640; c += 7) {
            Rgb got = decoded.picture.At(r, c);
            // Wide limits are enough here: the question is which colour a row has, not how exactly
            // it was kept.
            bool blue = got.b > 200 && got.r < 60 && got.g < 60;
            bool red = got.r > 200 && got.b < 60 && got.g < 60;
            ASSERT_TRUE(r < 240 ? red : blue) << "row " << r << " column " << c << ": " << got.r << "," << got.g << "," << got.b;
        }
    }
}

TEST(Jpeg, PicturesDecodeCloseToTheBitmapAtEveryDepthAndQuality)
{
    TempFolder folder;
    // The last number is the largest mean difference allowed, looser at lower quality. Sizes such
    // as 641 x 37 and 1 x 1 do not fill whole JPEG blocks, so the encoder must pad the edges.
    struct Case {
        int width, height, bits, quality;
        double mean;
    } cases[] = {{641, 37, 24, 90, 2.5}, {97, 61, 24, 50, 4.0}, {641, 37, 8, 90, 1.5}, {33, 17, 8, 50, 3.0},
                 {1, 1, 24, 75, 3.0},    {1, 1, 8, 75, 2.0},     {2560, 16, 24, 30, 6.0},
                 {2560, 1920, 24, 90, 2.5}};
    for (const Case& c : cases) {
        CDib dib;
        Paint(dib, c.width, c.height, c.bits, Smooth);
        Djpeg decoded = DecodeWithDjpeg(folder, Encode(dib, c.quality));
        EXPECT_EQ(decoded.status, 0) << decoded.errors;
        EXPECT_EQ(decoded.errors, "");
        // Type 5 shows that an 8-bit bitmap became a JPEG with one component, not a colour JPEG
        // that merely looks grey.
        EXPECT_EQ(decoded.picture.type, c.bits == 8 ? 5 : 6);
        Difference d = Compare(decoded.picture, c.width, c.height, Smooth, c.bits == 8);
        EXPECT_LE(d.mean, c.mean) << c.width << " x " << c.height << " x " << c.bits << " q" << c.quality;
        // The mean could hide a few badly wrong pixels, such as a damaged last column; this limit
        // on the single worst sample would show them.
        EXPECT_LE(d.largest, 48) << c.width << " x " << c.height << " x " << c.bits << " q" << c.quality;
    }
}

// The JPEG a bare libjpeg loop makes of the picture given top row first as red-green-blue.
std::string BareLibjpeg(const CDib& dib, int quality)
{
    const int width = dib.GetWidth(), height = dib.GetHeight();
    const bool colour = dib.GetBitCount() == 24;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = colour ? 3 : 1;
    info.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    // TRUE keeps the quantisation values within 8 bits, as baseline JPEG needs. The encoder under
    // test must use the same setting for the bytes to agree.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Sized for colour; a grey row uses only the first third.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            // DibPixel gives the top row first and red, green, blue order, which is what JCS_RGB
            // expects, so no flipping is needed here.
            Rgb p = DibPixel(dib, r, c);
            if (colour) {
                row[3 * c] = static_cast<uint8_t>(p.r);
                row[3 * c + 1] = static_cast<uint8_t>(p.g);
                row[3 * c + 2] = static_cast<uint8_t>(p.b);
            } else {
                row[c] = static_cast<uint8_t>(p.r);
            }
        }
        JSAMPROW sample = row.data();
        jpeg_write_scanlines(&info, &sample, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The JPEG is copied out before the buffer that libjpeg allocated is freed.
    std::string out(reinterpret_cast<const char*>(bytes), size);
    free(bytes);
    return out;
}

// Blue-green-red rows stored bottom-up give the very bytes of red-green-blue rows read top first.
TEST(Jpeg, PicturesAreTheBytesOfABareLibjpegEncodeOfTheSamePixels)
{
    struct Case {
        int width, height, bits, quality;
    } cases[] = {{640, 480, 24, 90}, {641, 37, 24, 70}, {1, 1, 24, 75}, {97, 61, 24, 50},
                 {640, 480, 8, 70},  {33, 17, 8, 50},   {2560, 40, 24, 60}};
    // The remainders make sharp jumps, so a small difference in settings or pixel order changes
    // the coded bytes. The bitmaps have no comments, since a COM marker would break the equality.
    auto pixel = [](int r, int c) { return Rgb{(r * 7 + c) % 256, (c * 3) % 256, (r * 5 + c * 11) % 256}; };
    for (const Case& c : cases) {
        CDib dib;
        Paint(dib, c.width, c.height, c.bits, pixel);
        // Compared inside EXPECT_TRUE so that a mismatch prints the case and not two whole JPEGs.
        EXPECT_TRUE(Encode(dib, c.quality) == BareLibjpeg(dib, c.quality))
            << c.width << " x " << c.height << " x " << c.bits << " q" << c.quality;
    }
}

TEST(Jpeg, QuantisationTablesAreCjpegsAtTheSameQuality)
{
    TempFolder folder;
    for (bool colour : {true, false}) {
        std::string source = folder.Path() + (colour ? "/pattern.ppm" : "/pattern.pgm");
        WriteFile(source, MakePnm(64, 48, colour, Smooth));
        for (int quality : {10, 50, 75, 90}) {
            CDib dib;
            Paint(dib, 64, 48, colour ? 24 : 8, Smooth);
            std::string ours = Encode(dib, quality);
            // Without an output file cjpeg writes the JPEG to standard output, which RunCommand
            // returns. At quality 10 the standard tables are scaled by five and would pass 255;
            // -baseline caps them.
            std::string theirs = RunCommand("cjpeg -quality " + std::to_string(quality) + " -baseline '" + source + "'");
            // If cjpeg gave nothing, two empty table strings could otherwise compare as equal.
            ASSERT_FALSE(Dqt(theirs).empty());
            EXPECT_EQ(Dqt(ours), Dqt(theirs)) << (colour ? "colour" : "grey") << " quality " << quality;
            // Marker 0xC0 is the baseline frame header; progressive JPEGs use 0xC2 instead.
            bool baseline = false;
            for (const Segment& s : WalkMarkers(ours))
                baseline = baseline || s.marker == 0xC0;
            EXPECT_TRUE(baseline);
        }
    }
}

TEST(Jpeg, CommentsBecomeComMarkersWithTheSignatureFirst)
{
    TempFolder folder;
    CDib dib;
    Paint(dib, 32, 24, 24, Smooth);
    dib.SetComment("Image", "2/3");
    dib.SetComment("Timestamp", "2026-12-18 12:00:01.076");
    dib.SetComment("Id", "7");
    dib.SetComment("SIG", std::string(512, 'X').c_str());
    // This key begins with SIG but is not the signature, so it must be treated as an ordinary
    // comment.
    dib.SetComment("SIGX", "kept");
    std::string jpeg = Encode(dib, 80);

    // Only the signature has a fixed place. The others are expected in the order the map itself
    // yields them, so the test does not depend on how the map sorts its keys.
    std::vector<std::string> expected = {"SIG=" + std::string(512, 'X')};
    for (CDib::CommentMap::Iterator it = dib.GetComments()->Begin(); !it.IsEnd(); it.Next())
        if (std::strcmp(it.GetKey().CStr(), "SIG") != 0)
            expected.push_back(std::string(it.GetKey().CStr()) + "=" + it.GetValue().CStr());
    EXPECT_EQ(ComTexts(jpeg), expected);

    // Each marker's length field counts the text without a NUL; they follow APP0, before DQT.
    std::vector<Segment> segments = WalkMarkers(jpeg);
    // Seven segments are needed for the checks below: APP0, five comments and the first DQT.
    ASSERT_GE(segments.size(), 7u);
    EXPECT_EQ(segments[0].marker, 0xE0);
    for (size_t i = 1; i <= 5; ++i) {
        EXPECT_EQ(segments[i].marker, 0xFE);
        // For the signature the text is 4 + 512 = 516 bytes, so the field must hold 518. A counted
        // NUL would make it 519.
        EXPECT_EQ(segments[i].lengthField, static_cast<int>(expected[i - 1].size()) + 2);
    }
    EXPECT_EQ(segments[6].marker, 0xDB);

    std::string path = folder.Path() + "/commented.jpg";
    WriteFile(path, jpeg);
    int status = -1;
    std::string listed = RunCommand("rdjpgcom '" + path + "'", &status);
    EXPECT_EQ(status, 0);
    // rdjpgcom prints each comment on a line of its own, in file order.
    std::string joined;
    for (const std::string& text : expected)
        joined += text + "\n";
    EXPECT_EQ(listed, joined);
    EXPECT_EQ(DecodeWithDjpeg(folder, jpeg).status, 0);
}

TEST(Jpeg, ABitmapWithoutCommentsWritesNoComMarker)
{
    CDib dib;
    Paint(dib, 16, 16, 8, Smooth);
    EXPECT_TRUE(ComTexts(Encode(dib, 60)).empty());
}

TEST(Jpeg, LoadsJpegsMadeByCjpeg)
{
    TempFolder folder;
    // Besides plain files the options cover progressive scans, optimised Huffman tables with
    // restart markers, and colour stored at full resolution.
    struct Case {
        bool colour;
        const char* options;
    } cases[] = {{true, "-quality 95"}, {false, "-quality 95"}, {true, "-quality 90 -progressive"},
                 {true, "-quality 95 -optimize -restart 1"}, {true, "-quality 95 -sample 1x1"}};
    for (const Case& c : cases) {
        std::string source = folder.Path() + (c.colour ? "/bands.ppm" : "/bands.pgm");
        std::string jpeg = folder.Path() + "/bands.jpg";
        WriteFile(source, MakePnm(97, 61, c.colour, Bands));
        int status = -1;
        RunCommand(std::string("cjpeg ") + c.options + " -outfile '" + jpeg + "' '" + source + "'", &status);
        ASSERT_EQ(status, 0) << c.options;

        aDiskFile file;
        ASSERT_TRUE(file.Open(jpeg.c_str(), "rb"));
        CDib dib;
        ASSERT_TRUE(dib.Load(file)) << c.options;
        EXPECT_EQ(dib.GetWidth(), 97);
        EXPECT_EQ(dib.GetHeight(), 61);
        EXPECT_EQ(dib.GetBitCount(), c.colour ? 24 : 8);
        // Rows are rounded up to a multiple of four bytes: 97 x 3 = 291 becomes 292, and 97
        // becomes 100.
        EXPECT_EQ(dib.GetStride(), c.colour ? 292 : 100);
        EXPECT_EQ(dib.GetHeader()->sizeImage, static_cast<uint32_t>(61 * dib.GetStride()));
        if (!c.colour) {
            ASSERT_NE(dib.GetPalette(), nullptr);
            // Palette entries take four bytes, so this is the first byte of entry 200. It equals
            // its index, as a grey ramp requires.
            EXPECT_EQ(dib.GetPalette()[4 * 200], 200);
        }
        double sum = 0;
        for (int r = 0; r < 61; ++r) {
            for (int col = 0; col < 97; ++col) {
                Rgb want = Bands(r, col), got = DibPixel(dib, r, col);
                // The grey source file was made from the red values alone, so the other two
                // channels are expected to match red.
                if (!c.colour)
                    want.g = want.b = want.r;
                sum += std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b);
                // Away from the band edges every channel is close.
                int third = col * 3 / 97;
                // Colour is usually stored at half resolution and blends across an edge. Column 34
                // is only 3 x 34 - 97 = 5 past its edge and is skipped; column 40 is 23 past it
                // and 74 before the next, so it is checked.
                if (c.colour && col > 3 && col < 93 && (col * 3 - 97 * third) > 12 && (97 * (third + 1) - col * 3) > 12) {
                    // The limit of 60 is for the three channels added together.
                    ASSERT_LE(std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b), 60)
                        << c.options << " at " << r << "," << col;
                }
            }
        }
        // This mean includes the band edges left out above, which is why colour is allowed more
        // than grey.
        EXPECT_LE(sum / (3.0 * 97 * 61), c.colour ? 6.0 : 2.0) << c.options;
    }
}

TEST(Jpeg, DecodeGivesBottomUpRowsWithStridesOfFour)
{
    CDib source;
    // Three pixels take 9 bytes, so each row needs 3 bytes of padding to reach the stride of 12
    // checked below.
    Paint(source, 3, 16, 24, [](int r, int) { return r < 8 ? Rgb{250, 10, 10} : Rgb{10, 10, 250}; });
    std::string jpeg = Encode(source, 95);
    CDib dib;
    std::unique_ptr<uint8_t[]> rows;
    int32_t width = 0, height = 0, bits = 0, stride = 0;
    ASSERT_TRUE(dib.DecodeJpeg(reinterpret_cast<const uint8_t*>(jpeg.data()), static_cast<int32_t>(jpeg.size()), rows,
                               width, height, bits, stride));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 16);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(stride, 12);
    // Memory row 0 is the bottom (blue) row, stored blue, green, red; memory row 15 the top (red).
    EXPECT_GT(rows[0], 200);
    // Byte 2 of a pixel is red. The top row starts at byte 15 x 12 = 180, so its first red value
    // is at 182.
    EXPECT_LT(rows[2], 60);
    EXPECT_GT(rows[15 * 12 + 2], 200);
    EXPECT_LT(rows[15 * 12 + 0], 60);
}

TEST(Jpeg, SaveAndLoadThroughMemoryFiles)
{
    CDib dib;
    Paint(dib, 160, 120, 24, Bands);
    // Room for the raw pixels and 1,024 bytes more, so the JPEG is not cut short by the memory
    // file.
    std::vector<uint8_t> memory(160 * 120 * 3 + 1024);
    aMemFile out(memory.data(), static_cast<int32_t>(memory.size()));
    ASSERT_TRUE(dib.SaveJpeg(out, 85));
    // The position after saving is the length of the JPEG, as writing began at 0.
    int32_t length = static_cast<int32_t>(out.Tell());
    ASSERT_GT(length, 100);
    // FF D9 is the end marker; finding it at the very end shows that the whole JPEG was written
    // and that the length is exact.
    EXPECT_EQ(memory[length - 2], 0xFF);
    EXPECT_EQ(memory[length - 1], 0xD9);

    aMemFile in(memory.data(), length);
    CDib loaded;
    // A comment set before the load must not survive it, or the old text would seem to belong to
    // the new picture.
    loaded.SetComment("stale", "1");
    ASSERT_TRUE(loaded.Load(in));
    EXPECT_EQ(loaded.GetComments(), nullptr);
    ASSERT_EQ(loaded.GetWidth(), 160);
    double sum = 0;
    for (int r = 0; r < 120; ++r)
        for (int c = 0; c < 160; ++c) {
            Rgb a = DibPixel(dib, r, c), b = DibPixel(loaded, r, c);
            sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        }
    EXPECT_LE(sum / (3.0 * 160 * 120), 5.0);
}

TEST(Jpeg, SaveReportsAStreamThatTakesFewerBytes)
{
    MemoryLog log;
    CDib dib;
    Paint(dib, 64, 64, 24, Smooth);
    // The headers and tables of a JPEG alone need more than 200 bytes, so this stream must fill
    // up.
    std::vector<uint8_t> memory(200);
    aMemFile out(memory.data(), 200);
    EXPECT_FALSE(dib.SaveJpeg(out, 75));
    EXPECT_TRUE(log.Contains("Dib: JPEG written short (200 of ")) << "no short-write line";
}

TEST(Jpeg, EncodingFailsCleanlyWhenTheJpegOutgrowsItsBuffer)
{
    MemoryLog log;
    CDib dib;
    ASSERT_TRUE(dib.Create(64, 64, 8));
    // A fixed seed gives the same noise on every run. The top byte is taken because the low bits
    // of such a generator repeat after a few steps.
    uint32_t seed = 12345;
    for (int i = 0; i < dib.GetImageSize(); ++i) {
        seed = seed * 1103515245u + 12345u;
        dib.GetPixels()[i] = static_cast<uint8_t>(seed >> 24);
    }
    std::unique_ptr<uint8_t[]> buffer;
    // Starts at -1 so that the 0 expected after the failure must have been set by the call.
    int32_t length = -1;
    EXPECT_FALSE(dib.EncodeJpeg(100, buffer, length));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);
    // The picture has 64 x 64 = 4,096 bytes, yet noise at quality 100 does not shrink and outgrows
    // even 5,120.
    EXPECT_TRUE(log.Contains("Dib: JPEG larger than its buffer of 5120 bytes"));
    // The same noise fits at a modest quality.
    EXPECT_TRUE(dib.EncodeJpeg(50, buffer, length));
}

TEST(Jpeg, EncodingRefusesNothingToEncodeAndOverlongComments)
{
    MemoryLog log;
    CDib empty;
    std::unique_ptr<uint8_t[]> buffer;
    int32_t length = -1;
    EXPECT_FALSE(empty.EncodeJpeg(75, buffer, length));
    EXPECT_TRUE(log.Contains("Dib: No picture to encode as JPEG"));

    CDib dib;
    Paint(dib, 8, 8, 24, Smooth);
    // A marker's length field has 16 bits and counts itself, which leaves 65,535 - 2 = 65,533
    // bytes of text. This comment needs 70,005 with its key and equals sign.
    dib.SetComment("Long", std::string(70000, 'a').c_str());
    EXPECT_FALSE(dib.EncodeJpeg(75, buffer, length));
    EXPECT_TRUE(log.Contains("Dib: JPEG encoding failed: "));
    EXPECT_EQ(buffer, nullptr);
    // A comment that just fits a marker is written whole.
    dib.SetComment("Long", std::string(65533 - 5, 'a').c_str());
    ASSERT_TRUE(dib.EncodeJpeg(75, buffer, length));
    std::string jpeg(reinterpret_cast<const char*>(buffer.get()), static_cast<size_t>(length));
    ASSERT_EQ(ComTexts(jpeg).size(), 1u);
    EXPECT_EQ(ComTexts(jpeg)[0].size(), 65533u);
}

TEST(Jpeg, DamagedAndTruncatedJpegsFailCleanly)
{
    CDib source;
    Paint(source, 64, 48, 24, Bands);
    std::string good = Encode(source, 75);
    // Guards the cases below, which cut the JPEG at byte 400 and need something left after it.
    ASSERT_GT(good.size(), 600u);
    // Every truncation: a clean failure with a log line, no pixels left.
    for (size_t cut = 2; cut < good.size(); cut += 23) {
        // A new log for each pass, so that a line from an earlier cut cannot satisfy the check.
        // Cuts start at 2, which keeps the SOI marker whole.
        MemoryLog log;
        CDib dib;
        // The bitmap starts with a picture, so finding no pixels afterwards shows that a failed
        // load also drops the old one.
        ASSERT_TRUE(dib.Create(2, 2, 24));
        EXPECT_FALSE(LoadBytes(dib, good.substr(0, cut))) << "cut at " << cut;
        EXPECT_FALSE(dib.HasPixels());
        EXPECT_TRUE(log.Contains("Dib: JPEG")) << "cut at " << cut;
    }
    // Damaged bytes: a picture or a clean failure, never a crash.
    for (size_t at = 2; at < good.size(); at += 7) {
        MemoryLog log;
        std::string bad = good;
        // XOR with a value other than zero changes the byte whatever it was, so each pass really
        // damages the JPEG.
        bad[at] = static_cast<char>(bad[at] ^ 0x5A);
        CDib dib;
        bool loaded = LoadBytes(dib, bad);
        // Some damage only alters the picture, so both results are allowed; the return value and
        // the presence of pixels must agree.
        EXPECT_EQ(loaded, dib.HasPixels());
        if (!loaded) {
            EXPECT_TRUE(log.Contains("Dib: JPEG")) << "damage at " << at;
        }
    }
    // The fifth case uses the last segment of the walk, which is SOS, and cuts just before it,
    // leaving complete headers and no scan.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {{"SOI only", "\xFF\xD8"},
                 {"SOI and EOI", "\xFF\xD8\xFF\xD9"},
                 {"SOI and garbage", std::string("\xFF\xD8") + std::string(300, '\x33')},
                 {"bad segment length", "\xFF\xD8\xFF\xE0\x00\x01"},
                 {"headers without data", good.substr(0, WalkMarkers(good).back().offset)},
                 {"scan replaced by zeros", good.substr(0, 400) + std::string(good.size() - 400, '\0')}};
    for (const Case& c : cases) {
        MemoryLog log;
        CDib dib;
        EXPECT_FALSE(LoadBytes(dib, c.bytes)) << c.name;
        EXPECT_FALSE(dib.HasPixels()) << c.name;
        EXPECT_TRUE(log.Contains("Dib: JPEG")) << c.name;
    }
}

TEST(Jpeg, AbsurdSizesInTheFrameHeaderAreRefused)
{
    CDib source;
    Paint(source, 16, 8, 24, Smooth);
    std::string good = Encode(source, 75);
    // An offset of 0 can stand for not found, because the file begins with SOI and no segment
    // starts there.
    size_t sof = 0;
    for (const Segment& s : WalkMarkers(good))
        if (s.marker == 0xC0)
            sof = s.offset;
    ASSERT_NE(sof, 0u);
    // A negative width is a switch, not a size: its amount goes into the precision byte and the
    // width is left as it was. The last three cases expect the general decoding failure, the
    // others the message about the size.
    struct Case {
        int width, height;
        const char* logged;
    } cases[] = {{65000, 65000, "Dib: JPEG size not supported (65000 x 65000, 3 components)"},
                 {8193, 1, "Dib: JPEG size not supported (8193 x 1"},
                 {8000, 8000, "Dib: JPEG size not supported (8000 x 8000"},
                 {16, 0, "Dib: JPEG decoding failed: "},
                 {0, 8, "Dib: JPEG decoding failed: "},
                 {-12, 8, "Dib: JPEG decoding failed: Unsupported JPEG data precision 12"}};
    for (const Case& c : cases) {
        std::string bad = good;
        if (c.width < 0) {  // a precision the 8-bit library does not read
            bad[sof + 4] = static_cast<char>(-c.width);
        } else {
            // After the marker and length, the frame header holds the precision at offset 4, the
            // height at 5 and 6 and the width at 7 and 8, high byte first. 65000 is written as FD
            // E8.
            bad[sof + 7] = static_cast<char>(c.width >> 8);
            bad[sof + 8] = static_cast<char>(c.width & 0xFF);
        }
        bad[sof + 5] = static_cast<char>(c.height >> 8);
        bad[sof + 6] = static_cast<char>(c.height & 0xFF);
        MemoryLog log;
        CDib dib;
        EXPECT_FALSE(LoadBytes(dib, bad)) << c.width << " x " << c.height;
        EXPECT_TRUE(log.Contains(c.logged)) << c.width << " x " << c.height << " did not log " << c.logged;
    }
}

TEST(Jpeg, CommentMarkersFillTheMapOnlyWhenAsked)
{
    TempFolder folder;
    CDib source;
    Paint(source, 16, 16, 24, Smooth);
    source.SetComment("SIG", "0000");
    source.SetComment("Image", "1/3");
    source.SetComment("Long", std::string(2000, 'v').c_str());
    std::string path = folder.Path() + "/a.jpg", withPlain = folder.Path() + "/b.jpg";
    WriteFile(path, Encode(source, 75));
    int status = -1;
    // wrjpgcom writes a copy with the extra comment to standard output. This text has no equals
    // sign, so it cannot be split into a key and a value.
    RunCommand("wrjpgcom -comment 'no equals sign' '" + path + "' > '" + withPlain + "'", &status);
    ASSERT_EQ(status, 0);
    std::string jpeg = TempFolder::Read(withPlain);
    // Four comments are in the file but only three may reach the map, which shows that the plain
    // one was really there to be skipped.
    ASSERT_EQ(ComTexts(jpeg).size(), 4u);

    CDib plain;
    ASSERT_TRUE(LoadBytes(plain, jpeg));
    EXPECT_EQ(plain.GetComments(), nullptr);

    CDib reading;
    // Must be set before the load, as the comments are picked up while the JPEG is read.
    reading.SetReadsJpegComments(true);
    ASSERT_TRUE(LoadBytes(reading, jpeg));
    ASSERT_NE(reading.GetComments(), nullptr);
    EXPECT_EQ(reading.GetComments()->GetCount(), 3);
    aString value;
    EXPECT_TRUE(reading.GetComments()->Lookup("SIG", value));
    EXPECT_EQ(value, "0000");
    EXPECT_TRUE(reading.GetComments()->Lookup("Image", value));
    EXPECT_EQ(value, "1/3");
    EXPECT_TRUE(reading.GetComments()->Lookup("Long", value));
    // The key and equals sign use 5 of those bytes, so 1,018 of the 2,000 characters remain.
    EXPECT_EQ(value.GetLength(), 1023 - 5);  // the text is read up to 1,023 bytes
}

TEST(Jpeg, FourComponentJpegsNeverGiveBitmapsOf32Bits)
{
    // libjpeg does not turn four-component pictures into RGB itself, so a refusal is as acceptable
    // as a 24-bit picture. What must not appear is a bitmap with four bytes per pixel, which the
    // code for 8 and 24 bits would misread.
    for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        MemoryLog log;
        CDib dib;
        bool loaded = LoadBytes(dib, MakeFourComponentJpeg(16, 16, stored));
        EXPECT_EQ(loaded, dib.HasPixels());
        if (loaded) {
            EXPECT_EQ(dib.GetBitCount(), 24);
        } else {
            EXPECT_TRUE(log.Contains("Dib: JPEG decoding failed: ")) << "colour space " << stored;
        }
    }
}
