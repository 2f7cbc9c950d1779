/*
 * Creates the configuration export request from received bytes, or fills one for sending.
 */
#include "CConfigExportConfigurationMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigExportConfigurationMsgQ)

CConfigExportConfigurationMsgQ::CConfigExportConfigurationMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CConfigExportConfigurationMsgQ::CConfigExportConfigurationMsgQ(uint32_t unitId, int32_t sessionId, const char* path)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutI32(17, sessionId);
    // The session number fills 17 to 20, so the path takes 21 to 84.
    PutText(21, 64, path);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
