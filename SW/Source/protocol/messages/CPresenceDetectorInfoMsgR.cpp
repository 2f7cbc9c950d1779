/*
 * Dump prints the begin and end marks without the record's fields.
 */
#include "CPresenceDetectorInfoMsgR.h"

IMPLEMENT_MSG_CREATOR(CPresenceDetectorInfoMsgR)

void CPresenceDetectorInfoMsgR::Dump() const
{
    DumpBegin("CPresenceDetectorInfoMsgR");
    DumpEnd("CPresenceDetectorInfoMsgR");
}
