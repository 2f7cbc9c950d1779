/*
 * Provides the geometry and statistics used for detection. WarpRegion solves a projective map from
 * a source rectangle onto a quadrilateral, sends the corners of a sub-rectangle through it and
 * clamps the result to the region's bounds. The statistics work on integer lists and truncate
 * their results, FilteredMean building on StdDeviation. CalculatePercentValues turns counts into
 * whole percentages and hands out what truncation lost, so that they normally add up to 100.
 */
#include "DetectionMath.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "CRegion.h"
#include "aLog.h"

namespace {

// Points 1..4 of the region made pairwise distinct where neighbours meet, in this order.
void SeparatePoints(SQuad& q)
{
    // The tests run in sequence and see earlier shifts. The rectangle (10,0) (50,0) (50,40)
    // (10,40) becomes (10,1) (51,0) (50,41) (11,40).
    if (q.x[0] == q.x[1]) q.x[0] += 1;
    if (q.x[2] == q.x[3]) q.x[2] += 1;
    if (q.x[1] == q.x[2]) q.x[1] += 1;
    if (q.x[3] == q.x[0]) q.x[3] += 1;
    if (q.y[0] == q.y[1]) q.y[0] += 1;
    if (q.y[2] == q.y[3]) q.y[2] += 1;
    if (q.y[1] == q.y[2]) q.y[1] += 1;
    if (q.y[3] == q.y[0]) q.y[3] += 1;
}

// Only logs: a sub-rectangle outside the source is still mapped, and WarpRegion's final clamp
// limits the result.
void CheckSubInsideSource(const SWarpRect& source, const SWarpRect& sub)
{
    if (sub.x0 < source.x0) aLog::Debug("ASSERT: WarpRegion sub x0 %d < source x0 %d", sub.x0, source.x0);
    if (sub.y0 < source.y0) aLog::Debug("ASSERT: WarpRegion sub y0 %d < source y0 %d", sub.y0, source.y0);
    if (sub.x1 > source.x1) aLog::Debug("ASSERT: WarpRegion sub x1 %d > source x1 %d", sub.x1, source.x1);
    if (sub.y1 > source.y1) aLog::Debug("ASSERT: WarpRegion sub y1 %d > source y1 %d", sub.y1, source.y1);
}

// The projective map of the source rectangle (width w, height h) onto a quadrilateral, as integer
// coefficients: x = (ax u + bx v + cx) / (g u + hh v + d), likewise y, with u, v measured from the
// source's top-left corner. All coefficients are scaled by a common factor, so no fraction is lost.
struct Homography {
    // 128 bits are needed because a coefficient can be a product of five lengths: with each near
    // 10,000 that is 10^20, beyond the 64-bit range.
    __int128 ax, bx, cx, ay, by, cy, g, hh, d;
};

bool SolveHomography(const SQuad& q, int64_t w, int64_t h, Homography& m)
{
    const int64_t dx1 = q.x[1] - q.x[2], dx2 = q.x[3] - q.x[2], dx3 = q.x[0] - q.x[1] + q.x[2] - q.x[3];
    const int64_t dy1 = q.y[1] - q.y[2], dy2 = q.y[3] - q.y[2], dy3 = q.y[0] - q.y[1] + q.y[2] - q.y[3];
    int64_t den = 1, gn = 0, hn = 0;
    // Both sums are zero for a parallelogram; the map is then affine, so gn and hn stay 0 and den
    // stays 1.
    if (dx3 != 0 || dy3 != 0) {
        den = dx1 * dy2 - dx2 * dy1;
        // Zero means that points 2, 3 and 4 lie on one line, which leaves no map to solve.
        if (den == 0)
            return false;
        gn = dx3 * dy2 - dx2 * dy3;
        hn = dx1 * dy3 - dx3 * dy1;
    }
    // Unit-square coefficients times den; u = U / w and v = V / h bring in w and h.
    const __int128 a = static_cast<__int128>(q.x[1] - q.x[0]) * den + static_cast<__int128>(gn) * q.x[1];
    const __int128 b = static_cast<__int128>(q.x[3] - q.x[0]) * den + static_cast<__int128>(hn) * q.x[3];
    const __int128 d = static_cast<__int128>(q.y[1] - q.y[0]) * den + static_cast<__int128>(gn) * q.y[1];
    const __int128 e = static_cast<__int128>(q.y[3] - q.y[0]) * den + static_cast<__int128>(hn) * q.y[3];
    // Numerators and denominator are all multiplied by w * h, which cancels in the quotient: a *
    // (u / w) becomes a * h * u without a division.
    m.ax = a * h;
    m.bx = b * w;
    m.cx = static_cast<__int128>(q.x[0]) * den * w * h;
    m.ay = d * h;
    m.by = e * w;
    m.cy = static_cast<__int128>(q.y[0]) * den * w * h;
    m.g = static_cast<__int128>(gn) * h;
    m.hh = static_cast<__int128>(hn) * w;
    m.d = static_cast<__int128>(den) * w * h;
    return true;
}

// Evaluates the map at (u, v) in sixteenths, truncated back to whole units.
bool MapPoint(const Homography& m, int64_t u, int64_t v, int32_t& x, int32_t& y)
{
    const __int128 wDen = m.g * u + m.hh * v + m.d;
    // A zero denominator puts the point at infinity.
    if (wDen == 0)
        return false;
    const __int128 x16 = (m.ax * u + m.bx * v + m.cx) * 16 / wDen;
    const __int128 y16 = (m.ay * u + m.by * v + m.cy) * 16 / wDen;
    x = static_cast<int32_t>(x16 / 16);
    y = static_cast<int32_t>(y16 / 16);
    return true;
}

int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

// The list must not be empty; both callers return early on a count of 0.
double Mean(const aList<int32_t>& values)
{
    int64_t sum = 0;
    for (int32_t v : values)
        sum += v;
    return static_cast<double>(sum) / values.GetCount();
}

}  // namespace

// Returns false for an empty source or a region that cannot be mapped, and writes out only on
// success. The region is not read after that writing starts, so both may be the same object.
bool WarpRegion(const SQuad& region, const SWarpRect& source, const SWarpRect& sub, SQuad& out)
{
    CheckSubInsideSource(source, sub);
    const int64_t w = static_cast<int64_t>(source.x1) - source.x0;
    const int64_t h = static_cast<int64_t>(source.y1) - source.y0;
    // The shifts are made on a copy, so the bounds below still come from the region as given.
    SQuad q = region;
    SeparatePoints(q);
    Homography m;
    if (w <= 0 || h <= 0 || !SolveHomography(q, w, h, m)) {
        aLog::Error("WarpRegion: degenerate region (%d,%d,%d,%d,%d,%d,%d,%d)", region.x[0], region.y[0],
                    region.x[1], region.y[1], region.x[2], region.y[2], region.x[3], region.y[3]);
        return false;
    }
    // Corners run top-left, top-right, bottom-right, bottom-left, so result point i matches region
    // point i.
    const int64_t us[4] = {sub.x0 - source.x0, sub.x1 - source.x0, sub.x1 - source.x0, sub.x0 - source.x0};
    const int64_t vs[4] = {sub.y0 - source.y0, sub.y0 - source.y0, sub.y1 - source.y0, sub.y1 - source.y0};
    SQuad result;
    for (int i = 0; i < 4; ++i) {
        if (!MapPoint(m, us[i], vs[i], result.x[i], result.y[i])) {
            aLog::Error("WarpRegion: region (%d,%d,%d,%d,%d,%d,%d,%d) maps a corner to infinity", region.x[0],
                        region.y[0], region.x[1], region.y[1], region.x[2], region.y[2], region.x[3], region.y[3]);
            return false;
        }
    }
    int32_t minX = region.x[0], maxX = region.x[0], minY = region.y[0], maxY = region.y[0];
    for (int i = 1; i < 4; ++i) {
        minX = region.x[i] < minX ? region.x[i] : minX;
        maxX = region.x[i] > maxX ? region.x[i] : maxX;
        minY = region.y[i] < minY ? region.y[i] : minY;
        maxY = region.y[i] > maxY ? region.y[i] : maxY;
    }
    // Clamping also takes back the shifts of SeparatePoints: a right edge moved from 50 to 51 ends
    // at 50 again.
    for (int i = 0; i < 4; ++i) {
        out.x[i] = Clamp(result.x[i], minX, maxX);
        out.y[i] = Clamp(result.y[i], minY, maxY);
    }
    return true;
}

int32_t StdDeviation(const aList<int32_t>& values)
{
    const int32_t count = values.GetCount();
    if (count == 0)
        return 0;
    const double mean = Mean(values);
    // One or two values give their mean instead of a spread. For 10 and 30 that is 20, wide enough
    // for FilteredMean to keep both.
    if (count < 3)
        return static_cast<int32_t>(mean);
    double squares = 0.0;
    for (int32_t v : values)
        squares += (v - mean) * (v - mean);
    // Divides by count - 1: for 2, 4, 6 the squares sum to 8, 8 / 2 is 4, and the result is 2.
    return static_cast<int32_t>(std::sqrt(squares / (count - 1)));
}

// Averages the values within one deviation of the mean. For 10, 10, 10, 50 the mean is 20 and the
// deviation 20, so 50 drops out and the result is 10.
int32_t FilteredMean(const aList<int32_t>& values)
{
    if (values.GetCount() == 0)
        return 0;
    const double mean = Mean(values);
    const int32_t deviation = StdDeviation(values);
    int64_t sum = 0;
    int32_t kept = 0;
    for (int32_t v : values) {
        if (std::fabs(v - mean) <= deviation) {
            sum += v;
            ++kept;
        }
    }
    // The deviation is truncated, so it can exclude everything: 1, 1, 2 has mean 1.33 and
    // deviation 0, and the plain mean, 1, is returned.
    if (kept == 0)
        return static_cast<int32_t>(mean);
    return static_cast<int32_t>(static_cast<double>(sum) / kept);
}

// The mean and the quotient are truncated before the root: 10, 20, 30 gives 200 / 6 = 33, and the
// result is 5. Fewer than two values give 0, which also keeps the divisor above zero.
int32_t StdError(const aList<int32_t>& values)
{
    const int64_t count = values.GetCount();
    if (count < 2)
        return 0;
    int64_t sum = 0;
    for (int32_t v : values)
        sum += v;
    const int64_t m = sum / count;
    __int128 squares = 0;
    for (int32_t v : values)
        squares += static_cast<__int128>(v - m) * (v - m);
    const __int128 s = squares / (count * (count - 1));
    return static_cast<int32_t>(std::sqrt(static_cast<double>(s)));
}

void CalculatePercentValues(const int32_t* counts, int32_t n, int32_t* percentages)
{
    int64_t total = 0;
    for (int32_t i = 0; i < n; ++i)
        total += counts[i];
    // With nothing to share out, percentages keeps what the caller had in it.
    if (total == 0 || n <= 0)
        return;
    std::vector<int32_t> decimals(static_cast<size_t>(n));
    int32_t sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        percentages[i] = static_cast<int32_t>(static_cast<int64_t>(counts[i]) * 100 / total);
        // The first decimal of the percentage ranks the entries for the missing points. Counts 1,
        // 1, 1 give 33 each with decimal 3; the first entry wins the tie and the result is 34, 33,
        // 33.
        decimals[i] = static_cast<int32_t>((static_cast<int64_t>(counts[i]) * 1000 / total) % 10);
        sum += percentages[i];
    }
    aLog::Verbose("CalculatePercentValues2.1 totalPercent:%d count(dec:%d per:%d)", sum, n, n);
    int32_t firstChosen = -1;
    while (sum < 100) {
        int32_t best = -1;
        for (int32_t i = 0; i < n; ++i) {
            // An entry at 0 percent is never raised, so a tiny share stays 0 even when its decimal
            // is the largest.
            if (percentages[i] > 0 && decimals[i] > 0 && (best < 0 || decimals[i] > decimals[best]))
                best = i;
        }
        // Once the decimals are used up, the first entry chosen takes the rest. Counts 4, 4, 4,
        // 988 start at 0, 0, 0, 98; the last gains one point for its decimal 8 and another here,
        // reaching 100.
        if (best < 0)
            best = firstChosen;
        // No entry ever qualified, and the sum stays below 100: counts 1, 1, 198 end as 0, 0, 99.
        if (best < 0) {
            aLog::Verbose("CalculateValues handle DECIMALS NOT FOUND");
            break;
        }
        if (firstChosen < 0)
            firstChosen = best;
        percentages[best] += 1;
        // Clearing the decimal gives each entry at most one point before the fallback applies.
        decimals[best] = 0;
        ++sum;
    }
}

// Appends to out without clearing it, and appends nothing when the list is empty or its total is
// 0.
void CalculatePercentValues(const aList<int32_t>& counts, aList<int32_t>& out)
{
    const int32_t n = counts.GetCount();
    if (n == 0)
        return;
    std::vector<int32_t> values(static_cast<size_t>(n));
    std::vector<int32_t> percentages(static_cast<size_t>(n));
    int64_t total = 0;
    int32_t i = 0;
    for (int32_t c : counts) {
        values[i++] = c;
        total += c;
    }
    if (total != 0) {
        CalculatePercentValues(values.data(), n, percentages.data());
        for (i = 0; i < n; ++i)
            out.AddTail(percentages[i]);
    }
}

// Works through a separate result, so out is left as it was when the mapping fails.
bool WarpRegion(const CRegion& region, const SWarpRect& source, const SWarpRect& sub, CRegion& out)
{
    const SQuad quad = {{region.GetX1(), region.GetX2(), region.GetX3(), region.GetX4()},
                        {region.GetY1(), region.GetY2(), region.GetY3(), region.GetY4()}};
    SQuad result;
    if (!WarpRegion(quad, source, sub, result))
        return false;
    out = CRegion(result.x[0], result.y[0], result.x[1], result.y[1], result.x[2], result.y[2], result.x[3], result.y[3]);
    return true;
}
