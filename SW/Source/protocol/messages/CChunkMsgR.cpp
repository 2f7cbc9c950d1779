/*
 * Builds, checks and reads replies that carry one chunk of a larger file. The sending constructor
 * clips the chunk length once to size the frame and again to fill it, so both agree, while the
 * receiving one marks an oversized chunk as a bad frame.
 */
#include "CChunkMsgR.h"

#include <cstdio>

#include "MsgFields.h"
#include "aGuard.h"

CChunkMsgR::CChunkMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length)
{
    // Only ever clears the flag, so a frame CMsg already refused stays refused.
    if (GetChunkLength() > kMaxChunk) SetFrameOk(false);
}

uint32_t CChunkMsgR::ClippedLength(const uint8_t* chunk, uint32_t chunkLength)
{
    if (!chunk) return 0;
    return chunkLength > kMaxChunk ? kMaxChunk : chunkLength;
}

CChunkMsgR::CChunkMsgR(uint16_t type, uint32_t unitId, uint32_t queryId, uint32_t size, const uint8_t* chunk,
                       uint32_t chunkLength)
    : CMsg(type, MsgLengthFor(type, 0) + static_cast<int32_t>(ClippedLength(chunk, chunkLength)))
{
    A_GUARD_BEGIN
    const uint32_t length = ClippedLength(chunk, chunkLength);
    PutU32(17, size);
    PutU32(21, length);
    PutBytes(kChunkOffset, chunk, static_cast<int32_t>(length));
    WriteHeader(unitId, type, static_cast<uint16_t>(GetMsgCurrentVersion(type)), queryId);
    A_GUARD_END
}

const uint8_t* CChunkMsgR::GetChunk() const
{
    const uint32_t length = GetChunkLength();
    // A refused frame still exists as an object, so the received length is checked again before
    // the cast.
    if (length == 0 || length > kMaxChunk) return nullptr;
    return GetBytes(kChunkOffset, static_cast<int32_t>(length));
}

void CChunkMsgR::DumpFields(const char* className) const
{
    DumpBegin(className);
    std::printf("Etx         = %c\n", EtxChar());
    std::printf("Size        = %u\n", static_cast<unsigned>(GetSize()));
    std::printf("Length      = %u\n", static_cast<unsigned>(GetChunkLength()));
    DumpEnd(className);
}
