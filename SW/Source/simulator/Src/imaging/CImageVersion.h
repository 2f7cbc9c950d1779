// CImageVersion: one stored picture of an incidence: an owned copy of its JPEG bytes (followed by
// one NUL byte), the frame's time and a version number (-1 for incidence pictures). Owned by the
// incidence's picture list.
#pragma once

#include <cstdint>
#include <memory>

class CImageVersion {
public:
    // Copies length bytes; a null or empty source, or memory that cannot be had, gives an empty
    // picture (length 0).
    CImageVersion(const uint8_t* bytes, int32_t length, int64_t timeMicroseconds, int32_t version = -1);
    CImageVersion(const CImageVersion&) = delete;
    CImageVersion& operator=(const CImageVersion&) = delete;
    virtual ~CImageVersion();

    const uint8_t* GetBytes() const { return bytes_.get(); }
    int32_t GetLength() const { return length_; }
    int64_t GetTime() const { return time_; }
    int32_t GetVersion() const { return version_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    int32_t length_;
    int64_t time_;
    int32_t version_;
};
