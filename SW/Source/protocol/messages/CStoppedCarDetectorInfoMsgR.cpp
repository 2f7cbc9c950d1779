/*
 * Dumps through the base's opening and closing calls alone, printing no record field itself.
 */
#include "CStoppedCarDetectorInfoMsgR.h"

IMPLEMENT_MSG_CREATOR(CStoppedCarDetectorInfoMsgR)

void CStoppedCarDetectorInfoMsgR::Dump() const
{
    DumpBegin("CStoppedCarDetectorInfoMsgR");
    DumpEnd("CStoppedCarDetectorInfoMsgR");
}
