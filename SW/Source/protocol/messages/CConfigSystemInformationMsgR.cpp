/*
 * Builds the system information reply in either of its two layouts and reads or upgrades a
 * received one. The three bytes at 81 change meaning with the version, so the version getters
 * check the header before they choose an offset.
 */
#include "CConfigSystemInformationMsgR.h"

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigSystemInformationMsgR)

namespace {

constexpr int32_t kLengthV0 = 127;
constexpr int32_t kLengthV1 = 130;
constexpr int32_t kVersionV0 = 81;  // the version bytes of version 0
constexpr int32_t kSharedEnd = 125;  // bytes 0..124 are the same in both layouts

}  // namespace

CConfigSystemInformationMsgR::CConfigSystemInformationMsgR(uint32_t unitId, uint32_t queryId, const char* name,
                                                           const uint8_t hardwareVersion[3], uint32_t productionDate,
                                                           const char* serialNumber, const char* macAddress,
                                                           uint32_t bootTime, const uint8_t secondVersion[3])
    : CMsg(kType, kEmptyLength)
{
    A_GUARD_BEGIN
    // One read of the table: a refusal on another thread must not split length and layout.
    const uint16_t version = GetMsgCurrentVersion(kType) >= 1 ? 1 : 0;
    ResizeFrame(MsgLengthFor(kType, version), 0);
    PutText(17, 64, name);
    PutU32(84, productionDate);
    PutText(88, 15, serialNumber);
    PutText(103, 18, macAddress);
    PutU32(121, bootTime);
    // Version 0 has room for one version only: it carries secondVersion, and hardwareVersion is
    // dropped.
    if (version == 1) {
        PutBytes(81, hardwareVersion, 3);
        PutBytes(125, secondVersion, 3);
    } else {
        PutBytes(kVersionV0, secondVersion, 3);
    }
    WriteHeader(unitId, kType, version, queryId);
    A_GUARD_END
}

CConfigSystemInformationMsgR::CConfigSystemInformationMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

uint8_t CConfigSystemInformationMsgR::GetHardwareVersion(int32_t i) const
{
    // In version 0 the bytes at 81 belong to the second version, so they must not be returned
    // here.
    if (i < 0 || i > 2 || GetVersion() == 0) return 0;
    return GetU8(81 + i);
}

uint8_t CConfigSystemInformationMsgR::GetSecondVersion(int32_t i) const
{
    if (i < 0 || i > 2) return 0;
    // For i = 2 this reads byte 83 in version 0 and byte 127 in version 1.
    return GetU8((GetVersion() == 0 ? kVersionV0 : 125) + i);
}

bool CConfigSystemInformationMsgR::Upgrade()
{
    if (GetVersion() == 1 && GetFrameLength() == kLengthV1) return true;
    // Refuses other versions and lengths before anything is changed.
    if (GetVersion() != 0 || GetFrameLength() != kLengthV0) return false;
    const uint32_t unitId = GetUnitId();
    const uint32_t msgId = GetId();
    // Saved first, because these bytes are zeroed below to become the hardware version.
    uint8_t second[3] = {GetU8(kVersionV0), GetU8(kVersionV0 + 1), GetU8(kVersionV0 + 2)};
    // Keeps bytes 0..124 only; the last two bytes of the old frame lie where SecondVersion now
    // goes.
    ResizeFrame(kLengthV1, kSharedEnd);
    const uint8_t zero[3] = {0, 0, 0};
    PutBytes(81, zero, 3);
    PutBytes(125, second, 3);
    // The texts end within their fields, as a writer leaves them.
    PutU8(17 + 63, 0);
    PutU8(88 + 14, 0);
    PutU8(103 + 17, 0);
    // Keeps the old message id, so the reply still answers the same query.
    WriteHeader(unitId, kType, 1, msgId);
    return true;
}
