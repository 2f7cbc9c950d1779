// CIncidenceInfoMsgE: the incidence event (type 3): one incidence record in the layout of the
// message's version (2: 104 bytes, 1: 96, 0: 67). Built in version 2 and stepped down to the
// current version; a refusal steps it down once more (2 to 1, 1 to 0).
#pragma once
#include <cstdint>

#include "CIncidenceData.h"
#include "CMsg.h"

class CIncidenceInfoMsgE : public CMsg {
public:
    static constexpr uint16_t kType = MT_INCIDENCE_INFORMATION;
    static constexpr int32_t kRecordOffset = 17;

    // Built for sending: a new message id, version current[3].
    CIncidenceInfoMsgE(const CIncidenceData& incidence, uint32_t unitId);
    // From a received datagram.
    CIncidenceInfoMsgE(const uint8_t* bytes, int32_t length);

    // Fields at the same place in every version.
    uint32_t GetIncidenceId() const { return GetU32(17); }
    uint8_t GetIncidenceType() const { return GetU8(21); }
    uint16_t GetImagesCount() const { return GetU16(22); }

    // Fills the incidence from the layout of the message's own version (fields that version lacks
    // are 0); false when the datagram does not hold that layout.
    bool ReadIncidence(CIncidenceData& incidence) const;
    // Rewrites a version-0 or version-1 datagram in the version-2 layout (the fields it lacks 0);
    // false, nothing changed, when the datagram does not hold its version's layout.
    bool Upgrade();

protected:
    bool DowngradeLayout(int32_t fromVersion, int32_t toVersion) override;

private:
    // The record of the message's own version, or null when the datagram is too short for it.
    const uint8_t* Record(int32_t version, size_t* size) const;
    // Replaces the datagram by one holding the given record, with the same unit id and message id.
    void Rebuild(const uint8_t* record, size_t size, uint16_t version);
};
