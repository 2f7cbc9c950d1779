// CCRedDetector: the configuration server's record of a red-light detector (type RED_LIGHT): the
// common fields, the metrics (CalculateMetrics, Distance, Length), DelayTime, the traffic light or
// the inputs that give the light's state, and the video settings.
#pragma once

#include "CConfigDetector.h"

class CCRedDetector : public CConfigDetector {
public:
    CCRedDetector();
    ~CCRedDetector() override;

    bool Load(int32_t section, const Config& file) override;
    void Dump() const override;
    int32_t SetFromData(const uint8_t* record, size_t size) override;
    void FillData(CLogicalDetectorData& data) const override;

    bool GetCalculateMetrics() const { return m_fields.calculateMetrics; }
    bool GetIsVideoEnabled() const { return m_fields.isVideoEnabled; }
    int32_t GetDistance() const { return m_fields.distance; }
    int32_t GetLength() const { return m_fields.length; }
    int32_t GetDelayTime() const { return m_fields.delayTime; }
    int32_t GetPreVideoTimeMs() const { return m_fields.preVideoTimeMs; }
    int32_t GetPostVideoTimeMs() const { return m_fields.postVideoTimeMs; }
    // -1: the light's state comes from RedInput and AmberInput.
    int32_t GetTrafficLightId() const { return m_fields.trafficLightId; }
    int32_t GetRedInput() const { return m_fields.redInput; }
    int32_t GetAmberInput() const { return m_fields.amberInput; }

private:
    struct Fields {
        bool calculateMetrics = false;
        bool isVideoEnabled = false;
        int32_t distance = 0;
        int32_t length = 0;
        int32_t delayTime = 0;
        int32_t preVideoTimeMs = 0;
        int32_t postVideoTimeMs = 0;
        int32_t trafficLightId = -1;
        int32_t redInput = -1;
        int32_t amberInput = -1;
    };

    static int32_t CheckOwn(const uint8_t* record);
    static int32_t CheckLight(const uint8_t* record);
    static Fields ReadOwn(const uint8_t* record);

    Fields m_fields;
};
