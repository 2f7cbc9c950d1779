/*
 * Creates the status export request from received bytes through CMsg alone.
 */
#include "CConfigExportStatusMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigExportStatusMsgQ)

CConfigExportStatusMsgQ::CConfigExportStatusMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
