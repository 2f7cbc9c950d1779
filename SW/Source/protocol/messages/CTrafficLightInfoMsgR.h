// CTrafficLightInfoMsgR: the traffic-light information response (type 78): one traffic light's
// record at 17, written in the query's version but at most current[78].
#pragma once
#include "TTrafficLightRecordReply.h"

class CTrafficLightInfoMsgR : public TTrafficLightRecordReply<MT_TRAFFIC_LIGHT_INFORMATION_RESPONSE> {
public:
    using TTrafficLightRecordReply::TTrafficLightRecordReply;

    void Dump() const override;
};
