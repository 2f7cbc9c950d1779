/*
 * Passes a received detector information query to CMsg, and prints its index to standard output
 * for diagnosis.
 */
#include "CDetectorInfoMsgQ.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CDetectorInfoMsgQ)

CDetectorInfoMsgQ::CDetectorInfoMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CDetectorInfoMsgQ::Dump() const
{
    DumpBegin("CDetectorInfoMsgQ");
    std::printf("Index = %u\n", static_cast<unsigned>(GetIndex()));
    DumpEnd("CDetectorInfoMsgQ");
}
