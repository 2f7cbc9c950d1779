// CImageMsgQ: the image query (type 36): one chunk of one picture of an incidence.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CImageMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_IMAGE_QUERY;

    // Built for sending: a new message id, version current[type]; chunkLength is the count of bytes asked for.
    CImageMsgQ(uint32_t unitId, uint32_t incidenceId, uint16_t imageIndex, uint32_t offset, uint32_t chunkLength);
    // From a received datagram; the length rule comes from the type table.
    CImageMsgQ(const uint8_t* bytes, int32_t length);

    uint32_t GetIncidenceId() const { return GetU32(17); }
    uint16_t GetImageIndex() const { return GetU16(21); }
    uint32_t GetOffset() const { return GetU32(23); }
    uint32_t GetChunkLength() const { return GetU32(27); }  // bytes asked for

    void Dump() const override;
};
