// CVideoMsgQ: the video query (type 52): one chunk of an incidence's video.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CVideoMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_VIDEO_QUERY;

    // Built for sending: a new message id, version current[type]; chunkLength is the count of bytes asked for.
    CVideoMsgQ(uint32_t unitId, uint32_t incidenceId, uint32_t offset, uint32_t chunkLength);
    // From a received datagram; the length rule comes from the type table.
    CVideoMsgQ(const uint8_t* bytes, int32_t length);

    uint32_t GetIncidenceId() const { return GetU32(17); }
    uint32_t GetOffset() const { return GetU32(21); }
    uint32_t GetChunkLength() const { return GetU32(25); }  // bytes asked for

    void Dump() const override;
};
