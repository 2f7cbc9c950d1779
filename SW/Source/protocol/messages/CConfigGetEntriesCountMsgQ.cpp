/*
 * Creates the variable count request from received bytes through CMsg alone.
 */
#include "CConfigGetEntriesCountMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigGetEntriesCountMsgQ)

CConfigGetEntriesCountMsgQ::CConfigGetEntriesCountMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
