/*
 * Builds, receives and prints a reboot query whose whole payload is one operation byte at offset
 * 17. The sending constructor fills the byte and then the header, and the dump prints it as a
 * character.
 */
#include "CRebootMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CRebootMsgQ)

CRebootMsgQ::CRebootMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CRebootMsgQ::Dump() const
{
    DumpBegin("CRebootMsgQ");
    std::printf("Operation = %c\n", static_cast<char>(GetOperation()));
    DumpEnd("CRebootMsgQ");
}

CRebootMsgQ::CRebootMsgQ(uint32_t unitId, uint8_t operation)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutU8(17, operation);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
