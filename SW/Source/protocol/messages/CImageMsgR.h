// CImageMsgR: the image response (type 68): one chunk of an incidence picture.
#pragma once
#include "CChunkMsgR.h"

class CImageMsgR : public CChunkMsgR {
public:
    static constexpr uint16_t kType = MT_IMAGE_RESPONSE;

    // Built for sending: answers the query whose id is queryId; size is the whole picture's size.
    CImageMsgR(uint32_t unitId, uint32_t queryId, uint32_t size, const uint8_t* chunk, uint32_t chunkLength);
    // From a received datagram.
    CImageMsgR(const uint8_t* bytes, int32_t length);

    void Dump() const override;
};
