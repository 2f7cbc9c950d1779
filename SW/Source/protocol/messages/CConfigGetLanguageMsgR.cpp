/*
 * Creates the language reply from received bytes through CMsg alone.
 */
#include "CConfigGetLanguageMsgR.h"

IMPLEMENT_MSG_CREATOR(CConfigGetLanguageMsgR)

CConfigGetLanguageMsgR::CConfigGetLanguageMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
