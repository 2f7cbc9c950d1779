// Small helpers shared by the message classes: the total length a type has at a version (from the
// type table), and the escaping of texts that arrive from the network before they reach a log line.
#pragma once
#include <cstdint>

#include "aString.h"

// Total length of a type's frame at a version, from the type table; for chunk rules the fixed part.
// 19 (a frame without payload) when the table has no length for that version.
int32_t MsgLengthFor(uint16_t type, int32_t version);

// The text with every control character (below 32, and 127) written as "\xHH" and every backslash
// doubled, so a name or path from the network cannot forge or split a log line.
aString EscapeControlChars(const char* text);
