// The grey fill of the per-frame picture: a row loop of one mean per pixel the compiler can turn
// into vector code (this file is built with the vectoriser's full cost model, and on x86-64 also
// in an AVX2 version picked at load time).
#include <cstdint>
#include <cstring>
#include <memory>

#include "CDib.h"
#include "CImagingToolsProxy.h"
#include "PixelLoops.h"

namespace {

// The version is picked by a resolver that runs before the sanitizers' run-time is ready, so
// sanitized builds keep the one plain version.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
#define KIT_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KIT_VECTOR_CLONES
#endif

// out[c] = mean of the three bytes of pixel c; the sum fits 16 bits and /3 becomes a multiply.
KIT_VECTOR_CLONES KIT_PIXEL_LOOP void MeanRow(const uint8_t* __restrict in, uint8_t* __restrict out, int32_t width)
{
    PixelLoops::NoteRead(in, static_cast<size_t>(width) * 3);
    PixelLoops::NoteWrite(out, static_cast<size_t>(width));
    for (int32_t column = 0; column < width; ++column) {
        const uint16_t sum = static_cast<uint16_t>(in[3 * column] + in[3 * column + 1] + in[3 * column + 2]);
        out[column] = static_cast<uint8_t>(sum / 3);
    }
}

// out[c] = means[c / 4].
KIT_PIXEL_LOOP void WidenRow(const uint8_t* __restrict means, uint8_t* __restrict out, int32_t width)
{
    PixelLoops::NoteRead(means, static_cast<size_t>((width + 3) / 4));
    PixelLoops::NoteWrite(out, static_cast<size_t>(width));
    for (int32_t column = 0; column < width; ++column)
        out[column] = means[column / 4];
}

}  // namespace

bool CImagingToolsProxy::FillGrey(const CDib& colour, bool zoom, int32_t left, int32_t top, CDib& grey)
{
    if (!colour.HasPixels() || !grey.HasPixels() || colour.GetBitCount() != 24 || grey.GetBitCount() != 8)
        return false;
    const int32_t width = grey.GetWidth();
    const int32_t height = grey.GetHeight();
    if (colour.GetWidth() != width || colour.GetHeight() != height)
        return false;
    if (zoom && (left < 0 || top < 0 || left + (width - 1) / 4 >= width || top + (height - 1) / 4 >= height))
        return false;
    const uint8_t* source = colour.GetPixels();
    uint8_t* target = grey.GetPixels();
    const int64_t sourceStride = colour.GetStride();
    const int64_t targetStride = grey.GetStride();
    if (!zoom) {
        for (int32_t row = 0; row < height; ++row)
            MeanRow(source + row * sourceStride, target + row * targetStride, width);
        return true;
    }
    // Each window row makes four picture rows: the first is computed, the others copy it.
    const int32_t windowWidth = (width + 3) / 4;
    std::unique_ptr<uint8_t[]> means(new uint8_t[windowWidth]);
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* out = target + row * targetStride;
        if (row % 4 != 0) {
            std::memcpy(out, out - targetStride, static_cast<size_t>(width));
            continue;
        }
        MeanRow(source + (top + row / 4) * sourceStride + left * 3, means.get(), windowWidth);
        WidenRow(means.get(), out, width);
    }
    return true;
}
