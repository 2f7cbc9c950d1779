/*
 * Creates a missing folder and checks dotted addresses. IsValidIpAddress moves one pointer through
 * the text, and ReadAddressPart advances it past each number.
 */
#include "ClientUtils.h"

#include "aFileSystem.h"
#include "aLog.h"

bool CreateFolder(const aString& path)
{
    if (FileExists(path)) return true;
    if (!MakeDirectory(path)) {
        aLog::Error("CreateFolder: Can't create path %s", path.CStr());
        return false;
    }
    return true;
}

namespace {

// One part of a dotted address: 1 to 3 digits, no leading zero, at most 255.
bool ReadAddressPart(const char*& p, int& value)
{
    const char* start = p;
    value = 0;
    while (*p >= '0' && *p <= '9') {
        // A fourth digit is refused before it is added, so value never exceeds 999 and cannot
        // overflow.
        if (p - start == 3) return false;
        value = value * 10 + (*p - '0');
        ++p;
    }
    size_t digits = static_cast<size_t>(p - start);
    if (digits == 0) return false;
    // "0" passes, "01" does not.
    if (digits > 1 && *start == '0') return false;
    return value <= 255;
}

}  // namespace

bool IsValidIpAddress(const aString& text)
{
    const char* p = text.CStr();
    for (int part = 0; part < 4; ++part) {
        int value = 0;
        if (!ReadAddressPart(p, value)) return false;
        if (part == 0 && value == 0) return false;
        if (part < 3) {
            if (*p != '.') return false;
            ++p;
        }
    }
    return *p == '\0';
}
