/*
 * Keeps a name and three version numbers that several threads may use, taking the object's lock in
 * each access. Set changes all four under one lock, whereas the single setters and getters lock
 * separately, so a reader calling several getters in a row may see values from two updates.
 */
#include "CVersionInfo.h"

#include <cstdio>

#include "aScopedLock.h"

CVersionInfo::CVersionInfo() : major_(0), minor_(0), revision_(0) {}

CVersionInfo::CVersionInfo(const CVersionInfo& other) : major_(0), minor_(0), revision_(0)
{
    // The fields are copied in the body, not in the initializer list, because the source's lock
    // must be held first. The new object's own lock is not needed, as no other thread knows it
    // yet.
    aScopedLock lock(other.lock_);
    name_ = other.name_;
    major_ = other.major_;
    minor_ = other.minor_;
    revision_ = other.revision_;
}

CVersionInfo::~CVersionInfo() {}

void CVersionInfo::Dump() const
{
    aScopedLock lock(lock_);
    printf("CVersionInfo::Dump() BEGIN ...\n");
    printf("Name     = %s\n", name_.CStr());
    printf("Major    = %d\n", major_);
    printf("Minor    = %d\n", minor_);
    printf("Revision = %d\n", revision_);
    printf("CVersionInfo::Dump() END\n\n");
}

void CVersionInfo::Set(const aString& name, int32_t major, int32_t minor, int32_t revision)
{
    aScopedLock lock(lock_);
    name_ = name;
    major_ = major;
    minor_ = minor;
    revision_ = revision;
}

void CVersionInfo::SetName(const aString& name)
{
    aScopedLock lock(lock_);
    name_ = name;
}

void CVersionInfo::SetMajor(int32_t major)
{
    aScopedLock lock(lock_);
    major_ = major;
}

void CVersionInfo::SetMinor(int32_t minor)
{
    aScopedLock lock(lock_);
    minor_ = minor;
}

void CVersionInfo::SetRevision(int32_t revision)
{
    aScopedLock lock(lock_);
    revision_ = revision;
}

aString CVersionInfo::GetName() const
{
    aScopedLock lock(lock_);
    // The returned copy is made before the lock is released.
    return name_;
}

int32_t CVersionInfo::GetMajor() const
{
    aScopedLock lock(lock_);
    return major_;
}

int32_t CVersionInfo::GetMinor() const
{
    aScopedLock lock(lock_);
    return minor_;
}

int32_t CVersionInfo::GetRevision() const
{
    aScopedLock lock(lock_);
    return revision_;
}
