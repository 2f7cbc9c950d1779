/*
 * Turns the engine's pictures into JPEGs and hands it overlay text, each under the engine's lock.
 * A frame is first copied to the engine's colour image or averaged into its grey image, then
 * encoded through a memory file into a buffer the caller gets to own. The colour and grey images
 * are shared scratch space, so the lock must be held from filling until encoding ends. Overlay
 * lines are packed into the engine's command buffer and run as one command.
 */
#include "CImagingToolsProxy.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "CDib.h"
#include "DSP.h"
#include "SCameraBuffer.h"
#include "aLog.h"
#include "aMemFile.h"
#include "aScopedLock.h"

namespace {

// Encodes the picture into the buffer through a memory file; the length, 0 when it failed or did
// not fit.
int32_t EncodeInto(const CDib& picture, int32_t quality, std::unique_ptr<uint8_t[]>& buffer, int32_t size)
{
    buffer.reset(new (std::nothrow) uint8_t[size]);
    if (!buffer) {
        aLog::Error("ImagingToolsProxy: Can't allocate %d bytes for a JPEG", size);
        return 0;
    }
    // The file writes straight into buffer, which therefore has to outlive it.
    aMemFile file(buffer.get(), size);
    if (!picture.SaveJpeg(file, quality)) {
        aLog::Error("ImagingToolsProxy: The JPEG does not fit its %d-byte buffer or could not be made", size);
        buffer.reset();
        return 0;
    }
    // The file starts at 0, so its position after the save is the JPEG's length.
    return static_cast<int32_t>(file.Tell());
}

// The sign is dropped and the result kept within 1 to 100: -60 gives 60, 0 gives 1 and 250 gives
// 100.
int32_t GreyQuality(int32_t quality)
{
    // Negated in 64 bits because the lowest 32-bit value has no positive counterpart.
    int64_t absolute = quality < 0 ? -static_cast<int64_t>(quality) : quality;
    return static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(100, absolute)));
}

}  // namespace

int32_t CImagingToolsProxy::GetJpegImage(int32_t quality, std::unique_ptr<uint8_t[]>& buffer)
{
    // Held across both steps so that the current buffer cannot change in between. The called
    // overload locks again, so the lock must allow the same thread to take it twice.
    aScopedLock lock(engine_.GetLock());
    return GetJpegImage(quality, buffer, engine_.GetCurrentBuffer());
}

int32_t CImagingToolsProxy::GetJpegImage(int32_t quality, std::unique_ptr<uint8_t[]>& buffer,
                                         const SCameraBuffer* source)
{
    buffer.reset();
    aScopedLock lock(engine_.GetLock());
    // -1 means no source at all; 0 means a source that gave no JPEG.
    if (source == nullptr)
        return -1;
    const CDib& frame = source->image;
    if (!frame.HasPixels())
        return 0;
    if (frame.GetWidth() != DSP::kImageWidth || frame.GetHeight() != DSP::kImageHeight || frame.GetBitCount() != 24) {
        aLog::Error("ImagingToolsProxy: The camera picture is %d x %d pixels of %d bits; a JPEG takes %d x %d of 24",
                    frame.GetWidth(), frame.GetHeight(), frame.GetBitCount(), DSP::kImageWidth, DSP::kImageHeight);
        return 0;
    }
    // The value only selects colour; the encoding then uses kColourJpegQuality.
    if (quality == kColourQuality || quality == -kColourQuality) {
        CDib& colour = engine_.GetColourImage();
        if (!colour.HasPixels() || !colour.CopyRows(frame.GetPixels(), frame.GetStride()))
            return 0;
        return EncodeInto(colour, kColourJpegQuality, buffer, kColourBufferSize);
    }
    if (!FillGreyImage(*source))
        return 0;
    return EncodeInto(engine_.GetGreyImage(), GreyQuality(quality), buffer, kGreyBufferSize);
}

bool CImagingToolsProxy::FillGreyImage(const SCameraBuffer& held)
{
    CDib& grey = engine_.GetGreyImage();
    if (!grey.HasPixels() || grey.GetBitCount() != 8 || grey.GetWidth() != DSP::kImageWidth ||
        grey.GetHeight() != DSP::kImageHeight)
        return false;
    // Only left and top are used further; FillGrey works out the window's extent from the
    // picture's size.
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    engine_.GetLiveWindow(left, right, top, bottom);
    // The window is kept inside the picture, whatever the last live-image request said.
    left = std::max(0, std::min(left, DSP::kImageWidth - DSP::kLiveWindowWidth));
    // A top beyond the last position moves back to kImageHeight - kLiveWindowHeight and a negative
    // one becomes 0, which keeps the zoomed read inside the frame.
    top = std::max(0, std::min(top, DSP::kImageHeight - DSP::kLiveWindowHeight));
    return FillGrey(held.image, engine_.IsZoom(), left, top, grey);
}

int32_t CImagingToolsProxy::GetLargeJpegImage(int32_t quality, std::unique_ptr<uint8_t[]>& buffer)
{
    buffer.reset();
    aScopedLock lock(engine_.GetLock());
    // A negative source means that no enlarged picture exists yet.
    if (engine_.GetLargeImageSource() < 0)
        return 0;
    const CDib& large = engine_.GetLargeImage();
    if (!large.HasPixels())
        return 0;
    return EncodeInto(large, GreyQuality(quality), buffer, kLargeBufferSize);
}

bool CImagingToolsProxy::AddOsdInfo(const aString* texts, const aString* characterSets, const int32_t* x,
                                    const int32_t* y, int32_t count)
{
    aScopedLock lock(engine_.GetLock());
    uint8_t* block = engine_.GetCommandBuffer();
    if (block == nullptr) {
        aLog::Error("ImagingToolsProxy: Error adding osd info");
        return false;
    }
    // Clears what the previous command left, so old lines cannot show after a shorter list.
    std::memset(block, 0, kOverlayBlockSize);
    const int32_t word = engine_.GetEngineWord();
    std::memcpy(block, &word, sizeof(word));
    // A count of 20 becomes 16 and a negative one 0; further lines are dropped silently.
    const int32_t lines = std::max(0, std::min(count, kOverlayLines));
    // Each text keeps a NUL in its slot; the zeroed slot after the last line ends the list.
    auto copyText = [block](int32_t offset, const aString& text) {
        const size_t length = std::min<size_t>(static_cast<size_t>(text.GetLength()), DSP::kOverlaySlotSize - 1);
        std::memcpy(block + offset, text.CStr(), length);
    };
    for (int32_t line = 0; line < lines; ++line) {
        copyText(DSP::kOverlayFirstSlot + line * DSP::kOverlaySlotSize, texts[line]);
        copyText(kOverlayCharsetOffset + line * DSP::kOverlaySlotSize, characterSets[line]);
        std::memcpy(block + kOverlayXOffset + line * 4, &x[line], sizeof(int32_t));
        std::memcpy(block + kOverlayYOffset + line * 4, &y[line], sizeof(int32_t));
    }
    if (!engine_.ExecCommand(DSP::kOverlayText, kOverlayBlockSize, 4, 0)) {
        aLog::Error("ImagingToolsProxy: Error adding osd info");
        return false;
    }
    return true;
}
