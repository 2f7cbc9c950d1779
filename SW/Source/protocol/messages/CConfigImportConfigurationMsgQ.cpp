/*
 * Creates the configuration import request from bytes; nothing is imported here.
 */
#include "CConfigImportConfigurationMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigImportConfigurationMsgQ)

CConfigImportConfigurationMsgQ::CConfigImportConfigurationMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
