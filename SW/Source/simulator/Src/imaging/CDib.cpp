/*
 * Keeps a picture in one heap block laid out like a BMP without its file header: info header,
 * palette for 8 bits, then the pixel rows. Allocate builds that block and points palette_ and
 * pixels_ into it, so Free has to clear them together. Load looks at the first two bytes and goes
 * on to LoadBmp or LoadJpeg; both check sizes before allocating pixels. Clone, Blit and CopyRows
 * then move pixels between bitmaps or from raw rows. Comments live outside the block and survive
 * Free.
 */
#include "CDib.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "aFile.h"
#include "aLog.h"

namespace {

uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Each byte is widened to unsigned before its shift; a top byte of 0x80 or more shifted by 24 as
// an int would reach the sign bit.
uint32_t ReadLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Bytes left from the stream's position to its end; the position is kept. -1 when unknown.
int64_t BytesLeft(aFile& stream)
{
    // Measured by seeking to the end (2) and back to the saved position (0). A failed return also
    // gives -1, as the position is then no longer known.
    int64_t position = stream.Tell();
    if (position < 0 || stream.Seek(0, 2) != 0)
        return -1;
    int64_t end = stream.Tell();
    if (stream.Seek(position, 0) != 0 || end < position)
        return -1;
    return end - position;
}

// Works in 64 bits so the products cannot overflow. Both limits matter: 8192 x 8192 at 8 bits is
// exactly 64 MiB and passes, while the same size at 24 bits needs 192 MiB and is refused.
bool SizeIsSupported(int64_t height, int64_t width, int64_t bitsPerPixel)
{
    if (bitsPerPixel != 8 && bitsPerPixel != 24)
        return false;
    if (height < 1 || width < 1 || height > CDib::kMaxDimension || width > CDib::kMaxDimension)
        return false;
    int64_t stride = (width * bitsPerPixel / 8 + 3) / 4 * 4;
    return height * stride <= CDib::kMaxPixelBytes;
}

}  // namespace

CDib::CDib() : pixels_(nullptr), palette_(nullptr), stride_(0), readsJpegComments_(false) {}

CDib::~CDib() = default;

int32_t CDib::RowStride(int32_t width, int32_t bitsPerPixel)
{
    // Width 5 at 24 bits takes 15 bytes, and (15 + 3) / 4 * 4 gives a stride of 16.
    int64_t bytes = static_cast<int64_t>(width) * bitsPerPixel / 8;
    return static_cast<int32_t>((bytes + 3) / 4 * 4);
}

// pixels_ and palette_ own nothing; they point into block_ and would dangle if it were reset
// alone.
void CDib::Free()
{
    block_.reset();
    pixels_ = nullptr;
    palette_ = nullptr;
    stride_ = 0;
}

// The block for a size already checked: header, palette (8 bits), pixels cleared to 0.
bool CDib::Allocate(int32_t height, int32_t width, int32_t bitsPerPixel, int32_t stride)
{
    Free();
    int64_t paletteBytes = bitsPerPixel == 8 ? kPaletteSize : 0;
    int64_t imageBytes = static_cast<int64_t>(height) * stride;
    int64_t total = kInfoHeaderSize + paletteBytes + imageBytes;
    // The trailing () zeroes the whole block, so row padding and an unfilled palette are 0 as
    // well. Callers fill the palette themselves: Create with greys, ReadBmpPixels from the file.
    block_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(total)]());
    if (!block_) {
        aLog::Error("Dib: Not enough memory for %d x %d pixels of %d bits", width, height,
                    bitsPerPixel);
        return false;
    }
    SInfoHeader info = {};
    info.size = kInfoHeaderSize;
    info.width = width;
    info.height = height;
    info.planes = 1;
    info.bitCount = static_cast<uint16_t>(bitsPerPixel);
    info.sizeImage = static_cast<uint32_t>(imageBytes);
    std::memcpy(block_.get(), &info, sizeof(info));
    palette_ = paletteBytes != 0 ? block_.get() + kInfoHeaderSize : nullptr;
    // The pixels start at byte 40 for 24 bits and at byte 40 + 1024 = 1064 for 8 bits.
    pixels_ = block_.get() + kInfoHeaderSize + paletteBytes;
    stride_ = stride;
    return true;
}

bool CDib::Create(int32_t height, int32_t width, int32_t bitsPerPixel)
{
    Free();
    if (!SizeIsSupported(height, width, bitsPerPixel)) {
        aLog::Error("Dib: Picture size not supported (%d x %d, %d bits)", width, height, bitsPerPixel);
        return false;
    }
    if (!Allocate(height, width, bitsPerPixel, RowStride(width, bitsPerPixel)))
        return false;
    if (palette_ != nullptr) {
        for (int32_t i = 0; i < 256; ++i) {
            uint8_t* entry = palette_ + 4 * i;
            // Entry i is the grey of level i, so an 8-bit pixel value is its own brightness.
            entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
            entry[3] = 0;
        }
    }
    return true;
}

// Width, height and depth are read from the block's header, their only store, and are 0 without a
// block. The stride has no header field and is kept in stride_.
int32_t CDib::GetWidth() const { return block_ ? GetHeader()->width : 0; }
int32_t CDib::GetHeight() const { return block_ ? GetHeader()->height : 0; }
int32_t CDib::GetBitCount() const { return block_ ? GetHeader()->bitCount : 0; }
int32_t CDib::GetImageSize() const { return GetHeight() * stride_; }

uint8_t* CDib::GetRow(int32_t row)
{
    if (pixels_ == nullptr || row < 0 || row >= GetHeight())
        return nullptr;
    // Turns a top-down picture row into a bottom-up memory row: in a picture 100 rows high, row 0
    // is memory row 99 and row 99 is memory row 0.
    return pixels_ + static_cast<int64_t>(GetHeight() - 1 - row) * stride_;
}

const uint8_t* CDib::GetRow(int32_t row) const { return const_cast<CDib*>(this)->GetRow(row); }

void CDib::SetComment(const aString& key, const aString& value)
{
    // Created on first use, which keeps GetComments null for a picture that never had any.
    if (!comments_)
        comments_.reset(new CommentMap());
    comments_->SetAt(key, value);
}

bool CDib::Load(aFile& stream)
{
    Free();
    comments_.reset();
    int64_t start = stream.Tell();
    uint8_t magic[2] = {0, 0};
    int read = stream.Read(magic, 1, 2);
    // The two bytes are only peeked at: the loaders read the signature again and need the stream
    // back at its start.
    if (start < 0 || stream.Seek(start, 0) != 0 || read != 2) {
        aLog::Error("Dib: Picture stream empty or unreadable");
        return false;
    }
    if (magic[0] == 0x42 && magic[1] == 0x4D)
        return LoadBmp(stream);
    if (magic[0] == 0xFF && magic[1] == 0xD8)
        return LoadJpeg(stream);
    aLog::Error("Dib: Unknown picture format (first bytes %.2X %.2X)", magic[0], magic[1]);
    return false;
}

bool CDib::LoadBmp(aFile& stream)
{
    Free();
    uint8_t headers[kFileHeaderSize + kInfoHeaderSize];
    if (stream.Read(headers, 1, sizeof(headers)) != static_cast<int>(sizeof(headers))) {
        aLog::Error("Dib: BMP file shorter than its headers");
        return false;
    }
    if (headers[0] != 0x42 || headers[1] != 0x4D) {
        aLog::Error("Dib: BMP file without its BM signature");
        return false;
    }
    // Fields are put together from bytes at their offsets in the file, so neither the alignment of
    // the buffer nor the byte order of the machine matters.
    uint32_t pixelOffset = ReadLe32(headers + 10);
    const uint8_t* p = headers + kFileHeaderSize;
    SInfoHeader info = {};
    info.size = ReadLe32(p);
    info.width = static_cast<int32_t>(ReadLe32(p + 4));
    info.height = static_cast<int32_t>(ReadLe32(p + 8));
    info.planes = ReadLe16(p + 12);
    info.bitCount = ReadLe16(p + 14);
    info.compression = ReadLe32(p + 16);
    info.sizeImage = ReadLe32(p + 20);
    info.xPelsPerMeter = static_cast<int32_t>(ReadLe32(p + 24));
    info.yPelsPerMeter = static_cast<int32_t>(ReadLe32(p + 28));
    info.clrUsed = ReadLe32(p + 32);
    info.clrImportant = ReadLe32(p + 36);
    if (info.size != kInfoHeaderSize || info.planes != 1 || info.compression != 0 ||
        (info.bitCount != 8 && info.bitCount != 24)) {
        aLog::Error("Dib: BMP format not supported (header %u bytes, %u planes, %u bits, compression %u)",
                    info.size, info.planes, info.bitCount, info.compression);
        return false;
    }
    // Also turns away negative heights, which mark top-down BMPs, and zero, which ReadBmpPixels
    // would divide by.
    if (!SizeIsSupported(info.height, info.width, info.bitCount)) {
        aLog::Error("Dib: BMP size not supported (%d x %d, %u bits)", info.width, info.height,
                    info.bitCount);
        return false;
    }
    return ReadBmpPixels(stream, info, pixelOffset);
}

// Steps after the headers: stride, where the pixels start, that they are all there, the read.
bool CDib::ReadBmpPixels(aFile& stream, const SInfoHeader& info, uint32_t pixelOffset)
{
    int32_t minimumStride = RowStride(info.width, info.bitCount);
    // An uncompressed BMP may leave sizeImage at 0; the computed stride is used then. Otherwise
    // the division drops a remainder: 1602 bytes for 100 rows give a stride of 16, and the 2 spare
    // bytes are not read.
    int64_t stride = info.sizeImage != 0 ? info.sizeImage / static_cast<uint32_t>(info.height) : minimumStride;
    if (stride < minimumStride || stride * info.height > kMaxPixelBytes) {
        aLog::Error("Dib: BMP image size %u does not fit %d x %d pixels of %u bits", info.sizeImage,
                    info.width, info.height, info.bitCount);
        return false;
    }
    int64_t paletteBytes = info.bitCount == 8 ? kPaletteSize : 0;
    // Counted from the first byte of the file: 54 for 24 bits, 1078 for 8 bits. An 8-bit file with
    // pixel offset 1100 thus has a gap of 22 bytes.
    int64_t headersEnd = kFileHeaderSize + kInfoHeaderSize + paletteBytes;
    // The pixels follow the headers (and palette); an offset of 0 says nothing, a larger one
    // skips a gap, a smaller one (a short palette) is not read.
    int64_t gap = pixelOffset == 0 ? 0 : static_cast<int64_t>(pixelOffset) - headersEnd;
    if (gap < 0) {
        aLog::Error("Dib: BMP pixel offset %u not supported (the pixels must follow the %lld header bytes)",
                    pixelOffset, static_cast<long long>(headersEnd));
        return false;
    }
    int64_t imageBytes = stride * info.height;
    int64_t needed = paletteBytes + gap + imageBytes;
    int64_t left = BytesLeft(stream);
    // Checked before allocating, so a short file does not cost a large block. When the length is
    // unknown (-1) the reads below decide.
    if (left >= 0 && left < needed) {
        aLog::Error("Dib: BMP file truncated (%lld of %lld bytes after the headers)",
                    static_cast<long long>(left), static_cast<long long>(needed));
        return false;
    }
    if (!Allocate(info.height, info.width, info.bitCount, static_cast<int32_t>(stride)))
        return false;
    // The file's header replaces the one from Allocate to keep its resolution and colour counts.
    // sizeImage is then set again, as the file's value may be 0 or include spare bytes.
    std::memcpy(block_.get(), &info, sizeof(info));
    reinterpret_cast<SInfoHeader*>(block_.get())->sizeImage = static_cast<uint32_t>(imageBytes);
    // The stream stands right behind the headers, so the order is palette, gap, pixels. Each step
    // runs only if the one before it succeeded.
    bool complete = paletteBytes == 0 ||
                    stream.Read(palette_, 1, static_cast<int>(paletteBytes)) == paletteBytes;
    if (complete && gap > 0)
        complete = stream.Seek(gap, 1) == 0;
    if (complete)
        complete = stream.Read(pixels_, 1, static_cast<int>(imageBytes)) == imageBytes;
    if (!complete) {
        aLog::Error("Dib: BMP file truncated (pixel data incomplete)");
        // Drops the partly filled block, so a failed load leaves no half picture.
        Free();
        return false;
    }
    return true;
}

bool CDib::LoadJpeg(aFile& stream)
{
    Free();
    int64_t left = BytesLeft(stream);
    // Unlike the BMP path, an unknown length is refused, because the whole stream is read into
    // memory at once. The upper limit also keeps the length within the int that Read takes.
    if (left < 0 || left > kMaxJpegBytes) {
        aLog::Error("Dib: JPEG stream of %lld bytes cannot be read", static_cast<long long>(left));
        return false;
    }
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(left) + 1]);
    int read = bytes ? stream.Read(bytes.get(), 1, static_cast<int>(left)) : 0;
    if (read != left) {
        aLog::Error("Dib: JPEG stream could not be read (%d of %lld bytes)", read, static_cast<long long>(left));
        return false;
    }
    std::unique_ptr<uint8_t[]> rows;
    int32_t width = 0, height = 0, bitsPerPixel = 0, stride = 0;
    if (!DecodeJpeg(bytes.get(), read, rows, width, height, bitsPerPixel, stride))
        return false;
    // Create applies the size limits to the decoded picture and gives grey ones their palette. The
    // decoded rows are already bottom-up, so CopyRows needs no flip, only the change of stride.
    return Create(height, width, bitsPerPixel) && CopyRows(rows.get(), stride);
}

bool CDib::Clone(CDib& other) const
{
    // Without this check, cloning onto itself would delete the comments before they are copied.
    if (&other == this)
        return true;
    other.comments_.reset();
    if (comments_) {
        other.comments_.reset(new CommentMap());
        for (CommentMap::Iterator it = comments_->Begin(); !it.IsEnd(); it.Next())
            other.comments_->SetAt(it.GetKey(), it.GetValue());
    }
    if (!block_) {
        other.Free();
        return true;
    }
    // The stride has to match too, because the pixels are copied as one run of GetImageSize()
    // bytes. Reusing the block keeps pointers from the other bitmap's GetPixels valid.
    bool sameShape = other.block_ && other.GetWidth() == GetWidth() &&
                     other.GetHeight() == GetHeight() && other.GetBitCount() == GetBitCount() &&
                     other.stride_ == stride_;
    if (!sameShape && !other.Allocate(GetHeight(), GetWidth(), GetBitCount(), stride_))
        return false;
    std::memcpy(other.block_.get(), block_.get(), kInfoHeaderSize);
    if (palette_ != nullptr)
        std::memcpy(other.palette_, palette_, kPaletteSize);
    std::memcpy(other.pixels_, pixels_, static_cast<size_t>(GetImageSize()));
    return true;
}

bool CDib::Blit(CDib* destination, int32_t x, int32_t y, int32_t sourceRow, int32_t width,
                int32_t height) const
{
    if (destination == nullptr || pixels_ == nullptr || destination->pixels_ == nullptr ||
        destination->GetBitCount() != GetBitCount())
        return false;
    // Clip in 64 bits to the source (rows from sourceRow, columns from 0) and the destination.
    int64_t srcRow = sourceRow, srcColumn = 0, dstRow = y, dstColumn = x, rows = height, columns = width;
    // Each clip moves both sides together. Source row -2, y 5 and 10 rows become source row 0, y 7
    // and 8 rows. Source row 0, y -3 and 10 rows become source row 3, y 0 and 7 rows. The second
    // clip can only raise srcRow, so the first need not be repeated.
    if (srcRow < 0) { dstRow -= srcRow; rows += srcRow; srcRow = 0; }
    if (dstRow < 0) { srcRow -= dstRow; rows += dstRow; dstRow = 0; }
    if (dstColumn < 0) { srcColumn -= dstColumn; columns += dstColumn; dstColumn = 0; }
    rows = std::min({rows, GetHeight() - srcRow, destination->GetHeight() - dstRow});
    columns = std::min({columns, GetWidth() - srcColumn, destination->GetWidth() - dstColumn});
    // Rectangles that do not overlap count as success with nothing copied.
    if (rows <= 0 || columns <= 0)
        return true;
    int32_t bytesPerPixel = GetBytesPerPixel();
    for (int64_t r = 0; r < rows; ++r) {
        // Rows are looked up one by one since the two bitmaps may differ in height and stride. For
        // 8 bits the raw values are copied, and the destination keeps its own palette.
        const uint8_t* from = GetRow(static_cast<int32_t>(srcRow + r)) + srcColumn * bytesPerPixel;
        uint8_t* to = destination->GetRow(static_cast<int32_t>(dstRow + r)) + dstColumn * bytesPerPixel;
        // The destination may be this same bitmap, where the two parts of a row can overlap.
        std::memmove(to, from, static_cast<size_t>(columns * bytesPerPixel));
    }
    return true;
}

bool CDib::CopyRows(const uint8_t* source, int32_t sourceStride)
{
    if (pixels_ == nullptr || source == nullptr)
        return false;
    int32_t rowBytes = GetWidth() * GetBytesPerPixel();
    // Refuses a stride that would make one row's copy run into the next, and negative strides with
    // it.
    if (sourceStride < rowBytes) {
        aLog::Error("Dib: Source rows of %d bytes are shorter than a row of %d bytes", sourceStride,
                    rowBytes);
        return false;
    }
    // The copy below writes only pixel bytes, so this is what zeroes the padding: at width 5 and
    // 24 bits, byte 16 of each row.
    std::memset(pixels_, 0, static_cast<size_t>(GetImageSize()));
    int32_t height = GetHeight();
    for (int32_t r = 0; r < height; ++r)
        std::memcpy(pixels_ + static_cast<int64_t>(r) * stride_,
                    source + static_cast<int64_t>(r) * sourceStride, static_cast<size_t>(rowBytes));
    return true;
}
