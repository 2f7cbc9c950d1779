/*
 * Creates the discard-changes request from received bytes, adding no check to CMsg's.
 */
#include "CConfigDiscardChangesMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigDiscardChangesMsgQ)

CConfigDiscardChangesMsgQ::CConfigDiscardChangesMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
