// CConfigGetTrafficLightMsgR: the configuration reply with one traffic light (type 190): the record
// at 17 in the layout of the reply's version, at most current[190].
#pragma once
#include "TTrafficLightRecordReply.h"

class CConfigGetTrafficLightMsgR : public TTrafficLightRecordReply<MT_CNF_GET_TRAFFIC_LIGHT_RESPONSE> {
public:
    using TTrafficLightRecordReply::TTrafficLightRecordReply;
};
