/*
 * Reads and writes the speed detector's record in the version 3 layout and compares and copies it
 * in memory. The base class handles the leading common bytes, this class the flag, the two
 * integers and the two loops behind them. FromWire and ToWire know no older layout: such bytes
 * first go through one of the converters at the end, which call a shared template with the kind
 * and the two versions.
 */
#include "CSpeedDetectorData.h"

#include <new>

#include "DetectorWire.h"
#include "WireCodec.h"

CSpeedDetectorData::CSpeedDetectorData()
    : CLogicalDetectorData(kTypeSpeed), m_calculateMetrics(false), m_distance(-1), m_length(-1), m_loop1(), m_loop2()
{
}

CSpeedDetectorData::~CSpeedDetectorData() {}

bool CSpeedDetectorData::IsComplete() const
{
    return m_loop1.HasRegion() && m_loop2.HasRegion();
}

bool CSpeedDetectorData::FromWire(const uint8_t* record, size_t size, int32_t unitId)
{
    // The order matters: the type byte may be read only once the pointer and size are known to be
    // good. A refusal comes before any field changes.
    if (record == nullptr || size < kWireSizeV3 || record[kOffsetType] != kTypeSpeed)
        return false;
    CLogicalDetectorData::FromWire(record, size, unitId);
    wire::Reader in(record, size);
    m_calculateMetrics = RecordFlag(in.U8(kOffsetCalculateMetricsV3));
    m_distance = in.I32(kOffsetDistanceV3);
    m_length = in.I32(kOffsetLengthV3);
    // Each loop gets the rest of the record, not just its own 16 bytes. With 71 bytes loop 2 sees
    // 32 and loop 1 sees 16.
    m_loop2.FromWire(record + kOffsetSecondLoopV3, size - kOffsetSecondLoopV3);
    m_loop1.FromWire(record + kOffsetFirstLoopV3, size - kOffsetFirstLoopV3);
    return true;
}

size_t CSpeedDetectorData::ToWire(uint8_t* record, size_t size) const
{
    // Returning 0 means nothing was written; success returns 71 even when the buffer is larger.
    if (record == nullptr || size < kWireSizeV3)
        return 0;
    CLogicalDetectorData::ToWire(record, size);
    wire::Writer out(record, size);
    out.U8(kOffsetCalculateMetricsV3, m_calculateMetrics ? 1 : 0);
    out.I32(kOffsetDistanceV3, m_distance);
    out.I32(kOffsetLengthV3, m_length);
    m_loop2.ToWire(record + kOffsetSecondLoopV3, size - kOffsetSecondLoopV3);
    m_loop1.ToWire(record + kOffsetFirstLoopV3, size - kOffsetFirstLoopV3);
    return kWireSizeV3;
}

size_t CSpeedDetectorData::GetWireSize(int version) const
{
    return DetectorWireSize(kTypeSpeed, version);
}

void CSpeedDetectorData::CopyFrom(const CSpeedDetectorData& source)
{
    CLogicalDetectorData::CopyFrom(source);
    m_calculateMetrics = source.m_calculateMetrics;
    m_distance = source.m_distance;
    m_length = source.m_length;
    // The source's regions are not carried over, so the copy can compare unequal to its source. If
    // memory runs out, the nothrow form yields null instead of throwing, and SetRegion receives
    // that null.
    m_loop1.SetRegion(new (std::nothrow) CRegion());
    m_loop2.SetRegion(new (std::nothrow) CRegion());
}

bool CSpeedDetectorData::operator==(const CSpeedDetectorData& other) const
{
    return BaseEquals(other) && m_calculateMetrics == other.m_calculateMetrics && m_distance == other.m_distance &&
           m_length == other.m_length && m_loop1 == other.m_loop1 && m_loop2 == other.m_loop2;
}

namespace {
// A compile-time constant because it is used as a template argument.
constexpr int32_t kKind = CLogicalDetectorData::kTypeSpeed;
}  // namespace

// The template arguments are kind, source version, destination version. In the V12 functions
// version 1 stands for both 1 and 2.
bool SpeedWireV0ToV3(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 0, 3>(s, ss, d, ds); }
bool SpeedWireV12ToV3(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 1, 3>(s, ss, d, ds); }
bool SpeedWireV3ToV12(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 3, 1>(s, ss, d, ds); }
bool SpeedWireV3ToV0(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 3, 0>(s, ss, d, ds); }
bool SpeedWireV12ToV0(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 1, 0>(s, ss, d, ds); }
bool SpeedWireV0ToV12(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 0, 1>(s, ss, d, ds); }
