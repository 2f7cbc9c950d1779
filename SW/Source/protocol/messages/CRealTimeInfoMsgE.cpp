/*
 * Sends a real-time record as an event, under a new message id, and leaves layout and printing to
 * the base class.
 */
#include "CRealTimeInfoMsgE.h"

IMPLEMENT_MSG_CREATOR(CRealTimeInfoMsgE)

CRealTimeInfoMsgE::CRealTimeInfoMsgE(const CRealTimeInfoData& record, uint32_t unitId)
    : CRealTimeRecordMsg(kType, unitId, NextMsgId(), record)
{
}

CRealTimeInfoMsgE::CRealTimeInfoMsgE(const uint8_t* bytes, int32_t length) : CRealTimeRecordMsg(bytes, length) {}

void CRealTimeInfoMsgE::Dump() const
{
    // The labels are matched to the SDumpLabels members by position, so they follow the struct's
    // order, not the printed one.
    static const SDumpLabels labels = {"DetectorId   = ", "DetectorType = ", "Timestamp     = ", "TimestampUSec = ",
                                       "WrongWay    = ",  "Speed        = ", "Length       = ",  "Occupation    = ",
                                       "IsOccupied       = "};
    DumpFields("CRealTimeInfoMsgE", labels, false);
}
