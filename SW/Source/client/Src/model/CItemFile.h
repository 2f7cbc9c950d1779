// CItemFile: what the historic items' files share: the detector and incidence type words, atol-like
// number lines, a line reader, and files written beside their final name under a temporary name that no
// stored item can have, then renamed into place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "aDiskFile.h"
#include "aString.h"

class CItemFile {
public:
    // "SPEED" 1 ... "STOPPED_CAR" 5; null outside 1 to 5.
    static const char* DetectorTypeWord(int32_t type);
    // 0 for a word not in the table (compared exactly).
    static int32_t DetectorTypeOfWord(const aString& word);
    // "RED_LIGHT_VIOLATION" 1, "STOPPED_CAR_VIOLATION" 2; null for another value.
    static const char* IncidenceTypeWord(int32_t type);
    static int32_t IncidenceTypeOfWord(const aString& word);

    // Like atol: leading blanks, an optional sign, the digits up to the first other character, 0 when
    // there are none; the value keeps its low 32 bits, so "%u" text reads back as the same bits.
    static int32_t ParseNumber(const char* text);

    // Writes bytes to a new temporary file in path's folder; its name in *temporary. False, nothing left
    // behind, when the file cannot be created or the bytes do not all reach it.
    static bool WriteTemporary(const aString& path, const void* bytes, size_t size, aString* temporary);
    // Writes bytes whole to path through such a temporary file; false, path as it was, on any failure.
    static bool WriteWhole(const aString& path, const void* bytes, size_t size);

    // Opens path for reading lines; false when it cannot be opened.
    bool Open(const aString& path);
    // The next line without its line break (a carriage return before it is dropped too).
    bool ReadLine(aString* line);
    // The next line as a number; false when no line is left.
    bool ReadNumber(int32_t* value);
    void Close() { file_.Close(); }

private:
    aDiskFile file_;
};
