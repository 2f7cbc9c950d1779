/*
 * Keeps one queue detector with five separately allocated loops and moves it to and from the
 * version 3 record. The object owns its loops, so copying duplicates them and the destructor frees
 * them. A slot is null after a failed allocation, and the methods that use the loops allow for
 * that: reading tries to allocate again, while writing and comparing put a default loop in its
 * place. Records in older layouts go through the converters at the end.
 */
#include "CQueueDetectorData.h"

#include <new>

#include "DetectorWire.h"

CQueueDetectorData::CQueueDetectorData() : CLogicalDetectorData(kTypeQueue)
{
    // A failed nothrow allocation gives null instead of an exception, so each later use of a slot
    // must test it first.
    for (CLoopData*& loop : m_loops)
        loop = new (std::nothrow) CLoopData();
}

CQueueDetectorData::CQueueDetectorData(const CQueueDetectorData& other) : CLogicalDetectorData(other)
{
    // Each object needs loops of its own, since both destructors delete theirs; a null slot is
    // copied as null.
    for (int i = 0; i < kLoopCount; ++i)
        m_loops[i] = other.m_loops[i] != nullptr ? new (std::nothrow) CLoopData(*other.m_loops[i]) : nullptr;
}

CQueueDetectorData& CQueueDetectorData::operator=(const CQueueDetectorData& other)
{
    // Returns early because there is nothing to copy from the object to itself.
    if (this == &other)
        return *this;
    CLogicalDetectorData::operator=(other);
    for (int i = 0; i < kLoopCount; ++i) {
        if (other.m_loops[i] == nullptr) {
            delete m_loops[i];
            m_loops[i] = nullptr;
        } else if (m_loops[i] != nullptr) {
            *m_loops[i] = *other.m_loops[i];
        } else {
            m_loops[i] = new (std::nothrow) CLoopData(*other.m_loops[i]);
        }
    }
    return *this;
}

CQueueDetectorData::~CQueueDetectorData()
{
    // Deleting a null slot has no effect, so no test is needed.
    for (CLoopData* loop : m_loops)
        delete loop;
}

bool CQueueDetectorData::IsComplete() const
{
    // Only slot 0 counts; regions in loops 1 to 4 do not make the detector complete.
    return m_loops[0] != nullptr && m_loops[0]->HasRegion();
}

bool CQueueDetectorData::FromWire(const uint8_t* record, size_t size, int32_t unitId)
{
    if (record == nullptr || size < kWireSizeV3 || record[kOffsetType] != kTypeQueue)
        return false;
    CLogicalDetectorData::FromWire(record, size, unitId);
    for (int i = 0; i < kLoopCount; ++i) {
        // Gives a slot left null by an earlier failure another chance before its region is read.
        if (m_loops[i] == nullptr)
            m_loops[i] = new (std::nothrow) CLoopData();
        // The regions lie 16 bytes apart: loop 4 starts at 30 + 16 * 4 = 94 and ends at 110, the
        // record size.
        const size_t offset = kOffsetLoopsV3 + CRegion::kWireSize * static_cast<size_t>(i);
        if (m_loops[i] != nullptr)
            m_loops[i]->FromWire(record + offset, size - offset);
    }
    return true;
}

size_t CQueueDetectorData::ToWire(uint8_t* record, size_t size) const
{
    if (record == nullptr || size < kWireSizeV3)
        return 0;
    CLogicalDetectorData::ToWire(record, size);
    // Stands in for a null slot, so all five regions are written and no stale buffer bytes remain
    // in them.
    const CLoopData none;
    for (int i = 0; i < kLoopCount; ++i) {
        const size_t offset = kOffsetLoopsV3 + CRegion::kWireSize * static_cast<size_t>(i);
        (m_loops[i] != nullptr ? *m_loops[i] : none).ToWire(record + offset, size - offset);
    }
    return kWireSizeV3;
}

size_t CQueueDetectorData::GetWireSize(int version) const
{
    return DetectorWireSize(kTypeQueue, version);
}

CLoopData* CQueueDetectorData::GetLoop(int n)
{
    // The range test comes first, so -1 or 5 gives null without touching the array; a valid n can
    // also give null if its slot is empty.
    return n >= 0 && n < kLoopCount ? m_loops[n] : nullptr;
}

const CLoopData* CQueueDetectorData::GetLoop(int n) const
{
    return n >= 0 && n < kLoopCount ? m_loops[n] : nullptr;
}

bool CQueueDetectorData::operator==(const CQueueDetectorData& other) const
{
    if (!BaseEquals(other))
        return false;
    // A null slot compares as a default loop, which matches what ToWire writes for it.
    const CLoopData none;
    for (int i = 0; i < kLoopCount; ++i) {
        const CLoopData& mine = m_loops[i] != nullptr ? *m_loops[i] : none;
        const CLoopData& theirs = other.m_loops[i] != nullptr ? *other.m_loops[i] : none;
        if (mine != theirs)
            return false;
    }
    return true;
}

namespace {
constexpr int32_t kKind = CLogicalDetectorData::kTypeQueue;
}  // namespace

// Versions 1 and 2 share a layout, so the V12 functions pass 1 to the template for both.
bool QueueWireV0ToV3(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 0, 3>(s, ss, d, ds); }
bool QueueWireV12ToV3(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 1, 3>(s, ss, d, ds); }
bool QueueWireV3ToV12(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 3, 1>(s, ss, d, ds); }
bool QueueWireV3ToV0(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 3, 0>(s, ss, d, ds); }
bool QueueWireV12ToV0(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 1, 0>(s, ss, d, ds); }
bool QueueWireV0ToV12(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 0, 1>(s, ss, d, ds); }
