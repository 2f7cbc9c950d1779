/*
 * Builds the image update request and converts it between version 0 and version 1, which adds the
 * zoom region. Both conversions keep the shared bytes 0..88, resize the frame and write the header
 * again with the same unit and message id.
 */
#include "CConfigUpdateImageMsgQ.h"

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigUpdateImageMsgQ)

namespace {

constexpr int32_t kLengthV0 = 91;
constexpr int32_t kLengthV1 = 100;
constexpr int32_t kSharedEnd = 89;  // bytes 0..88 are the same in both layouts

}  // namespace

CConfigUpdateImageMsgQ::CConfigUpdateImageMsgQ(uint32_t unitId, int32_t sessionId, int32_t exposure,
                                               const char* fileName, bool zoomOn, uint16_t zoomX1, uint16_t zoomY1,
                                               uint16_t zoomX2, uint16_t zoomY2)
    : CMsg(kType, MsgLengthFor(kType, 1))
{
    A_GUARD_BEGIN
    PutI32(17, sessionId);
    PutI32(21, exposure);
    PutText(25, 64, fileName);
    PutU16(89, zoomY1);
    PutU16(91, zoomX2);
    PutU16(93, zoomY2);
    // ZoomX1 comes last of the four on the wire, unlike in the argument list.
    PutU16(95, zoomX1);
    PutFlag(97, zoomOn);
    WriteHeader(unitId, kType, 1, NextMsgId());
    // The frame must be a complete version-1 request here, since DowngradeLayout checks its length
    // and takes the ids from its header.
    if (GetMsgCurrentVersion(kType) == 0) DowngradeLayout(1, 0);
    A_GUARD_END
}

CConfigUpdateImageMsgQ::CConfigUpdateImageMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

bool CConfigUpdateImageMsgQ::Upgrade()
{
    if (GetVersion() == 1 && GetFrameLength() == kLengthV1) return true;
    // A frame whose version and length disagree, such as version 0 with 100 bytes, is left
    // untouched.
    if (GetVersion() != 0 || GetFrameLength() != kLengthV0) return false;
    const uint32_t unitId = GetUnitId();
    const uint32_t msgId = GetId();
    ResizeFrame(kLengthV1, kSharedEnd);
    WriteHeader(unitId, kType, 1, msgId);
    return true;
}

bool CConfigUpdateImageMsgQ::DowngradeLayout(int32_t fromVersion, int32_t toVersion)
{
    if (fromVersion != 1 || toVersion != 0 || GetFrameLength() != kLengthV1) return false;
    const uint32_t unitId = GetUnitId();
    const uint32_t msgId = GetId();
    // The zoom region is lost here; a later Upgrade cannot bring it back.
    ResizeFrame(kLengthV0, kSharedEnd);
    WriteHeader(unitId, kType, 0, msgId);
    return true;
}
