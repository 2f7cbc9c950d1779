/*
 * Lays out a 64-byte name from byte 17 with three single version bytes after it, and prints them
 * through the getters.
 */
#include "CVersionMsgR.h"

#include <cstdio>

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CVersionMsgR)

CVersionMsgR::CVersionMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CVersionMsgR::CVersionMsgR(uint32_t unitId, uint32_t queryId, const char* name, uint8_t major, uint8_t minor, uint8_t revision)
    : CMsg(kType, MsgLengthFor(kType, GetMsgCurrentVersion(kType)))
{
    A_GUARD_BEGIN
    PutText(17, 64, name);
    // The name fills bytes 17 to 80, so major starts at 81 (17 + 64).
    PutU8(81, major);
    PutU8(82, minor);
    PutU8(83, revision);
    WriteHeader(unitId, kType, static_cast<uint16_t>(GetMsgCurrentVersion(kType)), queryId);
    A_GUARD_END
}

void CVersionMsgR::Dump() const
{
    DumpBegin("CVersionMsgR");
    std::printf("Etx      = %c\n", EtxChar());
    // GetName returns a temporary that lives until this call ends, so its characters stay valid
    // while printf reads them.
    std::printf("Name     = %s\n", GetName().CStr());
    std::printf("Major    = %u\n", static_cast<unsigned>(GetMajor()));
    std::printf("Minor    = %u\n", static_cast<unsigned>(GetMinor()));
    std::printf("Revision = %u\n", static_cast<unsigned>(GetRevision()));
    DumpEnd("CVersionMsgR");
}
