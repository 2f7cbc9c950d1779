#include "CConfigExportConfigurationMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigExportConfigurationMsgQ)

CConfigExportConfigurationMsgQ::CConfigExportConfigurationMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
