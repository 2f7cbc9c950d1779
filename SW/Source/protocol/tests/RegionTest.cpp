// Regions and loops: packed points, the wire form, the quarter-scale conversions, CheckRegion with its
// log lines, and the Dumps.
#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "CLoopData.h"
#include "CRegion.h"
#include "TestSupport.h"
#include "aLog.h"

using namespace testsupport;

namespace {

// Wire region written here, apart from the code under test: x1, y1, x2, y2, x3, y3, x4, y4.
std::vector<uint8_t> Wire(std::vector<uint32_t> c)
{
    // Each value is stored low byte first, so 0x0102 becomes 02 01 and eight coordinates make 16
    // bytes. The casts drop everything above bit 15, so callers have to pass values up to 65535 if
    // they want them kept.
    std::vector<uint8_t> w;
    for (uint32_t v : c) {
        w.push_back(static_cast<uint8_t>(v));
        w.push_back(static_cast<uint8_t>(v >> 8));
    }
    return w;
}

// Undoes Wire: 02 01 becomes 0x0102 again. Testing i + 1 against the size, rather than i against
// size - 1, keeps an empty vector from wrapping the unsigned bound and ignores an odd last byte.
std::vector<uint32_t> Coordinates(const std::vector<uint8_t>& w)
{
    std::vector<uint32_t> c;
    for (size_t i = 0; i + 1 < w.size(); i += 2)
        c.push_back(static_cast<uint32_t>(w[i] | (w[i + 1] << 8)));
    return c;
}

// Each constructor argument is x + 65536 * y, so the first one is 10 + 1310720 = 1310730. All
// eight coordinates differ, which makes a swapped half or a swapped point show up.
TEST(Region, PackedPointsHoldXInTheLowAndYInTheHighHalf)
{
    CRegion r(10u + 65536u * 20u, 30u + 65536u * 40u, 50u + 65536u * 60u, 70u + 65536u * 80u);
    EXPECT_EQ(r.GetX1(), 10);
    EXPECT_EQ(r.GetY1(), 20);
    EXPECT_EQ(r.GetX2(), 30);
    EXPECT_EQ(r.GetY2(), 40);
    EXPECT_EQ(r.GetX3(), 50);
    EXPECT_EQ(r.GetY3(), 60);
    EXPECT_EQ(r.GetX4(), 70);
    EXPECT_EQ(r.GetY4(), 80);
    EXPECT_TRUE(CRegion().IsEmpty());
    EXPECT_FALSE(r.IsEmpty());
}

TEST(Region, WireFormIsFourPointsOfTwoLittleEndianU16)
{
    // All sixteen bytes are different, so a byte or coordinate written in the wrong place cannot
    // go unnoticed.
    CRegion r(0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0x0D0E, 0x0F10);
    uint8_t w[16];
    ASSERT_TRUE(r.ToWire(w, sizeof w));
    EXPECT_EQ(std::vector<uint8_t>(w, w + 16),
              (std::vector<uint8_t>{0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09, 0x0C, 0x0B, 0x0E, 0x0D,
                                    0x10, 0x0F}));
    // Reading starts from an empty region, so the equality below can only come from the bytes.
    CRegion back;
    ASSERT_TRUE(back.FromWire(w, sizeof w));
    EXPECT_EQ(back, r);
}

TEST(Region, WritingCutsCoordinatesToTheirLow16Bits)
{
    // As 16-bit values, -1 is 0xFFFF = 65535 and 65543 - 65536 = 7. ToWire reports success here:
    // cutting is not treated as an error.
    CRegion r(-1, 65536 + 7, 0, 0, 0, 0, 0, 0);
    uint8_t w[16];
    ASSERT_TRUE(r.ToWire(w, sizeof w));
    EXPECT_EQ(Coordinates(std::vector<uint8_t>(w, w + 16)), (std::vector<uint32_t>{65535, 7, 0, 0, 0, 0, 0, 0}));
}

TEST(Region, ShortBuffersAreRefusedAndLeaveTheRegionUnchanged)
{
    CRegion r(1, 2, 3, 4, 5, 6, 7, 8);
    // One byte less than the sixteen a region needs. The 0xFF filling exposes a partial read,
    // which would put 65535 into a coordinate, as well as a partial write, which would replace
    // filler bytes.
    std::vector<uint8_t> w(15, 0xFF);
    EXPECT_FALSE(r.FromWire(w.data(), w.size()));
    EXPECT_EQ(r, CRegion(1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_FALSE(r.ToWire(w.data(), w.size()));
    EXPECT_EQ(w, std::vector<uint8_t>(15, 0xFF));
    // A null pointer is refused even when the length given with it would be enough.
    EXPECT_FALSE(r.FromWire(nullptr, 16));
}

TEST(Region, QuarterScaleDividesTruncatingAndMultipliesBack)
{
    // The remainders are dropped: 101 / 4 = 25, 25 / 4 = 6, 3 / 4 = 0 and 16383 / 4 = 4095.
    const std::vector<uint8_t> full = Wire({101, 100, 25, 3, 65535, 16383, 4, 0});
    uint8_t quarter[16];
    ASSERT_TRUE(RegionToQuarterScale(full.data(), full.size(), quarter, sizeof quarter));
    EXPECT_EQ(Coordinates(std::vector<uint8_t>(quarter, quarter + 16)),
              (std::vector<uint32_t>{25, 25, 6, 0, 16383, 4095, 1, 0}));
    // What the division dropped does not return: 101 comes back as 100, 25 as 24 and 3 as 0. The
    // largest quarter value, 16383, gives 65532, which still fits 16 bits.
    uint8_t back[16];
    ASSERT_TRUE(RegionFromQuarterScale(quarter, sizeof quarter, back, sizeof back));
    EXPECT_EQ(Coordinates(std::vector<uint8_t>(back, back + 16)),
              (std::vector<uint32_t>{100, 100, 24, 0, 65532, 16380, 4, 0}));
}

TEST(Region, QuarterScaleCoordinateThatWouldWrapIsRefused)
{
    CapturedLog log;
    // 16384 * 4 = 65536 is one more than 16 bits hold and would wrap to 0. One such coordinate
    // refuses the whole region, although the other seven could be scaled.
    const std::vector<uint8_t> quarter = Wire({16384, 10, 10, 10, 10, 10, 10, 10});
    std::vector<uint8_t> out(16, 0xAA);
    EXPECT_FALSE(RegionFromQuarterScale(quarter.data(), quarter.size(), out.data(), out.size()));
    // The output must be untouched after a refusal, so nothing may be written before a bad
    // coordinate is found.
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0xAA));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, aLog::LevelError);
}

// One row of the table below: a region, the verdict expected from CheckRegion and the log line
// that goes with it.
struct CheckCase {
    const char* name;
    std::vector<uint32_t> coordinates;  // x1, y1, x2, y2, x3, y3, x4, y4
    bool accepted;
    const char* line;  // the Error line, or null
};

// Test names in CTest show the case, not the bytes of the structure.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Carries only the parameter type; the log is captured anew inside the test body, so no row sees
// the lines of another.
class CheckRegionCases : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckRegionCases, AcceptsOrLogsTheFirstFailingCondition)
{
    const CheckCase& c = GetParam();
    CapturedLog log;
    const std::vector<uint8_t> w = Wire(c.coordinates);
    EXPECT_EQ(CheckRegion(w.data(), w.size()), c.accepted);
    // An accepted region must log nothing. A refused one must log exactly one line, so checking
    // has to stop at the first condition that fails.
    if (c.line == nullptr) {
        EXPECT_TRUE(log.lines.empty());
    } else {
        // This has to be an ASSERT: with an empty log the next lines would index past its end.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0].first, aLog::LevelError);
        EXPECT_EQ(log.lines[0].second, c.line);
    }
}

// z(A, B, C) is the cross product of B - A and C - A. The first condition takes P1, P2, P3:
// "Square" gives 100 * 100 - 0 * 100 = 10000, "SquareReversed" gives 100 * -100 = -10000, and
// three points on one line give 0, which is refused as well. The image spans x 0 to 2559 and y 0
// to 1919, so 2560 and 1920 are the first values outside. Log texts are compared character by
// character, so any change of wording or spelling in CheckRegion fails here.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckRegionCases,
    ::testing::Values(
        CheckCase{"Square", {100, 100, 200, 100, 200, 200, 100, 200}, true, nullptr},
        CheckCase{"SquareReversed",
                  {100, 200, 200, 200, 200, 100, 100, 100},
                  false,
                  "Check error: Incorrect \"Region\" values:(100,200);(200,200);(200,100);(100,100) (first condition z "
                  ">= 0)"},
        CheckCase{"Crossing",
                  {100, 100, 200, 200, 200, 100, 100, 200},
                  false,
                  "Check error: Incorrect \"Region\" values:(100,100);(200,200);(200,100);(100,200) (first condition z "
                  ">= 0)"},
        // P4 lies on the wrong side of P1-P2: z(P1, P2, P4) = 100 * -50 = -5000.
        CheckCase{"SecondConditionCarriesTheNegatedZ",
                  {100, 100, 200, 100, 200, 200, 150, 50},
                  false,
                  "Check error: Incorrect \"Region\" values:(100,100);(200,100);(200,200);(150,50) (second condition z "
                  "(5000) >= 0)"},
        // Concave at P3: z(P2, P3, P4) = (-80)(100) - (20)(-100) = -6000.
        CheckCase{"ConcaveAtThirdPoint",
                  {100, 100, 200, 100, 120, 120, 100, 200},
                  false,
                  "Check error: Incorrect \"Region\" values:(100,100);(200,100);(120,120);(100,200) (third condition z "
                  "(6000) >= 0)"},
        // P4 on the line P1-P3: z(P1, P3, P4) = 0.
        CheckCase{"ConcaveAtFourthPoint",
                  {100, 100, 200, 100, 200, 200, 180, 180},
                  false,
                  "Check error: Incorrect \"Region\" values:(100,100);(200,100);(200,200);(180,180) (fourth condition z "
                  "(0) >= 0)"},
        CheckCase{"ThreePointsOnOneLine",
                  {100, 100, 150, 100, 200, 100, 100, 200},
                  false,
                  "Check error: Incorrect \"Region\" values:(100,100);(150,100);(200,100);(100,200) (first condition z "
                  ">= 0)"},
        CheckCase{"XOf2560",
                  {100, 100, 2560, 100, 2560, 200, 100, 200},
                  false,
                  "Check error: Incorrect \"Region\" values:(100,100);(2560,100);(2560,200);(100,200) (one o more "
                  "points are not inside the image)"},
        CheckCase{"YOf1920",
                  {100, 100, 200, 100, 200, 1920, 100, 1920},
                  false,
                  "Check error: Incorrect \"Region\" values:(100,100);(200,100);(200,1920);(100,1920) (one o more "
                  "points are not inside the image)"},
        CheckCase{"LargestInsideImage", {0, 0, 2559, 0, 2559, 1919, 0, 1919}, true, nullptr},
        // Cross products of 65535 x 65535 overflow 32 bits; computed in 64 bits the square passes the four
        // turning tests and fails only the image test.
        CheckCase{"HugeSquareFailsOnlyTheImageTest",
                  {0, 0, 65535, 0, 65535, 65535, 0, 65535},
                  false,
                  "Check error: Incorrect \"Region\" values:(0,0);(65535,0);(65535,65535);(0,65535) (one o more "
                  "points are not inside the image)"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(CheckRegion, ChecksACRegionThroughItsWireForm)
{
    CapturedLog log;
    EXPECT_TRUE(CheckRegion(CRegion(100, 100, 200, 100, 200, 200, 100, 200)));
    // Four points at the origin have cross products of 0, so an empty region does not pass. Its
    // refusal is the single line counted below; the accepted region adds none.
    EXPECT_FALSE(CheckRegion(CRegion()));
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(CheckRegion, RegionCoordinateBeyond16BitsIsNotCutIntoTheImage)
{
    CapturedLog log;
    // 65636 would be cut to 100 on the wire and pass.
    EXPECT_FALSE(CheckRegion(CRegion(100, 100, 65636, 100, 200, 200, 100, 200)));
    ASSERT_EQ(log.lines.size(), 1u);
    // The line must show 65636 as it was given, not the 100 left after cutting to 16 bits.
    EXPECT_EQ(log.lines[0].second, "Check error: Incorrect \"Region\" values:(100,100);(65636,100);(200,200);(100,200) "
                                   "(one o more points are not inside the image)");
    EXPECT_FALSE(CheckRegion(CRegion(-4, 100, 200, 100, 200, 200, 100, 200)));
}

TEST(CheckRegion, ShortWireRegionIsRefusedWithALogLine)
{
    CapturedLog log;
    const std::vector<uint8_t> w(15, 1);
    // Both refusals happen before any point can be printed, yet each must leave its own line,
    // which makes two in all.
    EXPECT_FALSE(CheckRegion(w.data(), w.size()));
    EXPECT_FALSE(CheckRegion(nullptr, 16));
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(RegionDump, PrintsEachPointOnItsOwnLine)
{
    // Capturing has to begin before Dump writes and end with GetCapturedStdout, which also gives
    // standard output back.
    testing::internal::CaptureStdout();
    CRegion(1, 2, 3, 4, 5, 6, 7, 8).Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CRegion::Dump() BEGIN ...\nX1=1;Y1=2\nX2=3;Y2=4\nX3=5;Y3=6\nX4=7;Y4=8\nCRegion::Dump() END\n\n");
}

TEST(Loop, NewLoopHasNoRegionAndAnAllZeroWireRegionMeansNone)
{
    CLoopData loop;
    EXPECT_EQ(loop.GetRegion(), nullptr);
    EXPECT_FALSE(loop.HasRegion());
    const std::vector<uint8_t> zero(16, 0);
    // Sixteen zero bytes are valid input: the call succeeds and the loop simply has no region
    // afterwards.
    ASSERT_TRUE(loop.FromWire(zero.data(), zero.size()));
    EXPECT_EQ(loop.GetRegion(), nullptr);
    loop.SetRegion(CRegion());
    EXPECT_FALSE(loop.HasRegion());  // an empty region is no region
    const std::vector<uint8_t> w = Wire({1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_TRUE(loop.FromWire(w.data(), w.size()));
    ASSERT_NE(loop.GetRegion(), nullptr);
    EXPECT_TRUE(loop.HasRegion());
    EXPECT_EQ(*loop.GetRegion(), CRegion(1, 2, 3, 4, 5, 6, 7, 8));
    // The buffer starts uninitialised, so the comparison holds only if a loop without a region
    // writes all sixteen zero bytes.
    uint8_t out[16];
    CLoopData none;
    ASSERT_TRUE(none.ToWire(out, sizeof out));
    EXPECT_EQ(std::vector<uint8_t>(out, out + 16), zero);
}

TEST(Loop, CopiesOwnTheirRegion)
{
    CLoopData a;
    a.SetRegion(CRegion(1, 2, 3, 4, 5, 6, 7, 8));
    CLoopData b(a);
    // GetRegion hands out the loop's own region, so this changes a in place. With a shared region
    // b would now read 99 instead of 1.
    a.GetRegion()->SetX1(99);
    EXPECT_EQ(b.GetRegion()->GetX1(), 1);
    // Assignment has to replace the region b already holds with a new copy: the value follows a,
    // the pointer must not.
    b = a;
    EXPECT_EQ(b.GetRegion()->GetX1(), 99);
    EXPECT_NE(b.GetRegion(), a.GetRegion());
}

// The region's text is nested unchanged, including the blank line after its END, before the loop
// prints its own END.
TEST(LoopDump, FramesTheRegionDump)
{
    CLoopData loop;
    loop.SetRegion(CRegion(1, 2, 3, 4, 5, 6, 7, 8));
    testing::internal::CaptureStdout();
    loop.Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CLoopData::Dump() BEGIN ...\nCRegion::Dump() BEGIN ...\nX1=1;Y1=2\nX2=3;Y2=4\nX3=5;Y3=6\nX4=7;Y4=8\n"
              "CRegion::Dump() END\n\nCLoopData::Dump() END\n\n");
}

}  // namespace
