// CLoopData: one detection loop of a detector record; it owns its region, or has none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CRegion.h"

class CLoopData {
public:
    // A new loop has no region.
    CLoopData();
    CLoopData(const CLoopData& other);
    CLoopData& operator=(const CLoopData& other);
    virtual ~CLoopData();

    // Prints the loop and its region to standard output.
    virtual void Dump() const;

    // The loop's region, or null when it has none.
    CRegion* GetRegion() { return m_region; }
    const CRegion* GetRegion() const { return m_region; }
    // True when the loop has a region that is not all zero.
    bool HasRegion() const;
    // Takes ownership of region (null leaves the loop without region).
    void SetRegion(CRegion* region);
    // Stores a copy of region.
    void SetRegion(const CRegion& region);
    void ClearRegion() { SetRegion(nullptr); }

    // Replaces the region by one read from a wire region; an all-zero wire region leaves the loop
    // without region. False (loop unchanged) when the buffer holds fewer than 16 bytes.
    bool FromWire(const uint8_t* wire, size_t size);
    // Writes the region's wire form, zeros for a loop without region.
    bool ToWire(uint8_t* wire, size_t size) const;

    bool operator==(const CLoopData& other) const;
    bool operator!=(const CLoopData& other) const { return !(*this == other); }

private:
    CRegion* m_region;  // owned
};
