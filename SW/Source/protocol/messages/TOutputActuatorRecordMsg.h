// TOutputActuatorRecordMsg: the base of the messages that carry one output-actuator record (171
// bytes): the set-output-actuator request (178, at 23) and its reply (199, at 17). Record: Id (u32),
// Operator (byte) 4, OutputId (byte) 5, Time (u32) 6, NumConditions (byte, 0-16) 10, then 16
// conditions of 10 bytes from 11: DetectorId (u32), Field (byte), Operator (byte), Value (u32).
#pragma once
#include <cstdint>

#include "CMsg.h"

template <int32_t RecordOffset>
class TOutputActuatorRecordMsg : public CMsg {
public:
    static constexpr int32_t kRecordOffset = RecordOffset;
    static constexpr int32_t kRecordSize = 171;
    static constexpr int32_t kMaxConditions = 16;

    // The record, or null when the datagram is too short for it.
    const uint8_t* GetRecord() const { return GetBytes(RecordOffset, kRecordSize); }
    uint32_t GetActuatorId() const { return GetU32(RecordOffset); }
    uint8_t GetOperator() const { return GetU8(RecordOffset + 4); }
    uint8_t GetOutputId() const { return GetU8(RecordOffset + 5); }
    uint32_t GetTime() const { return GetU32(RecordOffset + 6); }
    // The received count, at most 16.
    int32_t GetNumConditions() const
    {
        const int32_t count = GetU8(RecordOffset + 10);
        return count > kMaxConditions ? kMaxConditions : count;
    }
    // Condition i's fields; 0 for i outside the count.
    uint32_t GetConditionDetectorId(int32_t i) const { return Valid(i) ? GetU32(Condition(i)) : 0; }
    uint8_t GetConditionField(int32_t i) const { return Valid(i) ? GetU8(Condition(i) + 4) : 0; }
    uint8_t GetConditionOperator(int32_t i) const { return Valid(i) ? GetU8(Condition(i) + 5) : 0; }
    uint32_t GetConditionValue(int32_t i) const { return Valid(i) ? GetU32(Condition(i) + 6) : 0; }

protected:
    TOutputActuatorRecordMsg(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
    TOutputActuatorRecordMsg(uint16_t type, int32_t length) : CMsg(type, length) {}

private:
    bool Valid(int32_t i) const { return i >= 0 && i < GetNumConditions(); }
    static int32_t Condition(int32_t i) { return RecordOffset + 11 + 10 * i; }
};
