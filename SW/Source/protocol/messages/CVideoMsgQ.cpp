/*
 * Asks for a piece of a video by incidence, start offset and byte count, three 32-bit values
 * packed from byte 17.
 */
#include "CVideoMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CVideoMsgQ)

CVideoMsgQ::CVideoMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CVideoMsgQ::Dump() const
{
    DumpBegin("CVideoMsgQ");
    std::printf("Id         = %u\n", static_cast<unsigned>(GetIncidenceId()));
    std::printf("Offset     = %u\n", static_cast<unsigned>(GetOffset()));
    std::printf("Length     = %u\n", static_cast<unsigned>(GetChunkLength()));
    DumpEnd("CVideoMsgQ");
}

// The fields start at 17, 21 and 25, so the payload ends with byte 28. The values are sent as
// given, with no range check here.
CVideoMsgQ::CVideoMsgQ(uint32_t unitId, uint32_t incidenceId, uint32_t offset, uint32_t chunkLength)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutU32(17, incidenceId);
    PutU32(21, offset);
    PutU32(25, chunkLength);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
