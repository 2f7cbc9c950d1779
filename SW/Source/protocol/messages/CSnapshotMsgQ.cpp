#include "CSnapshotMsgQ.h"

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
