/*
 * Dump prints the begin and end marks without the record's fields.
 */
#include "CQueueDetectorInfoMsgR.h"

IMPLEMENT_MSG_CREATOR(CQueueDetectorInfoMsgR)

void CQueueDetectorInfoMsgR::Dump() const
{
    DumpBegin("CQueueDetectorInfoMsgR");
    DumpEnd("CQueueDetectorInfoMsgR");
}
