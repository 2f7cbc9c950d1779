/*
 * Holds one incidence in memory and converts it to and from its packed wire records. ToWire and
 * FromWire handle the version 2 layout alone; older versions pass through the free IncidenceWire
 * functions, which shift bytes between layouts, so writing version 0 runs 2 to 1 to 0 while
 * reading it goes straight from 0 to 2. Load takes the same data from a received event. The offset
 * constants and kMovedFields describe the layouts for both directions, so a layout change must
 * keep them, the record sizes and the converters in step.
 */
#include "CIncidenceData.h"

#include <cstring>

#include "aGuard.h"
#include "CIncidenceInfoMsgE.h"
#include "WireCodec.h"

namespace {

// Record offsets (frame offset - 17).
constexpr size_t kId = 0;
constexpr size_t kType = 4;
constexpr size_t kImagesCount = 5;
constexpr size_t kTimestamps = 7;  // three pairs of seconds and microseconds
constexpr size_t kTimestampsSize = 24;
// Version 1 and 2.
constexpr size_t kVideoWidth = 31;
constexpr size_t kVideoHeight = 33;
constexpr size_t kVideoStartSeconds = 35;
constexpr size_t kVideoStartMicroseconds = 39;
constexpr size_t kVideoEndSeconds = 43;
constexpr size_t kVideoEndMicroseconds = 47;
constexpr size_t kVideoDuration = 51;
constexpr size_t kVideoFramerate = 55;
constexpr size_t kVideoSize = 25;
constexpr size_t kDetectorId = 56;
constexpr size_t kDetectorType = 60;
constexpr size_t kSpeed = 61;
constexpr size_t kDelayTime = 65;
constexpr size_t kElapsedTime = 69;
constexpr size_t kAmberLightTime = 73;
// Version 1 ends where this field starts: kAmberLightTime 73 + 4 = 77. The last field gives
// version 2 its size, 81 + 4 = 85.
constexpr size_t kMaxStopTime = 77;
constexpr size_t kTotalStoppedTime = 81;
// Version 0.
constexpr size_t kV0DetectorId = 31;
constexpr size_t kV0DetectorType = 35;
constexpr size_t kV0Speed = 36;
constexpr size_t kV0DelayTime = 40;
constexpr size_t kV0ElapsedTime = 44;

// 31 + 25 = 56. Version 0 has no video block, which is why its DetectorId sits at 31 and the four
// fields after it are also 25 bytes lower.
static_assert(kVideoWidth + kVideoSize == kDetectorId, "the video information ends where DetectorId begins");

// The detector fields that move between version 0 and versions 1-2: (offset in 1-2, offset in 0, size).
struct MovedField {
    size_t current;
    size_t v0;
    size_t size;
};
// Both directions use this table: writing version 0 copies current to v0, reading it copies v0 to
// current. The sizes add up to 17, which with the 31 common leading bytes makes the 48 of version
// 0.
const MovedField kMovedFields[] = {
    {kDetectorId, kV0DetectorId, 4}, {kDetectorType, kV0DetectorType, 1}, {kSpeed, kV0Speed, 4},
    {kDelayTime, kV0DelayTime, 4},   {kElapsedTime, kV0ElapsedTime, 4},
};

// Shared precondition of the four converters: both pointers set and both buffers large enough.
// Larger buffers are accepted, and a converter that fails here has not touched its destination.
bool Fits(const uint8_t* source, size_t sourceSize, size_t needed, const uint8_t* destination,
          size_t destinationSize, size_t written)
{
    return source != nullptr && destination != nullptr && sourceSize >= needed && destinationSize >= written;
}

// Limits the image count to the places in the record: 5 gives 3, 2 gives 2, and a negative count
// gives 0. The count field itself is sent without this limit.
int32_t WrittenTimestamps(int32_t imagesCount)
{
    if (imagesCount < 0)
        return 0;
    return imagesCount < CIncidenceData::kTimestampPlaces ? imagesCount : CIncidenceData::kTimestampPlaces;
}

}  // namespace

namespace {
// Indexed by type - kTypeRedLight, so the order must follow the type numbers: type 2 finds entry
// 1.
const char* const kTypeWords[] = {"RED_LIGHT_VIOLATION", "STOPPED_CAR_VIOLATION"};
}  // namespace

const char* CIncidenceData::GetTypeWord(int32_t type)
{
    return type >= kTypeRedLight && type <= kTypeStoppedCar ? kTypeWords[type - kTypeRedLight] : nullptr;
}

int32_t CIncidenceData::GetTypeOfWord(const char* word)
{
    // The null test sits in the loop condition, so a null word skips strcmp and falls through to
    // 0, which is no valid type.
    for (int32_t type = kTypeRedLight; word != nullptr && type <= kTypeStoppedCar; ++type)
        if (std::strcmp(word, kTypeWords[type - kTypeRedLight]) == 0)
            return type;
    return 0;
}

CIncidenceData::CIncidenceData()
    : m_unitId(-1),
      m_detectorId(-1),
      m_detectorType(0),
      m_id(-1),
      m_type(0),
      m_speed(-1),
      m_delayTime(0),
      m_elapsedTime(0),
      m_amberLightTime(0),
      m_maxStopTime(0),
      m_totalStoppedTime(0),
      m_video{-1, -1, 0, 0, 0, 0, 0, 0},
      m_imagesCount(0),
      m_imageSeconds{},
      m_imageMicroseconds{}
{
    // The arrays above can be zeroed in the initializer list, but -1 needs a loop.
    for (int32_t& number : m_imageNumbers)
        number = -1;
}

CIncidenceData::~CIncidenceData() {}

size_t CIncidenceData::GetWireSize(int version)
{
    switch (version) {
    case 0: return kWireSizeV0;
    case 1: return kWireSizeV1;
    case 2: return kWireSizeV2;
    default: return 0;
    }
}

size_t CIncidenceData::ToWire(uint8_t* record, size_t size) const
{
    // The size is checked before the first write, so a refused buffer keeps its contents.
    if (record == nullptr || size < kWireSizeV2)
        return 0;
    // Clearing first leaves zeros in the time stamp pairs that the loop below skips. Bytes past 85
    // in a larger buffer are left alone.
    std::memset(record, 0, kWireSizeV2);
    wire::Writer out(record, size);
    out.I32(kId, m_id);
    out.U8(kType, static_cast<uint8_t>(m_type));
    out.U16(kImagesCount, static_cast<uint16_t>(m_imagesCount));
    // A pair takes 8 bytes from offset 7: image 2 has its seconds at 23 and its microseconds at
    // 27, ending at 31 where the video width begins.
    const int32_t stamps = WrittenTimestamps(m_imagesCount);
    for (int32_t i = 0; i < stamps; ++i) {
        out.U32(kTimestamps + 8 * static_cast<size_t>(i), m_imageSeconds[i]);
        out.U32(kTimestamps + 8 * static_cast<size_t>(i) + 4, m_imageMicroseconds[i]);
    }
    out.I16(kVideoWidth, m_video.Width);
    out.I16(kVideoHeight, m_video.Height);
    out.U32(kVideoStartSeconds, m_video.StartSeconds);
    out.U32(kVideoStartMicroseconds, m_video.StartMicroseconds);
    out.U32(kVideoEndSeconds, m_video.EndSeconds);
    out.U32(kVideoEndMicroseconds, m_video.EndMicroseconds);
    out.U32(kVideoDuration, m_video.Duration);
    out.U8(kVideoFramerate, m_video.Framerate);
    out.I32(kDetectorId, m_detectorId);
    out.U8(kDetectorType, static_cast<uint8_t>(m_detectorType));
    out.I32(kSpeed, m_speed);
    out.I32(kDelayTime, m_delayTime);
    out.I32(kElapsedTime, m_elapsedTime);
    out.I32(kAmberLightTime, m_amberLightTime);
    out.I32(kMaxStopTime, m_maxStopTime);
    out.I32(kTotalStoppedTime, m_totalStoppedTime);
    return kWireSizeV2;
}

bool CIncidenceData::FromWire(const uint8_t* record, size_t size, int32_t unitId)
{
    // This precedes the first assignment, so a failed read leaves the object as it was.
    if (record == nullptr || size < kWireSizeV2)
        return false;
    wire::Reader in(record, size);
    // The record has no unit id, so the caller supplies it.
    m_unitId = unitId;
    m_detectorId = in.I32(kDetectorId);
    m_detectorType = in.U8(kDetectorType);
    m_id = in.I32(kId);
    m_type = in.U8(kType);
    m_video.Width = in.I16(kVideoWidth);
    m_video.Height = in.I16(kVideoHeight);
    m_video.StartSeconds = in.U32(kVideoStartSeconds);
    m_video.StartMicroseconds = in.U32(kVideoStartMicroseconds);
    m_video.EndSeconds = in.U32(kVideoEndSeconds);
    m_video.EndMicroseconds = in.U32(kVideoEndMicroseconds);
    m_video.Duration = in.U32(kVideoDuration);
    m_video.Framerate = in.U8(kVideoFramerate);
    m_imagesCount = in.U16(kImagesCount);
    const int32_t stamps = WrittenTimestamps(m_imagesCount);
    // Runs over all three places, not just the ones sent, so stamps from an earlier read do not
    // survive in a reused object and disturb operator==.
    for (int32_t i = 0; i < kTimestampPlaces; ++i) {
        m_imageSeconds[i] = i < stamps ? in.U32(kTimestamps + 8 * static_cast<size_t>(i)) : 0;
        m_imageMicroseconds[i] = i < stamps ? in.U32(kTimestamps + 8 * static_cast<size_t>(i) + 4) : 0;
    }
    m_speed = in.I32(kSpeed);
    m_delayTime = in.I32(kDelayTime);
    m_elapsedTime = in.I32(kElapsedTime);
    m_amberLightTime = in.I32(kAmberLightTime);
    m_maxStopTime = in.I32(kMaxStopTime);
    m_totalStoppedTime = in.I32(kTotalStoppedTime);
    return true;
}

size_t CIncidenceData::ToWireVersion(uint8_t* record, size_t size, int version) const
{
    uint8_t v2[kWireSizeV2];
    uint8_t v1[kWireSizeV1];
    switch (version) {
    case 2: return ToWire(record, size);
    case 1:
        // The local buffer has exactly the size ToWire needs, so this cannot fail; the caller's
        // size is checked by the conversion, whose failure becomes 0.
        ToWire(v2, sizeof v2);
        return IncidenceWireV2ToV1(v2, sizeof v2, record, size) ? kWireSizeV1 : 0;
    case 0:
        ToWire(v2, sizeof v2);
        // Version 0 is reached through version 1, with a local buffer for the step between.
        IncidenceWireV2ToV1(v2, sizeof v2, v1, sizeof v1);
        return IncidenceWireV1ToV0(v1, sizeof v1, record, size) ? kWireSizeV0 : 0;
    default: return 0;
    }
}

bool CIncidenceData::FromWireVersion(const uint8_t* record, size_t size, int version, int32_t unitId)
{
    uint8_t v2[kWireSizeV2];
    switch (version) {
    case 2: return FromWire(record, size, unitId);
    // The && keeps FromWire away from v2 when the conversion failed and left it unfilled.
    case 1: return IncidenceWireV1ToV2(record, size, v2, sizeof v2) && FromWire(v2, sizeof v2, unitId);
    case 0: return IncidenceWireV0ToV2(record, size, v2, sizeof v2) && FromWire(v2, sizeof v2, unitId);
    default: return false;
    }
}

void CIncidenceData::GetImageTimestamp(int32_t n, uint32_t& seconds, uint32_t& microseconds) const
{
    // Both outputs are set on this path too, so callers need not initialize them.
    if (n < 0 || n >= kTimestampPlaces) {
        seconds = 0;
        microseconds = 0;
        return;
    }
    seconds = m_imageSeconds[n];
    microseconds = m_imageMicroseconds[n];
}

void CIncidenceData::SetImageTimestamp(int32_t n, uint32_t seconds, uint32_t microseconds)
{
    if (n < 0 || n >= kTimestampPlaces)
        return;
    m_imageSeconds[n] = seconds;
    m_imageMicroseconds[n] = microseconds;
}

int32_t CIncidenceData::GetImageNumber(int32_t slot) const
{
    return slot >= 0 && slot < kImageSlots ? m_imageNumbers[slot] : -1;
}

void CIncidenceData::SetImageNumber(int32_t slot, int32_t number)
{
    if (slot >= 0 && slot < kImageSlots)
        m_imageNumbers[slot] = number;
}

aString CIncidenceData::GetImageText(int32_t slot) const
{
    return slot >= 0 && slot < kImageSlots ? m_imageTexts[slot] : aString();
}

void CIncidenceData::SetImageText(int32_t slot, const char* text)
{
    if (slot >= 0 && slot < kImageSlots)
        m_imageTexts[slot] = text;
}

bool CIncidenceData::operator==(const CIncidenceData& other) const
{
    // Comparing the video block as raw bytes works because SVideoInfo is packed and has no
    // padding. Stamps are compared in all three places, even those beyond the image count.
    return m_unitId == other.m_unitId && m_detectorId == other.m_detectorId &&
           m_detectorType == other.m_detectorType && m_id == other.m_id && m_type == other.m_type &&
           m_speed == other.m_speed && m_delayTime == other.m_delayTime && m_elapsedTime == other.m_elapsedTime &&
           m_amberLightTime == other.m_amberLightTime && m_maxStopTime == other.m_maxStopTime &&
           m_totalStoppedTime == other.m_totalStoppedTime &&
           std::memcmp(&m_video, &other.m_video, sizeof m_video) == 0 && m_imagesCount == other.m_imagesCount &&
           std::memcmp(m_imageSeconds, other.m_imageSeconds, sizeof m_imageSeconds) == 0 &&
           std::memcmp(m_imageMicroseconds, other.m_imageMicroseconds, sizeof m_imageMicroseconds) == 0;
}

bool IncidenceWireV2ToV1(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize)
{
    if (!Fits(source, sourceSize, CIncidenceData::kWireSizeV2, destination, destinationSize,
              CIncidenceData::kWireSizeV1))
        return false;
    // Version 1 is the first 77 bytes of version 2, so cutting the tail is enough. memmove allows
    // converting within one buffer.
    std::memmove(destination, source, CIncidenceData::kWireSizeV1);
    return true;
}

bool IncidenceWireV1ToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize)
{
    if (!Fits(source, sourceSize, CIncidenceData::kWireSizeV1, destination, destinationSize,
              CIncidenceData::kWireSizeV0))
        return false;
    // Built aside so that source and destination may overlap. It needs no clearing, as the 31
    // leading bytes and the 17 moved ones fill all 48.
    uint8_t converted[CIncidenceData::kWireSizeV0];
    std::memcpy(converted, source, kTimestamps + kTimestampsSize);
    for (const MovedField& field : kMovedFields)
        std::memcpy(converted + field.v0, source + field.current, field.size);
    std::memcpy(destination, converted, sizeof converted);
    return true;
}

bool IncidenceWireV1ToV2(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize)
{
    if (!Fits(source, sourceSize, CIncidenceData::kWireSizeV1, destination, destinationSize,
              CIncidenceData::kWireSizeV2))
        return false;
    // The zero fill supplies the 8 bytes from 77 to 84 that version 1 lacks.
    uint8_t converted[CIncidenceData::kWireSizeV2] = {};
    std::memcpy(converted, source, CIncidenceData::kWireSizeV1);
    std::memcpy(destination, converted, sizeof converted);
    return true;
}

bool IncidenceWireV0ToV2(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize)
{
    if (!Fits(source, sourceSize, CIncidenceData::kWireSizeV0, destination, destinationSize,
              CIncidenceData::kWireSizeV2))
        return false;
    // The zeros remain in the video block, 31 to 55, and from 73 to 84. Speed, for example, moves
    // from 36 to 61.
    uint8_t converted[CIncidenceData::kWireSizeV2] = {};
    std::memcpy(converted, source, kTimestamps + kTimestampsSize);
    for (const MovedField& field : kMovedFields)
        std::memcpy(converted + field.current, source + field.v0, field.size);
    std::memcpy(destination, converted, sizeof converted);
    return true;
}

bool CIncidenceData::Load(CIncidenceInfoMsgE& event)
{
    // Declared outside the guarded block so that the return after it can use it. Upgrade must come
    // first, and if it fails ReadIncidence is not called.
    bool loaded = false;
    A_GUARD_BEGIN
    loaded = event.Upgrade() && event.ReadIncidence(*this);
    A_GUARD_END
    return loaded;
}
