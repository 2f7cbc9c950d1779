// CChunkMsgR: the layout shared by the image response (type 68) and the video response (type 84):
// the total size of the file, the length of this chunk (at most 64,000) and the chunk's bytes.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CChunkMsgR : public CMsg {
public:
    static constexpr uint32_t kMaxChunk = 64000;
    static constexpr int32_t kChunkOffset = 25;

    uint32_t GetSize() const { return GetU32(17); }         // total size of the picture or video
    uint32_t GetChunkLength() const { return GetU32(21); }  // bytes in this chunk
    // The chunk's bytes, or null when there are none.
    const uint8_t* GetChunk() const;

protected:
    // From a received datagram: the table's rule (Length + 27, in 64-bit) and Length at most 64,000.
    CChunkMsgR(const uint8_t* bytes, int32_t length);
    // Version current[type]; the chunk is cut to 64,000 bytes, and no bytes give Length 0.
    CChunkMsgR(uint16_t type, uint32_t unitId, uint32_t queryId, uint32_t size, const uint8_t* chunk,
               uint32_t chunkLength);

    void DumpFields(const char* className) const;

private:
    static uint32_t ClippedLength(const uint8_t* chunk, uint32_t chunkLength);
};
