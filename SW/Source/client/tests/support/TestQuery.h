// A query of any type built for the tests: a header-only frame (or a zeroed payload) at the type's current
// version with a new message id, as the library's query builders make them.
#pragma once
#include "CMsg.h"

class TestQuery : public CMsg {
public:
    TestQuery(uint16_t type, uint32_t unitId, int32_t payloadSize = 0) : CMsg(type, kEmptyLength + payloadSize)
    {
        WriteHeader(unitId, type, static_cast<uint16_t>(GetMsgCurrentVersion(type)), NextMsgId());
    }
};
