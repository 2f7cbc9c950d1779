// CImagingToolsProxy: the unit's imaging operations on the engine's pictures: the per-frame JPEG
// (grey, zoomed grey or colour), the large JPEG of an enlarged frame, and the hand-over of the
// overlay lines to the engine (command 116). Holds only the engine it works on (borrowed); every
// operation runs under the engine's lock.
#pragma once

#include <cstdint>
#include <memory>

#include "aString.h"

class CDib;
class DSP;
struct SCameraBuffer;

class CImagingToolsProxy {
public:
    static constexpr int32_t kColourQuality = 1000;      // +-1000 asks for the colour picture
    static constexpr int32_t kColourJpegQuality = 90;
    static constexpr int32_t kColourBufferSize = 921600;  // 640 x 480 x 3
    static constexpr int32_t kGreyBufferSize = 307200;    // 640 x 480
    static constexpr int32_t kLargeBufferSize = 5038848;
    static constexpr int32_t kOverlayLines = 16;
    static constexpr int32_t kOverlayCharsetOffset = 4084;
    static constexpr int32_t kOverlayXOffset = 8164;
    static constexpr int32_t kOverlayYOffset = 8228;
    static constexpr int32_t kOverlayBlockSize = 8292;

    explicit CImagingToolsProxy(DSP& engine) : engine_(engine) {}
    virtual ~CImagingToolsProxy() = default;

    // The JPEG of the engine's current camera picture into a new buffer; returns its length, 0 when
    // the picture has no pixels, is not 640 x 480 x 24 or does not fit the buffer, -1 when the
    // engine has no current buffer. Quality +-1000: colour at 90; else grey at |quality|.
    int32_t GetJpegImage(int32_t quality, std::unique_ptr<uint8_t[]>& buffer);
    // The same for a camera buffer the caller holds (a held frame's, which the camera cannot
    // repaint meanwhile); -1 for null.
    int32_t GetJpegImage(int32_t quality, std::unique_ptr<uint8_t[]>& buffer, const SCameraBuffer* source);
    // The JPEG of the engine's large image into a new 5,038,848-byte buffer; returns its length, 0
    // when the engine has enlarged nothing yet or the encoding fails or does not fit.
    int32_t GetLargeJpegImage(int32_t quality, std::unique_ptr<uint8_t[]>& buffer);
    // Fills command 116's block with up to 16 lines (texts cut at 254 bytes) and runs it; false,
    // with "ImagingToolsProxy: Error adding osd info", when the command fails.
    bool AddOsdInfo(const aString* texts, const aString* characterSets, const int32_t* x, const int32_t* y,
                    int32_t count);

    // Fills grey (8 bits) from colour (24 bits, the same size) with each pixel's mean of its three
    // bytes; zoomed, each pixel of the window of a quarter of the width and height whose first
    // memory row is top and first column left shows as a 4 x 4 block. False, with nothing written,
    // when the depths or sizes do not match or the window leaves the picture.
    static bool FillGrey(const CDib& colour, bool zoom, int32_t left, int32_t top, CDib& grey);

private:
    bool FillGreyImage(const SCameraBuffer& source);

    DSP& engine_;
};
