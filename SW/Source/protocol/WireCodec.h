// Bounds-checked little-endian access to the bytes of a datagram or record.
// A read outside the buffer yields 0 (or an empty text) and clears ok(); a write outside it is dropped and clears ok().
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace wire {

// True when [pos, pos + count) lies inside a buffer of the given size (no wrap-around).
inline bool InBounds(size_t size, size_t pos, size_t count) { return pos <= size && count <= size - pos; }

// Unchecked little-endian primitives; callers check bounds first.
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t LoadU64(const uint8_t* p) {
    return static_cast<uint64_t>(LoadU32(p)) | (static_cast<uint64_t>(LoadU32(p + 4)) << 32);
}
inline void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreU64(uint8_t* p, uint64_t v) {
    StoreU32(p, static_cast<uint32_t>(v));
    StoreU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Length of a NUL-terminated text inside a fixed field: a missing NUL cuts it at the field's size.
inline size_t BoundedTextLength(const uint8_t* field, size_t fieldSize) {
    const void* nul = std::memchr(field, 0, fieldSize);
    return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : fieldSize;
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

    bool ok() const { return ok_; }
    size_t size() const { return size_; }
    const uint8_t* data() const { return data_; }
    bool Has(size_t pos, size_t count) const { return InBounds(size_, pos, count); }

    uint8_t U8(size_t pos) { return Check(pos, 1) ? data_[pos] : 0; }
    int8_t I8(size_t pos) { return static_cast<int8_t>(U8(pos)); }
    uint16_t U16(size_t pos) { return Check(pos, 2) ? LoadU16(data_ + pos) : 0; }
    int16_t I16(size_t pos) { return static_cast<int16_t>(U16(pos)); }
    uint32_t U32(size_t pos) { return Check(pos, 4) ? LoadU32(data_ + pos) : 0; }
    int32_t I32(size_t pos) { return static_cast<int32_t>(U32(pos)); }
    uint64_t U64(size_t pos) { return Check(pos, 8) ? LoadU64(data_ + pos) : 0; }
    int64_t I64(size_t pos) { return static_cast<int64_t>(U64(pos)); }
    float F32(size_t pos) {
        uint32_t bits = U32(pos);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    double F64(size_t pos) {
        uint64_t bits = U64(pos);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Text of a fixed field of fieldSize bytes; bounded even when the NUL is missing.
    std::string Text(size_t pos, size_t fieldSize) {
        if (!Check(pos, fieldSize)) return std::string();
        return std::string(reinterpret_cast<const char*>(data_ + pos), BoundedTextLength(data_ + pos, fieldSize));
    }
    // Copies count raw bytes to out; false (and out untouched) when they are not all inside.
    bool Bytes(size_t pos, void* out, size_t count) {
        if (!Check(pos, count)) return false;
        if (count) std::memcpy(out, data_ + pos, count);
        return true;
    }

private:
    bool Check(size_t pos, size_t count) {
        if (InBounds(size_, pos, count)) return true;
        ok_ = false;
        return false;
    }
    const uint8_t* data_;
    size_t size_;
    bool ok_ = true;
};

class Writer {
public:
    Writer(uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

    bool ok() const { return ok_; }
    size_t size() const { return size_; }
    uint8_t* data() const { return data_; }

    void U8(size_t pos, uint8_t v) {
        if (Check(pos, 1)) data_[pos] = v;
    }
    void I8(size_t pos, int8_t v) { U8(pos, static_cast<uint8_t>(v)); }
    void U16(size_t pos, uint16_t v) {
        if (Check(pos, 2)) StoreU16(data_ + pos, v);
    }
    void I16(size_t pos, int16_t v) { U16(pos, static_cast<uint16_t>(v)); }
    void U32(size_t pos, uint32_t v) {
        if (Check(pos, 4)) StoreU32(data_ + pos, v);
    }
    void I32(size_t pos, int32_t v) { U32(pos, static_cast<uint32_t>(v)); }
    void U64(size_t pos, uint64_t v) {
        if (Check(pos, 8)) StoreU64(data_ + pos, v);
    }
    void I64(size_t pos, int64_t v) { U64(pos, static_cast<uint64_t>(v)); }
    void F32(size_t pos, float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(pos, bits);
    }
    void F64(size_t pos, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U64(pos, bits);
    }
    // Writes at most fieldSize - 1 characters of text and fills the rest of the field with NULs.
    void Text(size_t pos, size_t fieldSize, const char* text) {
        if (fieldSize == 0 || !Check(pos, fieldSize)) return;
        size_t length = text ? strnlen(text, fieldSize - 1) : 0;
        if (length) std::memcpy(data_ + pos, text, length);
        std::memset(data_ + pos + length, 0, fieldSize - length);
    }
    void Text(size_t pos, size_t fieldSize, const std::string& text) { Text(pos, fieldSize, text.c_str()); }
    void Bytes(size_t pos, const void* in, size_t count) {
        if (Check(pos, count) && count) std::memcpy(data_ + pos, in, count);
    }
    void Fill(size_t pos, uint8_t value, size_t count) {
        if (Check(pos, count) && count) std::memset(data_ + pos, value, count);
    }

private:
    bool Check(size_t pos, size_t count) {
        if (InBounds(size_, pos, count)) return true;
        ok_ = false;
        return false;
    }
    uint8_t* data_;
    size_t size_;
    bool ok_ = true;
};

}  // namespace wire
