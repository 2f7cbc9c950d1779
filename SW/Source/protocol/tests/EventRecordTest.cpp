// Real-time, summary and incidence records: offsets read back by a decoder written here, list and
// time-stamp limits, the incidence layouts of versions 0 to 2 and their converters, the summary's
// reading checks with their Warning lines, and the Dumps.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CIncidenceData.h"
#include "CRealTimeInfoData.h"
#include "CSummaryData.h"
#include "TestSupport.h"
#include "aLog.h"

using namespace testsupport;

namespace {

using Bytes = std::vector<uint8_t>;

// Lowest byte first. The top byte is widened to unsigned before the shift, because moving a value
// of 0x80 or more by 24 would reach the sign bit of an int. The cast then restores the sign: four
// 0xFF bytes give -1.
int64_t I32(const Bytes& b, size_t o)
{
    return static_cast<int32_t>(b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (static_cast<uint32_t>(b[o + 3]) << 24));
}
// The conversion wraps modulo 2^32, so -1 becomes 0xFFFFFFFF again and no bits are lost.
uint32_t U32(const Bytes& b, size_t o) { return static_cast<uint32_t>(I32(b, o)); }
int U16(const Bytes& b, size_t o) { return b[o] | (b[o + 1] << 8); }
// Counterpart of I32. It shifts the unsigned form so that negative values keep their bits: -7 is
// stored as F9 FF FF FF.
void Put32(Bytes& b, size_t o, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[o + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// ---- Real-time information.

TEST(RealTimeRecord, FieldsSitAtTheirOffsets)
{
    CRealTimeInfoData r;
    // No two bytes of a multi-byte value are alike, and the values differ from each other, so each
    // check below fixes both offset and byte order.
    r.Set(7, 0x01020304, 2, 0x11121314, 0x21222324, true, 0x31323334, 0x41424344, 0x51525354, true);
    // The fill value makes a byte that ToWire leaves out stand out. The size is 4 + 1 + 4 + 4 + 4
    // + 4 + 1 + 4 + 1 = 27.
    Bytes b(27, 0xEE);
    ASSERT_EQ(r.ToWire(b.data(), b.size()), 27u);
    EXPECT_EQ(I32(b, 0), 0x01020304);
    EXPECT_EQ(b[4], 2);
    EXPECT_EQ(U32(b, 5), 0x11121314u);
    EXPECT_EQ(U32(b, 9), 0x21222324u);
    EXPECT_EQ(I32(b, 13), 0x31323334);
    EXPECT_EQ(I32(b, 17), 0x41424344);
    EXPECT_EQ(b[21], 1);
    EXPECT_EQ(I32(b, 22), 0x51525354);
    EXPECT_EQ(b[26], 1);
    CRealTimeInfoData back;
    // The unit id is not part of the 27 bytes; the caller supplies it, here the same 7 as in the
    // original record.
    ASSERT_TRUE(back.FromWire(b.data(), b.size(), 7));
    EXPECT_EQ(back, r);
}

TEST(RealTimeRecord, FlagsReadAsSetWhenNotZeroAndShortBuffersAreRefused)
{
    Bytes b(27, 0);
    // Neither value is 1, so a reader that compared the flag bytes with 1 would fail.
    b[21] = 2;
    b[26] = 0x80;
    CRealTimeInfoData r;
    ASSERT_TRUE(r.FromWire(b.data(), b.size(), 1));
    EXPECT_TRUE(r.GetWrongWay());
    EXPECT_TRUE(r.GetIsOccupied());
    // One byte short and allocated at exactly that size, so a read past the end would leave the
    // allocation, where a memory checker can notice it.
    std::unique_ptr<uint8_t[]> small(new uint8_t[26]());
    CRealTimeInfoData untouched;
    EXPECT_FALSE(untouched.FromWire(small.get(), 26, 1));
    // A refused read must leave the record as it was, not half filled.
    EXPECT_EQ(untouched, CRealTimeInfoData());
    EXPECT_EQ(r.ToWire(small.get(), 26), 0u);
}

TEST(RealTimeRecord, DumpPrintsOnlyTheFramingLines)
{
    testing::internal::CaptureStdout();
    CRealTimeInfoData().Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CRealTimeInfoData::Dump() BEGIN ...\nCRealTimeInfoData::Dump() END\n\n");
}

// ---- Summaries (record offsets are frame offsets less 17).

void AddAll(aList<int32_t>& list, std::vector<int32_t> values)
{
    for (int32_t v : values)
        list.AddTail(v);
}

TEST(SummaryRecord, FieldsAndListsSitAtTheirOffsets)
{
    CSummaryData s;
    s.SetBegin(0x01020304);
    s.SetEnd(0x11121314);
    s.SetDetectorId(0x21222324);
    s.SetDetectorType(2);
    s.SetVolume(0x31323334);
    s.SetAvgSpeed(0x41424344);
    s.SetAvgLength(0x51525354);
    s.SetAvgHeadway(0x61626364);
    AddAll(s.GetSpeedsDistribution(), {11, 12, 13});
    AddAll(s.GetSpeedsUpperLimit(), {21, 22, 23, 24, 25, 26, 27, 28, 29});
    AddAll(s.GetLengthsDistribution(), {31});
    AddAll(s.GetOccupationsDistribution(), {51, 52});
    AddAll(s.GetOccupationsUpperLimit(), {61, 62, 63, 64, 65, 66, 67});
    // The single fields take 4 + 4 + 4 + 1 + 4 * 4 = 29 bytes. Six lists of seven 4-byte slots add
    // 168, which gives 197. On the wire each distribution is followed by its own limits.
    Bytes b(197, 0xEE);
    ASSERT_EQ(s.ToWire(b.data(), b.size()), 197u);
    EXPECT_EQ(I32(b, 0), 0x01020304);       // frame 17
    EXPECT_EQ(I32(b, 4), 0x11121314);       // frame 21
    EXPECT_EQ(I32(b, 8), 0x21222324);       // frame 25
    EXPECT_EQ(b[12], 2);                    // frame 29
    EXPECT_EQ(I32(b, 13), 0x31323334);      // frame 30
    EXPECT_EQ(I32(b, 17), 0x41424344);      // frame 34
    EXPECT_EQ(I32(b, 21), 0x51525354);      // frame 38
    EXPECT_EQ(I32(b, 25), 0x61626364);      // frame 42
    // Speeds distribution at frame 46: 3 values, then -1 at 58 to 70.
    EXPECT_EQ(I32(b, 29), 11);
    EXPECT_EQ(I32(b, 33), 12);
    EXPECT_EQ(I32(b, 37), 13);
    // Slots 3 to 6 of the speeds distribution, bytes 41 to 56. A -1 is four 0xFF bytes, so they
    // can be checked singly.
    for (size_t o = 41; o < 57; ++o)
        EXPECT_EQ(b[o], 0xFF) << o;
    // Speed limits at frame 74: 9 values, the first 7 written.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(I32(b, 57 + 4 * i), 21 + i);
    EXPECT_EQ(I32(b, 85), 31);      // lengths distribution, frame 102
    EXPECT_EQ(I32(b, 89), -1);
    // The first and last slots of a list left empty, bytes 113 and 137; such a list still takes
    // its full 28 bytes.
    EXPECT_EQ(I32(b, 113), -1);     // lengths limits, frame 130: empty
    EXPECT_EQ(I32(b, 137), -1);
    EXPECT_EQ(I32(b, 141), 51);     // occupations distribution, frame 158
    EXPECT_EQ(I32(b, 145), 52);
    EXPECT_EQ(I32(b, 149), -1);
    EXPECT_EQ(I32(b, 169), 61);     // occupations limits, frame 186
    EXPECT_EQ(I32(b, 193), 67);     // ends at frame 213
}

TEST(SummaryRecord, ReadsBackAValidSummary)
{
    CSummaryData s;
    s.SetUnitId(9);
    s.SetBegin(100);
    s.SetEnd(160);
    s.SetDetectorId(4);
    s.SetDetectorType(1);
    s.SetVolume(12);
    // The pairs follow the rule of one part more than limits: 4 with 3 for speeds, 2 with 1 for
    // lengths, and both lists empty for occupations. That is why no log line is expected.
    AddAll(s.GetSpeedsDistribution(), {10, 20, 30, 40});
    AddAll(s.GetSpeedsUpperLimit(), {50, 90, 120});
    AddAll(s.GetLengthsDistribution(), {60, 40});
    AddAll(s.GetLengthsUpperLimit(), {5000});
    Bytes b(197, 0);
    s.ToWire(b.data(), b.size());
    CapturedLog log;
    CSummaryData back;
    ASSERT_TRUE(back.FromWire(b.data(), b.size(), 9));
    EXPECT_EQ(back, s);
    EXPECT_TRUE(log.lines.empty());
}

// A distribution and its limits. The limits are the borders between the parts, so a pair is kept
// if there is at least one limit and one part more than limits, or if both lists are empty.
struct PairCase {
    const char* name;
    std::vector<int32_t> distribution;
    std::vector<int32_t> limits;
    bool kept;
};

TEST(SummaryRecord, ListPairsBreakingTheRuleAreEmptiedWithAWarning)
{
    // One part without a limit is refused although 1 is 0 + 1, so comparing the counts alone would
    // not be enough.
    const PairCase cases[] = {
        {"4 and 3", {1, 2, 3, 4}, {10, 20, 30}, true},
        {"4 and 4", {1, 2, 3, 4}, {10, 20, 30, 40}, false},
        {"1 and 0", {1}, {}, false},
        {"0 and 0", {}, {}, true},
        {"2 and 1", {1, 2}, {10}, true},
        {"0 and 1", {}, {10}, false},
    };
    // These words are matched letter by letter against the Warning text, so the spelling here must
    // follow the one in the logged message.
    const char* const names[] = {"speeds", "lenghts", "occupations"};
    for (int measure = 0; measure < 3; ++measure) {
        for (const PairCase& c : cases) {
            CSummaryData s;
            s.SetDetectorId(33);
            // Rows are the measures and columns are distribution (0) and limits (1). Only one row
            // is filled in each run; the other two pairs stay empty, which is valid, so a broken
            // pair must give exactly one Warning.
            aList<int32_t>* lists[3][2] = {
                {&s.GetSpeedsDistribution(), &s.GetSpeedsUpperLimit()},
                {&s.GetLengthsDistribution(), &s.GetLengthsUpperLimit()},
                {&s.GetOccupationsDistribution(), &s.GetOccupationsUpperLimit()},
            };
            AddAll(*lists[measure][0], c.distribution);
            AddAll(*lists[measure][1], c.limits);
            Bytes b(197, 0);
            s.ToWire(b.data(), b.size());
            CapturedLog log;
            CSummaryData back;
            // A broken pair does not make the read fail. Its two lists are emptied while the rest
            // of the record is kept, as the detector id check at the end of the loop shows.
            ASSERT_TRUE(back.FromWire(b.data(), b.size(), 12));
            const aList<int32_t>* read[3][2] = {
                {&back.GetSpeedsDistribution(), &back.GetSpeedsUpperLimit()},
                {&back.GetLengthsDistribution(), &back.GetLengthsUpperLimit()},
                {&back.GetOccupationsDistribution(), &back.GetOccupationsUpperLimit()},
            };
            const int32_t expectedParts = c.kept ? static_cast<int32_t>(c.distribution.size()) : 0;
            const int32_t expectedLimits = c.kept ? static_cast<int32_t>(c.limits.size()) : 0;
            EXPECT_EQ(read[measure][0]->GetCount(), expectedParts) << names[measure] << " " << c.name;
            EXPECT_EQ(read[measure][1]->GetCount(), expectedLimits) << names[measure] << " " << c.name;
            if (c.kept) {
                EXPECT_TRUE(log.lines.empty()) << c.name;
            } else {
                ASSERT_EQ(log.lines.size(), 1u) << c.name;
                EXPECT_EQ(log.lines[0].first, aLog::LevelWarning);
                // Unit 12 is the argument given to FromWire; detector 33 comes from the record.
                EXPECT_EQ(log.lines[0].second, std::string("Unit 12, on summary recived (detector 33): invalid ") +
                                                   names[measure] + " distribution.");
            }
            EXPECT_EQ(back.GetDetectorId(), 33);
        }
    }
}

TEST(SummaryRecord, AListEndsAtItsFirstNegativeValue)
{
    // Filling with 0xFF makes every list slot -1, so a list not written below reads as empty.
    Bytes b(197, 0xFF);
    Put32(b, 29, 5);
    Put32(b, 33, 6);
    Put32(b, 37, -7);
    Put32(b, 41, 8);  // after the negative value: not read
    // First slot of the speed limits, at 29 + 28 = 57. The distribution ends before -7 and keeps 5
    // and 6, and two parts with one limit are a valid pair, so nothing is logged.
    Put32(b, 57, 100);
    CSummaryData s;
    CapturedLog log;
    ASSERT_TRUE(s.FromWire(b.data(), b.size(), 1));
    ASSERT_EQ(s.GetSpeedsDistribution().GetCount(), 2);
    EXPECT_EQ(s.GetSpeedsDistribution().GetTail(), 6);
    EXPECT_EQ(s.GetSpeedsUpperLimit().GetCount(), 1);
    EXPECT_TRUE(log.lines.empty());
    std::unique_ptr<uint8_t[]> small(new uint8_t[196]());
    // 196 is one byte less than the record needs; reading and writing both refuse it.
    EXPECT_FALSE(s.FromWire(small.get(), 196, 1));
    EXPECT_EQ(s.ToWire(small.get(), 196), 0u);
}

TEST(SummaryRecord, NewSummaryHoldsItsStartValues)
{
    CSummaryData s;
    EXPECT_EQ(s.GetVolume(), 0);
    // Average speed and length start at -1 while volume and headway start at 0, so clearing the
    // whole record to zero would not give the same start values.
    EXPECT_EQ(s.GetAvgSpeed(), -1);
    EXPECT_EQ(s.GetAvgLength(), -1);
    EXPECT_EQ(s.GetAvgHeadway(), 0);
    EXPECT_TRUE(s.GetSpeedsDistribution().IsEmpty());
    EXPECT_TRUE(s.GetOccupationsUpperLimit().IsEmpty());
}

TEST(SummaryRecord, DumpPrintsTheFieldsWithoutLineBreaks)
{
    CSummaryData s;
    s.SetBegin(1);
    s.SetEnd(2);
    s.SetVolume(3);
    s.SetAvgSpeed(4);
    s.SetAvgLength(5);
    s.SetAvgHeadway(6);
    s.SetDetectorId(7);
    s.SetDetectorType(3);
    AddAll(s.GetSpeedsDistribution(), {10, 11});
    AddAll(s.GetSpeedsUpperLimit(), {20});
    AddAll(s.GetLengthsDistribution(), {30});
    AddAll(s.GetLengthsUpperLimit(), {40});
    AddAll(s.GetOccupationsDistribution(), {50});
    AddAll(s.GetOccupationsUpperLimit(), {60});
    testing::internal::CaptureStdout();
    s.Dump();
    // The order differs from the wire: the three distributions come first, then the three limits,
    // then the detector. Here the detector type prints as a number, whereas the summary message's
    // Dump writes it as a character.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CSummaryData::Dump() BEGIN ...\n"
              "Begin =  1End =  2Volume =  3AvgSpeed =  4AvgLength =  5AvgHeadway =  6"
              "SpeedsDistribution_0 = 10SpeedsDistribution_1 = 11LengthsDistribution_0 = 30"
              "OccupationsDistribution0 = 50SpeedsUpperLimit_0 = 20LengthsUpperLimit_0 = 40"
              "OccupationsUpperLimit0 = 60DetectorId =  7DetectorType =  3"
              "CSummaryData::Dump() END\n\n");
}

// ---- Incidences.

CIncidenceData Sample(int32_t images)
{
    CIncidenceData d;
    d.SetUnitId(5);
    d.SetId(0x01020304);
    d.SetType(CIncidenceData::kTypeRedLight);
    d.SetImagesCount(images);
    // All three slots are filled whatever the image count is. A writer that ignored the count
    // would therefore put visible values where zeros are expected, for instance in pairs 1 and 2
    // of Sample(1).
    for (int i = 0; i < 3; ++i)
        d.SetImageTimestamp(i, 0x10000000u + 0x100u * static_cast<uint32_t>(i),
                            0x20000000u + 0x100u * static_cast<uint32_t>(i));
    SVideoInfo video;
    video.Width = 0x0304;
    video.Height = 0x0506;
    video.StartSeconds = 0x31323334;
    video.StartMicroseconds = 0x41424344;
    video.EndSeconds = 0x51525354;
    video.EndMicroseconds = 0x61626364;
    video.Duration = 0x71727374;
    video.Framerate = 25;
    d.SetVideoInfo(video);
    d.SetDetectorId(0x0A0B0C0D);
    d.SetDetectorType(4);
    d.SetSpeed(0x0B111213);
    d.SetDelayTime(0x0C212223);
    d.SetElapsedTime(0x0D313233);
    d.SetAmberLightTime(0x0E414243);
    d.SetMaxStopTime(0x0F515253);
    d.SetTotalStoppedTime(0x1A616263);
    return d;
}

// Checks the three time stamp pairs, 8 bytes each from record byte 7. Pairs from the count
// `written` on must be zero. Pair 2 has its seconds at 23 and its microseconds at 27, so the block
// ends at 31, the same in all versions.
void ExpectTimestamps(const Bytes& b, int written)
{
    for (int i = 0; i < 3; ++i) {
        const uint32_t seconds = i < written ? 0x10000000u + 0x100u * static_cast<uint32_t>(i) : 0;
        const uint32_t micro = i < written ? 0x20000000u + 0x100u * static_cast<uint32_t>(i) : 0;
        EXPECT_EQ(U32(b, 7 + 8 * static_cast<size_t>(i)), seconds) << "pair " << i;
        EXPECT_EQ(U32(b, 11 + 8 * static_cast<size_t>(i)), micro) << "pair " << i;
    }
}

TEST(IncidenceRecord, Version2FieldsSitAtTheirOffsets)
{
    const CIncidenceData d = Sample(2);
    Bytes b(85, 0xEE);
    // 31 bytes up to the end of the time stamps, 25 of video, 17 for the detector id to the
    // elapsed time, 4 of amber time and 8 of stop times make 85.
    ASSERT_EQ(d.ToWire(b.data(), b.size()), 85u);
    EXPECT_EQ(I32(b, 0), 0x01020304);  // frame 17
    EXPECT_EQ(b[4], 1);                // frame 21
    EXPECT_EQ(U16(b, 5), 2);           // frame 22
    ExpectTimestamps(b, 2);            // frame 24: the third pair is zero
    EXPECT_EQ(U16(b, 31), 0x0304);     // frame 48
    EXPECT_EQ(U16(b, 33), 0x0506);     // frame 50
    EXPECT_EQ(U32(b, 35), 0x31323334u);
    EXPECT_EQ(U32(b, 39), 0x41424344u);
    EXPECT_EQ(U32(b, 43), 0x51525354u);
    EXPECT_EQ(U32(b, 47), 0x61626364u);
    EXPECT_EQ(U32(b, 51), 0x71727374u);  // frame 68
    EXPECT_EQ(b[55], 25);                // frame 72
    EXPECT_EQ(I32(b, 56), 0x0A0B0C0D);   // frame 73
    EXPECT_EQ(b[60], 4);                 // frame 77
    EXPECT_EQ(I32(b, 61), 0x0B111213);   // frame 78
    EXPECT_EQ(I32(b, 65), 0x0C212223);   // frame 82
    EXPECT_EQ(I32(b, 69), 0x0D313233);   // frame 86
    EXPECT_EQ(I32(b, 73), 0x0E414243);   // frame 90
    EXPECT_EQ(I32(b, 77), 0x0F515253);   // frame 94
    EXPECT_EQ(I32(b, 81), 0x1A616263);   // frame 98
}

TEST(IncidenceRecord, Version1DropsTheStopTimesAndVersion0TheVideo)
{
    // Five images are more than the three pairs the layout has room for, so the pairs must stop at
    // three.
    const CIncidenceData d = Sample(5);
    Bytes v2(85, 0), v1(77, 0xEE), v0(48, 0xEE);
    d.ToWire(v2.data(), v2.size());
    ASSERT_EQ(d.ToWireVersion(v1.data(), v1.size(), 1), 77u);  // a 96-byte frame
    // The stop times are the last 8 bytes of version 2, so version 1 is simply its first 77 bytes.
    EXPECT_EQ(v1, Bytes(v2.begin(), v2.begin() + 77));
    ASSERT_EQ(d.ToWireVersion(v0.data(), v0.size(), 0), 48u);  // a 67-byte frame
    // The versions share bytes 0 to 30. Version 0 then leaves out the 25 video bytes, which brings
    // the detector id from 56 to 31, and it also ends before the amber time: 31 + 17 = 48.
    EXPECT_EQ(Bytes(v0.begin(), v0.begin() + 31), Bytes(v2.begin(), v2.begin() + 31));
    ExpectTimestamps(v0, 3);
    EXPECT_EQ(I32(v0, 31), 0x0A0B0C0D);  // DetectorId at frame 48
    EXPECT_EQ(v0[35], 4);                // DetectorType at frame 52
    EXPECT_EQ(I32(v0, 36), 0x0B111213);  // Speed at frame 53
    EXPECT_EQ(I32(v0, 40), 0x0C212223);  // DelayTime at frame 57
    EXPECT_EQ(I32(v0, 44), 0x0D313233);  // ElapsedTime at frame 61

    Bytes converted(48, 0);
    // Converting the bytes must give the same result as writing the record directly in the lower
    // version, or a downgraded message would differ from a newly built one.
    ASSERT_TRUE(IncidenceWireV1ToV0(v1.data(), v1.size(), converted.data(), converted.size()));
    EXPECT_EQ(converted, v0);
    Bytes down(77, 0);
    ASSERT_TRUE(IncidenceWireV2ToV1(v2.data(), v2.size(), down.data(), down.size()));
    EXPECT_EQ(down, v1);
}

TEST(IncidenceRecord, OlderVersionsReadBackWithTheMissingFieldsZero)
{
    const CIncidenceData d = Sample(3);
    for (int version = 0; version <= 2; ++version) {
        // 48, 77 or 85 bytes. The buffer has exactly the size of the version, and the next line
        // expects all of it to be used.
        Bytes b(CIncidenceData::GetWireSize(version), 0);
        ASSERT_EQ(d.ToWireVersion(b.data(), b.size(), version), b.size());
        CIncidenceData back;
        ASSERT_TRUE(back.FromWireVersion(b.data(), b.size(), version, 5)) << version;
        CIncidenceData expected = Sample(3);
        // The losses add up: version 0 lacks the stop times as well as the amber time and the
        // video, so it passes through both conditions.
        if (version <= 1) {
            expected.SetMaxStopTime(0);
            expected.SetTotalStoppedTime(0);
        }
        if (version == 0) {
            expected.SetAmberLightTime(0);
            // Zeros and not the start values of a new record, whose width and height are -1.
            expected.SetVideoInfo(SVideoInfo{0, 0, 0, 0, 0, 0, 0, 0});
        }
        EXPECT_EQ(back, expected) << "version " << version;
    }
}

TEST(IncidenceRecord, UpgradesMoveTheDetectorFieldsBack)
{
    const CIncidenceData d = Sample(1);
    // The target starts as 0xEE, so the zeros expected below must have been written by the
    // converter.
    Bytes v0(48, 0), v1(77, 0), v2(85, 0xEE);
    d.ToWireVersion(v0.data(), v0.size(), 0);
    d.ToWireVersion(v1.data(), v1.size(), 1);
    ASSERT_TRUE(IncidenceWireV0ToV2(v0.data(), v0.size(), v2.data(), v2.size()));
    EXPECT_EQ(I32(v2, 56), 0x0A0B0C0D);
    EXPECT_EQ(v2[60], 4);
    EXPECT_EQ(I32(v2, 69), 0x0D313233);
    // The gap where the video goes, bytes 31 to 55. The detector fields have moved back by those
    // 25 bytes.
    EXPECT_EQ(Bytes(v2.begin() + 31, v2.begin() + 56), Bytes(25, 0));
    // Amber time and the two stop times, three 4-byte fields that version 0 does not carry.
    EXPECT_EQ(Bytes(v2.begin() + 73, v2.end()), Bytes(12, 0));
    ASSERT_TRUE(IncidenceWireV1ToV2(v1.data(), v1.size(), v2.data(), v2.size()));
    EXPECT_EQ(Bytes(v2.begin(), v2.begin() + 77), v1);
    EXPECT_EQ(Bytes(v2.begin() + 77, v2.end()), Bytes(8, 0));
    // One byte short of the target size 85. The three calls after it shorten the source by one
    // byte instead: 47 of 48, 84 of 85 and 76 of 77.
    Bytes small(84, 0xEE);
    EXPECT_FALSE(IncidenceWireV1ToV2(v1.data(), v1.size(), small.data(), small.size()));
    EXPECT_FALSE(IncidenceWireV0ToV2(v0.data(), 47, v2.data(), v2.size()));
    EXPECT_FALSE(IncidenceWireV2ToV1(v2.data(), 84, v1.data(), v1.size()));
    EXPECT_FALSE(IncidenceWireV1ToV0(v1.data(), 76, v0.data(), v0.size()));
    // A refused conversion must not have written anything into the target.
    EXPECT_EQ(small, Bytes(84, 0xEE));
}

TEST(IncidenceRecord, ReadingKeepsAtMostThreeTimestamps)
{
    const CIncidenceData d = Sample(3);
    Bytes b(85, 0);
    d.ToWire(b.data(), b.size());
    // The low byte of the 2-byte image count, which was 3.
    b[5] = 9;  // nine images announced
    CIncidenceData back;
    ASSERT_TRUE(back.FromWire(b.data(), b.size(), 5));
    // The announced count is kept as it came, so it can be larger than the number of time stamps
    // held. Code that loops up to the count gets zeros beyond slot 2.
    EXPECT_EQ(back.GetImagesCount(), 9);
    // Starting from 1 shows that the zeros further down are written by the call and are not just
    // left over.
    uint32_t seconds = 1, micro = 1;
    back.GetImageTimestamp(2, seconds, micro);
    EXPECT_EQ(seconds, 0x10000200u);
    back.GetImageTimestamp(3, seconds, micro);
    EXPECT_EQ(seconds, 0u);
    EXPECT_EQ(micro, 0u);
    seconds = micro = 1;
    back.GetImageTimestamp(-1, seconds, micro);
    EXPECT_EQ(seconds, 0u);
    EXPECT_EQ(micro, 0u);
    // The same record is read again while it still holds three pairs, and the bytes of pair 1 are
    // still in the buffer. The zero below shows that neither the old value nor the unannounced
    // bytes survive.
    b[5] = 1;  // one image: the other pairs are not taken
    ASSERT_TRUE(back.FromWire(b.data(), b.size(), 5));
    back.GetImageTimestamp(1, seconds, micro);
    EXPECT_EQ(seconds, 0u);
}

TEST(IncidenceRecord, NewIncidenceHoldsItsStartValues)
{
    const CIncidenceData d;
    EXPECT_EQ(d.GetSpeed(), -1);
    const SVideoInfo video = d.GetVideoInfo();
    EXPECT_EQ(video.Width, -1);
    EXPECT_EQ(video.Height, -1);
    EXPECT_EQ(video.StartSeconds, 0u);
    EXPECT_EQ(video.Duration, 0u);
    EXPECT_EQ(video.Framerate, 0);
    EXPECT_EQ(d.GetDelayTime(), 0);
    EXPECT_EQ(d.GetTotalStoppedTime(), 0);
    // The image slots run from 0 to 3, one more than there are time stamp pairs; an unused slot
    // has number -1 and an empty text.
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(d.GetImageNumber(slot), -1);
        EXPECT_EQ(d.GetImageText(slot).GetLength(), 0);
    }
    uint32_t seconds = 1, micro = 1;
    d.GetImageTimestamp(0, seconds, micro);
    EXPECT_EQ(seconds, 0u);
}

TEST(IncidenceRecord, ShortBuffersAndBadVersionsAreRefused)
{
    const CIncidenceData d = Sample(2);
    for (int version = 0; version <= 2; ++version) {
        const size_t size = CIncidenceData::GetWireSize(version);
        // One byte less than the version needs, allocated at exactly that size, so each version is
        // tested at its own limit.
        std::unique_ptr<uint8_t[]> small(new uint8_t[size - 1]());
        EXPECT_EQ(d.ToWireVersion(small.get(), size - 1, version), 0u);
        CIncidenceData back;
        EXPECT_FALSE(back.FromWireVersion(small.get(), size - 1, version, 5));
        EXPECT_EQ(back, CIncidenceData());
    }
    // 100 bytes would hold any of the three layouts, so the refusals below come from version 3
    // being unknown and not from the size.
    Bytes b(100, 0);
    EXPECT_EQ(d.ToWireVersion(b.data(), b.size(), 3), 0u);
    CIncidenceData back;
    EXPECT_FALSE(back.FromWireVersion(b.data(), b.size(), 3, 5));
    // An unknown version has size 0, so a caller that sizes its buffer with GetWireSize has to
    // test for that value.
    EXPECT_EQ(CIncidenceData::GetWireSize(3), 0u);
}

TEST(IncidenceTypeWords, EveryTypeHasItsWordAndBack)
{
    EXPECT_STREQ(CIncidenceData::GetTypeWord(CIncidenceData::kTypeRedLight), "RED_LIGHT_VIOLATION");
    EXPECT_STREQ(CIncidenceData::GetTypeWord(CIncidenceData::kTypeStoppedCar), "STOPPED_CAR_VIOLATION");
    EXPECT_EQ(CIncidenceData::GetTypeOfWord("RED_LIGHT_VIOLATION"), CIncidenceData::kTypeRedLight);
    EXPECT_EQ(CIncidenceData::GetTypeOfWord("STOPPED_CAR_VIOLATION"), CIncidenceData::kTypeStoppedCar);
    // Neighbours of the two valid types 1 and 2, and a negative one; they give a null pointer, so
    // the result must be tested before it is used as a string.
    for (int32_t type : {0, 3, -1})
        EXPECT_EQ(CIncidenceData::GetTypeWord(type), nullptr) << type;
    // The match is exact: a shortened word, other letter case, an empty word and a trailing space
    // all give 0, the value that stands for no type.
    for (const char* word : {"RED_LIGHT", "red_light_violation", "", "STOPPED_CAR_VIOLATION "})
        EXPECT_EQ(CIncidenceData::GetTypeOfWord(word), 0) << '"' << word << '"';
    // A null word is accepted and treated like an unknown one.
    EXPECT_EQ(CIncidenceData::GetTypeOfWord(nullptr), 0);
}

}  // namespace
