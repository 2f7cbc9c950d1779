// CSysInfo: the system information the configuration server reports (reply 181): the product's
// name and hardware version from the version information, fixed serial number, MAC address and
// production date, and a boot time one hour before the server started.
#pragma once

#include <cstdint>

#include "aString.h"

class CSysInfo {
public:
    static constexpr uint32_t kProductionDate = 1243375200;  // 2009-05-26 22:00:00 UTC

    CSysInfo();
    virtual ~CSysInfo();

    // Fills the fields from "Product name" and "Product version" of VersionInfo and the clock.
    // False, with an Error line, when the product version is not three whole numbers 0..255
    // separated by ".".
    bool Init();
    // Prints the fields to standard output.
    virtual void Dump() const;

    aString Name;                     // at most 255 characters (63 reach the reply)
    uint8_t HardwareVersion[3];       // major, minor, revision
    uint32_t ProductionDate;          // seconds since the epoch
    uint32_t BootTime;                // seconds since the epoch
    aString SerialNumber;
    aString MacAddress;
};
