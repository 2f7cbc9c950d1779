/*
 * Builds a refusal message for sending, wraps a received one, and prints it with its code turned
 * into a name.
 */
#include "CNakMsg.h"

#include <cstdio>

#include "aGuard.h"

namespace {

// Indexed by the code value, so the order must follow NakCode; entry 3 is NKC_BAD_PARAMETERS.
const char* const kNakCodeNames[] = {
    "NKC_UNKNOWN_MESSAGE",   "NKC_BAD_FORMAT",        "NKC_UNKNOWN_ERROR",       "NKC_BAD_PARAMETERS",
    "NKC_CANT_COMPLETE",     "NKC_INCORRECT_UNIT_ID", "NKC_INCOMPATIBLE_VERSION",
};

}  // namespace

aString GetNakCodeName(int32_t code)
{
    const int32_t count = static_cast<int32_t>(sizeof kNakCodeNames / sizeof kNakCodeNames[0]);
    // With count at 7, codes 7 and 8 and the -1 of a short datagram all fall outside the table.
    return aString(code >= 0 && code < count ? kNakCodeNames[code] : "Unknown");
}

CNakMsg::CNakMsg(uint32_t unitId, uint32_t refusedId, uint8_t code, uint8_t subcode) : CMsg(MT_NAK, kLength)
{
    A_GUARD_BEGIN
    PutU8(17, code);
    PutU8(18, subcode);
    WriteHeader(unitId, MT_NAK, static_cast<uint16_t>(GetMsgCurrentVersion(MT_NAK)), refusedId);
    A_GUARD_END
}

CNakMsg::CNakMsg(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

void CNakMsg::Dump() const
{
    DumpBegin("CNakMsg");
    std::printf("Etx     = %c\n", EtxChar());
    std::printf("Code    = %s\n", GetNakCodeName(GetCode()).CStr());
    std::printf("Subcode = %d\n", static_cast<int>(GetSubcode()));
    DumpEnd("CNakMsg");
}

IMPLEMENT_MSG_CREATOR(CNakMsg)
