#include "CConfigExportLogMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigExportLogMsgQ)

CConfigExportLogMsgQ::CConfigExportLogMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
