/*
 * Builds, receives and prints a status response with one 32-bit time at offset 17. It carries the
 * query's id instead of a new one, and the version table sets both its length and its header
 * version.
 */
#include "CStatusMsgR.h"

#include <cstdio>

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CStatusMsgR)

CStatusMsgR::CStatusMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CStatusMsgR::CStatusMsgR(uint32_t unitId, uint32_t queryId, uint32_t upTime)
    : CMsg(kType, MsgLengthFor(kType, GetMsgCurrentVersion(kType)))
{
    A_GUARD_BEGIN
    PutU32(17, upTime);
    WriteHeader(unitId, kType, static_cast<uint16_t>(GetMsgCurrentVersion(kType)), queryId);
    A_GUARD_END
}

void CStatusMsgR::Dump() const
{
    DumpBegin("CStatusMsgR");
    std::printf("UpTime = %u\n", static_cast<unsigned>(GetUpTime()));
    DumpEnd("CStatusMsgR");
}
