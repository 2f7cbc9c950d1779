/*
 * Creates the one-detector request from received bytes through CMsg alone.
 */
#include "CConfigGetDetectorMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigGetDetectorMsgQ)

CConfigGetDetectorMsgQ::CConfigGetDetectorMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
