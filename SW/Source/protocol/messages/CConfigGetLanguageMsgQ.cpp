/*
 * Creates the language request from received bytes through CMsg alone.
 */
#include "CConfigGetLanguageMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigGetLanguageMsgQ)

CConfigGetLanguageMsgQ::CConfigGetLanguageMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
