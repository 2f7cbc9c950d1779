/*
 * Reads, writes and converts the detector record that sits at a given offset in a message. The
 * record's size depends on detector kind and version, and it must end exactly two bytes before the
 * end of the frame. Older records are upgraded by building a whole new frame.
 */
#include "CDetectorRecordMsg.h"

#include <algorithm>
#include <vector>

#include "DetectorWire.h"

// Clamps to 0..kRecordVersion, so a version newer than this code knows uses the newest known
// layout.
int32_t CDetectorRecordMsg::LayoutVersion(int32_t version)
{
    if (version < 0) return 0;
    return version > kRecordVersion ? kRecordVersion : version;
}

void CDetectorRecordMsg::UpgradeOnRead(int32_t kind, int32_t offset)
{
    const int32_t version = GetVersion();
    const SMsgTypeInfo* info = GetTypeInfo();
    // Frames that are already current, of unknown type or of the wrong length are left as they
    // are.
    if (version >= kRecordVersion || !info || !MsgLengthFits(*info, version, GetFrame(), GetFrameLength())) return;
    // The length was right but the record could not be converted, so the frame is marked bad.
    if (!ConvertRecord(kind, offset, version, kRecordVersion)) SetFrameOk(false);
}

bool CDetectorRecordMsg::WriteRecord(int32_t offset, const CLogicalDetectorData& record, int32_t version)
{
    const size_t size = DetectorWireSize(record.GetType(), version);
    uint8_t* place = MutableBytes(offset, static_cast<int32_t>(size));
    // A record that fills more or less than its wire size counts as a failure.
    return place && record.ToWireVersion(place, size, version) == size;
}

const uint8_t* CDetectorRecordMsg::RecordAt(int32_t kind, int32_t offset, size_t* size) const
{
    *size = DetectorWireSize(kind, GetVersion());
    if (*size == 0 || static_cast<int64_t>(GetFrameLength()) != static_cast<int64_t>(offset) + static_cast<int64_t>(*size) + 2) return nullptr;
    return GetBytes(offset, static_cast<int32_t>(*size));
}

bool CDetectorRecordMsg::ReadRecordAt(int32_t kind, int32_t offset, CLogicalDetectorData& record) const
{
    size_t size = 0;
    const uint8_t* place = RecordAt(kind, offset, &size);
    // The caller must pass a record object already of the wanted kind; it is not filled otherwise.
    return place && record.GetType() == kind &&
           record.FromWireVersion(place, size, GetVersion(), static_cast<int32_t>(GetUnitId()));
}

bool CDetectorRecordMsg::ConvertRecord(int32_t kind, int32_t offset, int32_t fromVersion, int32_t toVersion)
{
    const size_t fromSize = DetectorWireSize(kind, fromVersion);
    const size_t toSize = DetectorWireSize(kind, toVersion);
    if (GetVersion() != fromVersion || fromSize == 0 || toSize == 0 ||
        static_cast<int64_t>(GetFrameLength()) != static_cast<int64_t>(offset) + static_cast<int64_t>(fromSize) + 2)
        return false;
    // Built apart from the current frame, so a failed conversion leaves the message unchanged.
    std::vector<uint8_t> frame(static_cast<size_t>(offset) + toSize + 2, 0);
    if (!ConvertDetectorWire(kind, fromVersion, GetFrame() + offset, fromSize, toVersion, frame.data() + offset, toSize))
        return false;
    // Everything before the record, header included, is carried over as it is.
    std::copy(GetFrame(), GetFrame() + offset, frame.begin());
    const uint32_t unitId = GetUnitId();
    const uint16_t type = GetType();
    const uint32_t msgId = GetId();
    ReplaceFrame(std::move(frame));
    // Puts the new version in the header, which was copied with the old one.
    WriteHeader(unitId, type, static_cast<uint16_t>(toVersion), msgId);
    return true;
}
