/*
 * Passes a received request to restore one entry, unchanged, to CMsg.
 */
#include "CConfigRestoreEntryMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigRestoreEntryMsgQ)

CConfigRestoreEntryMsgQ::CConfigRestoreEntryMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
