#include "CImageMsgQ.h"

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
