// Small routines shared by the simulated unit: time conversion and time-of-day text, detector and
// incidence type names, XML escaping, folder creation, character counting, the engine's loop
// table and the length of a picture's or video's chunk.
#pragma once

#include <cstdint>

#include "aString.h"

class CRegion;
struct SEngineConfig;

// seconds x 1000000 + microseconds, in 64 bits.
int64_t MakeTime64(int64_t seconds, int64_t microseconds);
// "HH:MM:SS.u" in local time, the microseconds without leading zeros (log lines only).
aString FormatTimeOfDay(int64_t timeMicroseconds);
// "Speed", "Queue", "Presence", "Red light", "Stopped car"; "Unknown" for another type.
const char* GetDetectorTypeName(int32_t type);
// "Red light violation", "Stopped car violation"; "Unknown" for another type.
const char* GetIncidenceTypeName(int32_t type);
// A copy fit for XML text in a UTF-8 document: & < > % ' and " become character references,
// control characters other than tab, line feed and carriage return are dropped, and bytes of 128
// and above (the single-byte character set) become numeric references.
aString EscapeXml(const aString& text);
// The most bytes one image, video or snapshot response carries.
constexpr uint32_t kMaxChunkLength = 64000;
// Length of the chunk at offset of a file of size bytes: the request cut at the caller's maximum, at
// kMaxChunkLength and at the end; 0 for an offset at or past the end or a maximum below 1.
uint32_t ChunkLength(uint64_t size, uint32_t offset, uint32_t requested, int64_t maximum);
// Creates the folder when the path does not exist; false, with an Error line, when that fails.
bool CreateFolder(const aString& path);
// Occurrences of the character in the text.
int32_t CountChar(char character, const aString& text);
// Appends the region as the next loop of the engine configuration (the loop count grows by one;
// the loop's engine position is the count before). False, with an Error line and nothing
// changed, when the table already holds 15 loops (or its count is not 0..14).
bool AppendLoopRegion(SEngineConfig& table, const CRegion& region);
