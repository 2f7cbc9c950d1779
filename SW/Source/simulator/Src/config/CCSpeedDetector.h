// CCSpeedDetector: the configuration server's record of a speed detector (type SPEED): the common
// fields and CalculateMetrics, Distance and Length.
#pragma once

#include "CConfigDetector.h"

class CCSpeedDetector : public CConfigDetector {
public:
    CCSpeedDetector();
    ~CCSpeedDetector() override;

    bool Load(int32_t section, const Config& file) override;
    void Dump() const override;
    int32_t SetFromData(const uint8_t* record, size_t size) override;
    void FillData(CLogicalDetectorData& data) const override;

    bool GetCalculateMetrics() const { return m_fields.calculateMetrics; }
    int32_t GetDistance() const { return m_fields.distance; }
    int32_t GetLength() const { return m_fields.length; }

private:
    struct Fields {
        bool calculateMetrics = false;
        int32_t distance = 0;
        int32_t length = 0;
    };

    static int32_t CheckOwn(const uint8_t* record);
    static Fields ReadOwn(const uint8_t* record);

    Fields m_fields;
};
