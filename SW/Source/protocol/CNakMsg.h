// CNakMsg: the refusal (type 193), 21 bytes: code @17 and subcode @18, with the id of the refused
// message. The subcode's meaning depends on the refused request.
#pragma once
#include <cstdint>

#include "CMsg.h"
#include "aString.h"

// Refusal codes.
enum NakCode : uint8_t {
    NKC_UNKNOWN_MESSAGE = 0,
    NKC_BAD_FORMAT = 1,
    NKC_UNKNOWN_ERROR = 2,
    NKC_BAD_PARAMETERS = 3,
    NKC_CANT_COMPLETE = 4,
    NKC_INCORRECT_UNIT_ID = 5,
    NKC_INCOMPATIBLE_VERSION = 6,
    NKC_UNSUPPORTED_FEATURE = 7,  // named "Unknown" by GetNakCodeName
    NKC_BAD_AUTHORIZATION = 8,    // configuration server; named "Unknown" by GetNakCodeName
};

// "NKC_..." for codes 0 to 6, "Unknown" for any other.
aString GetNakCodeName(int32_t code);

class CNakMsg : public CMsg {
public:
    static constexpr int32_t kLength = 21;

    // Built for sending: version current[193], the refused message's id.
    CNakMsg(uint32_t unitId, uint32_t refusedId, uint8_t code, uint8_t subcode);
    // From a received datagram: 21 bytes at version 0, any length at a higher version.
    CNakMsg(const uint8_t* bytes, int32_t length);

    // True when the datagram is long enough to hold code and subcode (21 bytes or more).
    bool HasCode() const { return GetFrameLength() >= kLength; }
    // The code and subcode bytes, or -1 when the datagram does not hold them.
    int32_t GetCode() const { return HasCode() ? GetU8(17) : -1; }
    int32_t GetSubcode() const { return HasCode() ? GetU8(18) : -1; }

    void Dump() const override;
};
