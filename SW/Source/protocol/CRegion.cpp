/*
 * Keeps a four-point image area, moves it to and from its 16-byte wire form, checks its shape and
 * rescales it. The byte form is the common ground: the check of an in-memory region first tests
 * the coordinate range, then writes the region to bytes and hands them to the byte check. Reading
 * and writing test only the buffer, not the geometry, so CheckRegion has to be called separately.
 * The scaling functions work from bytes to bytes without building a CRegion.
 */
#include "CRegion.h"

#include <cinttypes>
#include <cstdio>

#include "WireCodec.h"
#include "aLog.h"

namespace {

constexpr int kPoints = 4;
constexpr uint32_t kLargestQuarterCoordinate = 0xFFFF / 4;  // 16383: still fits 16 bits once multiplied by 4

// The eight wire coordinates in the order x1, y1, x2, y2, x3, y3, x4, y4.
void ReadWireCoordinates(const uint8_t* wire, uint32_t coordinates[2 * kPoints])
{
    for (int i = 0; i < 2 * kPoints; ++i)
        coordinates[i] = wire::LoadU16(wire + 2 * i);
}

// Keeps the low 16 bits of each value: 65536 becomes 0 and -1 becomes 65535. Callers that care
// must test the range first.
void WriteWireCoordinates(uint8_t* wire, const uint32_t coordinates[2 * kPoints])
{
    for (int i = 0; i < 2 * kPoints; ++i)
        wire::StoreU16(wire + 2 * i, static_cast<uint16_t>(coordinates[i]));
}

// The members are 64 bits wide so that Cross needs no casts. With 16-bit coordinates one product
// can reach 65535 * 65535, about 4.29 billion, which is too large for a signed 32-bit integer.
struct Point {
    int64_t x;
    int64_t y;
};

// z(A, B, C) = (xB - xA)(yC - yA) - (yB - yA)(xC - xA), in 64 bits so that no coordinate can overflow it.
int64_t Cross(const Point& a, const Point& b, const Point& c)
{
    // Positive when the path a, b, c turns clockwise with y pointing down, zero when the points
    // lie on one line. For (0,0), (10,0), (10,10) it is 10 * 10 - 0 * 10 = 100.
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// A macro rather than a constant, so that the compiler can join it to the literal that follows.
// The eight coordinates must come first in the argument list, x before y for each point.
#define REGION_VALUES "Check error: Incorrect \"Region\" values:(%d,%d);(%d,%d);(%d,%d);(%d,%d)"

}  // namespace

CRegion::CRegion() : m_x1(0), m_x2(0), m_x3(0), m_x4(0), m_y1(0), m_y2(0), m_y3(0), m_y4(0) {}

// Both halves are taken as unsigned, so the coordinates land in 0..65535. For example 0x000A0014
// gives x = 20 and y = 10.
CRegion::CRegion(uint32_t point1, uint32_t point2, uint32_t point3, uint32_t point4)
    : m_x1(static_cast<int32_t>(point1 & 0xFFFF)),
      m_x2(static_cast<int32_t>(point2 & 0xFFFF)),
      m_x3(static_cast<int32_t>(point3 & 0xFFFF)),
      m_x4(static_cast<int32_t>(point4 & 0xFFFF)),
      m_y1(static_cast<int32_t>(point1 >> 16)),
      m_y2(static_cast<int32_t>(point2 >> 16)),
      m_y3(static_cast<int32_t>(point3 >> 16)),
      m_y4(static_cast<int32_t>(point4 >> 16))
{
}

CRegion::CRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4)
    : m_x1(x1), m_x2(x2), m_x3(x3), m_x4(x4), m_y1(y1), m_y2(y2), m_y3(y3), m_y4(y4)
{
}

CRegion::~CRegion() {}

void CRegion::Dump() const
{
    std::printf("CRegion::Dump() BEGIN ...\n");
    for (int i = 1; i <= kPoints; ++i)
        std::printf("X%d=%d;Y%d=%d\n", i, GetX(i), i, GetY(i));
    std::printf("CRegion::Dump() END\n\n");
}

int32_t CRegion::GetX(int index) const
{
    switch (index) {
    case 1: return m_x1;
    case 2: return m_x2;
    case 3: return m_x3;
    case 4: return m_x4;
    default: return 0;
    }
}

int32_t CRegion::GetY(int index) const
{
    switch (index) {
    case 1: return m_y1;
    case 2: return m_y2;
    case 3: return m_y3;
    case 4: return m_y4;
    default: return 0;
    }
}

bool CRegion::IsEmpty() const
{
    return m_x1 == 0 && m_x2 == 0 && m_x3 == 0 && m_x4 == 0 && m_y1 == 0 && m_y2 == 0 && m_y3 == 0 && m_y4 == 0;
}

bool CRegion::FromWire(const uint8_t* wire, size_t size)
{
    // Tested before the assignment, so a refused buffer leaves the old points in place.
    if (wire == nullptr || size < kWireSize)
        return false;
    *this = CRegion(wire::LoadU32(wire), wire::LoadU32(wire + 4), wire::LoadU32(wire + 8), wire::LoadU32(wire + 12));
    return true;
}

bool CRegion::ToWire(uint8_t* wire, size_t size) const
{
    if (wire == nullptr || size < kWireSize)
        return false;
    // Wire order alternates x and y, while the members are declared as all x and then all y.
    const uint32_t coordinates[2 * kPoints] = {
        static_cast<uint32_t>(m_x1), static_cast<uint32_t>(m_y1), static_cast<uint32_t>(m_x2),
        static_cast<uint32_t>(m_y2), static_cast<uint32_t>(m_x3), static_cast<uint32_t>(m_y3),
        static_cast<uint32_t>(m_x4), static_cast<uint32_t>(m_y4)};
    WriteWireCoordinates(wire, coordinates);
    return true;
}

// Compares corner by corner, so the same quadrilateral listed from another starting corner is
// unequal.
bool CRegion::operator==(const CRegion& other) const
{
    return m_x1 == other.m_x1 && m_x2 == other.m_x2 && m_x3 == other.m_x3 && m_x4 == other.m_x4 &&
           m_y1 == other.m_y1 && m_y2 == other.m_y2 && m_y3 == other.m_y3 && m_y4 == other.m_y4;
}

bool CheckRegion(const uint8_t* wireRegion, size_t size)
{
    if (wireRegion == nullptr || size < CRegion::kWireSize) {
        aLog::Error("Check error: Incorrect \"Region\" (%zu bytes)", wireRegion == nullptr ? size_t(0) : size);
        return false;
    }
    uint32_t c[2 * kPoints];
    ReadWireCoordinates(wireRegion, c);
    const int x1 = static_cast<int>(c[0]), y1 = static_cast<int>(c[1]);
    const int x2 = static_cast<int>(c[2]), y2 = static_cast<int>(c[3]);
    const int x3 = static_cast<int>(c[4]), y3 = static_cast<int>(c[5]);
    const int x4 = static_cast<int>(c[6]), y4 = static_cast<int>(c[7]);
    const Point p1{x1, y1}, p2{x2, y2}, p3{x3, y3}, p4{x4, y4};

    // The test is strict: three points on one line give 0 and are refused. An all-zero region
    // therefore fails here, and a caller that accepts "no region" has to ask IsEmpty first.
    if (Cross(p1, p2, p3) <= 0) {
        aLog::Error(REGION_VALUES " (first condition z >= 0)", x1, y1, x2, y2, x3, y3, x4, y4);
        return false;
    }
    struct Condition {
        const char* name;
        int64_t z;
    };
    // With the first test these cover all four triples of corners, which rules out dents and
    // crossed sides. The square (0,0), (10,0), (10,10), (0,10) gives 100 in each. With its last
    // two points swapped, the third value is (-10) * 10 - 10 * 0 = -100 and the region is refused.
    const Condition conditions[] = {
        {"second", Cross(p1, p2, p4)},
        {"third", Cross(p2, p3, p4)},
        {"fourth", Cross(p1, p3, p4)},
    };
    for (const Condition& condition : conditions) {
        if (condition.z <= 0) {
            aLog::Error(REGION_VALUES " (%s condition z (%" PRId64 ") >= 0)", x1, y1, x2, y2, x3, y3, x4, y4,
                        condition.name, -condition.z);
            return false;
        }
    }
    for (int i = 0; i < kPoints; ++i) {
        // The coordinates are unsigned, so an upper bound is enough. The last accepted values are
        // x = 2559 and y = 1919.
        if (c[2 * i] >= static_cast<uint32_t>(CRegion::kImageWidth) ||
            c[2 * i + 1] >= static_cast<uint32_t>(CRegion::kImageHeight)) {
            aLog::Error(REGION_VALUES " (one o more points are not inside the image)", x1, y1, x2, y2, x3, y3, x4,
                        y4);
            return false;
        }
    }
    return true;
}

bool CheckRegion(const CRegion& region)
{
    // A coordinate that its wire form would cut to 16 bits lies outside the image whatever it becomes.
    for (int i = 1; i <= kPoints; ++i) {
        // Has to come before ToWire: an x of 65546 would be cut to 10 and could then pass as a
        // point inside the image.
        if (region.GetX(i) < 0 || region.GetX(i) > 0xFFFF || region.GetY(i) < 0 || region.GetY(i) > 0xFFFF) {
            aLog::Error(REGION_VALUES " (one o more points are not inside the image)", region.GetX1(), region.GetY1(),
                        region.GetX2(), region.GetY2(), region.GetX3(), region.GetY3(), region.GetX4(),
                        region.GetY4());
            return false;
        }
    }
    uint8_t wire[CRegion::kWireSize];
    region.ToWire(wire, sizeof wire);
    return CheckRegion(wire, sizeof wire);
}

bool RegionToQuarterScale(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize)
{
    if (source == nullptr || destination == nullptr || sourceSize < CRegion::kWireSize ||
        destinationSize < CRegion::kWireSize)
        return false;
    uint32_t c[2 * kPoints];
    ReadWireCoordinates(source, c);
    // The remainder is dropped: 2559 becomes 639, and scaling back gives 2556. All values are read
    // into the local array before any is written, so source and destination may be the same
    // buffer.
    for (uint32_t& value : c)
        value /= 4;
    WriteWireCoordinates(destination, c);
    return true;
}

bool RegionFromQuarterScale(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize)
{
    if (source == nullptr || destination == nullptr || sourceSize < CRegion::kWireSize ||
        destinationSize < CRegion::kWireSize)
        return false;
    uint32_t c[2 * kPoints];
    ReadWireCoordinates(source, c);
    // A separate pass before the multiplication, so a bad last coordinate cannot leave a
    // half-written destination. 16383 * 4 = 65532 still fits, while 16384 * 4 = 65536 would be
    // stored as 0.
    for (uint32_t value : c) {
        if (value > kLargestQuarterCoordinate) {
            aLog::Error("Check error: Incorrect \"Region\" version-0 coordinate %" PRIu32 " (above %" PRIu32 ")", value,
                        kLargestQuarterCoordinate);
            return false;
        }
    }
    for (uint32_t& value : c)
        value *= 4;
    WriteWireCoordinates(destination, c);
    return true;
}
