/*
 * Dumps through the base's opening and closing calls alone, printing no record field.
 */
#include "CTrafficLightInfoMsgR.h"

IMPLEMENT_MSG_CREATOR(CTrafficLightInfoMsgR)

void CTrafficLightInfoMsgR::Dump() const
{
    DumpBegin("CTrafficLightInfoMsgR");
    DumpEnd("CTrafficLightInfoMsgR");
}
