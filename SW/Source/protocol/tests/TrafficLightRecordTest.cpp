// Traffic-light records and lamps: golden bytes, quarter scale, the five-lamp limit, reading into a
// filled record, the version-0 upgrade with its wrap guard, and the lamp Dump.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "CTrafficLightData.h"
#include "TestSupport.h"
#include "aLog.h"

using namespace testsupport;

namespace {

using Bytes = std::vector<uint8_t>;

// Red at (400, 80) and green at (400, 120), radius 12.
void TwoLamps(CTrafficLightData& t)
{
    // Every byte of the identifier differs, so a wrong byte order would show in the golden record.
    t.SetId(0x0A0B0C0D);
    t.AddLight(400, 80, 12, CLight::kTypeRed);
    t.AddLight(400, 120, 12, CLight::kTypeGreen);
}

TEST(TrafficLightRecord, TwoLampsGiveTheGoldenVersion1Record)
{
    CTrafficLightData t;
    TwoLamps(t);
    // The 0xEE fill shows that unused bytes are written too: the three empty lamp slots must come
    // out as zero.
    Bytes b(40, 0xEE);
    ASSERT_EQ(t.ToWire(b.data(), b.size()), 40u);
    // The identifier takes bytes 0 to 3, low byte first, the count byte 4, then each lamp seven
    // bytes: type, x, y, radius. 400 is 0x0190 and goes out as 90 01; five slots end at 5 + 7 * 5
    // = 40.
    Bytes expected = {0x0D, 0x0C, 0x0B, 0x0A, 2, 0x00, 0x90, 0x01, 0x50, 0x00, 0x0C, 0x00,
                      0x01, 0x90, 0x01, 0x78, 0x00, 0x0C, 0x00};
    expected.resize(40, 0);
    EXPECT_EQ(b, expected);
}

TEST(TrafficLightRecord, Version0CarriesAQuarterOfEachValue)
{
    CTrafficLightData t;
    TwoLamps(t);
    Bytes v0(40, 0);
    ASSERT_EQ(t.ToWireVersion(v0.data(), v0.size(), 0), 40u);
    CTrafficLightData read;
    ASSERT_TRUE(read.FromWire(v0.data(), v0.size(), 7));  // read as it stands: the quarter values
    ASSERT_EQ(read.GetLightsCount(), 2);
    // FromWire applies no scale and so exposes what version 0 holds: 400 / 4 = 100, 80 / 4 = 20,
    // 12 / 4 = 3.
    EXPECT_EQ(*read.GetLight(0), CLight(100, 20, 3, CLight::kTypeRed));
    EXPECT_EQ(*read.GetLight(1), CLight(100, 30, 3, CLight::kTypeGreen));

    // Reading the same bytes as version 0 multiplies by four. The lamps' values are multiples of
    // four, so the division lost nothing and the originals return.
    CTrafficLightData upgraded;
    ASSERT_TRUE(upgraded.FromWireVersion(v0.data(), v0.size(), 0, 7));
    EXPECT_EQ(*upgraded.GetLight(0), CLight(400, 80, 12, CLight::kTypeRed));
    EXPECT_EQ(*upgraded.GetLight(1), CLight(400, 120, 12, CLight::kTypeGreen));
    EXPECT_EQ(upgraded.GetUnitId(), 7);
    EXPECT_EQ(upgraded.GetId(), 0x0A0B0C0D);
}

TEST(TrafficLightRecord, WritesAtMostFiveLampsAndTheCountWritten)
{
    CTrafficLightData t;
    for (int i = 0; i < 6; ++i)
        t.AddLight(10 * i, 20 * i, i, i % 4);
    Bytes b(40, 0);
    ASSERT_EQ(t.ToWire(b.data(), b.size()), 40u);
    // The count byte must tell the lamps written, not the six held, or a reader would look for a
    // slot beyond the record.
    EXPECT_EQ(b[4], 5);
    EXPECT_EQ(b[5 + 7 * 4], 0);             // lamp 4: type 0
    EXPECT_EQ(b[6 + 7 * 4], 40);            // lamp 4: x
    EXPECT_EQ(b[10 + 7 * 4], 4);            // lamp 4: radius
    EXPECT_EQ(t.GetLightsCount(), 6);       // the sixth stays in the record
}

TEST(TrafficLightRecord, ReceivedCountAboveFiveReadsFiveLamps)
{
    Bytes b(40, 0);
    // Nine lamps would need 5 + 7 * 9 = 68 bytes, so a reader that believed the count would run
    // past the 40.
    b[4] = 9;
    for (int i = 0; i < 5; ++i)
        b[6 + 7 * i] = static_cast<uint8_t>(i + 1);
    CTrafficLightData t;
    ASSERT_TRUE(t.FromWire(b.data(), b.size(), 1));
    ASSERT_EQ(t.GetLightsCount(), 5);
    EXPECT_EQ(t.GetLight(4)->GetX(), 5);
    EXPECT_EQ(t.GetLight(5), nullptr);
}

TEST(TrafficLightRecord, ReadingTwiceGivesTheLampsOnce)
{
    CTrafficLightData t;
    TwoLamps(t);
    Bytes b(40, 0);
    t.ToWire(b.data(), b.size());
    CTrafficLightData read;
    ASSERT_TRUE(read.FromWire(b.data(), b.size(), 3));
    // The second read must replace the lamps of the first; appending would leave four.
    ASSERT_TRUE(read.FromWire(b.data(), b.size(), 3));
    EXPECT_EQ(read.GetLightsCount(), 2);
    // The 40 bytes carry no unit id. The reader got 3 as an argument, so t is given the same
    // before the two are compared.
    t.SetUnitId(3);
    EXPECT_EQ(read, t);
}

TEST(TrafficLightRecord, ShortBufferIsRefusedWithoutChange)
{
    CTrafficLightData t;
    TwoLamps(t);
    // A heap block of exactly 39 bytes, one short of a record, lets a memory checker notice any
    // access to the missing byte.
    std::unique_ptr<uint8_t[]> small(new uint8_t[39]());
    EXPECT_EQ(t.ToWire(small.get(), 39), 0u);
    EXPECT_FALSE(t.FromWire(small.get(), 39, 1));
    // The zeroed buffer has a count of 0, so finding two lamps shows that the refusal came before
    // the old ones were cleared.
    EXPECT_EQ(t.GetLightsCount(), 2);
    EXPECT_FALSE(t.FromWireVersion(small.get(), 39, 0, 1));
    Bytes b(40, 0);
    EXPECT_EQ(t.ToWireVersion(b.data(), b.size(), 2), 0u);
    EXPECT_FALSE(t.FromWireVersion(b.data(), b.size(), 2, 1));
}

TEST(TrafficLightRecord, LoadLightsScalesCountedLampsAndRefusesAWrap)
{
    QuietLog log;
    Bytes v0(40, 0);
    v0[4] = 7;  // at most five lamps are converted
    for (int i = 0; i < 5; ++i) {
        v0[6 + 7 * i] = static_cast<uint8_t>(i + 1);
        v0[10 + 7 * i] = 2;
    }
    v0[1] = 0x55;  // the identifier is copied as it stands
    Bytes v1(40, 0);
    ASSERT_TRUE(CTrafficLightData::LoadLights(v0.data(), v0.size(), v1.data(), v1.size()));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(v1[6 + 7 * i], 4 * (i + 1));
        EXPECT_EQ(v1[10 + 7 * i], 8);
    }
    EXPECT_EQ(v1[1], 0x55);

    // Four times 16384 is 65536, one more than 16 bits can hold, so y would wrap to 0. The whole
    // record is refused and the output keeps its 0xEE fill.
    v0[4] = 1;
    v0[8] = 0x00;
    v0[9] = 0x40;  // lamp 0's y = 16384
    Bytes untouched(40, 0xEE);
    EXPECT_FALSE(CTrafficLightData::LoadLights(v0.data(), v0.size(), untouched.data(), untouched.size()));
    EXPECT_EQ(untouched, Bytes(40, 0xEE));
    EXPECT_EQ(log.count, 1);
}

TEST(TrafficLightRecord, ToV0DividesOnlyTheCountedLamps)
{
    Bytes v1(40, 0);
    v1[4] = 1;
    // 101 / 4 gives 25, the remainder dropped. The second slot lies beyond the count of 1, so its
    // 100 passes through undivided.
    v1[6] = 101;
    v1[6 + 7] = 100;  // a second slot not counted
    Bytes v0(40, 0);
    ASSERT_TRUE(TrafficLightWireToV0(v1.data(), v1.size(), v0.data(), v0.size()));
    EXPECT_EQ(v0[6], 25);
    EXPECT_EQ(v0[6 + 7], 100);
}

TEST(TrafficLightRecord, CopyToAppendsTheLampsAndTheIdentifiers)
{
    CTrafficLightData t;
    TwoLamps(t);
    t.SetUnitId(4);
    CTrafficLightData copy;
    // A lamp already in the target shows the appending: it stays at index 0 and t's two follow at
    // 1 and 2.
    copy.AddLight(1, 1, 1, 3);
    t.CopyTo(copy);
    EXPECT_EQ(copy.GetId(), t.GetId());
    EXPECT_EQ(copy.GetUnitId(), 4);
    ASSERT_EQ(copy.GetLightsCount(), 3);
    EXPECT_EQ(*copy.GetLight(2), *t.GetLight(1));
    // This compares pointers: the copy must hold a lamp of its own, not share t's.
    EXPECT_NE(copy.GetLight(1), t.GetLight(0));
}

TEST(TrafficLightRecord, RandomRecordsReadSafely)
{
    std::mt19937 random(99);
    for (int round = 0; round < 2000; ++round) {
        Bytes b(40);
        for (uint8_t& x : b)
            x = static_cast<uint8_t>(random());
        CTrafficLightData t;
        ASSERT_TRUE(t.FromWire(b.data(), b.size(), 1));
        EXPECT_LE(t.GetLightsCount(), 5);
        // Records are compared, not bytes: a random count such as 200 is read as five lamps and
        // written back as 5, so the buffers can differ while the lamps agree.
        Bytes out(40);
        ASSERT_EQ(t.ToWire(out.data(), out.size()), 40u);
        CTrafficLightData again;
        ASSERT_TRUE(again.FromWire(out.data(), out.size(), 1));
        EXPECT_EQ(again, t);
    }
}

struct DumpCase {
    int32_t type;
    const char* text;
};

TEST(LightDump, PrintsTheTypeWordAndThePosition)
{
    // Types 0 to 3 have a word. For 7 and -1, outside that range, the Type line is left out and
    // the rest is printed as usual.
    const DumpCase cases[] = {
        {0, "CLight::Dump() BEGIN ...\nType = RED\nPosition-> X=1;Y=2;Radius=3\nCLight::Dump() END\n\n"},
        {1, "CLight::Dump() BEGIN ...\nType = GREEN\nPosition-> X=1;Y=2;Radius=3\nCLight::Dump() END\n\n"},
        {2, "CLight::Dump() BEGIN ...\nType = AMBER\nPosition-> X=1;Y=2;Radius=3\nCLight::Dump() END\n\n"},
        {3, "CLight::Dump() BEGIN ...\nType = OTHER\nPosition-> X=1;Y=2;Radius=3\nCLight::Dump() END\n\n"},
        {7, "CLight::Dump() BEGIN ...\nPosition-> X=1;Y=2;Radius=3\nCLight::Dump() END\n\n"},
        {-1, "CLight::Dump() BEGIN ...\nPosition-> X=1;Y=2;Radius=3\nCLight::Dump() END\n\n"},
    };
    for (const DumpCase& c : cases) {
        testing::internal::CaptureStdout();
        CLight(1, 2, 3, c.type).Dump();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text) << "type " << c.type;
    }
}

}  // namespace
