// aMemFile: the aFile interface over a memory buffer of fixed size (pictures are compressed
// through it). Reads and writes stop at the buffer's end.
#pragma once
#include <cstdint>
#include "aFile.h"

class aString;

class aMemFile : public aFile {
public:
    // Longest line ReadLine returns.
    static constexpr int kLineLimit = 1023;

    // Over size bytes at buffer. With ownsBuffer the destructor frees the buffer with delete[].
    aMemFile(uint8_t* buffer, int32_t size, bool ownsBuffer = false);
    ~aMemFile() override;
    aMemFile(const aMemFile&) = delete;
    aMemFile& operator=(const aMemFile&) = delete;

    // 0 at or beyond the end; a request that passes the end is cut to the whole elements left.
    int Read(void* buffer, int elementSize, int count) override;
    // A request that passes the end is cut to the whole elements that fit.
    int Write(const void* buffer, int elementSize, int count) override;
    // Origin 2 counts the offset back from the end (size - offset). A target outside 0..size
    // returns 1 and leaves the position.
    int Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    // Stops at CR or LF (consumed, not stored) or after 1,023 bytes; a CR LF pair thus gives an
    // empty line on the next call. False when not one byte can be read.
    bool ReadLine(aString* line) override;

    uint8_t* GetBuffer() const { return buffer_; }
    int32_t GetSize() const { return size_; }

private:
    uint8_t* buffer_;
    int32_t position_;
    int32_t size_;
    bool ownsBuffer_;
};
