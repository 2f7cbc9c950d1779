/*
 * Gathers the unit's identity: Init reads name and version from the VersionInfo map and takes the
 * rest from constants and the clock, and Dump prints the result. ParseVersion decides whether Init
 * succeeds; when it refuses the text, the serial number, MAC address and times are left as they
 * were.
 */
#include "CSysInfo.h"

#include <cstdio>

#include "VersionInfo.h"
#include "aLog.h"
#include "aTime.h"
#include "platform/Clock.h"

namespace {

// "a.b.c" of three whole numbers 0..255, digits only.
bool ParseVersion(const aString& text, uint8_t out[3])
{
    const char* p = text.CStr();
    for (int i = 0; i < 3; ++i) {
        int value = 0;
        int digits = 0;
        // Stopping at four digits keeps value at 9999 or less, so it can't overflow; "1234" then
        // fails the 255 test, and a fifth digit fails because "." or the end is expected there.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            value = value * 10 + (*p - '0');
            ++p;
            ++digits;
        }
        if (digits == 0 || value > 255)
            return false;
        out[i] = static_cast<uint8_t>(value);
        if (i < 2 && *p++ != '.')
            return false;
    }
    return *p == '\0';
}

void PrintMoment(const char* label, uint32_t seconds)
{
    const aTime moment = aTime::FromTime(seconds);
    std::printf("%s = %s %s\n", label, moment.DateText().CStr(), moment.TimeText().CStr());
}

}  // namespace

CSysInfo::CSysInfo() : HardwareVersion{0, 0, 0}, ProductionDate(0), BootTime(0) {}

CSysInfo::~CSysInfo() {}

bool CSysInfo::Init()
{
    aMap<aString, aString>& info = VersionInfo::GetMap();
    aString version;
    Name = "";
    info.Lookup(aString("Product name"), Name);
    if (Name.GetLength() > 255)
        Name = Name.Left(255);
    info.Lookup(aString("Product version"), version);
    // A refused text can still have changed the leading numbers: "1.2" stores 1 and 2.
    if (!ParseVersion(version, HardwareVersion)) {
        aLog::Error("ConfigServer: Wrong product version '%s'", version.CStr());
        return false;
    }
    SerialNumber = "12345678901234";
    MacAddress = "01:02:03:04:05:06";
    ProductionDate = kProductionDate;
    BootTime = static_cast<uint32_t>(platform::NowSeconds() - 3600);
    return true;
}

void CSysInfo::Dump() const
{
    std::printf("CSysInfo::Dump() BEGIN ...\n");
    std::printf("Name           = %s\n", Name.CStr());
    PrintMoment("ProductionDate", ProductionDate);
    std::printf("SerialNumber   = %s\n", SerialNumber.CStr());
    std::printf("MacAddress     = %s\n", MacAddress.CStr());
    PrintMoment("BootTime      ", BootTime);
    std::printf("HardwareVersion= %d.%d.%d\n", HardwareVersion[0], HardwareVersion[1], HardwareVersion[2]);
    std::printf("CSysInfo::Dump() END\n");
}
