/*
 * Adds only the message type and the printed name; building and dumping the chunk are left to
 * CChunkMsgR.
 */
#include "CVideoMsgR.h"

IMPLEMENT_MSG_CREATOR(CVideoMsgR)

CVideoMsgR::CVideoMsgR(uint32_t unitId, uint32_t queryId, uint32_t size, const uint8_t* chunk, uint32_t chunkLength)
    : CChunkMsgR(kType, unitId, queryId, size, chunk, chunkLength)
{
}

CVideoMsgR::CVideoMsgR(const uint8_t* bytes, int32_t length) : CChunkMsgR(bytes, length) {}

void CVideoMsgR::Dump() const { DumpFields("CVideoMsgR"); }
