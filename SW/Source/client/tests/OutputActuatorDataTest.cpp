// The client's output-actuator record: its 171-byte wire form against records encoded here, the
// sixteen-condition limit, copies, and the set-output-actuator request built from it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CConfigGetOutputActuatorMsgR.h"
#include "CConfigSetOutputActuatorMsgQ.h"
#include "COutputActuatorData.h"

namespace {

// Little-endian record writer, independent of the code under test.
struct Record {
    std::vector<uint8_t> bytes;
    // Returns the record itself so that fields can be chained in wire order.
    Record& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Record& U32(uint32_t v)
    {
        // Lowest byte first: 0x01020304 is written as 04 03 02 01.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Record& Zeros(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
};

// Takes ten bytes on the wire, four for the detector id, one each for field and op, and four for
// the value, so field and op must fit in a byte to survive a round trip.
struct Condition {
    int32_t detectorId, field, op, value;
};

// Writes an 11-byte header, then the conditions, then zeros. The declared count is separate from
// the number of conditions given, which lets a test state a count that the record does not hold.
std::vector<uint8_t> Encode(int32_t id, int32_t op, int32_t output, int32_t time,
                            const std::vector<Condition>& conditions, uint8_t declaredCount)
{
    Record r;
    r.U32(static_cast<uint32_t>(id)).U8(static_cast<uint8_t>(op)).U8(static_cast<uint8_t>(output));
    r.U32(static_cast<uint32_t>(time)).U8(declaredCount);
    for (const Condition& c : conditions)
        r.U32(static_cast<uint32_t>(c.detectorId)).U8(static_cast<uint8_t>(c.field)).U8(static_cast<uint8_t>(c.op))
            .U32(static_cast<uint32_t>(c.value));
    // Sixteen conditions give 11 + 160 = 171 bytes and no padding. With more, the unsigned
    // subtraction would wrap to a huge size, so callers must pass sixteen at most.
    r.Zeros(171 - r.bytes.size());
    return r.bytes;
}

// Gives each position its own detector id and value, so swapped or shifted conditions are noticed.
// The first value is -7, which also checks that the sign survives.
std::vector<Condition> Conditions(int n)
{
    std::vector<Condition> conditions;
    for (int i = 0; i < n; ++i) conditions.push_back({100 + i, i % 3, i % 5, 1000 * i - 7});
    return conditions;
}

std::vector<uint8_t> Stored(const COutputActuatorData& actuator)
{
    // Filled with a non-zero pattern so that a byte Store fails to write differs from the expected
    // zeros.
    std::vector<uint8_t> record(171, 0xEE);
    EXPECT_EQ(actuator.Store(record.data(), record.size()), 171u);
    return record;
}

}  // namespace

TEST(OutputActuatorDataTest, ANewActuatorHoldsZerosAndNoConditions)
{
    COutputActuatorData actuator;
    EXPECT_EQ(actuator.GetId(), 0);
    EXPECT_EQ(actuator.GetNumConditions(), 0);
    EXPECT_EQ(Stored(actuator), std::vector<uint8_t>(171, 0));
    // An index with no condition yields a default one, where GetConditionItem yields null.
    const COutputActuatorConditionData none = actuator.GetCondition(0);
    EXPECT_EQ(none, COutputActuatorConditionData());
}

TEST(OutputActuatorDataTest, SixteenConditionsFillTheRecordAndASeventeenthIsRefused)
{
    COutputActuatorData actuator;
    actuator.SetId(0x01020304);
    actuator.SetOperator(0x1FF);  // the wire keeps the low byte
    actuator.SetOutputId(3);
    actuator.SetTime(2500);
    const std::vector<Condition> conditions = Conditions(16);
    for (const Condition& c : conditions) ASSERT_TRUE(actuator.CreateCondition(c.detectorId, c.field, c.op, c.value));
    const std::vector<uint8_t> before = Stored(actuator);
    EXPECT_EQ(before, Encode(0x01020304, 0xFF, 3, 2500, conditions, 16));
    // The sixteenth condition's Value ends at offset 170.
    EXPECT_EQ(before[167], static_cast<uint8_t>(1000 * 15 - 7));

    EXPECT_FALSE(actuator.CreateCondition(1, 2, 3, 4));
    EXPECT_FALSE(actuator.AddCondition(COutputActuatorConditionData(1, 2, 3, 4)));
    EXPECT_EQ(actuator.GetNumConditions(), 16);
    // Comparing the whole record shows that the refused calls left no trace in the fields or the
    // count.
    EXPECT_EQ(Stored(actuator), before);
}

TEST(OutputActuatorDataTest, LoadReadsTheRecordAndClampsTheConditionCount)
{
    struct Case {
        uint8_t declared;
        int stored;
        int expected;
    };
    // The last two cases declare more than the record can hold, 20 and 255, and must load sixteen
    // without reading past its end.
    for (const Case c : {Case{3, 3, 3}, Case{0, 0, 0}, Case{16, 16, 16}, Case{20, 16, 16}, Case{255, 16, 16}}) {
        const std::vector<Condition> conditions = Conditions(c.stored);
        const std::vector<uint8_t> wire = Encode(77, 2, 5, -1, conditions, c.declared);
        COutputActuatorData actuator;
        ASSERT_TRUE(actuator.CreateCondition(9, 9, 9, 9));  // replaced by the load
        ASSERT_TRUE(actuator.Load(wire.data(), wire.size()));
        EXPECT_EQ(actuator.GetId(), 77);
        EXPECT_EQ(actuator.GetOperator(), 2);
        EXPECT_EQ(actuator.GetOutputId(), 5);
        EXPECT_EQ(actuator.GetTime(), -1);
        ASSERT_EQ(actuator.GetNumConditions(), c.expected) << int(c.declared);
        EXPECT_EQ(actuator.GetConditions().GetCount(), c.expected);
        for (int i = 0; i < c.expected; ++i) {
            const COutputActuatorConditionData got = actuator.GetCondition(i);
            EXPECT_EQ(got.GetDetectorId(), conditions[i].detectorId);
            EXPECT_EQ(got.GetField(), conditions[i].field);
            EXPECT_EQ(got.GetOperator(), conditions[i].op);
            EXPECT_EQ(got.GetValue(), conditions[i].value);
        }
        // Storing again writes the clamped count: a record that declared 20 goes out with 16.
        EXPECT_EQ(Stored(actuator), Encode(77, 2, 5, -1, conditions, static_cast<uint8_t>(c.expected)));
    }
}

TEST(OutputActuatorDataTest, AShortRecordIsRefusedAndChangesNothing)
{
    const std::vector<uint8_t> wire = Encode(77, 2, 5, 10, Conditions(2), 2);
    COutputActuatorData actuator;
    actuator.SetId(5);
    // The buffer does hold 171 bytes, so the refusal rests on the length passed, one byte too
    // small.
    EXPECT_FALSE(actuator.Load(wire.data(), 170));
    EXPECT_FALSE(actuator.Load(nullptr, 171));
    EXPECT_EQ(actuator.GetId(), 5);
    EXPECT_EQ(actuator.GetNumConditions(), 0);
    uint8_t small[170];
    EXPECT_EQ(actuator.Store(small, sizeof small), 0u);
}

TEST(OutputActuatorDataTest, AnEditThroughAConditionReachesTheWire)
{
    COutputActuatorData actuator;
    ASSERT_TRUE(actuator.CreateCondition(1, 2, 3, 4));
    COutputActuatorConditionData* item = actuator.GetConditionItem(0);
    ASSERT_NE(item, nullptr);
    // The pointer leads to the actuator's own condition, so the change is seen by GetCondition and
    // Store without setting it back.
    item->SetValue(99);
    EXPECT_EQ(actuator.GetCondition(0).GetValue(), 99);
    EXPECT_EQ(Stored(actuator), Encode(0, 0, 0, 0, {{1, 2, 3, 99}}, 1));
    EXPECT_EQ(actuator.GetConditionItem(1), nullptr);
}

TEST(OutputActuatorDataTest, CopyFromReplacesTheConditions)
{
    COutputActuatorData source;
    source.SetId(8);
    source.SetOperator(1);
    source.SetOutputId(2);
    source.SetTime(300);
    for (const Condition& c : Conditions(3)) source.CreateCondition(c.detectorId, c.field, c.op, c.value);
    COutputActuatorData copy;
    // Starts with more conditions than the source and with other detector ids, 150 upwards instead
    // of 100, so leftovers or appended conditions would show.
    for (const Condition& c : Conditions(5)) copy.CreateCondition(c.detectorId + 50, c.field, c.op, c.value);
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetNumConditions(), 3);
    EXPECT_EQ(copy.GetConditions().GetCount(), 3);
    EXPECT_EQ(Stored(copy), Stored(source));
    // Copying onto itself must keep the contents; emptying the target before reading the source
    // would lose the conditions.
    copy.CopyFrom(copy);
    EXPECT_EQ(Stored(copy), Stored(source));
}

TEST(OutputActuatorDataTest, SetRequestCarriesTheStoredRecordAndReplyLoadsIt)
{
    ResetMsgVersionsForTesting(1);
    COutputActuatorData actuator;
    actuator.SetId(12);
    actuator.SetOutputId(4);
    const std::vector<Condition> conditions = Conditions(2);
    for (const Condition& c : conditions) actuator.CreateCondition(c.detectorId, c.field, c.op, c.value);
    // The old id 11 differs from the actuator's own id 12, so the checks below can tell which one
    // went where.
    CConfigSetOutputActuatorMsgQ request(7, 0x5555, 1, 11, actuator);
    ASSERT_EQ(request.GetFrameLength(), 200);
    const uint8_t* frame = request.GetFrame();
    // The record starts at offset 23 of the 200-byte frame, leaving six bytes after it.
    const std::vector<uint8_t> record(frame + 23, frame + 23 + 171);
    EXPECT_EQ(record, Encode(12, 0, 4, 0, conditions, 2));
    EXPECT_EQ(request.GetOldId(), 11);
    EXPECT_EQ(request.GetAction(), 1);
    EXPECT_EQ(request.GetSessionId(), 0x5555);
    // Index 1 is the second condition, whose value is 1000 - 7 = 993.
    EXPECT_EQ(request.GetConditionValue(1), static_cast<uint32_t>(conditions[1].value));

    // A reply 199 with the same record loads the same actuator.
    std::vector<uint8_t> reply = {0x02, 7, 0, 0, 0, 190, 0, 0, 0, 199, 0, 0, 0, 1, 0, 0, 0};
    // The 17 header bytes, the 171 of the record, the checksum and the end byte add up to 190, the
    // length given in the header. A change to the record size must change that number too.
    reply.insert(reply.end(), record.begin(), record.end());
    uint8_t x = 0;
    // The checksum is the XOR of all bytes before it, the leading 0x02 included; the closing 0x03
    // is appended afterwards and stays out of it.
    for (uint8_t b : reply) x ^= b;
    reply.push_back(x);
    reply.push_back(0x03);
    CConfigGetOutputActuatorMsgR answer(reply.data(), static_cast<int32_t>(reply.size()));
    ASSERT_TRUE(answer.IsFrameOk());
    ASSERT_TRUE(answer.IsChecksumOk());
    COutputActuatorData loaded;
    ASSERT_TRUE(loaded.Load(answer.GetRecord(), CConfigGetOutputActuatorMsgR::kRecordSize));
    // Comparing stored forms covers each field and the conditions at once, closing the circle from
    // actuator to request to reply and back.
    EXPECT_EQ(Stored(loaded), Stored(actuator));
}
