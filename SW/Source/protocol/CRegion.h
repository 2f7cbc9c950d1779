// CRegion: a quadrilateral of four image points (full image scale, up to 2560 x 1920), used for
// detector and loop areas. Its wire form is 16 bytes: four points, each an unsigned 16-bit x then an
// unsigned 16-bit y, little-endian; read as one 32-bit value a point is x + 65536 * y (a packed point).
#pragma once

#include <cstddef>
#include <cstdint>

class CRegion {
public:
    static constexpr size_t kWireSize = 16;
    static constexpr int32_t kImageWidth = 2560;
    static constexpr int32_t kImageHeight = 1920;

    // All zero.
    CRegion();
    // From four packed points (x in the low 16 bits, y in the high 16 bits).
    CRegion(uint32_t point1, uint32_t point2, uint32_t point3, uint32_t point4);
    CRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
    virtual ~CRegion();

    // Prints the four points to standard output.
    virtual void Dump() const;

    int32_t GetX1() const { return m_x1; }
    int32_t GetX2() const { return m_x2; }
    int32_t GetX3() const { return m_x3; }
    int32_t GetX4() const { return m_x4; }
    int32_t GetY1() const { return m_y1; }
    int32_t GetY2() const { return m_y2; }
    int32_t GetY3() const { return m_y3; }
    int32_t GetY4() const { return m_y4; }
    void SetX1(int32_t value) { m_x1 = value; }
    void SetX2(int32_t value) { m_x2 = value; }
    void SetX3(int32_t value) { m_x3 = value; }
    void SetX4(int32_t value) { m_x4 = value; }
    void SetY1(int32_t value) { m_y1 = value; }
    void SetY2(int32_t value) { m_y2 = value; }
    void SetY3(int32_t value) { m_y3 = value; }
    void SetY4(int32_t value) { m_y4 = value; }

    // Point index 1..4; 0 for another index.
    int32_t GetX(int index) const;
    int32_t GetY(int index) const;

    // True when all eight coordinates are 0 (an empty region stands for no region).
    bool IsEmpty() const;

    // Reads a wire region; false (region unchanged) when the buffer holds fewer than 16 bytes.
    bool FromWire(const uint8_t* wire, size_t size);
    // Writes the wire region, each coordinate cut to its low 16 bits; false when the buffer is too small.
    bool ToWire(uint8_t* wire, size_t size) const;

    bool operator==(const CRegion& other) const;
    bool operator!=(const CRegion& other) const { return !(*this == other); }

private:
    int32_t m_x1, m_x2, m_x3, m_x4;
    int32_t m_y1, m_y2, m_y3, m_y4;
};

// Accepts a wire region only when it is a convex quadrilateral whose points follow each other
// clockwise on the y-down image and lie inside the image; the first failing test logs an Error line.
bool CheckRegion(const uint8_t* wireRegion, size_t size = CRegion::kWireSize);
// The same for a region in memory; a coordinate outside 0..65535 fails the image test.
bool CheckRegion(const CRegion& region);

// Wire region to wire region with every coordinate divided by 4 (unsigned, truncating).
bool RegionToQuarterScale(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
// Wire region to wire region with every coordinate multiplied by 4; false (nothing written) when a
// coordinate above 16383 would not fit 16 bits.
bool RegionFromQuarterScale(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
