/*
 * Lets a fixed block of memory be read and written like a file, through one position that Read,
 * Write, ReadLine and Seek share. Nothing grows the block: transfers are cut to the whole elements
 * that fit, and at the end Read and Write return 0. A null buffer gets size 0, so those early
 * returns keep it from being touched.
 */
#include "aMemFile.h"

#include <cstring>

#include "aString.h"

aMemFile::aMemFile(uint8_t* buffer, int32_t size, bool ownsBuffer)
    : buffer_(buffer), position_(0), size_(buffer != nullptr && size > 0 ? size : 0), ownsBuffer_(ownsBuffer) {}

aMemFile::~aMemFile() {
    if (ownsBuffer_) delete[] buffer_;
}

namespace {

// Whole elements of elementSize that fit in room bytes, at most count; in 64 bits.
int ElementsThatFit(int elementSize, int count, int64_t room) {
    // Elements of 4 bytes, 10 wanted, 18 bytes of room: 40 exceeds 18, so 18 / 4 gives 4 elements
    // and 2 bytes are left over.
    int64_t wanted = static_cast<int64_t>(elementSize) * count;
    if (wanted <= room) return count;
    return static_cast<int>(room / elementSize);
}

}  // namespace

int aMemFile::Read(void* buffer, int elementSize, int count) {
    if (buffer == nullptr || elementSize <= 0 || count <= 0 || position_ >= size_) return 0;
    int taken = ElementsThatFit(elementSize, count, static_cast<int64_t>(size_) - position_);
    int32_t bytes = static_cast<int32_t>(static_cast<int64_t>(taken) * elementSize);
    std::memcpy(buffer, buffer_ + position_, static_cast<size_t>(bytes));
    position_ += bytes;
    return taken;
}

int aMemFile::Write(const void* buffer, int elementSize, int count) {
    if (buffer == nullptr || elementSize <= 0 || count <= 0 || position_ >= size_) return 0;
    int written = ElementsThatFit(elementSize, count, static_cast<int64_t>(size_) - position_);
    int32_t bytes = static_cast<int32_t>(static_cast<int64_t>(written) * elementSize);
    std::memmove(buffer_ + position_, buffer, static_cast<size_t>(bytes));
    position_ += bytes;
    return written;
}

int aMemFile::Seek(int64_t offset, int origin) {
    int64_t target = 0;
    switch (origin) {
        case 0: target = offset; break;
        case 1: target = static_cast<int64_t>(position_) + offset; break;
        // Origin 2 counts backwards from the end: size 100 and offset 10 give 90, while offset -10
        // fails the range check.
        case 2: target = static_cast<int64_t>(size_) - offset; break;
        default: target = 0; break;
    }
    // The end itself is a valid target; a refused seek leaves the position alone.
    if (target < 0 || target > size_) return 1;
    position_ = static_cast<int32_t>(target);
    return 0;
}

int64_t aMemFile::Tell() { return position_; }

bool aMemFile::ReadLine(aString* line) {
    if (position_ >= size_) return false;
    int32_t start = position_;
    int32_t length = 0;
    while (position_ < size_ && length < kLineLimit) {
        uint8_t c = buffer_[position_++];
        if (c == '\r' || c == '\n') break;
        ++length;
    }
    if (line != nullptr) *line = aString(reinterpret_cast<const char*>(buffer_ + start), length);
    return true;
}
