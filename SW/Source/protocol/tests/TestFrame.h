// An encoder and decoder of unit-protocol frames written for the message tests, apart from the
// code under test: little-endian payload building, header, check byte and ETX.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CMsg.h"

namespace testframe {

// Payload bytes from 17 on, written field by field.
class Payload {
public:
    Payload& U8(uint8_t v) { bytes.push_back(v); return *this; }
    Payload& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
    Payload& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    Payload& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    Payload& Text(const std::string& text, size_t size)
    {
        for (size_t i = 0; i < size; ++i) bytes.push_back(i < text.size() && i + 1 < size ? static_cast<uint8_t>(text[i]) : 0);
        return *this;
    }
    Payload& Raw(const std::vector<uint8_t>& raw) { bytes.insert(bytes.end(), raw.begin(), raw.end()); return *this; }
    Payload& Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); return *this; }
    std::vector<uint8_t> bytes;
};

inline uint8_t Xor(const std::vector<uint8_t>& f, size_t count)
{
    uint8_t x = 0;
    for (size_t i = 0; i < count; ++i) x ^= f[i];
    return x;
}

inline std::vector<uint8_t> Frame(uint32_t unit, uint16_t type, uint16_t version, uint32_t id,
                                  const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> f;
    Payload h;
    h.U8(0x02).U32(unit).U32(static_cast<uint32_t>(payload.size() + 19)).U16(type).U16(version).U32(id);
    f = h.bytes;
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(Xor(f, f.size()));
    f.push_back(0x03);
    return f;
}

inline std::vector<uint8_t> Bytes(const CMsg& m)
{
    if (!m.GetFrame()) return {};
    return std::vector<uint8_t>(m.GetFrame(), m.GetFrame() + m.GetFrameLength());
}

// The frame with another message id and its check byte computed again.
inline std::vector<uint8_t> WithId(std::vector<uint8_t> f, uint32_t id)
{
    for (int i = 0; i < 4; ++i) f[13 + i] = static_cast<uint8_t>(id >> (8 * i));
    f[f.size() - 2] = Xor(f, f.size() - 2);
    return f;
}

inline uint32_t U32At(const std::vector<uint8_t>& f, size_t pos)
{
    return static_cast<uint32_t>(f[pos]) | static_cast<uint32_t>(f[pos + 1]) << 8 |
           static_cast<uint32_t>(f[pos + 2]) << 16 | static_cast<uint32_t>(f[pos + 3]) << 24;
}
inline uint16_t U16At(const std::vector<uint8_t>& f, size_t pos)
{
    return static_cast<uint16_t>(f[pos] | f[pos + 1] << 8);
}

// True when the frame's check byte is the XOR of the bytes before it and it ends with ETX.
inline bool FrameIntact(const std::vector<uint8_t>& f)
{
    return f.size() >= 19 && f.back() == 0x03 && f[f.size() - 2] == Xor(f, f.size() - 2) &&
           U32At(f, 5) == f.size();
}

// Reads the bytes back through the factory.
template <class T>
std::unique_ptr<T> Read(const std::vector<uint8_t>& f)
{
    CMsg* m = CreateMsg(f.data(), static_cast<int32_t>(f.size()));
    T* typed = dynamic_cast<T*>(m);
    if (!typed) delete m;
    return std::unique_ptr<T>(typed);
}

}  // namespace testframe
