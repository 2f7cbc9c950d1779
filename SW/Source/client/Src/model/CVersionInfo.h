// CVersionInfo: a unit's answer to the version query (name, major, minor, revision), and the versions of
// a system information. Not reference counted: it lives as long as its holder. A unit refreshes it from
// the query while application threads read it, so every access takes the object's lock.
#pragma once

#include <cstdint>

#include "aCriticalSection.h"
#include "aString.h"

class CVersionInfo {
public:
    // Empty name, 0.0.0.
    CVersionInfo();
    // Copies the name and the three numbers under the source's lock.
    CVersionInfo(const CVersionInfo& other);
    CVersionInfo& operator=(const CVersionInfo&) = delete;
    virtual ~CVersionInfo();

    // Prints the four fields to standard output.
    virtual void Dump() const;

    // The four fields at once: a reader never sees half of an answer.
    void Set(const aString& name, int32_t major, int32_t minor, int32_t revision);
    void SetName(const aString& name);
    void SetMajor(int32_t major);
    void SetMinor(int32_t minor);
    void SetRevision(int32_t revision);

    // A copy: the name may be replaced while the caller reads it.
    aString GetName() const;
    int32_t GetMajor() const;
    int32_t GetMinor() const;
    int32_t GetRevision() const;

private:
    aString name_;
    int32_t major_;
    int32_t minor_;
    int32_t revision_;
    mutable aCriticalSection lock_;
};
