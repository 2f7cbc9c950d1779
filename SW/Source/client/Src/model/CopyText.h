// CopyText: the library's rule for handing a text to the application's buffer, as strncpy does: at most
// size bytes; a shorter text is followed by zero bytes up to size; a text of size characters or more gets
// no terminating zero. A size of 0 or less, or a null buffer, writes nothing.
#pragma once

#include <cstdint>

// Returns the length of text (0 for null), whatever was copied.
int32_t CopyText(const char* text, char* buffer, int32_t size);
