/*
 * Copies a picture's bytes once, at construction, and leaves length_ at 0 until the copy is
 * complete.
 */
#include "CImageVersion.h"

#include <cstring>
#include <new>

#include "aLog.h"

CImageVersion::CImageVersion(const uint8_t* bytes, int32_t length, int64_t timeMicroseconds, int32_t version)
    : length_(0), time_(timeMicroseconds), version_(version)
{
    if (bytes == nullptr || length <= 0)
        return;
    bytes_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(length) + 1]);
    if (!bytes_) {
        aLog::Error("ImageVersion: Can't hold a picture of %d bytes", length);
        return;
    }
    std::memcpy(bytes_.get(), bytes, static_cast<size_t>(length));
    // This byte is not counted in length_: a picture of 100 bytes takes 101 and reports 100.
    bytes_[length] = 0;
    length_ = length;
}

CImageVersion::~CImageVersion() = default;
