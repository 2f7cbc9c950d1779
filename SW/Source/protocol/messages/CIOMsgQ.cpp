#include "CIOMsgQ.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CIOMsgQ)

CIOMsgQ::CIOMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CIOMsgQ::Dump() const
{
    DumpBegin("CIOMsgQ");
    DumpEnd("CIOMsgQ");
}
