// Detector records: every field's offset in every layout of every kind (read back by a decoder written
// here), the round trips through every version, the converter matrix, the record flag rule, wrong
// kinds, short buffers and what makes a record complete.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "CLogicalDetectorData.h"
#include "CPresenceDetectorData.h"
#include "CQueueDetectorData.h"
#include "CRedLightDetectorData.h"
#include "CSpeedDetectorData.h"
#include "CStoppedCarDetectorData.h"
#include "DetectorWire.h"
#include "TestSupport.h"
#include "aLog.h"

using namespace testsupport;

namespace {

using Bytes = std::vector<uint8_t>;

// ---- An independent decoder: every offset below is written out here, not taken from the code.

struct Checker {
    // Held by reference, so the byte vector must outlive the checker.
    const Bytes& bytes;
    // One flag per byte of the record. The field checks set them and ExpectRestZero reads them, so
    // a byte claimed twice or by no field comes to light.
    std::vector<bool> covered;
    explicit Checker(const Bytes& b) : bytes(b), covered(b.size(), false) {}

    // Claims a field's bytes before its value is compared. Two fields given overlapping offsets
    // fail here even when their values happen to agree.
    void Mark(size_t offset, size_t size)
    {
        ASSERT_LE(offset + size, bytes.size());
        for (size_t i = offset; i < offset + size; ++i) {
            EXPECT_FALSE(covered[i]) << "byte " << i << " belongs to two fields";
            covered[i] = true;
        }
    }
    // Little-endian, so the bytes 04 03 02 01 give 0x01020304. The top byte is widened to unsigned
    // before the shift, because a byte of 0x80 or more shifted by 24 would not fit a signed int.
    int64_t I32(size_t o) const
    {
        return static_cast<int32_t>(bytes[o] | (bytes[o + 1] << 8) | (bytes[o + 2] << 16) |
                                    (static_cast<uint32_t>(bytes[o + 3]) << 24));
    }
    uint32_t U16(size_t o) const { return static_cast<uint32_t>(bytes[o] | (bytes[o + 1] << 8)); }

    void ExpectI32(size_t offset, int32_t value, const char* field)
    {
        Mark(offset, 4);
        EXPECT_EQ(I32(offset), value) << field << " at " << offset;
    }
    void ExpectU8(size_t offset, int value, const char* field)
    {
        Mark(offset, 1);
        EXPECT_EQ(bytes[offset], value) << field << " at " << offset;
    }
    // A written flag must be exactly 1 or 0; another nonzero byte does not pass as true.
    void ExpectFlag(size_t offset, bool value, const char* field) { ExpectU8(offset, value ? 1 : 0, field); }
    // x1, y1, x2, y2 ... as u16, divided by scale.
    void ExpectRegion(size_t offset, const CRegion& r, int scale, const char* field)
    {
        // Eight coordinates of two bytes each. At scale 4 the expected value is the integer
        // quotient, so 1000 must be stored as 250.
        Mark(offset, 16);
        const int32_t c[8] = {r.GetX1(), r.GetY1(), r.GetX2(), r.GetY2(), r.GetX3(), r.GetY3(), r.GetX4(), r.GetY4()};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(U16(offset + 2 * i), static_cast<uint32_t>(c[i] / scale)) << field << " coordinate " << i;
    }
    // A loop may have no region at all. Its 16 bytes are still in the record and are then compared
    // with the coordinates of a default CRegion.
    void ExpectLoop(size_t offset, const CLoopData& loop, int scale, const char* field)
    {
        ExpectRegion(offset, loop.GetRegion() != nullptr ? *loop.GetRegion() : CRegion(), scale, field);
    }
    // Bytes that no field claims must be zero (the legacy base's 57 unused bytes among them).
    void ExpectRestZero()
    {
        // Has to run after all field checks, since it relies on the finished coverage flags. Write
        // fills the buffer with 0xEE beforehand, so a gap that the writer skipped shows up here as
        // 0xEE instead of zero.
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (!covered[i]) {
                EXPECT_EQ(bytes[i], 0) << "unclaimed byte " << i;
            }
        }
    }
};

// The first 14 bytes are the same in all versions. Version 3 puts the coordinates right behind
// them and ends the base at 30; versions 0 to 2 leave bytes 14 to 70 unused and end it at 87.
// Those two ends are where the kinds' own fields start.
void CheckBase(Checker& c, const CLogicalDetectorData& d, int version)
{
    c.ExpectI32(0, d.GetId(), "Id");
    c.ExpectU8(4, d.GetType(), "Type");
    c.ExpectFlag(5, d.GetAreSummariesEnabled(), "AreSummariesEnabled");
    c.ExpectFlag(6, d.GetAreIncidencesEnabled(), "AreIncidencesEnabled");
    c.ExpectFlag(7, d.GetSendSummaries(), "SendSummaries");
    c.ExpectFlag(8, d.GetSendIncidences(), "SendIncidences");
    c.ExpectFlag(9, d.GetSendRealTimeInformation(), "SendRealTimeInformation");
    c.ExpectI32(10, d.GetSummariesPeriod(), "SummariesPeriod");
    // Position and scale vary separately: versions 1 and 2 share the old offset with version 0 but
    // store full-scale coordinates. Only version 0 divides by 4.
    c.ExpectRegion(version == 3 ? 14 : 71, d.GetCoordinates(), version == 0 ? 4 : 1, "Coordinates");
}

// A region whose eight coordinates are distinct multiples of 4 starting at base.
CRegion Distinct(int32_t base)
{
    // Multiples of 4 survive the division by 4 of version 0 without loss: base 400 gives 400 to
    // 428, stored as 100 to 107. With other values the round trips through version 0 would not
    // compare equal. Distinct values reveal swapped coordinates.
    return CRegion(base, base + 4, base + 8, base + 12, base + 16, base + 20, base + 24, base + 28);
}

// The pattern sets the five flags alternately, so two neighbouring flags that change places are
// noticed, and the opposite pattern shows each of them with its other value. The Id differs by one
// between the patterns, which keeps two samples of one kind from being equal.
void FillBase(CLogicalDetectorData& d, bool pattern)
{
    // The unit id has no place in the checked layouts. Readers get it as an argument, which is why
    // the round trips pass 77 again.
    d.SetUnitId(77);
    d.SetId(0x01020304 + (pattern ? 0 : 1));
    d.SetAreSummariesEnabled(pattern);
    d.SetAreIncidencesEnabled(!pattern);
    d.SetSendSummaries(pattern);
    d.SetSendIncidences(!pattern);
    d.SetSendRealTimeInformation(pattern);
    // Four different bytes, so a wrong byte order or a shifted offset cannot give the same number.
    d.SetSummariesPeriod(0x0A0B0C0D);
    d.SetCoordinates(Distinct(400));
}

// ---- One sample record per kind, with distinct values in every field.

std::unique_ptr<CPresenceDetectorData> Presence(bool pattern)
{
    auto d = std::make_unique<CPresenceDetectorData>();
    FillBase(*d, pattern);
    d->GetLoop().SetRegion(Distinct(1000));
    return d;
}

std::unique_ptr<CQueueDetectorData> Queue(bool pattern)
{
    auto d = std::make_unique<CQueueDetectorData>();
    FillBase(*d, pattern);
    // The loops start at 1000, 1200, 1400, 1600 and 1800. Their coordinate ranges do not overlap,
    // so loops written in the wrong order are detected.
    for (int i = 0; i < 5; ++i)
        d->GetLoop(i)->SetRegion(Distinct(1000 + 200 * i));
    return d;
}

std::unique_ptr<CSpeedDetectorData> Speed(bool pattern)
{
    auto d = std::make_unique<CSpeedDetectorData>();
    FillBase(*d, pattern);
    d->SetCalculateMetrics(pattern);
    d->SetDistance(0x11121314);
    d->SetLength(0x21222324);
    // The two loops get different regions because the speed record stores them in reverse order;
    // equal regions would hide a mix-up.
    d->GetFirstLoop().SetRegion(Distinct(1000));
    d->GetSecondLoop().SetRegion(Distinct(1200));
    return d;
}

std::unique_ptr<CRedLightDetectorData> RedLight(bool pattern)
{
    auto d = std::make_unique<CRedLightDetectorData>();
    FillBase(*d, pattern);
    d->SetCalculateMetrics(pattern);
    d->SetDistance(0x11121314);
    d->SetLength(0x21222324);
    d->SetDelayTime(0x31323334);
    d->GetFirstLoop().SetRegion(Distinct(1000));
    d->GetSecondLoop().SetRegion(Distinct(1200));
    d->SetTrafficLightId(0x41424344);
    d->SetRedInput(0x51525354);
    d->SetAmberInput(0x61626364);
    // Opposite to CalculateMetrics, so the record's own two flags never hold the same value in one
    // sample.
    d->SetIsVideoEnabled(!pattern);
    d->SetPreVideoTimeMs(0x71727374);
    // The lower bytes have their high bit set, which tests the joining of bytes of 0x80 and above,
    // while the leading 01 keeps the number positive in an int32.
    d->SetPostVideoTimeMs(0x01828384);
    d->SetLastPictureDelayTimeMs(0x01929394);
    return d;
}

std::unique_ptr<CStoppedCarDetectorData> StoppedCar(bool pattern)
{
    auto d = std::make_unique<CStoppedCarDetectorData>();
    FillBase(*d, pattern);
    d->SetMaxStopTime(0x11121314);
    d->GetLoop().SetRegion(Distinct(1000));
    d->SetTrafficLightId(0x41424344);
    d->SetRedInput(0x51525354);
    d->SetIsVideoEnabled(!pattern);
    d->SetPreVideoTimeMs(0x71727374);
    d->SetPostVideoTimeMs(0x01828384);
    return d;
}

// ---- The kinds' own fields at their offsets.

void CheckPresence(Checker& c, const CPresenceDetectorData& d, int version)
{
    // The loop follows the base directly. Its 16 bytes end the record at 46 in version 3 and at
    // 103 in the older versions, as the table of kinds states.
    c.ExpectLoop(version == 3 ? 30 : 87, d.GetLoop(), version == 0 ? 4 : 1, "loop");
}

void CheckQueue(Checker& c, const CQueueDetectorData& d, int version)
{
    // Five loops of 16 bytes lie back to back in index order: 30 + 80 = 110 bytes in version 3 and
    // 87 + 80 = 167 before it.
    for (int i = 0; i < 5; ++i)
        c.ExpectLoop((version == 3 ? 30 : 87) + 16 * static_cast<size_t>(i), *d.GetLoop(i), version == 0 ? 4 : 1,
                     "queue loop");
}

void CheckSpeed(Checker& c, const CSpeedDetectorData& d, int version)
{
    const int scale = version == 0 ? 4 : 1;
    const bool v3 = version == 3;
    c.ExpectFlag(v3 ? 30 : 87, d.GetCalculateMetrics(), "CalculateMetrics");
    c.ExpectI32(v3 ? 31 : 88, d.GetDistance(), "Distance");
    c.ExpectI32(v3 ? 35 : 92, d.GetLength(), "Length");
    // The second loop comes first on the wire. In version 3 it takes bytes 39 to 54 and the first
    // loop 55 to 70; the legacy layouts keep that order from 96 and 112.
    c.ExpectLoop(v3 ? 39 : 96, d.GetSecondLoop(), scale, "loop 2");
    c.ExpectLoop(v3 ? 55 : 112, d.GetFirstLoop(), scale, "loop 1");
}

// The kind whose legacy versions differ in length: version 0 ends after RedInput at 140, version 1
// adds 13 bytes up to 153, and version 2 adds LastPictureDelayTimeMs up to 157. Version 3 holds
// all the fields of version 2 in the same order, 57 bytes earlier. Unlike the speed record, it
// carries loop 1 before loop 2.
void CheckRedLight(Checker& c, const CRedLightDetectorData& d, int version)
{
    if (version == 3) {
        c.ExpectFlag(30, d.GetCalculateMetrics(), "CalculateMetrics");
        c.ExpectI32(31, d.GetDistance(), "Distance");
        c.ExpectI32(35, d.GetLength(), "Length");
        c.ExpectI32(39, d.GetDelayTime(), "DelayTime");
        c.ExpectLoop(43, d.GetFirstLoop(), 1, "loop 1");
        c.ExpectLoop(59, d.GetSecondLoop(), 1, "loop 2");
        c.ExpectI32(75, d.GetTrafficLightId(), "TrafficLightId");
        c.ExpectI32(79, d.GetRedInput(), "RedInput");
        c.ExpectI32(83, d.GetAmberInput(), "AmberInput");
        c.ExpectFlag(87, d.GetIsVideoEnabled(), "IsVideoEnabled");
        c.ExpectI32(88, d.GetPreVideoTimeMs(), "PreVideoTimeMs");
        c.ExpectI32(92, d.GetPostVideoTimeMs(), "PostVideoTimeMs");
        c.ExpectI32(96, d.GetLastPictureDelayTimeMs(), "LastPictureDelayTimeMs");
        return;
    }
    const int scale = version == 0 ? 4 : 1;
    c.ExpectFlag(87, d.GetCalculateMetrics(), "CalculateMetrics");
    c.ExpectI32(88, d.GetDistance(), "Distance");
    c.ExpectI32(92, d.GetLength(), "Length");
    c.ExpectI32(96, d.GetDelayTime(), "DelayTime");
    c.ExpectLoop(100, d.GetFirstLoop(), scale, "loop 1");
    c.ExpectLoop(116, d.GetSecondLoop(), scale, "loop 2");
    c.ExpectI32(132, d.GetTrafficLightId(), "TrafficLightId");
    c.ExpectI32(136, d.GetRedInput(), "RedInput");
    // Version 3 has already returned, so this covers versions 1 and 2. For version 0 nothing may
    // be checked here, because its record is only 140 bytes long.
    if (version >= 1) {
        c.ExpectI32(140, d.GetAmberInput(), "AmberInput");
        c.ExpectFlag(144, d.GetIsVideoEnabled(), "IsVideoEnabled");
        c.ExpectI32(145, d.GetPreVideoTimeMs(), "PreVideoTimeMs");
        c.ExpectI32(149, d.GetPostVideoTimeMs(), "PostVideoTimeMs");
    }
    if (version == 2)
        c.ExpectI32(153, d.GetLastPictureDelayTimeMs(), "LastPictureDelayTimeMs");
}

// The versions hold the same fields in the same order. Each version 3 offset is the legacy one
// less 57, for example 50 and 107 for TrafficLightId.
void CheckStoppedCar(Checker& c, const CStoppedCarDetectorData& d, int version)
{
    const bool v3 = version == 3;
    c.ExpectI32(v3 ? 30 : 87, d.GetMaxStopTime(), "MaxStopTime");
    c.ExpectLoop(v3 ? 34 : 91, d.GetLoop(), version == 0 ? 4 : 1, "loop");
    c.ExpectI32(v3 ? 50 : 107, d.GetTrafficLightId(), "TrafficLightId");
    c.ExpectI32(v3 ? 54 : 111, d.GetRedInput(), "RedInput");
    c.ExpectFlag(v3 ? 58 : 115, d.GetIsVideoEnabled(), "IsVideoEnabled");
    c.ExpectI32(v3 ? 59 : 116, d.GetPreVideoTimeMs(), "PreVideoTimeMs");
    c.ExpectI32(v3 ? 63 : 120, d.GetPostVideoTimeMs(), "PostVideoTimeMs");
}

// ---- The table of kinds.

struct Kind {
    const char* name;
    // The number stored in the type byte at offset 4. It is not the position in the table:
    // Presence is type 3 at index 0.
    int32_t type;
    size_t sizes[4];  // versions 0, 1, 2, 3
    // Builds a new record on each call, so a test can change one and still compare it with an
    // untouched sample of the same pattern.
    std::function<std::unique_ptr<CLogicalDetectorData>(bool)> sample;
    // The record passed must be of this entry's own kind, since the adapters behind check and
    // equal cast without testing.
    std::function<void(Checker&, const CLogicalDetectorData&, int)> check;
    std::function<bool(const CLogicalDetectorData&, const CLogicalDetectorData&)> equal;
};

// Compares with the concrete class's own operator==, so the fields beyond the base can count. Both
// arguments must really be T, because static_cast does not verify it.
template <class T>
bool Same(const CLogicalDetectorData& a, const CLogicalDetectorData& b)
{
    return static_cast<const T&>(a) == static_cast<const T&>(b);
}

// Turns a checker for one concrete class into the common signature that the table stores. The
// checker is a template argument, so the adapter needs no captured state.
template <class T, void (*Check)(Checker&, const T&, int)>
void CheckAs(Checker& c, const CLogicalDetectorData& d, int version)
{
    Check(c, static_cast<const T&>(d), version);
}

// KindVersion and the converter table refer to these entries by index: 0 Presence, 1 Queue, 2
// Speed, 3 RedLight, 4 StoppedCar. Reordering them means changing those indexes as well.
const std::vector<Kind>& Kinds()
{
    // Built on the first call, so it is ready even when the parameterized tests ask for it while
    // they are being registered.
    static const std::vector<Kind> kinds = {
        {"Presence", 3, {103, 103, 103, 46}, [](bool p) { return std::unique_ptr<CLogicalDetectorData>(Presence(p)); },
         CheckAs<CPresenceDetectorData, CheckPresence>, Same<CPresenceDetectorData>},
        {"Queue", 2, {167, 167, 167, 110}, [](bool p) { return std::unique_ptr<CLogicalDetectorData>(Queue(p)); },
         CheckAs<CQueueDetectorData, CheckQueue>, Same<CQueueDetectorData>},
        {"Speed", 1, {128, 128, 128, 71}, [](bool p) { return std::unique_ptr<CLogicalDetectorData>(Speed(p)); },
         CheckAs<CSpeedDetectorData, CheckSpeed>, Same<CSpeedDetectorData>},
        {"RedLight", 4, {140, 153, 157, 100}, [](bool p) { return std::unique_ptr<CLogicalDetectorData>(RedLight(p)); },
         CheckAs<CRedLightDetectorData, CheckRedLight>, Same<CRedLightDetectorData>},
        {"StoppedCar", 5, {124, 124, 124, 67},
         [](bool p) { return std::unique_ptr<CLogicalDetectorData>(StoppedCar(p)); },
         CheckAs<CStoppedCarDetectorData, CheckStoppedCar>, Same<CStoppedCarDetectorData>},
    };
    return kinds;
}

// What a red-light record keeps after passing through a layout of the given version.
void DropMissingRedLightFields(CLogicalDetectorData& d, int version)
{
    // The other kinds carry the same fields in all four versions, so they lose nothing. The test
    // also has to come before the cast below.
    if (d.GetType() != 4)
        return;
    auto& r = static_cast<CRedLightDetectorData&>(d);
    if (version == 0) {
        r.SetAmberInput(-1);
        r.SetIsVideoEnabled(false);
        r.SetPreVideoTimeMs(0);
        r.SetPostVideoTimeMs(0);
    }
    // Versions 0 and 1 both lack this field; versions 2 and 3 keep it. Calling the function once
    // for each version on a conversion path therefore leaves only what all of them can carry.
    if (version <= 1)
        r.SetLastPictureDelayTimeMs(0);
}

// Gives the exact record of one version. The buffer is filled with 0xEE, so a byte the writer
// leaves out is not mistaken for a written zero.
Bytes Write(const CLogicalDetectorData& d, int version)
{
    Bytes b(d.GetWireSize(version), 0xEE);
    // The writer must report the same size that GetWireSize promised, neither more nor less.
    EXPECT_EQ(d.ToWireVersion(b.data(), b.size(), version), b.size());
    return b;
}

struct KindVersion {
    // Index into Kinds(), not the type number.
    size_t kind;
    int version;
};

// Gives names such as PresenceV0. GoogleTest accepts only letters, digits and underscores here and
// needs the names to be unique.
std::string KindVersionName(const ::testing::TestParamInfo<KindVersion>& info)
{
    return std::string(Kinds()[info.param.kind].name) + "V" + std::to_string(info.param.version);
}

// Test names in CTest show the case, not the bytes of the structure.
void PrintTo(const KindVersion& c, std::ostream* os) { *os << Kinds()[c.kind].name << " version " << c.version; }

std::vector<KindVersion> AllKindVersions()
{
    std::vector<KindVersion> all;
    // Five kinds times four versions make 20 cases. The 5 has to follow the table of kinds, or a
    // new entry would go untested by this suite.
    for (size_t k = 0; k < 5; ++k) {
        for (int v = 0; v <= 3; ++v)
            all.push_back({k, v});
    }
    return all;
}

class DetectorLayout : public ::testing::TestWithParam<KindVersion> {};

TEST_P(DetectorLayout, EveryFieldSitsAtItsOffsetAndReadsBack)
{
    const Kind& kind = Kinds()[GetParam().kind];
    const int version = GetParam().version;
    // With both patterns each flag byte is seen once as 1 and once as 0, so a byte with a fixed
    // value cannot pass.
    for (bool pattern : {true, false}) {
        auto sample = kind.sample(pattern);
        EXPECT_EQ(sample->GetWireSize(version), kind.sizes[version]);
        // The size is also available without a record, from type and version alone. Both sources
        // must agree with the table.
        EXPECT_EQ(DetectorWireSize(kind.type, version), kind.sizes[version]);
        const Bytes b = Write(*sample, version);
        // Stops the test before the checker reads at fixed offsets. A failed assertion inside Mark
        // would leave only Mark, not the calling check.
        ASSERT_EQ(b.size(), kind.sizes[version]);
        Checker c(b);
        CheckBase(c, *sample, version);
        kind.check(c, *sample, version);
        c.ExpectRestZero();

        // The target starts with the opposite pattern, so its flags and Id are wrong until the
        // reader sets them. A reader that skipped one of these would fail the comparison.
        auto back = kind.sample(!pattern);
        back->SetUnitId(0);
        ASSERT_TRUE(back->FromWireVersion(b.data(), b.size(), version, 77));
        auto expected = kind.sample(pattern);
        // The expected record has to lose what the layout cannot hold. For a red light at version
        // 0 that includes the amber input, which comes back as -1 and not as 0x61626364.
        DropMissingRedLightFields(*expected, version);
        EXPECT_TRUE(kind.equal(*back, *expected)) << "pattern " << pattern;
    }
}

TEST_P(DetectorLayout, ShortBuffersAndBadVersionsAreRefusedWithoutWriting)
{
    QuietLog log;
    const Kind& kind = Kinds()[GetParam().kind];
    const int version = GetParam().version;
    auto sample = kind.sample(true);
    const Bytes good = Write(*sample, version);
    // Exactly sized heap buffers so that any read or write past them is caught by the sanitizer.
    std::unique_ptr<uint8_t[]> shortBuffer(new uint8_t[good.size() - 1]);
    // The bytes are a valid record with just its last byte cut off, so the length is the only
    // reason to refuse it.
    std::memcpy(shortBuffer.get(), good.data(), good.size() - 1);
    auto fresh = kind.sample(false);
    EXPECT_FALSE(fresh->FromWireVersion(shortBuffer.get(), good.size() - 1, version, 5));
    // A refused read must leave the target as it was, with no fields half taken over.
    EXPECT_TRUE(kind.equal(*fresh, *kind.sample(false)));
    // Refilled with the marker, so the loop below can tell whether the refused write touched the
    // buffer before giving up.
    std::memset(shortBuffer.get(), 0xEE, good.size() - 1);
    EXPECT_EQ(sample->ToWireVersion(shortBuffer.get(), good.size() - 1, version), 0u);
    for (size_t i = 0; i + 1 < good.size(); ++i)
        ASSERT_EQ(shortBuffer[i], 0xEE) << "byte " << i << " written";
    // Larger than the longest record of 167 bytes, so the size cannot be the reason for the
    // refusal. Versions 4 and -1 lie just outside the valid range 0 to 3.
    Bytes big(200, 0);
    EXPECT_EQ(sample->ToWireVersion(big.data(), big.size(), 4), 0u);
    EXPECT_EQ(sample->ToWireVersion(big.data(), big.size(), -1), 0u);
    EXPECT_FALSE(fresh->FromWireVersion(good.data(), good.size(), 4, 5));
    EXPECT_EQ(sample->GetWireSize(4), 0u);
}

TEST_P(DetectorLayout, ReadingRefusesTheRecordOfAnotherKind)
{
    QuietLog log;
    const Kind& kind = Kinds()[GetParam().kind];
    const int version = GetParam().version;
    for (const Kind& other : Kinds()) {
        if (other.type == kind.type)
            continue;
        // A record of the other kind, padded so that only the type byte can refuse it.
        Bytes b = Write(*other.sample(true), version);
        // 200 bytes exceed the size of all the kinds. Without the padding, a short presence record
        // offered to the queue reader would be refused for its length and prove nothing about the
        // type.
        b.resize(200, 0);
        auto target = kind.sample(false);
        EXPECT_FALSE(target->FromWireVersion(b.data(), b.size(), version, 9)) << other.name;
        // The type must be checked before anything is stored, or at least nothing may remain
        // stored after the refusal.
        EXPECT_TRUE(kind.equal(*target, *kind.sample(false))) << other.name << " changed the record";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DetectorLayout, ::testing::ValuesIn(AllKindVersions()), KindVersionName);

// ---- The converter matrix.

using Converter = bool (*)(const uint8_t*, size_t, uint8_t*, size_t);

struct NamedConverter {
    const char* name;
    // Index into Kinds(), so 3 means RedLight although its type number is 4.
    size_t kind;
    int from;  // 1 stands for "1 or 2" in the V12 converters
    // For the converters that end in V12 this is 1, which gives the same bytes as version 2 for
    // those kinds.
    int to;
    Converter convert;
};

void PrintTo(const NamedConverter& c, std::ostream* os) { *os << c.name; }

// Four kinds have three distinct layouts (0, 1 or 2, and 3), hence six directed conversions each.
// The red light has four distinct layouts, since its versions 1 and 2 differ by four bytes, and so
// needs twelve.
const NamedConverter kConverters[] = {
    {"PresenceWireV0ToV3", 0, 0, 3, PresenceWireV0ToV3},
    {"PresenceWireV12ToV3", 0, 1, 3, PresenceWireV12ToV3},
    {"PresenceWireV3ToV12", 0, 3, 1, PresenceWireV3ToV12},
    {"PresenceWireV3ToV0", 0, 3, 0, PresenceWireV3ToV0},
    {"PresenceWireV12ToV0", 0, 1, 0, PresenceWireV12ToV0},
    {"PresenceWireV0ToV12", 0, 0, 1, PresenceWireV0ToV12},
    {"QueueWireV0ToV3", 1, 0, 3, QueueWireV0ToV3},
    {"QueueWireV12ToV3", 1, 1, 3, QueueWireV12ToV3},
    {"QueueWireV3ToV12", 1, 3, 1, QueueWireV3ToV12},
    {"QueueWireV3ToV0", 1, 3, 0, QueueWireV3ToV0},
    {"QueueWireV12ToV0", 1, 1, 0, QueueWireV12ToV0},
    {"QueueWireV0ToV12", 1, 0, 1, QueueWireV0ToV12},
    {"SpeedWireV0ToV3", 2, 0, 3, SpeedWireV0ToV3},
    {"SpeedWireV12ToV3", 2, 1, 3, SpeedWireV12ToV3},
    {"SpeedWireV3ToV12", 2, 3, 1, SpeedWireV3ToV12},
    {"SpeedWireV3ToV0", 2, 3, 0, SpeedWireV3ToV0},
    {"SpeedWireV12ToV0", 2, 1, 0, SpeedWireV12ToV0},
    {"SpeedWireV0ToV12", 2, 0, 1, SpeedWireV0ToV12},
    {"RedLightWireV0ToV3", 3, 0, 3, RedLightWireV0ToV3},
    {"RedLightWireV1ToV3", 3, 1, 3, RedLightWireV1ToV3},
    {"RedLightWireV2ToV3", 3, 2, 3, RedLightWireV2ToV3},
    {"RedLightWireV3ToV2", 3, 3, 2, RedLightWireV3ToV2},
    {"RedLightWireV3ToV1", 3, 3, 1, RedLightWireV3ToV1},
    {"RedLightWireV3ToV0", 3, 3, 0, RedLightWireV3ToV0},
    {"RedLightWireV2ToV1", 3, 2, 1, RedLightWireV2ToV1},
    {"RedLightWireV2ToV0", 3, 2, 0, RedLightWireV2ToV0},
    {"RedLightWireV1ToV0", 3, 1, 0, RedLightWireV1ToV0},
    {"RedLightWireV0ToV1", 3, 0, 1, RedLightWireV0ToV1},
    {"RedLightWireV0ToV2", 3, 0, 2, RedLightWireV0ToV2},
    {"RedLightWireV1ToV2", 3, 1, 2, RedLightWireV1ToV2},
    {"StoppedCarWireV0ToV3", 4, 0, 3, StoppedCarWireV0ToV3},
    {"StoppedCarWireV12ToV3", 4, 1, 3, StoppedCarWireV12ToV3},
    {"StoppedCarWireV3ToV12", 4, 3, 1, StoppedCarWireV3ToV12},
    {"StoppedCarWireV3ToV0", 4, 3, 0, StoppedCarWireV3ToV0},
    {"StoppedCarWireV12ToV0", 4, 1, 0, StoppedCarWireV12ToV0},
    {"StoppedCarWireV0ToV12", 4, 0, 1, StoppedCarWireV0ToV12},
};

class NamedConverters : public ::testing::TestWithParam<NamedConverter> {};

TEST_P(NamedConverters, GiveTheRecordWrittenDirectlyAtTheTargetVersion)
{
    const NamedConverter& nc = GetParam();
    const Kind& kind = Kinds()[nc.kind];
    // The V12 converters take either legacy version (both share one layout outside the red light).
    std::vector<int> froms = {nc.from};
    // A red-light converter names its source version exactly. Giving version 2 bytes to one made
    // for version 1 would mix 157 and 153 bytes.
    if (nc.from == 1 && kind.type != 4)
        froms.push_back(2);
    for (int from : froms) {
        auto sample = kind.sample(true);
        const Bytes source = Write(*sample, from);
        // The order matters: the source is written from the full sample, and only then does the
        // sample lose what the source version lacks. For RedLightWireV0ToV3 the expected record
        // thus has AmberInput -1. Fields the target version lacks need no such step, because the
        // writer leaves them out.
        DropMissingRedLightFields(*sample, from);
        const Bytes expected = Write(*sample, nc.to);
        Bytes out(expected.size(), 0xEE);
        ASSERT_TRUE(nc.convert(source.data(), source.size(), out.data(), out.size())) << nc.name;
        EXPECT_EQ(out, expected) << nc.name << " from version " << from;
        // Too small a destination or source writes nothing.
        Bytes small(expected.size() - 1, 0xEE);
        EXPECT_FALSE(nc.convert(source.data(), source.size(), small.data(), small.size()));
        EXPECT_EQ(small, Bytes(expected.size() - 1, 0xEE));
        // The output still holds the good result from above, so only the refusal itself is checked
        // here, not the content.
        EXPECT_FALSE(nc.convert(source.data(), source.size() - 1, out.data(), out.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Matrix, NamedConverters, ::testing::ValuesIn(kConverters),
                         [](const ::testing::TestParamInfo<NamedConverter>& info) {
                             return std::string(info.param.name);
                         });

// Runs 16 version pairs per kind, including equal ones such as 2 to 2, which must succeed too. The
// intermediate bytes are brought to version 3 so that all results can be compared in one layout.
TEST(DetectorConverters, EveryPairOfVersionsRoundTripsThroughVersion3)
{
    for (const Kind& kind : Kinds()) {
        for (int from = 0; from <= 3; ++from) {
            for (int to = 0; to <= 3; ++to) {
                // With this pattern the video flag of a red light is true. Losing it on the way
                // through version 0 is therefore a visible change to false.
                auto sample = kind.sample(false);
                const Bytes source = Write(*sample, from);
                Bytes converted(kind.sizes[to], 0);
                ASSERT_TRUE(ConvertDetectorWire(kind.type, from, source.data(), source.size(), to, converted.data(),
                                                converted.size()))
                    << kind.name << " " << from << "->" << to;
                Bytes current(kind.sizes[3], 0);
                ASSERT_TRUE(ConvertDetectorWire(kind.type, to, converted.data(), converted.size(), 3, current.data(),
                                                current.size()));
                // Both ends of the first conversion can lose fields. From 2 to 0 the amber input
                // is gone and stays -1 in version 3; from 1 to 2 the last picture delay stays 0,
                // because the source never had it.
                DropMissingRedLightFields(*sample, from);
                DropMissingRedLightFields(*sample, to);
                EXPECT_EQ(current, Write(*sample, 3)) << kind.name << " " << from << "->" << to << "->3";
            }
        }
    }
}

// The base grows from 30 to 87 bytes: 14 copied, 57 zeros, then the 16 bytes of coordinates. The
// 0xEE filling proves that the zeros are really written.
TEST(DetectorConverters, BaseToLegacyPutsCoordinatesAt71AfterZeros)
{
    auto sample = Presence(true);
    const Bytes v3 = Write(*sample, 3);
    Bytes legacy(87, 0xEE);
    // The buffer holds a whole presence record, but the stated length is only 30, so the base
    // alone must be enough.
    ASSERT_TRUE(DetectorBaseToLegacy(v3.data(), 30, legacy.data(), legacy.size()));
    EXPECT_EQ(Bytes(legacy.begin(), legacy.begin() + 14), Bytes(v3.begin(), v3.begin() + 14));
    EXPECT_EQ(Bytes(legacy.begin() + 14, legacy.begin() + 71), Bytes(57, 0));
    EXPECT_EQ(Bytes(legacy.begin() + 71, legacy.end()), Bytes(v3.begin() + 14, v3.begin() + 30));
    // One byte too few, first in the source and then in the destination.
    EXPECT_FALSE(DetectorBaseToLegacy(v3.data(), 29, legacy.data(), legacy.size()));
    EXPECT_FALSE(DetectorBaseToLegacy(v3.data(), 30, legacy.data(), 86));
}

TEST(DetectorConverters, UnknownTypesAndVersionsAreRefused)
{
    Bytes in(200, 0), out(200, 0);
    // Types 0 and 6 are the neighbours of the valid range 1 to 5.
    EXPECT_FALSE(ConvertDetectorWire(0, 0, in.data(), in.size(), 3, out.data(), out.size()));
    EXPECT_FALSE(ConvertDetectorWire(6, 0, in.data(), in.size(), 3, out.data(), out.size()));
    EXPECT_FALSE(ConvertDetectorWire(3, 4, in.data(), in.size(), 3, out.data(), out.size()));
    EXPECT_FALSE(ConvertDetectorWire(3, 0, in.data(), in.size(), -1, out.data(), out.size()));
    EXPECT_FALSE(ConvertDetectorWire(3, 0, nullptr, in.size(), 3, out.data(), out.size()));
    // Size 0 is the answer for an unknown type, so a caller must not take it for a record that is
    // merely empty.
    EXPECT_EQ(DetectorWireSize(7, 3), 0u);
}

// ---- Quarter scale, the version-0 defaults and the wrap guard.

TEST(DetectorVersion0, PresenceCoordinatesScaleByFourAndBack)
{
    Bytes v0(103, 0);
    // The presence type number; all other base fields stay zero.
    v0[4] = 3;
    const uint16_t coordinates[8] = {25, 30, 101, 40, 50, 60, 70, 80};
    for (int i = 0; i < 8; ++i) {
        v0[71 + 2 * i] = static_cast<uint8_t>(coordinates[i]);
        // Low byte first, so the eight coordinates fill the 16 bytes from 71 to 86.
        v0[72 + 2 * i] = static_cast<uint8_t>(coordinates[i] >> 8);
    }
    Bytes v3(46, 0);
    ASSERT_TRUE(PresenceWireV0ToV3(v0.data(), v0.size(), v3.data(), v3.size()));
    // 25, 30 and 101 quarter units become 100, 120 and 404. The last one needs its high byte too,
    // which shows that the scaling works on the 16-bit value and not on single bytes.
    EXPECT_EQ(v3[14] | (v3[15] << 8), 100);
    EXPECT_EQ(v3[16] | (v3[17] << 8), 120);
    EXPECT_EQ(v3[18] | (v3[19] << 8), 404);
    Bytes back(103, 0);
    ASSERT_TRUE(PresenceWireV3ToV0(v3.data(), v3.size(), back.data(), back.size()));
    // Going from version 0 to 3 and back is exact, because the scaled values are multiples of 4.
    // The other direction can lose up to 3 units, as the next part shows.
    EXPECT_EQ(back, v0);

    // A full-scale 101 goes to 25 and comes back as 100.
    CPresenceDetectorData d;
    d.SetCoordinates(CRegion(101, 0, 0, 0, 0, 0, 0, 0));
    Bytes quarter(103, 0);
    ASSERT_EQ(d.ToWireVersion(quarter.data(), quarter.size(), 0), 103u);
    // Integer division: 101 / 4 = 25, and the reader returns 25 * 4 = 100.
    EXPECT_EQ(quarter[71], 25);
    CPresenceDetectorData r;
    ASSERT_TRUE(r.FromWireVersion(quarter.data(), quarter.size(), 0, 1));
    EXPECT_EQ(r.GetCoordinates().GetX1(), 100);
}

TEST(DetectorVersion0, RedLightReadAtVersion0TakesTheLegacyDefaults)
{
    auto sample = RedLight(true);
    const Bytes v0 = Write(*sample, 0);
    CRedLightDetectorData r;
    ASSERT_TRUE(r.FromWireVersion(v0.data(), v0.size(), 0, 77));
    // These fields are absent from the 140 bytes, so their values come from the reader and not
    // from the record.
    EXPECT_EQ(r.GetAmberInput(), -1);
    EXPECT_FALSE(r.GetIsVideoEnabled());
    // The legacy defaults are 0 here, where a new record holds -1.
    EXPECT_EQ(r.GetPreVideoTimeMs(), 0);
    EXPECT_EQ(r.GetPostVideoTimeMs(), 0);
    EXPECT_EQ(r.GetLastPictureDelayTimeMs(), 0);
    EXPECT_EQ(r.GetTrafficLightId(), sample->GetTrafficLightId());
    EXPECT_EQ(r.GetRedInput(), sample->GetRedInput());
    EXPECT_EQ(*r.GetFirstLoop().GetRegion(), *sample->GetFirstLoop().GetRegion());

    const Bytes v1 = Write(*sample, 1);
    // The same object is read again, so the defaults left by the version 0 read must give way to
    // the values that version 1 does carry.
    ASSERT_TRUE(r.FromWireVersion(v1.data(), v1.size(), 1, 77));
    EXPECT_EQ(r.GetAmberInput(), sample->GetAmberInput());
    EXPECT_EQ(r.GetPostVideoTimeMs(), sample->GetPostVideoTimeMs());
    // The sample holds 0x01929394, but version 1 has no place for it.
    EXPECT_EQ(r.GetLastPictureDelayTimeMs(), 0);
}

// Loop 1 is the last field of the speed record, so the bad coordinate is found at the very end.
// That makes it a good test that the fields before it are not kept after a refusal.
TEST(DetectorVersion0, CoordinateThatWouldWrapWhenScaledIsRefused)
{
    QuietLog log;
    auto sample = Speed(true);
    Bytes v0 = Write(*sample, 0);
    // Loop 1's x1 (offset 112) becomes 16384, which would be 65536 at full scale.
    v0[112] = 0x00;
    // The high byte 0x40 makes 0x4000 = 16384. Times 4 that no longer fits 16 bits and would turn
    // into 0.
    v0[113] = 0x40;
    Bytes out(71, 0xEE);
    EXPECT_FALSE(SpeedWireV0ToV3(v0.data(), v0.size(), out.data(), out.size()));
    EXPECT_EQ(out, Bytes(71, 0xEE));
    CSpeedDetectorData target;
    EXPECT_FALSE(target.FromWireVersion(v0.data(), v0.size(), 0, 1));
    EXPECT_EQ(target, CSpeedDetectorData());
    // The refusals must also leave at least one log entry.
    EXPECT_GE(log.count, 1);
    // 16383 still fits.
    v0[112] = 0xFF;
    // 0x3FFF is 16383, and 16383 * 4 = 65532 is the largest scaled value that fits 16 bits.
    v0[113] = 0x3F;
    EXPECT_TRUE(SpeedWireV0ToV3(v0.data(), v0.size(), out.data(), out.size()));
    EXPECT_EQ(out[55] | (out[56] << 8), 65532);
}

// ---- Record rules.

TEST(DetectorRecord, AFlagIsTrueOnlyWhenItsByteIs1)
{
    auto sample = Presence(true);
    Bytes b = Write(*sample, 3);
    // Offsets 5 to 9 hold the five base flags. A plain nonzero test would read the 2 as true.
    for (size_t offset = 5; offset <= 9; ++offset)
        b[offset] = 2;
    CPresenceDetectorData r;
    ASSERT_TRUE(r.FromWire(b.data(), b.size(), 1));
    EXPECT_FALSE(r.GetAreSummariesEnabled());
    EXPECT_FALSE(r.GetAreIncidencesEnabled());
    EXPECT_FALSE(r.GetSendSummaries());
    EXPECT_FALSE(r.GetSendIncidences());
    EXPECT_FALSE(r.GetSendRealTimeInformation());
    b = Write(*Speed(true), 3);
    // CalculateMetrics of the version 3 speed record. The sample had written 1 here, so the false
    // below comes from the changed byte.
    b[30] = 0xFF;
    CSpeedDetectorData s;
    ASSERT_TRUE(s.FromWire(b.data(), b.size(), 1));
    EXPECT_FALSE(s.GetCalculateMetrics());
}

TEST(DetectorRecord, SpeedRecordCarriesLoop2BeforeLoop1)
{
    CSpeedDetectorData d;
    d.GetFirstLoop().SetRegion(CRegion(10, 20, 30, 40, 50, 60, 70, 80));
    d.GetSecondLoop().SetRegion(CRegion(1, 2, 3, 4, 5, 6, 7, 8));
    Bytes b(71, 0);
    ASSERT_EQ(d.ToWire(b.data(), b.size()), 71u);
    EXPECT_EQ(b[55], 10);
    EXPECT_EQ(b[57], 20);
    // Bytes 39 to 54 hold the second loop, although it was set last. Small coordinates keep the
    // high bytes zero, so the order is easy to read.
    EXPECT_EQ(Bytes(b.begin() + 39, b.begin() + 55), (Bytes{1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0}));
}

TEST(DetectorRecord, SpeedReaderRefusesTypeByte3AndChangesNothing)
{
    auto sample = Speed(true);
    Bytes b = Write(*sample, 3);
    // 3 is the presence type. The record is still long enough for either kind, so only the type
    // byte is wrong.
    b[4] = 3;
    auto target = Speed(false);
    EXPECT_FALSE(target->FromWire(b.data(), b.size(), 1));
    EXPECT_EQ(*target, *Speed(false));
}

// The start values differ between kinds and fields: Distance is -1 in a speed record but 0 in a
// red-light one, and the video times start at -1 while LastPictureDelayTimeMs starts at 0. Code
// that treats -1 as unset must not assume it everywhere.
TEST(DetectorRecord, NewRecordsHoldTheirStartValues)
{
    CSpeedDetectorData speed;
    EXPECT_EQ(speed.GetType(), 1);
    EXPECT_EQ(speed.GetUnitId(), -1);
    EXPECT_EQ(speed.GetId(), -1);
    EXPECT_TRUE(speed.GetCoordinates().IsEmpty());
    EXPECT_EQ(speed.GetDistance(), -1);
    EXPECT_EQ(speed.GetLength(), -1);
    EXPECT_EQ(speed.GetSummariesPeriod(), 0);
    CRedLightDetectorData red;
    EXPECT_EQ(red.GetType(), 4);
    EXPECT_EQ(red.GetDistance(), 0);
    EXPECT_EQ(red.GetTrafficLightId(), -1);
    EXPECT_EQ(red.GetRedInput(), -1);
    EXPECT_EQ(red.GetAmberInput(), -1);
    EXPECT_EQ(red.GetPreVideoTimeMs(), -1);
    EXPECT_EQ(red.GetPostVideoTimeMs(), -1);
    EXPECT_EQ(red.GetLastPictureDelayTimeMs(), 0);
    CStoppedCarDetectorData stopped;
    EXPECT_EQ(stopped.GetType(), 5);
    EXPECT_EQ(stopped.GetMaxStopTime(), 0);
    EXPECT_EQ(stopped.GetTrafficLightId(), -1);
    EXPECT_EQ(stopped.GetPreVideoTimeMs(), -1);
    EXPECT_EQ(CPresenceDetectorData().GetType(), 3);
    EXPECT_EQ(CQueueDetectorData().GetType(), 2);
}

TEST(DetectorRecord, CompletenessFollowsTheLoopsEachKindNeeds)
{
    const CRegion area(100, 100, 200, 100, 200, 200, 100, 200);
    CPresenceDetectorData presence;
    EXPECT_FALSE(presence.IsComplete());
    presence.GetLoop().SetRegion(CRegion());
    EXPECT_FALSE(presence.IsComplete());  // an empty region is no region
    presence.GetLoop().SetRegion(area);
    EXPECT_TRUE(presence.IsComplete());

    CQueueDetectorData queue;
    EXPECT_FALSE(queue.IsComplete());  // five loops exist, but the first has no region
    // A later loop does not make up for the first one: loop 2 alone leaves the record incomplete,
    // and loop 0 then completes it although loops 1, 3 and 4 have no region.
    queue.GetLoop(2)->SetRegion(area);
    EXPECT_FALSE(queue.IsComplete());
    queue.GetLoop(0)->SetRegion(area);
    EXPECT_TRUE(queue.IsComplete());
    // Valid indexes run from 0 to 4. Outside them the result is null, so a caller with an
    // unchecked index must test the pointer.
    EXPECT_EQ(queue.GetLoop(5), nullptr);
    EXPECT_EQ(queue.GetLoop(-1), nullptr);

    CSpeedDetectorData speed;
    speed.GetFirstLoop().SetRegion(area);
    // The speed record needs both loops; one alone does not complete it.
    EXPECT_FALSE(speed.IsComplete());
    speed.GetSecondLoop().SetRegion(area);
    EXPECT_TRUE(speed.IsComplete());

    // These two kinds count as complete without a single region, so IsComplete does not tell
    // whether their loops are set.
    EXPECT_TRUE(CRedLightDetectorData().IsComplete());
    EXPECT_TRUE(CStoppedCarDetectorData().IsComplete());
}

TEST(DetectorRecord, ReadingReplacesTheLoopRegions)
{
    auto sample = Queue(true);
    const Bytes b = Write(*sample, 3);
    CQueueDetectorData target;
    // A region unlike the sample's, so the comparison fails if the reader keeps the old one.
    target.GetLoop(0)->SetRegion(Distinct(8));
    ASSERT_TRUE(target.FromWire(b.data(), b.size(), 77));
    EXPECT_EQ(target, *sample);
    // A record whose loop region is all zero leaves that loop without region.
    Bytes cleared = b;
    // Bytes 30 to 45 are loop 0 in the version 3 queue record. The target still has a region there
    // from the read before, so the reader has to remove it and not just skip the zeros.
    std::fill(cleared.begin() + 30, cleared.begin() + 46, 0);
    ASSERT_TRUE(target.FromWire(cleared.data(), cleared.size(), 77));
    EXPECT_EQ(target.GetLoop(0)->GetRegion(), nullptr);
    EXPECT_FALSE(target.IsComplete());
}

TEST(DetectorRecord, CreateDetectorDataBuildsTheKindOfEachType)
{
    for (int32_t type = 0; type <= 6; ++type) {
        // The unique_ptr takes over the new record, so the caller is the one who owns what
        // CreateDetectorData returns. For types 0 and 6 it is null.
        std::unique_ptr<CLogicalDetectorData> d(CreateDetectorData(type));
        if (type >= 1 && type <= 5) {
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->GetType(), type);
        } else {
            EXPECT_EQ(d, nullptr);
        }
    }
}

// CopyFrom is not a full copy: it takes over the plain fields but treats the loops differently
// from kind to kind. The copy constructor, tested at the end for the queue, does take the loop
// regions along.
TEST(DetectorRecord, CopiesForTheConfigurationModel)
{
    auto speed = Speed(true);
    CSpeedDetectorData speedCopy;
    speedCopy.CopyFrom(*speed);
    EXPECT_EQ(speedCopy.GetDistance(), speed->GetDistance());
    EXPECT_EQ(speedCopy.GetCoordinates(), speed->GetCoordinates());
    // After copying a speed record the loops do have a region object, but an empty one. A null
    // test alone would wrongly take the loop as set.
    ASSERT_NE(speedCopy.GetFirstLoop().GetRegion(), nullptr);
    EXPECT_TRUE(speedCopy.GetFirstLoop().GetRegion()->IsEmpty());
    EXPECT_TRUE(speedCopy.GetSecondLoop().GetRegion()->IsEmpty());

    auto red = RedLight(true);
    CRedLightDetectorData redCopy;
    // Set beforehand to show that copying a red-light record leaves the target's own loop region
    // in place.
    redCopy.GetFirstLoop().SetRegion(Distinct(8));
    redCopy.CopyFrom(*red);
    EXPECT_EQ(redCopy.GetLastPictureDelayTimeMs(), red->GetLastPictureDelayTimeMs());
    EXPECT_EQ(redCopy.GetAmberInput(), red->GetAmberInput());
    EXPECT_EQ(*redCopy.GetFirstLoop().GetRegion(), Distinct(8));

    auto stopped = StoppedCar(true);
    CStoppedCarDetectorData stoppedCopy;
    stoppedCopy.CopyFrom(*stopped);
    EXPECT_EQ(stoppedCopy.GetPostVideoTimeMs(), stopped->GetPostVideoTimeMs());
    // The stopped-car copy leaves the loop without a region object, unlike the speed copy above.
    EXPECT_EQ(stoppedCopy.GetLoop().GetRegion(), nullptr);

    auto queue = Queue(true);
    CQueueDetectorData queueCopy;
    queueCopy.CopyFrom(*queue);
    EXPECT_EQ(queueCopy.GetId(), queue->GetId());
    EXPECT_FALSE(queueCopy.GetLoop(0)->HasRegion());
    CQueueDetectorData deep(*queue);
    EXPECT_EQ(deep, *queue);
    // Compares the pointers, not the coordinates: the copy must own separate region objects, or a
    // change to one record would show in the other.
    EXPECT_NE(deep.GetLoop(0)->GetRegion(), queue->GetLoop(0)->GetRegion());
}

TEST(DetectorRecord, RandomBytesNeverReadOutsideTheBuffer)
{
    QuietLog log;
    // A fixed seed makes each run use the same bytes, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        const size_t size = random() % 200;
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[size + 1]);
        for (size_t i = 0; i < size; ++i)
            buffer[i] = static_cast<uint8_t>(random());
        // Types 0 to 6 and versions 0 to 4 go just past the valid ranges, so the refusals are
        // exercised as well as the real readers.
        const int32_t type = static_cast<int32_t>(random() % 7);
        const int version = static_cast<int>(random() % 5);
        // Purely random bytes would rarely match the type and would mostly be refused at once.
        // Setting the type byte lets many rounds reach the field reading. Buffers of 4 bytes or
        // less have no such byte.
        if (size > 4)
            buffer[4] = static_cast<uint8_t>(type);
        // Type 0 has no class, so a presence record stands in for it; type 6 still gives null,
        // hence the test before the read.
        std::unique_ptr<CLogicalDetectorData> d(CreateDetectorData(type == 0 ? 3 : type));
        // The result is ignored on purpose, since either outcome is allowed. The round fails only
        // through a crash or a sanitizer report.
        if (d)
            d->FromWireVersion(buffer.get(), size, version, 1);
        std::unique_ptr<uint8_t[]> out(new uint8_t[size + 1]);
        ConvertDetectorWire(type, version, buffer.get(), size, static_cast<int>(random() % 4), out.get(), size);
        CheckRegion(buffer.get(), size);
    }
}

}  // namespace

TEST(DetectorTypeWords, EveryTypeHasItsWordAndBack)
{
    // Pairs the type constants with their words; the loop checks them in both directions, so a
    // word that maps to the wrong type cannot hide.
    const struct {
        int32_t type;
        const char* word;
    } cases[] = {
        {CLogicalDetectorData::kTypeSpeed, "SPEED"},         {CLogicalDetectorData::kTypeQueue, "QUEUE"},
        {CLogicalDetectorData::kTypePresence, "PRESENCE"},   {CLogicalDetectorData::kTypeRedLight, "RED_LIGHT"},
        {CLogicalDetectorData::kTypeStoppedCar, "STOPPED_CAR"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(CLogicalDetectorData::GetTypeWord(c.type), c.word);
        EXPECT_EQ(CLogicalDetectorData::GetTypeOfWord(c.word), c.type) << c.word;
    }
    // A type without a kind gives null and not an empty string, so the result must be tested
    // before it is used as text.
    for (int32_t type : {0, 6, -1})
        EXPECT_EQ(CLogicalDetectorData::GetTypeWord(type), nullptr) << type;
    // The match is exact: lower case, a trailing space, a mere beginning of a word and an added
    // character all give 0, which is the type of no kind.
    for (const char* word : {"speed", "SPEED ", "", "RED", "STOPPED_CAR_"})
        EXPECT_EQ(CLogicalDetectorData::GetTypeOfWord(word), 0) << '"' << word << '"';
    // A null word is accepted and answered with 0, just like an unknown one.
    EXPECT_EQ(CLogicalDetectorData::GetTypeOfWord(nullptr), 0);
}
