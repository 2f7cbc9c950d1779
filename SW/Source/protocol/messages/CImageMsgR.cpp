/*
 * Passes building, wrapping and printing on to the chunk base class, adding just its own type and
 * its name for the dump.
 */
#include "CImageMsgR.h"

IMPLEMENT_MSG_CREATOR(CImageMsgR)

CImageMsgR::CImageMsgR(uint32_t unitId, uint32_t queryId, uint32_t size, const uint8_t* chunk, uint32_t chunkLength)
    : CChunkMsgR(kType, unitId, queryId, size, chunk, chunkLength)
{
}

CImageMsgR::CImageMsgR(const uint8_t* bytes, int32_t length) : CChunkMsgR(bytes, length) {}

void CImageMsgR::Dump() const { DumpFields("CImageMsgR"); }
