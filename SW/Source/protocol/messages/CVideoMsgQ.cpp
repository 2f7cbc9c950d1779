#include "CVideoMsgQ.h"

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
