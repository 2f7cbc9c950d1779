// CDetectorRecordMsg: the base of the messages that carry one detector record: the
// detector-information responses, the configuration detector replies and the set-detector
// requests. Records travel in the layout of the message's version: 3 is current, 1 and 2 share the
// legacy layout (the red-light kind has one per version), 0 is the legacy layout at quarter scale.
// Holds no data: the kind and the record's position come from the class templates.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CLogicalDetectorData.h"
#include "CMsg.h"

class CDetectorRecordMsg : public CMsg {
public:
    static constexpr int32_t kRecordVersion = 3;

protected:
    CDetectorRecordMsg(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
    CDetectorRecordMsg(uint16_t type, int32_t length) : CMsg(type, length) {}

    // A version the record layouts know: 0..3 (a higher one is written as 3).
    static int32_t LayoutVersion(int32_t version);

    // After reading: a datagram of version 0..2 whose length rule held is rebuilt in the version-3
    // layout, header version 3 (the layout it now holds). A record that cannot be converted (a
    // quarter-scale coordinate too large to scale back) leaves the bytes and clears frame-ok.
    void UpgradeOnRead(int32_t kind, int32_t offset);
    // Writes the record at offset in the layout of the version; false when it does not fit.
    bool WriteRecord(int32_t offset, const CLogicalDetectorData& record, int32_t version);
    // Rebuilds the datagram with its record moved from one version's layout to another's; the bytes
    // before the record (header, session, action, old id) are kept, then the header gets the length
    // and the new version and the check byte is computed again. False, nothing changed, on failure.
    bool ConvertRecord(int32_t kind, int32_t offset, int32_t fromVersion, int32_t toVersion);
    // The record in the layout of the message's version, or null when the datagram does not hold it.
    const uint8_t* RecordAt(int32_t kind, int32_t offset, size_t* size) const;
    // Reads the record (any version) into a record object; false for a wrong kind or a short datagram.
    bool ReadRecordAt(int32_t kind, int32_t offset, CLogicalDetectorData& record) const;
};
