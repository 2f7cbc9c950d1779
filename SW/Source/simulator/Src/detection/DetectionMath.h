// Numeric routines of the detection engine: the region warp that places loops inside a detector's
// region, the filtered mean, standard deviation and standard error of measured values, and the
// integer percentages of the summaries (which always add up to 100 when anything was counted).
#pragma once

#include <cstdint>

#include "aList.h"

class CRegion;

// A rectangle of the 0-100 working square: x0, y0 (top left) and x1, y1 (bottom right).
struct SWarpRect {
    int16_t x0;
    int16_t y0;
    int16_t x1;
    int16_t y1;
};

// The eight coordinates of a quadrilateral, points 1 to 4 in order.
struct SQuad {
    int32_t x[4];
    int32_t y[4];
};

// Maps sub (a rectangle of source) onto the region: source's corners go to points 1..4 of the
// region and sub's corners give points 1..4 of out. False, with out unchanged and a log line, when
// the region is degenerate (the mapping would divide by zero).
bool WarpRegion(const SQuad& region, const SWarpRect& source, const SWarpRect& sub, SQuad& out);
bool WarpRegion(const CRegion& region, const SWarpRect& source, const SWarpRect& sub, CRegion& out);

// Mean of the values within one standard deviation of the mean (the plain mean when none is);
// never called with an empty list (answers 0 then).
int32_t FilteredMean(const aList<int32_t>& values);
// Sample standard deviation; with fewer than 3 values the mean.
int32_t StdDeviation(const aList<int32_t>& values);
// Standard error in integer arithmetic; 0 for fewer than 2 values.
int32_t StdError(const aList<int32_t>& values);

// Appends one integer percentage per count to out; appends nothing when the counts add up to 0.
void CalculatePercentValues(const aList<int32_t>& counts, aList<int32_t>& out);
// The same over a plain array of n counts into n percentages (left unchanged when the sum is 0).
void CalculatePercentValues(const int32_t* counts, int32_t n, int32_t* percentages);
