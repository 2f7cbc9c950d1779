// COutputActuatorData: an output actuator of the unit's configuration (identifier, operator, the
// output it drives, a time) with up to 16 conditions, as configuration request 178 and reply 199
// carry it. Wire record (171 bytes): 0 Id (4), 4 Operator (1), 5 OutputId (1), 6 Time (4),
// 10 NumConditions (1), then 16 condition places of 10 bytes from 11: DetectorId (4), Field (1),
// Operator (1), Value (4). Byte fields carry the low byte of the values.
//
// The conditions are held once, as owned objects in a list: what the configuration exports show and
// edit through a condition's handle is what Store sends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "COutputActuatorConditionData.h"
#include "aList.h"

class COutputActuatorData {
public:
    static constexpr size_t kWireSize = 171;
    static constexpr int32_t kMaxConditions = 16;
    static constexpr size_t kOffsetConditions = 11;
    static constexpr size_t kConditionWireSize = 10;

    // Every field 0, no conditions.
    COutputActuatorData();
    COutputActuatorData(const COutputActuatorData&) = delete;
    COutputActuatorData& operator=(const COutputActuatorData&) = delete;
    // Deletes the conditions.
    virtual ~COutputActuatorData();

    // Reads a wire record: Id, Operator, OutputId, Time and the first NumConditions conditions (a
    // count above 16 reads 16), which replace the conditions held. False, nothing changed, for a
    // buffer shorter than 171 bytes.
    bool Load(const uint8_t* record, size_t size);
    // Writes the wire record (places past the conditions are 0). Returns 171, or 0 when the buffer
    // is too small.
    size_t Store(uint8_t* record, size_t size) const;

    // Appends a copy of the condition; false, nothing changed, when 16 are held already or no
    // memory is left.
    bool AddCondition(const COutputActuatorConditionData& condition);
    bool CreateCondition(int32_t detectorId, int32_t field, int32_t op, int32_t value);
    // Copies Id, Operator, OutputId and Time; the source's conditions replace the ones held.
    void CopyFrom(const COutputActuatorData& source);
    // Condition n as a value; a zero condition for n outside 0..NumConditions-1.
    COutputActuatorConditionData GetCondition(int32_t n) const;
    // The conditions, owned by the record (a pointer stays valid until Load, CopyFrom or destruction).
    const aList<COutputActuatorConditionData*>& GetConditions() const { return m_conditions; }
    COutputActuatorConditionData* GetConditionItem(int32_t n) const;
    void RemoveAllConditions();

    int32_t GetId() const { return m_id; }
    void SetId(int32_t value) { m_id = value; }
    int32_t GetOperator() const { return m_operator; }
    void SetOperator(int32_t value) { m_operator = value; }
    int32_t GetOutputId() const { return m_outputId; }
    void SetOutputId(int32_t value) { m_outputId = value; }
    int32_t GetTime() const { return m_time; }
    void SetTime(int32_t value) { m_time = value; }
    int32_t GetNumConditions() const { return m_conditions.GetCount(); }

private:
    int32_t m_id;
    int32_t m_operator;
    int32_t m_outputId;
    int32_t m_time;
    aList<COutputActuatorConditionData*> m_conditions;  // owned, at most 16
};
