/*
 * Passes a received firmware update request, bytes and length unchanged, to CMsg.
 */
#include "CConfigUpdateFirmwareMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigUpdateFirmwareMsgQ)

CConfigUpdateFirmwareMsgQ::CConfigUpdateFirmwareMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
