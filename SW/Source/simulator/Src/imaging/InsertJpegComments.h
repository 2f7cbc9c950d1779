// InsertJpegComments: adds text comments (COM segments) to a JPEG stream, right after its start
// marker and, when the stream has one there, its first APPn segment (the JFIF header).
#pragma once

#include <cstdint>
#include <memory>

#include "aList.h"
#include "aString.h"

// Longest comment text: a COM segment's 16-bit length counts the text, its NUL and itself.
constexpr int32_t kMaxJpegCommentLength = 65532;

// A new buffer of length + the sum of (text length + 5) bytes. False, with an Error line and
// nothing made, when the input is not a JPEG, its APPn segment runs past its end, a text is too
// long or the result would not fit in 32 bits.
bool InsertJpegComments(const uint8_t* bytes, int32_t length, const aList<aString>& texts,
                        std::unique_ptr<uint8_t[]>& output, int32_t& outputLength);
