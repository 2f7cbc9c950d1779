// CConfigDetector: an editable detector of a unit's configuration, a detached copy made for the
// application. Reference counted (count 1 when made, held by whoever obtained it; the Release that
// brings it to 0 deletes it). Each of the five kinds owns its record, so the application's handle is
// always this class and casts back to exactly the kind it was made as.
#pragma once

#include <cstdint>

#include "CLogicalDetectorData.h"
#include "aSyncRefCounter.h"

class CConfigDetector : public aSyncRefCounter {
public:
    // The detector record of this object; its fields are read and written without a lock.
    virtual CLogicalDetectorData& GetRecord() = 0;
    virtual const CLogicalDetectorData& GetRecord() const = 0;
    // The detector type of the class (1 to 5), whatever the record's Type says.
    virtual int32_t GetKind() const = 0;

protected:
    CConfigDetector() = default;
    ~CConfigDetector() override = default;
};

// The part common to the five kinds: the record of the kind, with the record's initial values.
template <class Data, int32_t Kind>
class TConfigDetector : public CConfigDetector {
public:
    CLogicalDetectorData& GetRecord() override { return record_; }
    const CLogicalDetectorData& GetRecord() const override { return record_; }
    int32_t GetKind() const override { return Kind; }
    Data& GetKindRecord() { return record_; }

private:
    Data record_;
};
