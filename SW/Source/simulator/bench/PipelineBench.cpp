// The CPU time of the unit's frame pipeline per frame (capture, engine with occupancy and the
// per-frame grey JPEG, optical lights, every detector) with 5 and 20 cars on screen, against its
// floor: the bare grey encode of the frame plus one copy of the background. Also the two pieces
// that dominate it, each against its own floor: the grey fill against a plain memory pass over
// the same pixels, and the colour JPEG against a bare libjpeg loop on the same frame and quality.
//
// core_percent_at_13fps is the share of one core the pipeline takes at 13 frames a second.
#include <benchmark/benchmark.h>

#include <cstdio>  // before jpeglib.h, which needs FILE and size_t
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "CDib.h"
#include "CFrame.h"
#include "CImagingToolsProxy.h"
#include "FramePipeline.h"
#include "SCameraBuffer.h"
#include "SFrameBuffer.h"
#include "aLog.h"

namespace {

constexpr int32_t kGreyQuality = 70;    // the pipeline's globals
constexpr int32_t kColourQuality = 90;  // the colour snapshot's

// The process's CPU time over a benchmark's loop, as the share of one core at 13 frames a second.
class CoreShare {
public:
    CoreShare() : start_(std::clock()) {}
    void Count(benchmark::State& state) const
    {
        const double seconds = static_cast<double>(std::clock() - start_) / CLOCKS_PER_SEC;
        state.counters["core_percent_at_13fps"] =
            benchmark::Counter(seconds * 13.0 * 100.0, benchmark::Counter::kAvgIterations);
    }

private:
    std::clock_t start_;
};

// A camera frame of the scenario, copied out of the camera's buffer.
struct Pictures {
    CDib colour;   // 640 x 480 x 24, as the camera paints it
    CDib grey;     // its grey fill
    std::vector<uint8_t> rgbTopDown;   // the colour rows top first as red-green-blue
    bool ready = false;

    Pictures()
    {
        FramePipeline pipeline(5);
        if (!pipeline.IsReady())
            return;
        for (int32_t i = 0; i < 20; ++i)
            pipeline.RunFrame();
        CFrame* frame = pipeline.Capture();
        if (frame == nullptr)
            return;
        SCameraBuffer* buffer = pipeline.GetCameraBuffer(frame->GetBuffer()->index);
        const bool copied = buffer->image.Clone(colour);
        frame->Release();
        if (!copied || !grey.Create(colour.GetHeight(), colour.GetWidth(), 8) ||
            !CImagingToolsProxy::FillGrey(colour, false, 0, 0, grey))
            return;
        const int32_t width = colour.GetWidth();
        rgbTopDown.resize(static_cast<size_t>(width) * colour.GetHeight() * 3);
        for (int32_t row = 0; row < colour.GetHeight(); ++row) {
            const uint8_t* in = colour.GetRow(row);
            uint8_t* out = &rgbTopDown[static_cast<size_t>(row) * width * 3];
            for (int32_t column = 0; column < width; ++column) {
                out[3 * column] = in[3 * column + 2];
                out[3 * column + 1] = in[3 * column + 1];
                out[3 * column + 2] = in[3 * column];
            }
        }
        ready = true;
    }
};

Pictures& SharedPictures()
{
    static Pictures pictures;
    return pictures;
}

// libjpeg on rows given top first, into a buffer of its own kept between calls; the length.
unsigned long BareEncode(const uint8_t* topDown, int32_t width, int32_t height, int32_t components,
                         int32_t quality, std::vector<uint8_t>& output)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* bytes = output.data();
    unsigned long size = output.size();
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(width) * components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(topDown + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    if (bytes != output.data())
        std::free(bytes);  // outgrew the buffer: libjpeg made its own
    return size;
}

// The grey picture's rows top first, for the bare encoder.
std::vector<uint8_t> GreyTopDown(const CDib& grey)
{
    std::vector<uint8_t> rows(static_cast<size_t>(grey.GetWidth()) * grey.GetHeight());
    for (int32_t row = 0; row < grey.GetHeight(); ++row)
        std::memcpy(&rows[static_cast<size_t>(row) * grey.GetWidth()], grey.GetRow(row),
                    static_cast<size_t>(grey.GetWidth()));
    return rows;
}

void FramePipelineFrame(benchmark::State& state)
{
    aLog quiet("", 0, true, false);
    quiet.SetLevel(aLog::LevelError);
    FramePipeline pipeline(static_cast<int32_t>(state.range(0)));
    if (!pipeline.IsReady()) {
        state.SkipWithError(pipeline.Error().c_str());
        return;
    }
    for (int32_t i = 0; i < 13; ++i)
        pipeline.RunFrame();
    CoreShare share;
    for (auto _ : state) {
        if (!pipeline.RunFrame()) {
            state.SkipWithError("no frame captured");
            return;
        }
    }
    share.Count(state);
    state.SetLabel(pipeline.DetectorsFile());
}
BENCHMARK(FramePipelineFrame)->Arg(5)->Arg(20)->Unit(benchmark::kMicrosecond);

// The floor of a frame: the bare grey encode plus one copy of the background.
void FramePipelineFloor(benchmark::State& state)
{
    Pictures& pictures = SharedPictures();
    if (!pictures.ready) {
        state.SkipWithError("no camera frame");
        return;
    }
    const std::vector<uint8_t> grey = GreyTopDown(pictures.grey);
    std::vector<uint8_t> output(static_cast<size_t>(grey.size()) + 1024);
    std::vector<uint8_t> background(static_cast<size_t>(pictures.colour.GetImageSize()));
    CoreShare share;
    for (auto _ : state) {
        std::memcpy(background.data(), pictures.colour.GetPixels(), background.size());
        benchmark::DoNotOptimize(background.data());
        benchmark::DoNotOptimize(BareEncode(grey.data(), pictures.grey.GetWidth(), pictures.grey.GetHeight(), 1,
                                            kGreyQuality, output));
    }
    share.Count(state);
}
BENCHMARK(FramePipelineFloor)->Unit(benchmark::kMicrosecond);

void GreyFill(benchmark::State& state)
{
    Pictures& pictures = SharedPictures();
    if (!pictures.ready) {
        state.SkipWithError("no camera frame");
        return;
    }
    const bool zoom = state.range(0) != 0;
    for (auto _ : state) {
        CImagingToolsProxy::FillGrey(pictures.colour, zoom, 240, 180, pictures.grey);
        benchmark::DoNotOptimize(pictures.grey.GetPixels());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GreyFill)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The grey fill as it was: one loop over every pixel that asks for each whether it is zoomed.
void GreyFillPerPixelBaseline(benchmark::State& state)
{
    Pictures& pictures = SharedPictures();
    if (!pictures.ready) {
        state.SkipWithError("no camera frame");
        return;
    }
    volatile bool zoomFlag = false;
    const int32_t width = pictures.grey.GetWidth(), height = pictures.grey.GetHeight();
    for (auto _ : state) {
        const bool zoom = zoomFlag;
        for (int32_t row = 0; row < height; ++row) {
            const int32_t sourceRow = zoom ? 180 + row / 4 : row;
            const uint8_t* in = pictures.colour.GetPixels() + sourceRow * pictures.colour.GetStride();
            uint8_t* out = pictures.grey.GetPixels() + row * pictures.grey.GetStride();
            for (int32_t column = 0; column < width; ++column) {
                const uint8_t* pixel = in + (zoom ? 240 + column / 4 : column) * 3;
                out[column] = static_cast<uint8_t>((pixel[0] + pixel[1] + pixel[2]) / 3);
            }
        }
        benchmark::DoNotOptimize(pictures.grey.GetPixels());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GreyFillPerPixelBaseline)->Unit(benchmark::kMicrosecond);

// The floor of the grey fill: one copy of the frame's bytes.
void GreyFillFloorMemoryPass(benchmark::State& state)
{
    Pictures& pictures = SharedPictures();
    if (!pictures.ready) {
        state.SkipWithError("no camera frame");
        return;
    }
    std::vector<uint8_t> copy(static_cast<size_t>(pictures.colour.GetImageSize()));
    for (auto _ : state) {
        std::memcpy(copy.data(), pictures.colour.GetPixels(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(GreyFillFloorMemoryPass)->Unit(benchmark::kMicrosecond);

void ColourJpeg(benchmark::State& state)
{
    Pictures& pictures = SharedPictures();
    if (!pictures.ready) {
        state.SkipWithError("no camera frame");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> buffer;
        int32_t length = 0;
        if (!pictures.colour.EncodeJpeg(kColourQuality, buffer, length)) {
            state.SkipWithError("encoding failed");
            return;
        }
        benchmark::DoNotOptimize(buffer.get());
    }
}
BENCHMARK(ColourJpeg)->Unit(benchmark::kMicrosecond);

// The floor of the colour JPEG: libjpeg on the same pixels as red-green-blue rows top first.
void ColourJpegFloorBareLibjpeg(benchmark::State& state)
{
    Pictures& pictures = SharedPictures();
    if (!pictures.ready) {
        state.SkipWithError("no camera frame");
        return;
    }
    std::vector<uint8_t> output(pictures.rgbTopDown.size() + 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize(BareEncode(pictures.rgbTopDown.data(), pictures.colour.GetWidth(),
                                            pictures.colour.GetHeight(), 3, kColourQuality, output));
}
BENCHMARK(ColourJpegFloorBareLibjpeg)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
