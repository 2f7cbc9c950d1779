/*
 * Passes a received set-language request, bytes and length unchanged, to CMsg.
 */
#include "CConfigSetLanguageMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigSetLanguageMsgQ)

CConfigSetLanguageMsgQ::CConfigSetLanguageMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
