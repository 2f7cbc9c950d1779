// mrsimu_videos: draws the simulator's two sample videos from its own bitmaps, as Motion-JPEG AVI
// files of 640 x 480: "VideoRedLight.avi" (a car passing the red light, 13 frames a second) and
// "VideoStoppedCar.avi" (a van that drives in and stands, 1 frame a second). Deterministic.
//
//     mrsimu_videos <images folder> [output folder]     (default output: the images folder)
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CDib.h"
#include "aDiskFile.h"
#include "aWholeFile.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kQuality = 75;
constexpr int32_t kLaneCentre = 515;
constexpr int32_t kLightX = 590;
constexpr int32_t kLightY = 19;

// ---- the AVI file ----

void PutU16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

void SetU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Opens a chunk or list; returns where its size goes, filled by Close.
size_t Open(std::vector<uint8_t>& out, const char* tag, const char* listType = nullptr)
{
    PutTag(out, tag);
    const size_t sizeAt = out.size();
    PutU32(out, 0);
    if (listType != nullptr)
        PutTag(out, listType);
    return sizeAt;
}

void Close(std::vector<uint8_t>& out, size_t sizeAt)
{
    SetU32(out, sizeAt, static_cast<uint32_t>(out.size() - sizeAt - 4));
    if (out.size() % 2 != 0)
        out.push_back(0);
}

// RIFF "AVI " with one Motion-JPEG stream of the frames, an "00dc" chunk each, and the idx1 index.
std::vector<uint8_t> MakeAvi(const std::vector<std::vector<uint8_t>>& frames, uint32_t framesPerSecond)
{
    uint32_t largest = 0;
    for (const std::vector<uint8_t>& frame : frames)
        largest = std::max<uint32_t>(largest, static_cast<uint32_t>(frame.size()));
    const uint32_t count = static_cast<uint32_t>(frames.size());
    std::vector<uint8_t> out;
    const size_t riff = Open(out, "RIFF", "AVI ");

    const size_t headers = Open(out, "LIST", "hdrl");
    const size_t main = Open(out, "avih");
    PutU32(out, (1000000 + framesPerSecond / 2) / framesPerSecond);  // microseconds per frame
    PutU32(out, largest * framesPerSecond);                           // maximum bytes per second
    PutU32(out, 0);                                                   // padding granularity
    PutU32(out, 0x10);                                                // has an index
    PutU32(out, count);
    PutU32(out, 0);  // initial frames
    PutU32(out, 1);  // streams
    PutU32(out, largest);
    PutU32(out, kWidth);
    PutU32(out, kHeight);
    for (int i = 0; i < 4; ++i)
        PutU32(out, 0);
    Close(out, main);

    const size_t streamList = Open(out, "LIST", "strl");
    const size_t stream = Open(out, "strh");
    PutTag(out, "vids");
    PutTag(out, "MJPG");
    PutU32(out, 0);  // flags
    PutU16(out, 0);  // priority
    PutU16(out, 0);  // language
    PutU32(out, 0);  // initial frames
    PutU32(out, 1);  // scale
    PutU32(out, framesPerSecond);
    PutU32(out, 0);  // start
    PutU32(out, count);
    PutU32(out, largest);
    PutU32(out, 0xFFFFFFFFu);  // quality: default
    PutU32(out, 0);            // sample size: varies
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, kWidth);
    PutU16(out, kHeight);
    Close(out, stream);
    const size_t format = Open(out, "strf");
    PutU32(out, 40);
    PutU32(out, kWidth);
    PutU32(out, kHeight);
    PutU16(out, 1);
    PutU16(out, 24);
    PutTag(out, "MJPG");
    PutU32(out, kWidth * kHeight * 3);
    for (int i = 0; i < 4; ++i)
        PutU32(out, 0);
    Close(out, format);
    Close(out, streamList);
    Close(out, headers);

    const size_t movie = Open(out, "LIST", "movi");
    const size_t movieData = movie + 4;  // the index counts from the "movi" tag
    std::vector<uint8_t> index;
    for (const std::vector<uint8_t>& frame : frames) {
        PutTag(index, "00dc");
        PutU32(index, 0x10);  // key frame
        PutU32(index, static_cast<uint32_t>(out.size() - movieData));
        PutU32(index, static_cast<uint32_t>(frame.size()));
        const size_t chunk = Open(out, "00dc");
        out.insert(out.end(), frame.begin(), frame.end());
        Close(out, chunk);
    }
    Close(out, movie);
    const size_t indexChunk = Open(out, "idx1");
    out.insert(out.end(), index.begin(), index.end());
    Close(out, indexChunk);
    Close(out, riff);
    return out;
}

// ---- the pictures ----

bool LoadBitmap(const std::string& folder, const char* name, CDib& dib)
{
    aDiskFile file;
    const std::string path = folder + "/" + name;
    if (!file.Open(path.c_str(), "rb") || !dib.LoadBmp(file)) {
        std::fprintf(stderr, "mrsimu_videos: can't read %s\n", path.c_str());
        return false;
    }
    return true;
}

// The background with the car whose top row is at y (clipped at the picture's edges), as a JPEG.
bool DrawFrame(const CDib& background, const CDib* light, const CDib& car, int32_t y, std::vector<uint8_t>& jpeg)
{
    CDib frame;
    if (!background.Clone(frame))
        return false;
    if (light != nullptr && !light->Blit(&frame, kLightX, kLightY, 0, light->GetWidth(), light->GetHeight()))
        return false;
    if (!car.Blit(&frame, kLaneCentre - car.GetWidth() / 2, y, 0, car.GetWidth(), car.GetHeight()))
        return false;
    std::unique_ptr<uint8_t[]> bytes;
    int32_t length = 0;
    if (!frame.EncodeJpeg(kQuality, bytes, length))
        return false;
    jpeg.assign(bytes.get(), bytes.get() + length);
    return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const bool written =
        aWholeFile::Write(path.c_str(), bytes.data(), bytes.size()) == aWholeFile::EResult::kWritten;
    if (!written)
        std::fprintf(stderr, "mrsimu_videos: can't write %s\n", path.c_str());
    return written;
}

// A car driving up the street (its front is its top row) through the red light: two seconds at 13 frames a second.
bool RedLightVideo(const std::string& images, std::vector<uint8_t>& avi)
{
    CDib street, light, car;
    if (!LoadBitmap(images, "Street.bmp", street) || !LoadBitmap(images, "TrafficLightRed.bmp", light) ||
        !LoadBitmap(images, "Car1.bmp", car))
        return false;
    const int32_t count = 26;
    std::vector<std::vector<uint8_t>> frames(count);
    const int32_t from = -car.GetHeight();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t y = kHeight - (kHeight - from) * i / (count - 1);
        if (!DrawFrame(street, &light, car, y, frames[i]))
            return false;
    }
    avi = MakeAvi(frames, 13);
    return true;
}

// A van that drives in and stands on the road: eight seconds at one frame a second.
bool StoppedCarVideo(const std::string& images, std::vector<uint8_t>& avi)
{
    CDib road, van;
    if (!LoadBitmap(images, "Road.bmp", road) || !LoadBitmap(images, "Van1.bmp", van))
        return false;
    const int32_t positions[8] = {kHeight - van.GetHeight() / 2, 340, 230, 200, 200, 200, 200, 200};
    std::vector<std::vector<uint8_t>> frames(8);
    for (int32_t i = 0; i < 8; ++i)
        if (!DrawFrame(road, nullptr, van, positions[i], frames[i]))
            return false;
    avi = MakeAvi(frames, 1);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mrsimu_videos <images folder> [output folder]\n");
        return 2;
    }
    const std::string images = argv[1];
    const std::string output = argc == 3 ? argv[2] : images;
    std::vector<uint8_t> redLight, stoppedCar;
    if (!RedLightVideo(images, redLight) || !StoppedCarVideo(images, stoppedCar))
        return 1;
    if (!WriteFile(output + "/VideoRedLight.avi", redLight) || !WriteFile(output + "/VideoStoppedCar.avi", stoppedCar))
        return 1;
    return 0;
}
