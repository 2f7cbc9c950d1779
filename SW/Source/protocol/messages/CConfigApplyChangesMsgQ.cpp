/*
 * Creates the apply-changes request from received bytes, adding no check to CMsg's.
 */
#include "CConfigApplyChangesMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigApplyChangesMsgQ)

CConfigApplyChangesMsgQ::CConfigApplyChangesMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
