// CVideoMsgR: the video response (type 84): one chunk of an incidence video.
#pragma once
#include "CChunkMsgR.h"

class CVideoMsgR : public CChunkMsgR {
public:
    static constexpr uint16_t kType = MT_VIDEO_RESPONSE;

    // Built for sending: answers the query whose id is queryId; size is the whole video file's size.
    CVideoMsgR(uint32_t unitId, uint32_t queryId, uint32_t size, const uint8_t* chunk, uint32_t chunkLength);
    // From a received datagram.
    CVideoMsgR(const uint8_t* bytes, int32_t length);

    void Dump() const override;
};
