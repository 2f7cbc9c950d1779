/*
 * Converts an output actuator between its fixed-size wire record and an object with a list of
 * conditions. Load and Store share the offsets below, so a change of layout reaches both. The list
 * holds pointers owned by the object, and AddCondition is the one way in: Load, CreateCondition
 * and CopyFrom all pass through it, which keeps the limit of conditions in one place.
 */
#include "COutputActuatorData.h"

#include <cstring>
#include <new>

#include "WireCodec.h"

namespace {

// The id fills bytes 0 to 3, the operator byte 4, the output byte 5, the time bytes 6 to 9 and the
// count byte 10.
constexpr size_t kId = 0;
constexpr size_t kOperator = 4;
constexpr size_t kOutputId = 5;
constexpr size_t kTime = 6;
constexpr size_t kNumConditions = 10;
// Within a condition place.
constexpr size_t kConditionDetectorId = 0;
constexpr size_t kConditionField = 4;
constexpr size_t kConditionOperator = 5;
constexpr size_t kConditionValue = 6;

static_assert(COutputActuatorData::kOffsetConditions +
                      COutputActuatorData::kMaxConditions * COutputActuatorData::kConditionWireSize ==
                  COutputActuatorData::kWireSize,
              "the sixteenth condition ends the record");

// Does not check n: Load caps its count and AddCondition limits the list, so n stays below
// kMaxConditions.
size_t ConditionAt(int32_t n)
{
    return COutputActuatorData::kOffsetConditions + COutputActuatorData::kConditionWireSize * static_cast<size_t>(n);
}

}  // namespace

COutputActuatorData::COutputActuatorData() : m_id(0), m_operator(0), m_outputId(0), m_time(0), m_conditions() {}

COutputActuatorData::~COutputActuatorData()
{
    RemoveAllConditions();
}

void COutputActuatorData::RemoveAllConditions()
{
    for (COutputActuatorConditionData* condition : m_conditions)
        delete condition;
    m_conditions.RemoveAll();
}

bool COutputActuatorData::Load(const uint8_t* record, size_t size)
{
    // Tested before anything is assigned, so a short record leaves the object as it was.
    if (record == nullptr || size < kWireSize)
        return false;
    wire::Reader in(record, size);
    m_id = in.I32(kId);
    m_operator = in.U8(kOperator);
    m_outputId = in.U8(kOutputId);
    m_time = in.I32(kTime);
    int32_t count = in.U8(kNumConditions);
    // The count byte can say up to 255; capping it keeps the reads inside the sixteen places of
    // the record.
    if (count > kMaxConditions)
        count = kMaxConditions;
    RemoveAllConditions();
    for (int32_t n = 0; n < count; ++n) {
        const size_t at = ConditionAt(n);
        if (!CreateCondition(in.I32(at + kConditionDetectorId), in.U8(at + kConditionField),
                             in.U8(at + kConditionOperator), in.I32(at + kConditionValue)))
            break;
    }
    return true;
}

size_t COutputActuatorData::Store(uint8_t* record, size_t size) const
{
    if (record == nullptr || size < kWireSize)
        return 0;
    // Places without a condition, and any byte not written below, go out as zero.
    std::memset(record, 0, kWireSize);
    wire::Writer out(record, size);
    out.I32(kId, m_id);
    // The byte fields keep only the low 8 bits: an operator of 300 is stored as 44 and loads back
    // as 44.
    out.U8(kOperator, static_cast<uint8_t>(m_operator));
    out.U8(kOutputId, static_cast<uint8_t>(m_outputId));
    out.I32(kTime, m_time);
    out.U8(kNumConditions, static_cast<uint8_t>(GetNumConditions()));
    int32_t n = 0;
    for (const COutputActuatorConditionData* condition : m_conditions) {
        const size_t at = ConditionAt(n++);
        out.I32(at + kConditionDetectorId, condition->GetDetectorId());
        out.U8(at + kConditionField, static_cast<uint8_t>(condition->GetField()));
        out.U8(at + kConditionOperator, static_cast<uint8_t>(condition->GetOperator()));
        out.I32(at + kConditionValue, condition->GetValue());
    }
    return kWireSize;
}

bool COutputActuatorData::AddCondition(const COutputActuatorConditionData& condition)
{
    if (GetNumConditions() >= kMaxConditions)
        return false;
    COutputActuatorConditionData* copy = new (std::nothrow) COutputActuatorConditionData(condition);
    if (copy == nullptr)
        return false;
    try {
        // The list may need memory of its own. If that fails, the copy is in no list yet and has
        // to be deleted here.
        m_conditions.AddTail(copy);
    } catch (const std::bad_alloc&) {
        delete copy;
        return false;
    }
    return true;
}

bool COutputActuatorData::CreateCondition(int32_t detectorId, int32_t field, int32_t op, int32_t value)
{
    return AddCondition(COutputActuatorConditionData(detectorId, field, op, value));
}

void COutputActuatorData::CopyFrom(const COutputActuatorData& source)
{
    // Without this test, copying an object to itself would delete its conditions before they could
    // be read.
    if (&source == this)
        return;
    m_id = source.m_id;
    m_operator = source.m_operator;
    m_outputId = source.m_outputId;
    m_time = source.m_time;
    RemoveAllConditions();
    for (const COutputActuatorConditionData* condition : source.m_conditions) {
        if (!AddCondition(*condition))
            break;
    }
}

COutputActuatorConditionData* COutputActuatorData::GetConditionItem(int32_t n) const
{
    aList<COutputActuatorConditionData*>::Position position = m_conditions.FindIndex(n);
    // The condition still belongs to this object; the pointer is dead after RemoveAllConditions,
    // Load or CopyFrom.
    return position != nullptr ? position->GetValue() : nullptr;
}

COutputActuatorConditionData COutputActuatorData::GetCondition(int32_t n) const
{
    const COutputActuatorConditionData* condition = GetConditionItem(n);
    // A missing condition comes back as all zeros, the same as a stored one with zero values;
    // GetConditionItem tells the two apart.
    return condition != nullptr ? *condition : COutputActuatorConditionData();
}
