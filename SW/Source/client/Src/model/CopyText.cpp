/*
 * Measures the text first, then copies and zero-pads: abc into 5 bytes gives three characters and
 * two zeros, and returns 3.
 */
#include "CopyText.h"

#include <cstring>

int32_t CopyText(const char* text, char* buffer, int32_t size)
{
    size_t length = text != nullptr ? strlen(text) : 0;
    if (buffer != nullptr && size > 0) {
        size_t copied = length < static_cast<size_t>(size) ? length : static_cast<size_t>(size);
        // memcpy must not get a null source, even for zero bytes.
        if (copied > 0) memcpy(buffer, text, copied);
        if (copied < static_cast<size_t>(size)) memset(buffer + copied, 0, static_cast<size_t>(size) - copied);
    }
    return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}
