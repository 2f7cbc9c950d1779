/*
 * Reads and writes the line-based text of stored items and translates type codes to words and back
 * through the record classes. Writing goes through aWholeFile with a unique temporary name;
 * reading needs a successful Open, then takes one line per call.
 */
#include "CItemFile.h"

#include "CIncidenceData.h"
#include "CLogicalDetectorData.h"
#include "aWholeFile.h"

namespace {

aWholeFile::SOptions TemporaryOptions()
{
    aWholeFile::SOptions options;
    // Separate writers of the same final path thus do not share a temporary file.
    options.temporary = aWholeFile::ETemporary::kUnique;
    return options;
}

}  // namespace

const char* CItemFile::DetectorTypeWord(int32_t type) { return CLogicalDetectorData::GetTypeWord(type); }
int32_t CItemFile::DetectorTypeOfWord(const aString& word)
{
    return CLogicalDetectorData::GetTypeOfWord(word.CStr());
}
const char* CItemFile::IncidenceTypeWord(int32_t type) { return CIncidenceData::GetTypeWord(type); }
int32_t CItemFile::IncidenceTypeOfWord(const aString& word) { return CIncidenceData::GetTypeOfWord(word.CStr()); }

int32_t CItemFile::ParseNumber(const char* text)
{
    // Null or text without leading digits gives 0, and parsing stops at the first other character,
    // so "12abc" gives 12.
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<uint64_t>(*text - '0');
        // Clamping at each digit keeps the 64-bit product from overflowing however long the text
        // is.
        if (value > UINT32_MAX) value = UINT32_MAX;  // far beyond any field; saturates
    }
    uint32_t bits = static_cast<uint32_t>(value);
    // Unsigned subtraction wraps, so "-5" becomes 4294967291, which the cast turns into -5.
    if (negative) bits = 0u - bits;
    return static_cast<int32_t>(bits);
}

// The temporary name ends in ".tmp" after the final name, so it is never a stored item's name.
bool CItemFile::WriteTemporary(const aString& path, const void* bytes, size_t size, aString* temporary)
{
    return aWholeFile::WriteTemporary(path, aWholeFile::Bytes(bytes, size), TemporaryOptions(), temporary) ==
           aWholeFile::EResult::kWritten;
}

bool CItemFile::WriteWhole(const aString& path, const void* bytes, size_t size)
{
    return aWholeFile::Write(path, bytes, size, TemporaryOptions()) == aWholeFile::EResult::kWritten;
}

bool CItemFile::Open(const aString& path)
{
    return file_.Open(path, "rt");
}

bool CItemFile::ReadLine(aString* line)
{
    // Answers false before Open as well as at the end of the file.
    return file_.IsOpen() && file_.ReadLine(line);
}

bool CItemFile::ReadNumber(int32_t* value)
{
    aString line;
    if (!ReadLine(&line)) return false;
    *value = ParseNumber(line.CStr());
    return true;
}
