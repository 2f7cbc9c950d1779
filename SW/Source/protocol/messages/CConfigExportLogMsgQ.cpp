/*
 * Creates the log export request from received bytes, or fills one for sending.
 */
#include "CConfigExportLogMsgQ.h"

#include "MsgBuild.h"
#include "aGuard.h"

IMPLEMENT_MSG_CREATOR(CConfigExportLogMsgQ)

CConfigExportLogMsgQ::CConfigExportLogMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}

CConfigExportLogMsgQ::CConfigExportLogMsgQ(uint32_t unitId, int32_t sessionId, uint8_t logType, const char* path)
    : CMsg(kType, MsgLengthFor(kType, 0))
{
    A_GUARD_BEGIN
    PutI32(17, sessionId);
    PutU8(21, logType);
    // The one-byte log kind at 21 moves the path to 22, ending at 85.
    PutText(22, 64, path);
    WriteHeader(unitId, kType, BuildVersion(kType), NextMsgId());
    A_GUARD_END
}
