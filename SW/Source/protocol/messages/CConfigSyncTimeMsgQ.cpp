/*
 * Passes a received time synchronisation request, bytes and length unchanged, to CMsg.
 */
#include "CConfigSyncTimeMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigSyncTimeMsgQ)

CConfigSyncTimeMsgQ::CConfigSyncTimeMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
