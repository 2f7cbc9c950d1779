// CCStoppedCarDetector: the configuration server's record of a stopped-car detector (type
// STOPPED_CAR): the common fields, MaxStopTime, the traffic light or the red input, and the video
// settings.
#pragma once

#include "CConfigDetector.h"

class CCStoppedCarDetector : public CConfigDetector {
public:
    CCStoppedCarDetector();
    ~CCStoppedCarDetector() override;

    bool Load(int32_t section, const Config& file) override;
    void Dump() const override;
    int32_t SetFromData(const uint8_t* record, size_t size) override;
    void FillData(CLogicalDetectorData& data) const override;

    int32_t GetMaxStopTime() const { return m_fields.maxStopTime; }
    bool GetIsVideoEnabled() const { return m_fields.isVideoEnabled; }
    int32_t GetPreVideoTimeMs() const { return m_fields.preVideoTimeMs; }
    int32_t GetPostVideoTimeMs() const { return m_fields.postVideoTimeMs; }
    // -1: the light's state comes from RedInput.
    int32_t GetTrafficLightId() const { return m_fields.trafficLightId; }
    int32_t GetRedInput() const { return m_fields.redInput; }

private:
    struct Fields {
        int32_t maxStopTime = 0;
        bool isVideoEnabled = false;
        int32_t preVideoTimeMs = 0;
        int32_t postVideoTimeMs = 0;
        int32_t trafficLightId = -1;
        int32_t redInput = -1;
    };

    static int32_t CheckOwn(const uint8_t* record);
    static Fields ReadOwn(const uint8_t* record);

    Fields m_fields;
};
