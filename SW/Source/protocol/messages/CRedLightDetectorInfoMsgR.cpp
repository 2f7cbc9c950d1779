/*
 * Dumps through the base's opening and closing calls alone, printing no record field.
 */
#include "CRedLightDetectorInfoMsgR.h"

IMPLEMENT_MSG_CREATOR(CRedLightDetectorInfoMsgR)

void CRedLightDetectorInfoMsgR::Dump() const
{
    DumpBegin("CRedLightDetectorInfoMsgR");
    DumpEnd("CRedLightDetectorInfoMsgR");
}
