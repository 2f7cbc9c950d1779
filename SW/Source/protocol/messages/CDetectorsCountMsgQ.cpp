/*
 * Wraps a received query and prints it without fields, as it carries none.
 */
#include "CDetectorsCountMsgQ.h"

#include <cstdio>

IMPLEMENT_MSG_CREATOR(CDetectorsCountMsgQ)

CDetectorsCountMsgQ::CDetectorsCountMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CDetectorsCountMsgQ::Dump() const
{
    DumpBegin("CDetectorsCountMsgQ");
    DumpEnd("CDetectorsCountMsgQ");
}
