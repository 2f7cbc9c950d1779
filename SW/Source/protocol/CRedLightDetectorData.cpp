/*
 * Keeps the settings of one red light detector, with two loops, and moves them to and from the
 * version 3 record. Reading and writing are mirror images: the base class handles the common
 * fields, then each field of this kind is placed by the offsets below, so a change to one side
 * needs the same change to the other. The object itself deals only in version 3; the functions at
 * the end convert whole records between the four versions.
 */
#include "CRedLightDetectorData.h"

#include "DetectorWire.h"
#include "WireCodec.h"

namespace {
// Version-3 offsets of the kind's fields.
constexpr size_t kCalculateMetrics = 30;
// Fields are packed without padding, so each offset is the previous one plus that field's size:
// the flag at 30 takes one byte, which puts this four-byte value at the odd offset 31. Inserting
// or resizing a field shifts all later offsets.
constexpr size_t kDistance = 31;
constexpr size_t kLength = 35;
constexpr size_t kDelayTime = 39;
// Each loop region takes 16 bytes: 43 + 16 = 59 for the second loop, and 59 + 16 = 75 for the
// traffic light id.
constexpr size_t kFirstLoop = 43;
constexpr size_t kSecondLoop = 59;
constexpr size_t kTrafficLightId = 75;
constexpr size_t kRedInput = 79;
constexpr size_t kAmberInput = 83;
constexpr size_t kIsVideoEnabled = 87;
constexpr size_t kPreVideoTimeMs = 88;
constexpr size_t kPostVideoTimeMs = 92;
// The last field ends at 96 + 4 = 100.
constexpr size_t kLastPictureDelayTimeMs = 96;
}  // namespace

// The traffic light id, both inputs and the pre- and post-video times start at -1; distance,
// length and the two delays start at 0. ToWire writes these values as they stand, with no special
// treatment for -1.
CRedLightDetectorData::CRedLightDetectorData()
    : CLogicalDetectorData(kTypeRedLight),
      m_calculateMetrics(false),
      m_distance(0),
      m_length(0),
      m_delayTime(0),
      m_trafficLightId(-1),
      m_redInput(-1),
      m_amberInput(-1),
      m_isVideoEnabled(false),
      m_preVideoTimeMs(-1),
      m_postVideoTimeMs(-1),
      m_lastPictureDelayTimeMs(0),
      m_loop1(),
      m_loop2()
{
}

CRedLightDetectorData::~CRedLightDetectorData() {}

bool CRedLightDetectorData::IsComplete() const
{
    // No field or loop region is required here, so even a newly built object counts as complete.
    return true;
}

bool CRedLightDetectorData::FromWire(const uint8_t* record, size_t size, int32_t unitId)
{
    // The size test covers all the fixed offsets read below, and the type test refuses records of
    // other detector kinds. Both come before any member is set, so a refused record changes
    // nothing.
    if (record == nullptr || size < kWireSizeV3 || record[kOffsetType] != kTypeRedLight)
        return false;
    CLogicalDetectorData::FromWire(record, size, unitId);
    wire::Reader in(record, size);
    m_calculateMetrics = RecordFlag(in.U8(kCalculateMetrics));
    m_distance = in.I32(kDistance);
    m_length = in.I32(kLength);
    m_delayTime = in.I32(kDelayTime);
    // Each loop gets a pointer to its own region together with the bytes left from there to the
    // end of the buffer, not just the region's length.
    m_loop1.FromWire(record + kFirstLoop, size - kFirstLoop);
    m_loop2.FromWire(record + kSecondLoop, size - kSecondLoop);
    m_trafficLightId = in.I32(kTrafficLightId);
    m_redInput = in.I32(kRedInput);
    m_amberInput = in.I32(kAmberInput);
    m_isVideoEnabled = RecordFlag(in.U8(kIsVideoEnabled));
    m_preVideoTimeMs = in.I32(kPreVideoTimeMs);
    m_postVideoTimeMs = in.I32(kPostVideoTimeMs);
    m_lastPictureDelayTimeMs = in.I32(kLastPictureDelayTimeMs);
    return true;
}

size_t CRedLightDetectorData::ToWire(uint8_t* record, size_t size) const
{
    // A return of 0 means nothing was written; a buffer larger than the record is accepted.
    if (record == nullptr || size < kWireSizeV3)
        return 0;
    CLogicalDetectorData::ToWire(record, size);
    wire::Writer out(record, size);
    // Flags go out as exactly 1 or 0.
    out.U8(kCalculateMetrics, m_calculateMetrics ? 1 : 0);
    out.I32(kDistance, m_distance);
    out.I32(kLength, m_length);
    out.I32(kDelayTime, m_delayTime);
    m_loop1.ToWire(record + kFirstLoop, size - kFirstLoop);
    m_loop2.ToWire(record + kSecondLoop, size - kSecondLoop);
    out.I32(kTrafficLightId, m_trafficLightId);
    out.I32(kRedInput, m_redInput);
    out.I32(kAmberInput, m_amberInput);
    out.U8(kIsVideoEnabled, m_isVideoEnabled ? 1 : 0);
    out.I32(kPreVideoTimeMs, m_preVideoTimeMs);
    out.I32(kPostVideoTimeMs, m_postVideoTimeMs);
    out.I32(kLastPictureDelayTimeMs, m_lastPictureDelayTimeMs);
    // Returns the record's size rather than the buffer's, so a caller can advance by it to the
    // next record.
    return kWireSizeV3;
}

size_t CRedLightDetectorData::GetWireSize(int version) const
{
    // The size depends on the version asked for, while ToWire writes version 3 whatever is asked
    // here.
    return DetectorWireSize(kTypeRedLight, version);
}

// Copies the base part through its own CopyFrom and then the eleven plain settings. The two loops
// are not touched: the target keeps its own regions, so the objects can still compare unequal
// afterwards. A new plain setting has to be added here as well as in the constructor, FromWire,
// ToWire and the comparison.
void CRedLightDetectorData::CopyFrom(const CRedLightDetectorData& source)
{
    CLogicalDetectorData::CopyFrom(source);
    m_calculateMetrics = source.m_calculateMetrics;
    m_distance = source.m_distance;
    m_length = source.m_length;
    m_delayTime = source.m_delayTime;
    m_trafficLightId = source.m_trafficLightId;
    m_redInput = source.m_redInput;
    m_amberInput = source.m_amberInput;
    m_isVideoEnabled = source.m_isVideoEnabled;
    m_preVideoTimeMs = source.m_preVideoTimeMs;
    m_postVideoTimeMs = source.m_postVideoTimeMs;
    m_lastPictureDelayTimeMs = source.m_lastPictureDelayTimeMs;
}

bool CRedLightDetectorData::operator==(const CRedLightDetectorData& other) const
{
    // Unlike CopyFrom, the comparison includes both loops. The base part is tested first, and the
    // first difference ends the evaluation.
    return BaseEquals(other) && m_calculateMetrics == other.m_calculateMetrics && m_distance == other.m_distance &&
           m_length == other.m_length && m_delayTime == other.m_delayTime &&
           m_trafficLightId == other.m_trafficLightId && m_redInput == other.m_redInput &&
           m_amberInput == other.m_amberInput && m_isVideoEnabled == other.m_isVideoEnabled &&
           m_preVideoTimeMs == other.m_preVideoTimeMs && m_postVideoTimeMs == other.m_postVideoTimeMs &&
           m_lastPictureDelayTimeMs == other.m_lastPictureDelayTimeMs && m_loop1 == other.m_loop1 &&
           m_loop2 == other.m_loop2;
}

namespace {
// Fixes the detector kind for all the converters below, which then differ only in their source and
// target versions.
constexpr int32_t kKind = CLogicalDetectorData::kTypeRedLight;
}  // namespace

// Versions 1 and 2 are separate template arguments for this kind, so there are twelve functions,
// one for each ordered pair of the four versions. In each, the first number is the source version
// and the second the target: 0, 3 reads version 0 and writes version 3.
bool RedLightWireV0ToV3(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 0, 3>(s, ss, d, ds); }
bool RedLightWireV1ToV3(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 1, 3>(s, ss, d, ds); }
bool RedLightWireV2ToV3(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 2, 3>(s, ss, d, ds); }
bool RedLightWireV3ToV2(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 3, 2>(s, ss, d, ds); }
bool RedLightWireV3ToV1(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 3, 1>(s, ss, d, ds); }
bool RedLightWireV3ToV0(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 3, 0>(s, ss, d, ds); }
// Older versions convert directly into one another, with no need for the caller to go through
// version 3.
bool RedLightWireV2ToV1(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 2, 1>(s, ss, d, ds); }
bool RedLightWireV2ToV0(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 2, 0>(s, ss, d, ds); }
bool RedLightWireV1ToV0(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 1, 0>(s, ss, d, ds); }
bool RedLightWireV0ToV1(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 0, 1>(s, ss, d, ds); }
bool RedLightWireV0ToV2(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 0, 2>(s, ss, d, ds); }
bool RedLightWireV1ToV2(const uint8_t* s, size_t ss, uint8_t* d, size_t ds) { return ConvertDetectorWireOf<kKind, 1, 2>(s, ss, d, ds); }
