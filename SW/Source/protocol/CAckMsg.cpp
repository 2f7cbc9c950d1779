/*
 * Builds, reads and prints the acknowledgement frame: sending writes just a header carrying the
 * acknowledged id, receiving leaves the bytes to CMsg.
 */
#include "CAckMsg.h"

#include <cstdio>

#include "aGuard.h"

CAckMsg::CAckMsg(uint32_t unitId, uint32_t acknowledgedId) : CMsg(MT_ACK, kLength)
{
    A_GUARD_BEGIN
    WriteHeader(unitId, MT_ACK, static_cast<uint16_t>(GetMsgCurrentVersion(MT_ACK)), acknowledgedId);
    A_GUARD_END
}

CAckMsg::CAckMsg(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CAckMsg::Dump() const
{
    DumpBegin("CAckMsg");
    std::printf("Etx = %c\n", EtxChar());
    DumpEnd("CAckMsg");
}

IMPLEMENT_MSG_CREATOR(CAckMsg)
