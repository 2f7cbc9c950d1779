// CSystemInformation: what a unit's configuration server tells of its hardware (name, hardware version,
// production date, serial number, network address, boot time and a second version triple). A
// configuration keeps one and refreshes it in place at each request; callers borrow it. The texts are
// read under the object's lock, the versions under their own.
#pragma once

#include <cstdint>

#include "CVersionInfo.h"
#include "aCriticalSection.h"
#include "aString.h"

class CSystemInformation {
public:
    // Empty texts, 0.0.0 versions, dates 0.
    CSystemInformation();
    CSystemInformation(const aString& name, const CVersionInfo& hardwareVersion, int32_t productionDate,
                       const aString& serialNumber, const aString& macAddress, int32_t bootTime,
                       const CVersionInfo& secondVersion);
    CSystemInformation(const CSystemInformation&) = delete;
    CSystemInformation& operator=(const CSystemInformation&) = delete;
    virtual ~CSystemInformation();

    // Replaces every field; the versions are copied member by member.
    void Assign(const aString& name, const CVersionInfo& hardwareVersion, int32_t productionDate,
                const aString& serialNumber, const aString& macAddress, int32_t bootTime,
                const CVersionInfo& secondVersion);

    aString GetName() const;
    aString GetSerialNumber() const;
    aString GetMacAddress() const;
    int32_t GetProductionDate() const;
    int32_t GetBootTime() const;
    // Owned by this object.
    CVersionInfo& GetHardwareVersion() { return hardwareVersion_; }
    CVersionInfo& GetSecondVersion() { return secondVersion_; }

private:
    mutable aCriticalSection lock_;
    aString name_;
    CVersionInfo hardwareVersion_;
    int32_t productionDate_;
    aString serialNumber_;
    aString macAddress_;
    int32_t bootTime_;
    CVersionInfo secondVersion_;
};
