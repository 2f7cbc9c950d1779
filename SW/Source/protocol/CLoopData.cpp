/*
 * Manages the single heap region that a loop may own, with a null pointer standing for no region.
 * Copying duplicates the region, so two loops never delete the same one. Reading and both
 * SetRegion forms can end without a region if memory runs out, since allocation does not throw.
 */
#include "CLoopData.h"

#include <cstdio>
#include <cstring>
#include <new>

CLoopData::CLoopData() : m_region(nullptr) {}

CLoopData::CLoopData(const CLoopData& other) : m_region(nullptr)
{
    if (other.m_region != nullptr)
        m_region = new (std::nothrow) CRegion(*other.m_region);
}

CLoopData& CLoopData::operator=(const CLoopData& other)
{
    if (this != &other) {
        if (other.m_region != nullptr)
            SetRegion(*other.m_region);
        else
            ClearRegion();
    }
    return *this;
}

CLoopData::~CLoopData()
{
    delete m_region;
}

void CLoopData::Dump() const
{
    std::printf("CLoopData::Dump() BEGIN ...\n");
    if (m_region != nullptr)
        m_region->Dump();
    std::printf("CLoopData::Dump() END\n\n");
}

bool CLoopData::HasRegion() const
{
    return m_region != nullptr && !m_region->IsEmpty();
}

void CLoopData::SetRegion(CRegion* region)
{
    // Passing the pointer already held must do nothing; otherwise the delete below would free the
    // region being stored.
    if (region == m_region)
        return;
    delete m_region;
    m_region = region;
}

void CLoopData::SetRegion(const CRegion& region)
{
    // Overwrites the existing region in place, so pointers obtained from GetRegion stay valid on
    // this path.
    if (m_region != nullptr)
        *m_region = region;
    else
        m_region = new (std::nothrow) CRegion(region);
}

bool CLoopData::FromWire(const uint8_t* wire, size_t size)
{
    // Parsed into a local first, so a failed read keeps the old region.
    CRegion region;
    if (!region.FromWire(wire, size))
        return false;
    // A failed allocation leaves the loop without region, which IsComplete reports.
    SetRegion(region.IsEmpty() ? nullptr : new (std::nothrow) CRegion(region));
    return true;
}

bool CLoopData::ToWire(uint8_t* wire, size_t size) const
{
    if (wire == nullptr || size < CRegion::kWireSize)
        return false;
    if (m_region == nullptr) {
        std::memset(wire, 0, CRegion::kWireSize);
        return true;
    }
    return m_region->ToWire(wire, size);
}

bool CLoopData::operator==(const CLoopData& other) const
{
    uint8_t mine[CRegion::kWireSize];
    uint8_t theirs[CRegion::kWireSize];
    ToWire(mine, sizeof mine);
    other.ToWire(theirs, sizeof theirs);
    if (m_region != nullptr && other.m_region != nullptr)
        return *m_region == *other.m_region;
    // At least one side has no region here and wrote zeros, so a missing region equals one whose
    // wire form is all zeros.
    return std::memcmp(mine, theirs, sizeof mine) == 0;
}
