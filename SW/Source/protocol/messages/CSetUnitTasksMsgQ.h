// CSetUnitTasksMsgQ: the set-unit-tasks query (type 47): whether input changes are sent.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CSetUnitTasksMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_SET_UNIT_TASKS_QUERY;

    // Built for sending: a new message id, version current[type].
    CSetUnitTasksMsgQ(uint32_t unitId, bool sendInputChanges);
    // From a received datagram; the length rule comes from the type table.
    CSetUnitTasksMsgQ(const uint8_t* bytes, int32_t length);

    bool GetSendInputChanges() const { return GetFlag(17); }

    void Dump() const override;
};
