// CConfigFormatRWPartitionMsgQ: the configuration request to format the read-write partition (type 135).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigFormatRWPartitionMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_FORMAT_RW_PARTITION_QUERY;

    // From a received datagram; the length rule comes from the type table.
    CConfigFormatRWPartitionMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
};
