/*
 * Converts times, type codes and text into the forms that log lines and XML need, limits chunk
 * lengths, and fills the engine's loop table. The routines keep no state and do not call one
 * another. Unusable input yields a fallback such as 0, "Unknown" or false.
 */
#include "UnitRoutines.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "CRegion.h"
#include "SEngineConfig.h"
#include "aFileSystem.h"
#include "aLog.h"
#include "platform/Clock.h"

int64_t MakeTime64(int64_t seconds, int64_t microseconds) { return seconds * 1000000 + microseconds; }

uint32_t ChunkLength(uint64_t size, uint32_t offset, uint32_t requested, int64_t maximum)
{
    // Must come first: it keeps size - offset from wrapping below zero and a negative maximum from
    // turning into a huge unsigned one.
    if (offset >= size || maximum <= 0)
        return 0;
    uint64_t length = std::min<uint64_t>(requested, size - offset);
    // With size 100000, offset 64000, request 50000 and maximum 1500, the line above gives 36000
    // and this one cuts it to 1500.
    length = std::min<uint64_t>(length, std::min<uint64_t>(static_cast<uint64_t>(maximum), kMaxChunkLength));
    return static_cast<uint32_t>(length);
}

aString FormatTimeOfDay(int64_t timeMicroseconds)
{
    // Zeroed because the result of the conversion is not checked.
    platform::LocalTime local = {};
    platform::ToLocalTime(timeMicroseconds / 1000000, local);
    return aString::Format("%s%.2d:%.2d:%.2d.%" PRId64, "", local.hour, local.minute, local.second,
                           timeMicroseconds % 1000000);
}

const char* GetDetectorTypeName(int32_t type)
{
    static const char* const names[] = {"Speed", "Queue", "Presence", "Red light", "Stopped car"};
    // Types count from 1, hence the shift by one into the table.
    return type >= 1 && type <= 5 ? names[type - 1] : "Unknown";
}

const char* GetIncidenceTypeName(int32_t type)
{
    static const char* const names[] = {"Red light violation", "Stopped car violation"};
    return type >= 1 && type <= 2 ? names[type - 1] : "Unknown";
}

aString EscapeXml(const aString& text)
{
    aString out;
    const char* p = text.CStr();
    for (; *p != '\0'; ++p) {
        // Plain char may be signed; byte 233 would then be -23 and miss the test for 128 and
        // above.
        const unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '&': out += "&#38;"; break;
        case '<': out += "&#60;"; break;
        case '>': out += "&#62;"; break;
        case '%': out += "&#37;"; break;
        case '\'': out += "&#39;"; break;
        case '"': out += "&#34;"; break;
        default:
            if (c >= 128) {
                // The longest reference, "&#255;", takes seven bytes with its terminator.
                char reference[8];
                std::snprintf(reference, sizeof(reference), "&#%u;", static_cast<unsigned>(c));
                out += reference;
            } else if (c >= 32 || c == '\t' || c == '\n' || c == '\r') {
                out += static_cast<char>(c);
            }
            break;
        }
    }
    return out;
}

bool CreateFolder(const aString& path)
{
    // An existing path counts as success, so repeated calls do no harm.
    if (aFileSystem::FileExists(path))
        return true;
    if (!aFileSystem::MakeDirectory(path)) {
        aLog::Error("CreateFolder: Can't create path '%s'", path.CStr());
        return false;
    }
    return true;
}

int32_t CountChar(char character, const aString& text)
{
    int32_t count = 0;
    for (const char* p = text.CStr(); *p != '\0'; ++p) {
        if (*p == character)
            ++count;
    }
    return count;
}

bool AppendLoopRegion(SEngineConfig& table, const CRegion& region)
{
    // The count is about to be used as an index, so both ends are checked before anything is
    // written.
    if (table.loopCount < 0 || table.loopCount >= SEngineConfig::kLoopCount) {
        aLog::Error("AppendLoopRegion: the engine takes at most %d loops (count %d)", SEngineConfig::kLoopCount,
                    table.loopCount);
        return false;
    }
    table.loops[table.loopCount] = SEngineLoopRegion{region.GetX1(), region.GetY1(), region.GetX2(), region.GetY2(),
                                                     region.GetX3(), region.GetY3(), region.GetX4(), region.GetY4()};
    table.loopCount += 1;
    return true;
}
