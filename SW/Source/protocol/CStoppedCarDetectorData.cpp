/*
 * Moves the stopped-car record between memory and its 67-byte version 3 form, with the base class
 * handling the common leading part. Fields are reached by fixed offsets, so reading and writing
 * must use the same constants. Older layouts are not understood by the class itself; the
 * converters at the end translate them to and from version 3 through a shared template. The loop
 * is treated apart from the scalars: it is read, written and compared, but not copied.
 */
#include "CStoppedCarDetectorData.h"

#include "DetectorWire.h"
#include "WireCodec.h"

namespace {
// Version-3 offsets of the kind's fields.
constexpr size_t kMaxStopTime = 30;
// The loop takes 16 bytes, 34 to 49, so the next field starts at 50.
constexpr size_t kLoop = 34;
constexpr size_t kTrafficLightId = 50;
constexpr size_t kRedInput = 54;
constexpr size_t kIsVideoEnabled = 58;
// Follows a one-byte flag, so this field and the next sit at odd offsets; the record has no
// padding.
constexpr size_t kPreVideoTimeMs = 59;
// The last field: 63 + 4 = 67, the size that FromWire and ToWire require.
constexpr size_t kPostVideoTimeMs = 63;
}  // namespace

// Ids, inputs and video times start at -1 and not at 0, while the stop time starts at 0.
CStoppedCarDetectorData::CStoppedCarDetectorData()
    : CLogicalDetectorData(kTypeStoppedCar),
      m_maxStopTime(0),
      m_trafficLightId(-1),
      m_redInput(-1),
      m_isVideoEnabled(false),
      m_preVideoTimeMs(-1),
      m_postVideoTimeMs(-1),
      m_loop()
{
}

CStoppedCarDetectorData::~CStoppedCarDetectorData() {}

bool CStoppedCarDetectorData::IsComplete() const
{
    // Holds even when the loop has no region, unlike the speed detector, which needs both of its
    // regions.
    return true;
}

bool CStoppedCarDetectorData::FromWire(const uint8_t* record, size_t size, int32_t unitId)
{
    // Null and short buffers are ruled out before the type byte is read, and a record of another
    // kind is refused with the object unchanged.
    if (record == nullptr || size < kWireSizeV3 || record[kOffsetType] != kTypeStoppedCar)
        return false;
    CLogicalDetectorData::FromWire(record, size, unitId);
    wire::Reader in(record, size);
    m_maxStopTime = in.I32(kMaxStopTime);
    // The loop is given everything from byte 34 on, which is 33 bytes for a record of exactly 67.
    m_loop.FromWire(record + kLoop, size - kLoop);
    m_trafficLightId = in.I32(kTrafficLightId);
    m_redInput = in.I32(kRedInput);
    m_isVideoEnabled = RecordFlag(in.U8(kIsVideoEnabled));
    m_preVideoTimeMs = in.I32(kPreVideoTimeMs);
    m_postVideoTimeMs = in.I32(kPostVideoTimeMs);
    return true;
}

size_t CStoppedCarDetectorData::ToWire(uint8_t* record, size_t size) const
{
    // Checked before the base writes, so a buffer that is too small stays untouched.
    if (record == nullptr || size < kWireSizeV3)
        return 0;
    CLogicalDetectorData::ToWire(record, size);
    wire::Writer out(record, size);
    out.I32(kMaxStopTime, m_maxStopTime);
    m_loop.ToWire(record + kLoop, size - kLoop);
    out.I32(kTrafficLightId, m_trafficLightId);
    out.I32(kRedInput, m_redInput);
    out.U8(kIsVideoEnabled, m_isVideoEnabled ? 1 : 0);
    out.I32(kPreVideoTimeMs, m_preVideoTimeMs);
    out.I32(kPostVideoTimeMs, m_postVideoTimeMs);
    return kWireSizeV3;
}

size_t CStoppedCarDetectorData::GetWireSize(int version) const
{
    return DetectorWireSize(kTypeStoppedCar, version);
}

void CStoppedCarDetectorData::CopyFrom(const CStoppedCarDetectorData& source)
{
    // The loop is left out, so after the copy this record equals its source only if the two loops
    // already matched.
    CLogicalDetectorData::CopyFrom(source);
    m_maxStopTime = source.m_maxStopTime;
    m_trafficLightId = source.m_trafficLightId;
    m_redInput = source.m_redInput;
    m_isVideoEnabled = source.m_isVideoEnabled;
    m_preVideoTimeMs = source.m_preVideoTimeMs;
    m_postVideoTimeMs = source.m_postVideoTimeMs;
}

bool CStoppedCarDetectorData::operator==(const CStoppedCarDetectorData& other) const
{
    return BaseEquals(other) && m_maxStopTime == other.m_maxStopTime && m_trafficLightId == other.m_trafficLightId &&
           m_redInput == other.m_redInput && m_isVideoEnabled == other.m_isVideoEnabled &&
           m_preVideoTimeMs == other.m_preVideoTimeMs && m_postVideoTimeMs == other.m_postVideoTimeMs &&
           m_loop == other.m_loop;
}

namespace {
constexpr int32_t kKind = CLogicalDetectorData::kTypeStoppedCar;
}  // namespace

// The numbers are source version, then destination version. Versions 1 and 2 share one function,
// which passes 1 for both.
bool StoppedCarWireV0ToV3(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 0, 3>(s, ss, d, ds); }
bool StoppedCarWireV12ToV3(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 1, 3>(s, ss, d, ds); }
bool StoppedCarWireV3ToV12(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 3, 1>(s, ss, d, ds); }
bool StoppedCarWireV3ToV0(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 3, 0>(s, ss, d, ds); }
bool StoppedCarWireV12ToV0(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 1, 0>(s, ss, d, ds); }
bool StoppedCarWireV0ToV12(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 0, 1>(s, ss, d, ds); }
