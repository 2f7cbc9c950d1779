/*
 * Builds, wraps and prints a request for a byte range of one picture. The values are stored as
 * given, with no check of the range here.
 */
#include "CImageMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CImageMsgQ)

CImageMsgQ::CImageMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CImageMsgQ::Dump() const
{
    DumpBegin("CImageMsgQ");
    std::printf("Id         = %u\n", static_cast<unsigned>(GetIncidenceId()));
    std::printf("ImageIndex = %u\n", static_cast<unsigned>(GetImageIndex()));
    std::printf("Offset     = %u\n", static_cast<unsigned>(GetOffset()));
    std::printf("Length     = %u\n", static_cast<unsigned>(GetChunkLength()));
    DumpEnd("CImageMsgQ");
}

CImageMsgQ::CImageMsgQ(uint32_t unitId, uint32_t incidenceId, uint16_t imageIndex, uint32_t offset,
                       uint32_t chunkLength)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutU32(17, incidenceId);
    // The index takes two bytes, so the fields after it start at 23 and 27; widening it would move
    // both, along with their getters.
    PutU16(21, imageIndex);
    PutU32(23, offset);
    PutU32(27, chunkLength);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
