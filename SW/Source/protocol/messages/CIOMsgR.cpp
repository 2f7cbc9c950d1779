/*
 * Builds, wraps and prints a response with two 32-bit channel words, side by side at 17 and 21.
 */
#include "CIOMsgR.h"

#include <cstdio>

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CIOMsgR)

CIOMsgR::CIOMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CIOMsgR::CIOMsgR(uint32_t unitId, uint32_t queryId, uint32_t inputChannels, uint32_t outputChannels)
    : CMsg(kType, MsgLengthFor(kType, GetMsgCurrentVersion(kType)))
{
    A_GUARD_BEGIN
    PutU32(17, inputChannels);
    PutU32(21, outputChannels);
    // The header repeats the version that chose the frame length above, and takes the query's id
    // rather than a new one.
    WriteHeader(unitId, kType, static_cast<uint16_t>(GetMsgCurrentVersion(kType)), queryId);
    A_GUARD_END
}

void CIOMsgR::Dump() const
{
    DumpBegin("CIOMsgR");
    std::printf("InputChannels = %u\n", static_cast<unsigned>(GetInputChannels()));
    std::printf("OutputChannels = %u\n", static_cast<unsigned>(GetOutputChannels()));
    DumpEnd("CIOMsgR");
}
