// CDib: the unit's in-memory picture, a device-independent bitmap of 8-bit grey or 24-bit colour
// pixels stored bottom-up as in a BMP file (memory row 0 is the bottom row of the picture), with an
// optional map of text comments. Loads BMP and JPEG streams and encodes JPEG in memory through
// libjpeg; the comment map becomes the JPEG's comment markers. No lock: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "aMap.h"
#include "aString.h"

class aFile;

class CDib {
public:
    typedef aMap<aString, aString> CommentMap;

    // The 40-byte BITMAPINFOHEADER at the start of the block, as in a BMP file.
    struct SInfoHeader {
        uint32_t size;
        int32_t width;
        int32_t height;  // positive: bottom-up
        uint16_t planes;
        uint16_t bitCount;
        uint32_t compression;
        uint32_t sizeImage;  // height x stride
        int32_t xPelsPerMeter;
        int32_t yPelsPerMeter;
        uint32_t clrUsed;
        uint32_t clrImportant;
    };
    static_assert(sizeof(SInfoHeader) == 40, "BITMAPINFOHEADER is 40 bytes");

    static constexpr int32_t kInfoHeaderSize = 40;
    static constexpr int32_t kFileHeaderSize = 14;
    static constexpr int32_t kPaletteSize = 1024;  // 256 entries of blue, green, red, 0
    // Largest width or height, and largest pixel block, a bitmap may have; larger sizes are
    // refused with a log line.
    static constexpr int32_t kMaxDimension = 8192;
    static constexpr int64_t kMaxPixelBytes = 64LL * 1024 * 1024;
    // Longest JPEG stream LoadJpeg reads.
    static constexpr int64_t kMaxJpegBytes = 64LL * 1024 * 1024;

    CDib();
    virtual ~CDib();
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    // Frees the old block and makes height x width pixels of 8 or 24 bits, cleared to 0 (8 bits
    // with the grey palette). False, with a log line and no pixels, for another depth or a size
    // outside 1..kMaxDimension or beyond kMaxPixelBytes.
    bool Create(int32_t height, int32_t width, int32_t bitsPerPixel);
    // Frees the old block and comments and reads a BMP ("BM") or JPEG (FF D8) stream from its
    // current position. False, with a log line and no pixels, for anything else or bad data.
    bool Load(aFile& stream);
    // A BMP with a 40-byte header, 1 plane, 8 or 24 bits, no compression, positive height.
    bool LoadBmp(aFile& stream);
    bool LoadJpeg(aFile& stream);
    // The other bitmap becomes a copy of this one, comments included (its own old comments are
    // dropped). A bitmap of the same size and depth is copied in place, keeping its block.
    bool Clone(CDib& other) const;
    // Copies height rows of width pixels, from the given source row (picture rows, 0 at the top)
    // and column 0 of this bitmap, to the destination at column x, rows y, y+1, ... The block is
    // clipped to both bitmaps. False when either bitmap has no pixels or the depths differ.
    bool Blit(CDib* destination, int32_t x, int32_t y, int32_t sourceRow, int32_t width,
              int32_t height) const;
    // Clears the pixels, then copies each memory row's pixel bytes from source, advancing source by
    // sourceStride bytes per row (source holds height x sourceStride bytes). False when the bitmap
    // has no pixels or sourceStride is shorter than a row.
    bool CopyRows(const uint8_t* source, int32_t sourceStride);

    // Encodes at quality (1..100) and writes the bytes; false when encoding fails or the stream
    // takes fewer bytes than the JPEG has.
    bool SaveJpeg(aFile& stream, int32_t quality) const;
    // A new JPEG in buffer (length bytes); the comments become COM markers, "SIG" first. False,
    // with a log line, when the bitmap has no pixels, libjpeg fails or the JPEG outgrows its
    // preallocated buffer.
    bool EncodeJpeg(int32_t quality, std::unique_ptr<uint8_t[]>& buffer, int32_t& length) const;
    // Decodes length bytes into new rows (bottom-up, blue-green-red for colour, stride a multiple
    // of 4). Comment markers fill the comment map only when SetReadsJpegComments(true) was called.
    // False, with a log line, for a damaged, truncated or unsupported JPEG.
    bool DecodeJpeg(const uint8_t* bytes, int32_t length, std::unique_ptr<uint8_t[]>& rows,
                    int32_t& width, int32_t& height, int32_t& bitsPerPixel, int32_t& stride);

    bool HasPixels() const { return pixels_ != nullptr; }
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    int32_t GetBitCount() const;
    int32_t GetBytesPerPixel() const { return GetBitCount() / 8; }
    int32_t GetStride() const { return stride_; }
    int32_t GetImageSize() const;  // height x stride
    // The first byte of the bottom row; null without pixels.
    uint8_t* GetPixels() { return pixels_; }
    const uint8_t* GetPixels() const { return pixels_; }
    // Picture row (0 at the top); null outside the picture.
    uint8_t* GetRow(int32_t row);
    const uint8_t* GetRow(int32_t row) const;
    // 256 entries of blue, green, red, 0 for 8 bits; null otherwise.
    const uint8_t* GetPalette() const { return palette_; }
    // The header at the start of the block; null without pixels.
    const SInfoHeader* GetHeader() const { return reinterpret_cast<const SInfoHeader*>(block_.get()); }

    // The comment map, or null when there are no comments.
    const CommentMap* GetComments() const { return comments_.get(); }
    void SetComment(const aString& key, const aString& value);
    void RemoveComments() { comments_.reset(); }
    // Whether DecodeJpeg reads COM markers into the comment map (off by default).
    void SetReadsJpegComments(bool reads) { readsJpegComments_ = reads; }
    // Stores a COM marker's "key=value" text (cut at 1,023 bytes or a NUL); without "=" nothing.
    void AddJpegComment(const uint8_t* data, uint32_t length);

    // Bytes per row of width pixels of bits each, rounded up to a multiple of 4.
    static int32_t RowStride(int32_t width, int32_t bitsPerPixel);

private:
    struct SJpegWork;

    void Free();
    bool Allocate(int32_t height, int32_t width, int32_t bitsPerPixel, int32_t stride);
    bool ReadBmpPixels(aFile& stream, const SInfoHeader& info, uint32_t pixelOffset);
    int64_t EncodeBufferSize() const;

    uint8_t* pixels_;
    uint8_t* palette_;
    std::unique_ptr<uint8_t[]> block_;
    int32_t stride_;
    std::unique_ptr<CommentMap> comments_;
    bool readsJpegComments_;
};
