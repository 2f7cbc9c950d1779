// COutputActuatorConditionData: one condition of an output actuator: a detector, the field of it
// that is compared, the comparison operator and the value. The client library stores and sends these
// values unchanged.
#pragma once

#include <cstdint>

class COutputActuatorConditionData {
public:
    COutputActuatorConditionData() = default;
    COutputActuatorConditionData(int32_t detectorId, int32_t field, int32_t op, int32_t value)
        : m_detectorId(detectorId), m_field(field), m_operator(op), m_value(value)
    {
    }
    COutputActuatorConditionData(const COutputActuatorConditionData&) = default;
    COutputActuatorConditionData& operator=(const COutputActuatorConditionData&) = default;
    virtual ~COutputActuatorConditionData();

    int32_t GetDetectorId() const { return m_detectorId; }
    void SetDetectorId(int32_t value) { m_detectorId = value; }
    int32_t GetField() const { return m_field; }
    void SetField(int32_t value) { m_field = value; }
    int32_t GetOperator() const { return m_operator; }
    void SetOperator(int32_t value) { m_operator = value; }
    int32_t GetValue() const { return m_value; }
    void SetValue(int32_t value) { m_value = value; }

    bool operator==(const COutputActuatorConditionData& other) const
    {
        return m_detectorId == other.m_detectorId && m_field == other.m_field && m_operator == other.m_operator &&
               m_value == other.m_value;
    }
    bool operator!=(const COutputActuatorConditionData& other) const { return !(*this == other); }

private:
    int32_t m_detectorId = 0;
    int32_t m_field = 0;
    int32_t m_operator = 0;
    int32_t m_value = 0;
};
