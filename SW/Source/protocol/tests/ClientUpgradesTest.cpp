// How the client reads replies of older layouts: the first field read through a changeable message
// converts it to the current layout (same unit id, type and message id, fresh check byte), a second
// read converts nothing, and the values equal those of a reply sent in the current layout. Frames of
// both layouts are encoded here.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CConfigGetTrafficLightMsgR.h"
#include "CConfigSystemInformationMsgR.h"
#include "CRealTimeMsgR.h"
#include "CSnapshotMsgR.h"
#include "CTrafficLightInfoMsgR.h"
#include "TestFrame.h"

using namespace testframe;

namespace {

constexpr uint32_t kUnit = 7;
constexpr uint32_t kId = 0x55667789;

class ClientUpgradesTest : public testing::Test {
protected:
    // Current versions are process-wide, so they are reset before each test and none depends on
    // what an earlier one left.
    void SetUp() override { ResetMsgVersionsForTesting(1); }
};

// The bytes run 3, 10, 17 and so on, modulo 256. The pattern repeats only after 256 bytes, so a
// chunk copied from a slightly wrong offset does not compare equal.
std::vector<uint8_t> Chunk(size_t n)
{
    std::vector<uint8_t> chunk(n);
    for (size_t i = 0; i < n; ++i) chunk[i] = static_cast<uint8_t>(i * 7 + 3);
    return chunk;
}

// A snapshot response: focus, count and states (places: 15 in version 0, 40 in version 1), lights
// count and 3 flag bytes, inputs, outputs, image size, chunk length, chunk.
std::vector<uint8_t> Snapshot(uint16_t version, uint32_t count, const std::vector<uint32_t>& states, uint32_t lights,
                              const std::vector<uint8_t>& flags, const std::vector<uint8_t>& chunk)
{
    // The 25 extra states take 100 bytes, so the payload before the chunk is 91 bytes in version 0
    // and 191 in version 1.
    const size_t places = version == 0 ? 15 : 40;
    Payload p;
    p.U32(812).U32(count);
    // States not given are written as 0 and those beyond the places are dropped, while count goes
    // out as passed. A test can therefore declare more detectors than the layout holds.
    for (size_t i = 0; i < places; ++i) p.U32(i < states.size() ? states[i] : 0);
    p.U32(lights);
    for (size_t i = 0; i < 3; ++i) p.U8(i < flags.size() ? flags[i] : 0);
    // Inputs, outputs and image size are fixed values that the tests expect back. The chunk length
    // is the true one, so a frame with a false length has to be patched afterwards.
    p.U32(0x3).U32(0x21).U32(70000).U32(static_cast<uint32_t>(chunk.size())).Raw(chunk);
    return Frame(kUnit, 69, version, kId, p.bytes);
}

// declared is separate from the number of lamps so that a test can state a count the record does
// not hold. Each lamp is four numbers: one byte, then three 16-bit values, which are the ones
// scaled by 4.
std::vector<uint8_t> LightRecord(const std::vector<std::vector<int>>& lamps, size_t declared)
{
    Payload p;
    p.I32(21).U8(static_cast<uint8_t>(declared));
    for (const auto& lamp : lamps)
        p.U8(static_cast<uint8_t>(lamp[0])).U16(static_cast<uint16_t>(lamp[1])).U16(static_cast<uint16_t>(lamp[2]))
            .U16(static_cast<uint16_t>(lamp[3]));
    // Id and count take 5 bytes and a lamp takes 7, so five lamps fill the record exactly (5 + 35
    // = 40). Callers must pass no more than five, as the unsigned subtraction would wrap.
    p.Zeros(40 - p.bytes.size());
    return p.bytes;
}

// The two layouts differ in where 4, 5, 6 stand: right after the name in version 0, at the very
// end in version 1, where the place after the name holds zeros.
std::vector<uint8_t> SystemInformation(uint16_t version)
{
    Payload p;
    p.Text("Unit A", 64);
    if (version == 0)
        p.U8(4).U8(5).U8(6);  // the only version bytes: the second version
    else
        p.U8(0).U8(0).U8(0);
    p.U32(1600000000).Text("SN-0001", 15).Text("00:11:22:33:44:55", 18).U32(1700000000);
    if (version == 1) p.U8(4).U8(5).U8(6);
    return Frame(kUnit, 181, version, kId, p.bytes);
}

}  // namespace

TEST_F(ClientUpgradesTest, ReadingAVersionZeroSnapshotLeavesTheVersionOneLayout)
{
    const std::vector<uint8_t> chunk = Chunk(1000);
    std::vector<uint32_t> states;
    for (uint32_t i = 0; i < 15; ++i) states.push_back(0x100 + i);
    const std::vector<uint8_t> flags = {1, 0, 1};
    const std::vector<uint8_t> v0 = Snapshot(0, 15, states, 3, flags, chunk);
    // 17 header bytes, 91 payload bytes before the chunk and 2 closing bytes make 110.
    ASSERT_EQ(v0.size(), 110u + 1000);

    std::unique_ptr<CSnapshotMsgR> m = Read<CSnapshotMsgR>(v0);
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->IsFrameOk());
    // This first read goes through a non-const message and triggers the conversion, so it has to
    // come before the bytes are compared with the version-1 frame.
    EXPECT_EQ(m->GetFocus(), 812u);
    const std::vector<uint8_t> v1 = Snapshot(1, 15, states, 3, flags, chunk);
    EXPECT_EQ(Bytes(*m), v1);
    EXPECT_EQ(m->GetId(), kId);
    EXPECT_EQ(m->GetVersion(), 1);
    EXPECT_TRUE(FrameIntact(Bytes(*m)));

    EXPECT_EQ(m->GetDetectorsCount(), 15u);
    EXPECT_EQ(m->GetDetectorStatus(14), 0x10Eu);
    // Place 15 exists only in the wider layout; the conversion must fill it with 0 and not with
    // bytes of the fields that followed the old states.
    EXPECT_EQ(m->GetDetectorStatus(15), 0u);
    EXPECT_TRUE(m->GetRedFlag(0));
    EXPECT_FALSE(m->GetRedFlag(1));
    EXPECT_TRUE(m->GetRedFlag(2));
    EXPECT_EQ(m->GetInputs(), 3u);
    EXPECT_EQ(m->GetOutputs(), 0x21u);
    EXPECT_EQ(m->GetImageSize(), 70000u);
    EXPECT_EQ(m->GetChunkLength(), 1000u);
    ASSERT_NE(m->GetChunk(), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(m->GetChunk(), m->GetChunk() + 1000), chunk);
    EXPECT_EQ(Bytes(*m), v1);  // the later reads converted nothing
}

TEST_F(ClientUpgradesTest, SnapshotCountsBeyondTheOlderLayoutAreClipped)
{
    std::vector<uint32_t> states;
    for (uint32_t i = 0; i < 15; ++i) states.push_back(i + 1);
    // Version 0 says 20 detectors and 5 lights: it holds 15 and 3.
    std::unique_ptr<CSnapshotMsgR> m = Read<CSnapshotMsgR>(Snapshot(0, 20, states, 5, {1, 1, 1}, Chunk(10)));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetDetectorsCount(), 15u);
    EXPECT_EQ(m->GetTrafficLightsCount(), 3u);
    // The clipped counts 15 and 3 are expected in the converted frame itself, not just in what the
    // getters return.
    EXPECT_EQ(Bytes(*m), Snapshot(1, 15, states, 3, {1, 1, 1}, Chunk(10)));
}

TEST_F(ClientUpgradesTest, SnapshotStatesAndFlagsOutsideTheirPlacesReadZero)
{
    std::vector<uint32_t> states(40);
    for (uint32_t i = 0; i < 40; ++i) states[i] = 1000 + i;
    std::unique_ptr<CSnapshotMsgR> m = Read<CSnapshotMsgR>(Snapshot(1, 40, states, 3, {2, 1, 1}, Chunk(0)));
    ASSERT_TRUE(m);
    // 39 is the last of the 40 places (1000 + 39), and 40 is the first index outside them.
    EXPECT_EQ(m->GetDetectorStatus(39), 1039u);
    EXPECT_EQ(m->GetDetectorStatus(40), 0u);
    EXPECT_FALSE(m->GetRedFlag(0));  // byte 2 is not red: only 1 is
    EXPECT_TRUE(m->GetRedFlag(1));
    EXPECT_FALSE(m->GetRedFlag(3));
    // An empty chunk gives null, so a caller has to check the pointer before using it.
    EXPECT_EQ(m->GetChunk(), nullptr);
}

TEST_F(ClientUpgradesTest, AConstHolderReadsTheLayoutAsReceived)
{
    const std::vector<uint8_t> v0 = Snapshot(0, 2, {5, 6}, 1, {1}, Chunk(4));
    std::unique_ptr<CSnapshotMsgR> m = Read<CSnapshotMsgR>(v0);
    ASSERT_TRUE(m);
    // The const reference selects the const getters, which find the fields at their version-0
    // places. Calling the same getters through m would convert the message and break the last
    // check.
    const CSnapshotMsgR& held = *m;
    EXPECT_EQ(held.GetDetectorStatus(1), 6u);
    EXPECT_EQ(held.GetInputs(), 3u);
    EXPECT_EQ(Bytes(*m), v0);
}

TEST_F(ClientUpgradesTest, AMalformedVersionZeroSnapshotIsNotConverted)
{
    std::vector<uint8_t> v0 = Snapshot(0, 2, {5, 6}, 1, {1}, Chunk(40));
    // Length says 4000 while 40 bytes follow: the length rule fails and nothing is copied.
    v0[104] = 0xA0;
    // With the byte before it this makes 0x0FA0, which is 4000 in little-endian order; the two
    // upper bytes of the length are already 0.
    v0[105] = 0x0F;
    // The check byte is computed again so that the false length is the only thing wrong with the
    // frame.
    v0[v0.size() - 2] = Xor(v0, v0.size() - 2);
    std::unique_ptr<CSnapshotMsgR> m = Read<CSnapshotMsgR>(v0);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->IsFrameOk());
    EXPECT_FALSE(m->Upgrade());
    EXPECT_EQ(m->GetChunk(), nullptr);
    // A refused upgrade must leave the datagram exactly as it was received.
    EXPECT_EQ(Bytes(*m), v0);
}

TEST_F(ClientUpgradesTest, TrafficLightRecordsOfVersionZeroAreReadAtFullScale)
{
    // 16383 is the largest value that can be scaled: four times it is 65532, which still fits in
    // 16 bits.
    const std::vector<std::vector<int>> quarter = {{0, 100, 20, 3}, {1, 100, 30, 3}, {2, 16383, 0, 1}};
    const std::vector<std::vector<int>> full = {{0, 400, 80, 12}, {1, 400, 120, 12}, {2, 65532, 0, 4}};
    // Both reply types keep the same record at the same offset, so one set of lamps serves for
    // both.
    for (uint16_t type : {78, 190}) {
        const std::vector<uint8_t> v0 = Frame(kUnit, type, 0, kId, LightRecord(quarter, 3));
        const std::vector<uint8_t> v1 = Frame(kUnit, type, 1, kId, LightRecord(full, 3));
        std::unique_ptr<CMsg> m(CreateMsg(v0.data(), static_cast<int32_t>(v0.size())));
        ASSERT_TRUE(m);
        // The non-const GetRecord is called here, which upgrades first. The cast to a reference
        // throws if CreateMsg made another class, so a wrong type fails the test.
        const uint8_t* record = type == 78 ? dynamic_cast<CTrafficLightInfoMsgR&>(*m).GetRecord()
                                           : dynamic_cast<CConfigGetTrafficLightMsgR&>(*m).GetRecord();
        ASSERT_NE(record, nullptr) << type;
        EXPECT_EQ(std::vector<uint8_t>(record, record + 40), LightRecord(full, 3)) << type;
        EXPECT_EQ(Bytes(*m), v1) << type;

        // A version-1 reply is read as received.
        std::unique_ptr<CMsg> current(CreateMsg(v1.data(), static_cast<int32_t>(v1.size())));
        const uint8_t* same = type == 78 ? dynamic_cast<CTrafficLightInfoMsgR&>(*current).GetRecord()
                                         : dynamic_cast<CConfigGetTrafficLightMsgR&>(*current).GetRecord();
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(same, same + 40), LightRecord(full, 3));
        EXPECT_EQ(Bytes(*current), v1);
    }
}

TEST_F(ClientUpgradesTest, ATrafficLightThatCannotBeScaledGivesNoRecord)
{
    // One above the limit: 16384 times 4 is 65536, which no longer fits in 16 bits.
    const std::vector<uint8_t> v0 = Frame(kUnit, 78, 0, kId, LightRecord({{0, 16384, 20, 3}}, 1));
    std::unique_ptr<CTrafficLightInfoMsgR> m = Read<CTrafficLightInfoMsgR>(v0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetRecord(), nullptr);
    // Nothing may be half converted: the lamp's other values would fit, yet they stay at quarter
    // scale and the header stays at version 0.
    EXPECT_EQ(Bytes(*m), v0);
}

TEST_F(ClientUpgradesTest, TrafficLightLampCountAboveFiveConvertsFiveLamps)
{
    std::vector<std::vector<int>> quarter, full;
    for (int i = 0; i < 5; ++i) {
        // Lamp i has 10 + i and 20 + i at quarter scale, so lamp 4 goes from 14 and 24 to 56 and
        // 96.
        quarter.push_back({1, 10 + i, 20 + i, 2});
        full.push_back({1, 40 + 4 * i, 80 + 4 * i, 8});
    }
    std::unique_ptr<CTrafficLightInfoMsgR> m =
        Read<CTrafficLightInfoMsgR>(Frame(kUnit, 78, 0, kId, LightRecord(quarter, 7)));
    ASSERT_TRUE(m);
    const uint8_t* record = m->GetRecord();
    ASSERT_NE(record, nullptr);
    // The count byte still says 7 after the conversion; just the five lamps that fit in the record
    // are scaled.
    EXPECT_EQ(std::vector<uint8_t>(record, record + 40), LightRecord(full, 7));
}

TEST_F(ClientUpgradesTest, SystemInformationOfVersionZeroMovesItsVersionToTheSecondVersion)
{
    std::unique_ptr<CConfigSystemInformationMsgR> m = Read<CConfigSystemInformationMsgR>(SystemInformation(0));
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->IsFrameOk());
    EXPECT_STREQ(m->GetName().CStr(), "Unit A");
    // Reading the name was enough to convert the whole frame, although the name itself has the
    // same place in both layouts.
    EXPECT_EQ(Bytes(*m), SystemInformation(1));
    // The old place of the version bytes now reads as the hardware version and must be 0, or 4, 5,
    // 6 would show up twice.
    EXPECT_EQ(m->GetHardwareVersion(0), 0);
    EXPECT_EQ(m->GetSecondVersion(0), 4);
    EXPECT_EQ(m->GetSecondVersion(2), 6);
    EXPECT_EQ(m->GetProductionDate(), 1600000000u);
    EXPECT_STREQ(m->GetSerialNumber().CStr(), "SN-0001");
    EXPECT_STREQ(m->GetMacAddress().CStr(), "00:11:22:33:44:55");
    EXPECT_EQ(m->GetBootTime(), 1700000000u);
    EXPECT_EQ(Bytes(*m), SystemInformation(1));
}

TEST_F(ClientUpgradesTest, RealTimeOccupationIsReadAsANumber)
{
    const std::vector<uint8_t> f =
        Frame(kUnit, 65, 0, kId, Payload().U32(3).U8(1).U32(10).U32(20).U32(30).U32(40).U8(0).U32(75).U8(2).bytes);
    std::unique_ptr<CRealTimeMsgR> m = Read<CRealTimeMsgR>(f);
    ASSERT_TRUE(m);
    // The frame carries 75 as a 32-bit integer. Taking those bits for a float would give a value
    // close to 0.
    EXPECT_FLOAT_EQ(m->GetOccupationValue(), 75.0f);
    EXPECT_TRUE(m->GetIsOccupied());  // a message flag: any byte but 0
}
