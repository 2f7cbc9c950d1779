/*
 * Checks a JPEG stream, finds where comments may go, sizes the result and then builds it in one
 * new buffer: head, comment segments, rest. The checks all come before the allocation, and the
 * output is handed over only once it is complete.
 */
#include "InsertJpegComments.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "aLog.h"

bool InsertJpegComments(const uint8_t* bytes, int32_t length, const aList<aString>& texts,
                        std::unique_ptr<uint8_t[]>& output, int32_t& outputLength)
{
    // Cleared first, so each failure leaves null and 0. The input must not lie in the buffer that
    // output owns, because it is freed here.
    output.reset();
    outputLength = 0;
    if (bytes == nullptr || length < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        aLog::Error("InsertJpegComments: The input is not a JPEG stream");
        return false;
    }
    // The APPn segment right after the start marker, if any, stays in front of the comments.
    int64_t head = 2;
    if (length >= 4 && bytes[2] == 0xFF && bytes[3] >= 0xE0 && bytes[3] <= 0xEF) {
        if (length < 6) {
            aLog::Error("InsertJpegComments: The JPEG stream ends inside its APP%d segment", bytes[3] - 0xE0);
            return false;
        }
        // The big-endian length counts its own two bytes but not the marker: a length of 16 puts
        // the head's end at 4 + 16 = 20.
        const int64_t segment = (static_cast<int64_t>(bytes[4]) << 8) | bytes[5];
        if (segment < 2 || 4 + segment > length) {
            aLog::Error("InsertJpegComments: The APP%d segment of %d bytes runs past the %d-byte stream",
                        bytes[3] - 0xE0, static_cast<int32_t>(segment), length);
            return false;
        }
        head = 4 + segment;
    }
    // Summed in 64 bits, so the total can't overflow before it is compared with INT32_MAX.
    int64_t total = length;
    for (const aString& text : texts) {
        if (text.GetLength() > kMaxJpegCommentLength) {
            aLog::Error("InsertJpegComments: A comment of %d bytes is longer than %d", text.GetLength(),
                        kMaxJpegCommentLength);
            return false;
        }
        total += text.GetLength() + 5;
    }
    if (total > INT32_MAX) {
        aLog::Error("InsertJpegComments: The commented JPEG would exceed %d bytes", INT32_MAX);
        return false;
    }
    std::unique_ptr<uint8_t[]> result(new (std::nothrow) uint8_t[static_cast<size_t>(total)]);
    if (!result) {
        aLog::Error("InsertJpegComments: Can't hold %lld bytes", static_cast<long long>(total));
        return false;
    }
    uint8_t* out = result.get();
    std::memcpy(out, bytes, static_cast<size_t>(head));
    out += head;
    for (const aString& text : texts) {
        const int32_t textLength = text.GetLength();
        // Text, NUL and the two length bytes: "abc" gives 6 and takes 8 bytes with its marker. The
        // longest text gives 65535, which just fits.
        const int32_t segment = textLength + 3;
        *out++ = 0xFF;
        *out++ = 0xFE;
        *out++ = static_cast<uint8_t>(segment >> 8);
        *out++ = static_cast<uint8_t>(segment & 0xFF);
        if (textLength > 0)
            std::memcpy(out, text.CStr(), static_cast<size_t>(textLength));
        out += textLength;
        *out++ = 0;
    }
    std::memcpy(out, bytes + head, static_cast<size_t>(length - head));
    output = std::move(result);
    outputLength = static_cast<int32_t>(total);
    return true;
}
