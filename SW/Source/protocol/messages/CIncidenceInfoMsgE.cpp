/*
 * Holds one incidence record in a frame whose length must fit its layout version, and moves the
 * record between layouts. Sending starts at version 2 and steps down; a received message can be
 * read as it is or lifted to version 2. Conversions take their source from Record and swap the
 * frame through Rebuild.
 */
#include "CIncidenceInfoMsgE.h"

#include <algorithm>
#include <vector>

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CIncidenceInfoMsgE)

namespace {

size_t RecordSize(int32_t version)
{
    switch (version) {
    case 0: return CIncidenceData::kWireSizeV0;
    case 1: return CIncidenceData::kWireSizeV1;
    case 2: return CIncidenceData::kWireSizeV2;
    default: return 0;
    }
}

}  // namespace

CIncidenceInfoMsgE::CIncidenceInfoMsgE(const CIncidenceData& incidence, uint32_t unitId)
    : CMsg(kType, MsgLengthFor(kType, 2))
{
    A_GUARD_BEGIN
    if (uint8_t* place = MutableBytes(kRecordOffset, CIncidenceData::kWireSizeV2))
        incidence.ToWire(place, CIncidenceData::kWireSizeV2);
    const int32_t current = GetMsgCurrentVersion(kType);
    WriteHeader(unitId, kType, 2, NextMsgId());
    // The header must be written before this, as Rebuild copies the unit and message ids from it.
    // With current version 0 both steps run and the frame shrinks from 123 to 115 to 86 bytes. If
    // the first step fails, the second finds a length that does not fit version 1 and changes
    // nothing.
    if (current <= 1) DowngradeLayout(2, 1);
    if (current <= 0) DowngradeLayout(1, 0);
    A_GUARD_END
}

CIncidenceInfoMsgE::CIncidenceInfoMsgE(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

const uint8_t* CIncidenceInfoMsgE::Record(int32_t version, size_t* size) const
{
    *size = RecordSize(version);
    // The length must match exactly: 17 + 104 + 2 = 123 for version 2. An unknown version has size
    // 0 and gives null.
    if (*size == 0 || GetFrameLength() != kRecordOffset + static_cast<int32_t>(*size) + 2) return nullptr;
    return GetBytes(kRecordOffset, static_cast<int32_t>(*size));
}

bool CIncidenceInfoMsgE::ReadIncidence(CIncidenceData& incidence) const
{
    size_t size = 0;
    const uint8_t* record = Record(GetVersion(), &size);
    return record && incidence.FromWireVersion(record, size, GetVersion(), static_cast<int32_t>(GetUnitId()));
}

void CIncidenceInfoMsgE::Rebuild(const uint8_t* record, size_t size, uint16_t version)
{
    // Both ids are read before ReplaceFrame, because the new frame starts as zeros.
    const uint32_t unitId = GetUnitId();
    const uint32_t msgId = GetId();
    std::vector<uint8_t> frame(static_cast<size_t>(kRecordOffset) + size + 2, 0);
    std::copy(record, record + size, frame.begin() + kRecordOffset);
    ReplaceFrame(std::move(frame));
    WriteHeader(unitId, kType, version, msgId);
}

bool CIncidenceInfoMsgE::DowngradeLayout(int32_t fromVersion, int32_t toVersion)
{
    size_t size = 0;
    const uint8_t* source = Record(fromVersion, &size);
    if (!source || toVersion != fromVersion - 1) return false;
    std::vector<uint8_t> record(RecordSize(toVersion), 0);
    const bool converted = toVersion == 1
                               ? IncidenceWireV2ToV1(source, size, record.data(), record.size())
                               : toVersion == 0 && IncidenceWireV1ToV0(source, size, record.data(), record.size());
    if (!converted) return false;
    Rebuild(record.data(), record.size(), static_cast<uint16_t>(toVersion));
    return true;
}

bool CIncidenceInfoMsgE::Upgrade()
{
    const int32_t version = GetVersion();
    if (version >= 2) return version == 2;
    size_t size = 0;
    const uint8_t* source = Record(version, &size);
    if (!source) return false;
    std::vector<uint8_t> record(CIncidenceData::kWireSizeV2, 0);
    // Version 0 goes straight to 2, without the middle step used on the way down. The result is
    // built in its own buffer, so a failed conversion leaves the frame as it was.
    const bool converted = version == 1 ? IncidenceWireV1ToV2(source, size, record.data(), record.size())
                                        : IncidenceWireV0ToV2(source, size, record.data(), record.size());
    if (!converted) return false;
    Rebuild(record.data(), record.size(), 2);
    return true;
}
