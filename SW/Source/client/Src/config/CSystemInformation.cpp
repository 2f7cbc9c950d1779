/*
 * Keeps a unit's system details in one object that can be refreshed in place while other threads
 * read it. Assign replaces the fields under one lock, and the getters here take that same lock and
 * return the value itself, so no text is seen half written. Two getter calls in a row can still
 * fall on either side of an Assign.
 */
#include "CSystemInformation.h"

#include "aScopedLock.h"

namespace {

// Writes into the existing version object, the one the header's getters hand out by reference, so
// a reference a caller already holds shows the new numbers.
void CopyVersion(CVersionInfo& destination, const CVersionInfo& source)
{
    destination.Set(source.GetName(), source.GetMajor(), source.GetMinor(), source.GetRevision());
}

}  // namespace

CSystemInformation::CSystemInformation() : productionDate_(0), bootTime_(0) {}

CSystemInformation::CSystemInformation(const aString& name, const CVersionInfo& hardwareVersion,
                                       int32_t productionDate, const aString& serialNumber,
                                       const aString& macAddress, int32_t bootTime,
                                       const CVersionInfo& secondVersion)
    : productionDate_(0), bootTime_(0)
{
    // Goes through Assign so that building and refreshing fill the fields in the same way.
    Assign(name, hardwareVersion, productionDate, serialNumber, macAddress, bootTime, secondVersion);
}

CSystemInformation::~CSystemInformation() = default;

void CSystemInformation::Assign(const aString& name, const CVersionInfo& hardwareVersion, int32_t productionDate,
                                const aString& serialNumber, const aString& macAddress, int32_t bootTime,
                                const CVersionInfo& secondVersion)
{
    aScopedLock lock(lock_);
    name_ = name;
    CopyVersion(hardwareVersion_, hardwareVersion);
    productionDate_ = productionDate;
    serialNumber_ = serialNumber;
    macAddress_ = macAddress;
    bootTime_ = bootTime;
    CopyVersion(secondVersion_, secondVersion);
}

aString CSystemInformation::GetName() const
{
    aScopedLock lock(lock_);
    return name_;
}

aString CSystemInformation::GetSerialNumber() const
{
    aScopedLock lock(lock_);
    return serialNumber_;
}

aString CSystemInformation::GetMacAddress() const
{
    aScopedLock lock(lock_);
    return macAddress_;
}

int32_t CSystemInformation::GetProductionDate() const
{
    aScopedLock lock(lock_);
    return productionDate_;
}

int32_t CSystemInformation::GetBootTime() const
{
    aScopedLock lock(lock_);
    return bootTime_;
}
