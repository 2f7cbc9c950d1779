/*
 * Builds, wraps and prints a response with a single number at 17.
 */
#include "CDetectorsCountMsgR.h"

#include <cstdio>

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CDetectorsCountMsgR)

CDetectorsCountMsgR::CDetectorsCountMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

// The same version sets the frame length and goes into the header, so the two agree even when the
// caller asks for an older version.
CDetectorsCountMsgR::CDetectorsCountMsgR(uint32_t unitId, uint32_t queryId, uint16_t version, uint32_t count)
    : CMsg(kType, MsgLengthFor(kType, version))
{
    A_GUARD_BEGIN
    PutU32(17, count);
    WriteHeader(unitId, kType, version, queryId);
    A_GUARD_END
}

void CDetectorsCountMsgR::Dump() const
{
    DumpBegin("CDetectorsCountMsgR");
    std::printf("Count = %u\n", static_cast<unsigned>(GetCount()));
    DumpEnd("CDetectorsCountMsgR");
}
