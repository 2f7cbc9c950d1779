// Numeric routines: the region warp against an independent double-precision homography, and the
// statistics and percentages against hand calculations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "CRegion.h"
#include "DetectionFixtures.h"
#include "DetectionMath.h"

namespace {

// Keeps the order of the arguments, which matters where results are compared position by position.
aList<int32_t> List(std::initializer_list<int32_t> values)
{
    aList<int32_t> list;
    for (int32_t v : values)
        list.AddTail(v);
    return list;
}

// Copies the list into a standard vector, which the test macros can compare and print.
std::vector<int32_t> Vector(const aList<int32_t>& list)
{
    std::vector<int32_t> out;
    for (int32_t v : list)
        out.push_back(v);
    return out;
}

// The homography taking the unit square's corners (0,0), (1,0), (1,1), (0,1) to four points, from
// the 8 x 8 linear system solved by Gaussian elimination with partial pivoting.
struct ExactHomography {
    // The coefficients are stored row by row. The last is fixed at 1, which leaves eight unknowns
    // for the eight equations that four points give.
    double h[9];
    ExactHomography(const double x[4], const double y[4])
    {
        const double u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        double a[8][9] = {};
        for (int i = 0; i < 4; ++i) {
            double* r1 = a[2 * i];
            double* r2 = a[2 * i + 1];
            // Multiplying x = (h0 u + h1 v + h2) / (h6 u + h7 v + 1) by its denominator makes it
            // linear in h, with x on the right-hand side in column 8. The next row does the same
            // for y. Corner (0,0) reduces to h2 = x[0] and h5 = y[0].
            r1[0] = u[i]; r1[1] = v[i]; r1[2] = 1; r1[6] = -u[i] * x[i]; r1[7] = -v[i] * x[i]; r1[8] = x[i];
            r2[3] = u[i]; r2[4] = v[i]; r2[5] = 1; r2[6] = -u[i] * y[i]; r2[7] = -v[i] * y[i]; r2[8] = y[i];
        }
        for (int c = 0; c < 8; ++c) {
            // The row exchange is required, not just more accurate: a[0][0] is u[0], which is 0,
            // so the first column would divide by zero. Row 2, from corner (1,0), is swapped in
            // instead.
            int pivot = c;
            for (int r = c + 1; r < 8; ++r)
                if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
            for (int k = 0; k < 9; ++k) std::swap(a[c][k], a[pivot][k]);
            // Rows above the pivot are cleared as well as those below, so the matrix ends up
            // diagonal and no back substitution is needed.
            for (int r = 0; r < 8; ++r) {
                if (r == c) continue;
                // The factor is taken before the inner loop because that loop overwrites a[r][c]
                // in its first step. Columns left of c are already zero in the pivot row and can
                // be left out.
                const double f = a[r][c] / a[c][c];
                for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
            }
        }
        for (int i = 0; i < 8; ++i) h[i] = a[i][8] / a[i][i];
        h[8] = 1;
    }
    void Map(double u, double v, double& x, double& y) const
    {
        // This divisor carries the perspective. For a parallelogram h[6] and h[7] are 0, so it
        // stays 1 and the map is affine.
        const double w = h[6] * u + h[7] * v + h[8];
        x = (h[0] * u + h[1] * v + h[2]) / w;
        y = (h[3] * u + h[4] * v + h[5]) / w;
    }
};

// Checks a warped band against the exact map of the same (perturbed) region, clamped as the
// routine clamps, within 2 pixels.
void ExpectWarpMatches(const SQuad& region, int16_t row0, int16_t row1)
{
    // Neighbouring points with an equal coordinate are moved one pixel apart, and later
    // comparisons see earlier moves, so the order counts. For x {100, 500, 500, 100} and y {400,
    // 400, 100, 100} the result is x {100, 501, 500, 101} and y {401, 400, 101, 100}.
    SQuad separated = region;
    if (separated.x[0] == separated.x[1]) separated.x[0] += 1;
    if (separated.x[2] == separated.x[3]) separated.x[2] += 1;
    if (separated.x[1] == separated.x[2]) separated.x[1] += 1;
    if (separated.x[3] == separated.x[0]) separated.x[3] += 1;
    if (separated.y[0] == separated.y[1]) separated.y[0] += 1;
    if (separated.y[2] == separated.y[3]) separated.y[2] += 1;
    if (separated.y[1] == separated.y[2]) separated.y[1] += 1;
    if (separated.y[3] == separated.y[0]) separated.y[3] += 1;
    double xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = separated.x[i];
        ys[i] = separated.y[i];
    }
    ExactHomography exact(xs, ys);
    SQuad out = {};
    // The routine gets the untouched region; only the reference map is built from the separated
    // points. The band is given in the units of the 0 to 100 source rectangle, hence the division
    // by 100 below.
    ASSERT_TRUE(WarpRegion(region, SWarpRect{0, 0, 100, 100}, SWarpRect{0, row0, 100, row1}, out));
    const double us[4] = {0, 1, 1, 0};
    const double vs[4] = {row0 / 100.0, row0 / 100.0, row1 / 100.0, row1 / 100.0};
    // The limits come from the original region, not the separated one, so a reference x of 501 is
    // clamped back to 500 before comparison.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (int i = 0; i < 4; ++i) {
        minX = std::min(minX, double(region.x[i])); maxX = std::max(maxX, double(region.x[i]));
        minY = std::min(minY, double(region.y[i])); maxY = std::max(maxY, double(region.y[i]));
    }
    for (int i = 0; i < 4; ++i) {
        double x, y;
        exact.Map(us[i], vs[i], x, y);
        x = std::min(std::max(x, minX), maxX);
        y = std::min(std::max(y, minY), maxY);
        EXPECT_NEAR(out.x[i], x, 2.0) << "point " << i + 1 << " rows " << row0 << "-" << row1;
        EXPECT_NEAR(out.y[i], y, 2.0) << "point " << i + 1 << " rows " << row0 << "-" << row1;
    }
}

}  // namespace

TEST(WarpRegion, RectangleBandsMatchExactHomography)
{
    // Points 1 and 2 lie at y 400 and points 3 and 4 at y 100, so row 0 is the edge at y 400 and
    // rising rows mean falling y. Equal neighbours on both axes bring the one-pixel separation
    // into play.
    const SQuad rectangle = {{100, 500, 500, 100}, {400, 400, 100, 100}};
    for (int16_t row = 0; row < 100; row += 20)
        ExpectWarpMatches(rectangle, row, static_cast<int16_t>(row + 20));
    // Bands of unequal height, one touching each end of the region, complete the five equal ones.
    ExpectWarpMatches(rectangle, 42, 100);
    ExpectWarpMatches(rectangle, 0, 58);
}

TEST(WarpRegion, PerspectiveTrapezoidBandsMatchExactHomography)
{
    // The region is 240 wide at y 400 but only 80 at y 100, so equally spaced rows do not land at
    // equal distances in the image, and a plain linear interpolation would miss.
    const SQuad trapezoid = {{200, 440, 360, 280}, {400, 400, 100, 100}};
    for (int16_t row = 0; row < 100; row += 20)
        ExpectWarpMatches(trapezoid, row, static_cast<int16_t>(row + 20));
    ExpectWarpMatches(trapezoid, 42, 100);
}

TEST(WarpRegion, GeneralQuadrilateralsAndSubRectanglesMatchExactHomography)
{
    // Convex quadrilaterals with no two sides parallel, and sub-rectangles anywhere in the square:
    // both perspective terms and both axes of the map are exercised.
    std::mt19937 random(2026);
    for (int round = 0; round < 300; ++round) {
        // Gives -80 to 80. The cast comes before the subtraction because the generator returns an
        // unsigned number, which would wrap below zero.
        const auto jitter = [&random]() { return static_cast<int32_t>(random() % 161) - 80; };
        // Even at full jitter, points 1 and 4 stay at x 260 or less and points 2 and 3 at 380 or
        // more. Likewise y stays at 340 or more for points 1 and 2 and at 190 or less for the
        // others, so opposite sides never meet.
        const SQuad region = {{100 + jitter(), 540 + jitter(), 460 + jitter(), 180 + jitter()},
                              {440 + jitter(), 420 + jitter(), 90 + jitter(), 110 + jitter()}};
        const int16_t x0 = static_cast<int16_t>(random() % 90), y0 = static_cast<int16_t>(random() % 90);
        // The remainder is at most 99 - x0, so x1 runs from x0 + 1 to 100: never an empty
        // rectangle, never outside the source. For x0 = 89 that is 90 to 100.
        const int16_t x1 = static_cast<int16_t>(x0 + 1 + random() % (100 - x0));
        const int16_t y1 = static_cast<int16_t>(y0 + 1 + random() % (100 - y0));
        double xs[4], ys[4];
        for (int i = 0; i < 4; ++i) {
            xs[i] = region.x[i];
            ys[i] = region.y[i];
        }
        // The jitter keeps every coordinate distinct from its neighbours' in most rounds; skip the
        // others, whose perturbed points the rectangle tests cover.
        bool distinct = true;
        for (int i = 0; i < 4; ++i)
            distinct = distinct && region.x[i] != region.x[(i + 1) % 4] && region.y[i] != region.y[(i + 1) % 4];
        if (!distinct)
            continue;
        // No point has been separated here, so the raw corners can serve as the reference.
        ExactHomography exact(xs, ys);
        SQuad out = {};
        ASSERT_TRUE(WarpRegion(region, SWarpRect{0, 0, 100, 100}, SWarpRect{x0, y0, x1, y1}, out));
        const double us[4] = {x0 / 100.0, x1 / 100.0, x1 / 100.0, x0 / 100.0};
        const double vs[4] = {y0 / 100.0, y0 / 100.0, y1 / 100.0, y1 / 100.0};
        const double minX = std::min({xs[0], xs[1], xs[2], xs[3]}), maxX = std::max({xs[0], xs[1], xs[2], xs[3]});
        const double minY = std::min({ys[0], ys[1], ys[2], ys[3]}), maxY = std::max({ys[0], ys[1], ys[2], ys[3]});
        for (int i = 0; i < 4; ++i) {
            double x, y;
            exact.Map(us[i], vs[i], x, y);
            x = std::min(std::max(x, minX), maxX);
            y = std::min(std::max(y, minY), maxY);
            EXPECT_NEAR(out.x[i], x, 2.0) << "round " << round << " point " << i + 1;
            EXPECT_NEAR(out.y[i], y, 2.0) << "round " << round << " point " << i + 1;
        }
    }
}

TEST(WarpRegion, FortyTwoPercentLineOfRectangle)
{
    const SQuad rectangle = {{100, 500, 500, 100}, {400, 400, 100, 100}};
    SQuad out = {};
    // Row 42 lies 42 percent of the way from y 400 to y 100: 400 - 0.42 * 300 = 274. The far edge
    // stays at 100.
    ASSERT_TRUE(WarpRegion(rectangle, SWarpRect{0, 0, 100, 100}, SWarpRect{0, 42, 100, 100}, out));
    EXPECT_NEAR(out.y[0], 274, 2);
    EXPECT_NEAR(out.y[1], 274, 2);
    EXPECT_NEAR(out.y[2], 100, 1);
    EXPECT_NEAR(out.y[3], 100, 1);
    EXPECT_EQ(out.x[0], 100);
    EXPECT_EQ(out.x[1], 500);
}

TEST(WarpRegion, DegenerateRegionFailsCleanly)
{
    MemoryLog log;
    const SQuad zero = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    // Distinct starting values would reveal a write to the output on the failure path.
    SQuad out = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    EXPECT_FALSE(WarpRegion(zero, SWarpRect{0, 0, 100, 100}, SWarpRect{0, 0, 100, 20}, out));
    EXPECT_EQ(out.x[0], 1) << "out is left unchanged";
    EXPECT_TRUE(log.Contains("degenerate region"));
    // These neighbours all differ, so separating equal coordinates changes nothing. The region
    // must be rejected because its points lie on one line.
    const SQuad collinear = {{0, 10, 20, 30}, {0, 10, 20, 30}};
    EXPECT_FALSE(WarpRegion(collinear, SWarpRect{0, 0, 100, 100}, SWarpRect{0, 0, 100, 20}, out));
}

TEST(WarpRegion, CRegionOverloadKeepsPointOrder)
{
    // The constructor takes x and y of points 1 to 4 in turn. Rows 80 to 100 put point 1 at 400 -
    // 0.8 * 300 = 160, while points 3 and 4 keep their place. Swapped points would show at once.
    const CRegion region(100, 400, 500, 400, 500, 100, 100, 100);
    CRegion out;
    ASSERT_TRUE(WarpRegion(region, SWarpRect{0, 0, 100, 100}, SWarpRect{0, 80, 100, 100}, out));
    EXPECT_NEAR(out.GetY1(), 160, 2);
    EXPECT_NEAR(out.GetY4(), 100, 1);
    EXPECT_NEAR(out.GetX3(), 500, 1);
}

TEST(WarpRegion, SubRectangleOutsideSourceIsReportedAndStillMapped)
{
    MemoryLog log;
    const SQuad rectangle = {{100, 500, 500, 100}, {400, 400, 100, 100}};
    SQuad out = {};
    // Row 120 extrapolates to 400 - 1.2 * 300 = 40, which the clamp lifts to the region's lowest
    // y, 100. The assertion is only logged, so the call still returns true.
    EXPECT_TRUE(WarpRegion(rectangle, SWarpRect{0, 0, 100, 100}, SWarpRect{0, 90, 100, 120}, out));
    EXPECT_TRUE(log.Contains("ASSERT"));
    EXPECT_GE(out.y[2], 100) << "clamped into the region";
}

TEST(Statistics, HandCalculations)
{
    struct Case {
        std::initializer_list<int32_t> values;
        int32_t deviation, error, filtered;
    };
    // Results are truncated: sqrt(200 / 6) is 5.77 and gives 5. For {100, 102, 98, 300} the mean
    // is 150 and the squares add up to 30008, so the deviation is sqrt(30008 / 3) = 100 and the
    // error sqrt(30008 / 12) = 50. Dropping 300 leaves a mean of 100. A single value has error 0,
    // where n - 1 would be a zero divisor.
    const Case cases[] = {
        {{10, 20}, 15, 5, 15},           // fewer than 3 values: deviation is the mean
        {{10, 20, 30}, 10, 5, 20},       // sqrt(200 / 2); error sqrt(200 / 6)
        {{100, 102, 98, 300}, 100, 50, 100},  // 300 lies outside one deviation
        {{5}, 5, 0, 5},
        {{1, 3}, 2, 1, 2},
        {{-10, 10}, 0, 10, 0},
    };
    for (const Case& c : cases) {
        const aList<int32_t> list = List(c.values);
        EXPECT_EQ(StdDeviation(list), c.deviation) << ::testing::PrintToString(Vector(list));
        EXPECT_EQ(StdError(list), c.error) << ::testing::PrintToString(Vector(list));
        EXPECT_EQ(FilteredMean(list), c.filtered) << ::testing::PrintToString(Vector(list));
    }
}

TEST(Statistics, LargeValuesDoNotOverflow)
{
    aList<int32_t> list;
    // The sum, 1.5e12, does not fit 32 bits, and the squares add up to 2.5e20, beyond even 64
    // bits. Each value lies 500000000 from the mean, just inside the deviation of about 500250188,
    // so the filter drops none.
    for (int i = 0; i < 1000; ++i)
        list.AddTail(i % 2 == 0 ? 2000000000 : 1000000000);
    EXPECT_EQ(FilteredMean(list), 1500000000);
    EXPECT_EQ(StdError(list), 15819299);  // sqrt(250e18 * 1000 / (1000 * 999)) = 15819299.8
}

TEST(CalculatePercentValues, HandCalculations)
{
    struct Case {
        std::vector<int32_t> counts, expected;
    };
    // Shares are cut to whole percents and the missing points are then handed out from the front.
    // Six equal counts give 16 each, 96 in all, so the first four become 17.
    const Case cases[] = {
        {{1, 1, 1}, {34, 33, 33}},
        {{2, 1}, {67, 33}},
        {{0, 5}, {0, 100}},
        {{1, 2, 0, 1}, {25, 50, 0, 25}},
        {{1, 1, 1, 1, 1, 1}, {17, 17, 17, 17, 16, 16}},
        {{100, 1}, {99, 0}},  // no decimal qualifies: the point is lost, as logged
    };
    for (const Case& c : cases) {
        aList<int32_t> counts, out;
        for (int32_t v : c.counts) counts.AddTail(v);
        CalculatePercentValues(counts, out);
        EXPECT_EQ(Vector(out), c.expected) << ::testing::PrintToString(c.counts);
    }
}

TEST(CalculatePercentValues, LostPointIsLogged)
{
    MemoryLog log;
    aList<int32_t> out;
    CalculatePercentValues(List({100, 1}), out);
    EXPECT_TRUE(log.Contains("CalculateValues handle DECIMALS NOT FOUND"));
    EXPECT_TRUE(log.Contains("CalculatePercentValues2.1 totalPercent:99 count(dec:2 per:2)"));
}

TEST(CalculatePercentValues, ZeroSumAppendsNothing)
{
    aList<int32_t> out;
    // A zero total has no shares and would be a zero divisor. Callers must accept an empty result
    // instead of one entry per count.
    CalculatePercentValues(List({0, 0, 0}), out);
    EXPECT_EQ(out.GetCount(), 0);
}

TEST(CalculatePercentValues, RandomCountsAddUpToHundredUnlessLogged)
{
    std::mt19937 random(42);
    for (int round = 0; round < 500; ++round) {
        // A log per round keeps a message from an earlier round from excusing a wrong sum in this
        // one.
        MemoryLog log;
        aList<int32_t> counts, out;
        const int n = 1 + static_cast<int>(random() % 7);
        for (int i = 0; i < n; ++i)
            counts.AddTail(static_cast<int32_t>(random() % 50));
        CalculatePercentValues(counts, out);
        int sum = 0;
        for (int32_t p : out) sum += p;
        // Counts may be drawn as 0, so a round can consist of zeros alone. It then has no
        // percentages to add up.
        if (out.GetCount() == 0)
            continue;
        if (!log.Contains("DECIMALS NOT FOUND"))
            EXPECT_EQ(sum, 100) << ::testing::PrintToString(Vector(counts));
        else
            EXPECT_LT(sum, 100);
    }
}
