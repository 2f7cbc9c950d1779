/*
 * Creates the detector count request from received bytes through CMsg alone.
 */
#include "CConfigGetDetectorsCountMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigGetDetectorsCountMsgQ)

CConfigGetDetectorsCountMsgQ::CConfigGetDetectorsCountMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
