/*
 * Builds, wraps and prints an event that pairs an input byte at 17 with a flag at 18. Being an
 * event, it takes a new message id, not that of a query.
 */
#include "CInputChangedMsgE.h"

#include <cstdio>

#include "MsgFields.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CInputChangedMsgE)

CInputChangedMsgE::CInputChangedMsgE(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CInputChangedMsgE::CInputChangedMsgE(uint32_t unitId, uint8_t input, bool value)
    : CMsg(kType, MsgLengthFor(kType, GetMsgCurrentVersion(kType)))
{
    A_GUARD_BEGIN
    PutU8(17, input);
    PutFlag(18, value);
    WriteHeader(unitId, kType, static_cast<uint16_t>(GetMsgCurrentVersion(kType)), NextMsgId());
    A_GUARD_END
}

void CInputChangedMsgE::Dump() const
{
    DumpBegin("CInputChangedMsgE");
    // The byte is printed as a character, so 65 shows as A.
    std::printf("Bit   = %c\n", static_cast<char>(GetInput()));
    std::printf("Value = %s\n", GetValue() ? "Yes" : "No");
    DumpEnd("CInputChangedMsgE");
}
