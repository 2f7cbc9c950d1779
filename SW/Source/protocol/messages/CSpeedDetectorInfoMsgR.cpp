/*
 * Dumps through the base's opening and closing calls alone, printing no record field.
 */
#include "CSpeedDetectorInfoMsgR.h"

IMPLEMENT_MSG_CREATOR(CSpeedDetectorInfoMsgR)

void CSpeedDetectorInfoMsgR::Dump() const
{
    DumpBegin("CSpeedDetectorInfoMsgR");
    DumpEnd("CSpeedDetectorInfoMsgR");
}
