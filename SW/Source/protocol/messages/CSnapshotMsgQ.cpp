/*
 * Builds, receives and prints a snapshot query with a fixed payload from offset 17 to 37. The
 * sending constructor writes each field where its getter reads it, then the header with a fresh
 * message id.
 */
#include "CSnapshotMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CSnapshotMsgQ)

CSnapshotMsgQ::CSnapshotMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CSnapshotMsgQ::Dump() const
{
    DumpBegin("CSnapshotMsgQ");
    std::printf("Offset   = %u\n", static_cast<unsigned>(GetOffset()));
    std::printf("Length   = %u\n", static_cast<unsigned>(GetChunkLength()));
    DumpEnd("CSnapshotMsgQ");
}

CSnapshotMsgQ::CSnapshotMsgQ(uint32_t unitId, int16_t roiX2, int16_t roiY2, int16_t roiX1, int16_t roiY1,
                             int32_t capture, uint8_t zoom, uint32_t offset, uint32_t chunkLength)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutI16(17, roiY2);
    // The four corners share one type, so a swapped pair would still compile.
    PutI16(19, roiX1);
    PutI16(21, roiY1);
    PutI16(23, roiX2);
    PutI32(25, capture);
    PutU8(29, zoom);
    PutU32(30, offset);
    PutU32(34, chunkLength);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
