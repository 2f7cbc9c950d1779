/*
 * Sends a real-time record as an answer: the query's id is passed to the base class as the message
 * id, where the event takes a new one.
 */
#include "CRealTimeMsgR.h"

IMPLEMENT_MSG_CREATOR(CRealTimeMsgR)

CRealTimeMsgR::CRealTimeMsgR(uint32_t unitId, uint32_t queryId, const CRealTimeInfoData& record)
    : CRealTimeRecordMsg(kType, unitId, queryId, record)
{
}

CRealTimeMsgR::CRealTimeMsgR(const uint8_t* bytes, int32_t length) : CRealTimeRecordMsg(bytes, length) {}

void CRealTimeMsgR::Dump() const
{
    static const SDumpLabels labels = {"DetectorId   = ", "DetectorType = ", "Timestamp    = ", "TimestampUSec = ",
                                       "WrongWay     = ", "Speed        = ", "Length       = ", "Occupation    = ",
                                       "IsOccupied       = "};
    // The true puts the detector type before the timestamps.
    DumpFields("CRealTimeMsgR", labels, true);
}
