// CInputChangedMsgE: the input-changed event (type 0): an input's number and its new state.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CInputChangedMsgE : public CMsg {
public:
    static constexpr uint16_t kType = MT_INPUT_CHANGED;

    // Built for sending: a new message id, version current[type].
    CInputChangedMsgE(uint32_t unitId, uint8_t input, bool value);
    // From a received datagram; the length rule comes from the type table.
    CInputChangedMsgE(const uint8_t* bytes, int32_t length);

    uint8_t GetInput() const { return GetU8(17); }  // input number (the Bit field)
    bool GetValue() const { return GetFlag(18); }  // the input's new state

    void Dump() const override;
};
