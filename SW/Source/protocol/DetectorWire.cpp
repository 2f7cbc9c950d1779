/*
 * Rewrites detector records between four byte layouts, using tables that give the offset of every
 * field in each version. ConvertDetectorWire picks the kind's table with FindLayout, checks
 * versions and sizes, then runs MoveRows twice, over the shared base rows and over the kind's own
 * rows, into a zeroed local record that it copies out only on success. DetectorBaseToLegacy takes
 * the same path for the base alone. Nothing is kept between calls, so a layout change is a change
 * of table rows and sizes.
 */
#include "DetectorWire.h"

#include <cstring>

#include "CLogicalDetectorData.h"
#include "CRegion.h"
#include "WireCodec.h"

namespace {

constexpr int kVersions = 4;
constexpr int16_t kAbsent = -1;
// Size of the converter's local record. It must be no smaller than any size in kLayouts, because
// MoveRows writes by table offset without a bounds check. The queue kind's legacy layout sets it:
// 151 + 16 = 167.
constexpr size_t kLargestRecord = 167;

// One field of a kind's record: its size, whether it is a region (scaled in version 0), the value it
// takes when the source layout lacks it, and its offset in the layouts of versions 0, 1, 2 and 3.
struct FieldRow {
    uint8_t size;
    bool region;
    int32_t missingValue;
    int16_t offset[kVersions];
};

struct KindLayout {
    int32_t type;
    size_t size[kVersions];
    const FieldRow* rows;
    size_t rowCount;
};

// Id, Type, the five flags and SummariesPeriod keep offsets 0-13 in every layout.
const FieldRow kBaseRows[] = {
    {14, false, 0, {0, 0, 0, 0}},
    {16, true, 0, {71, 71, 71, 14}},  // Coordinates
};

const FieldRow kPresenceRows[] = {
    {16, true, 0, {87, 87, 87, 30}},  // loop
};

const FieldRow kQueueRows[] = {
    {16, true, 0, {87, 87, 87, 30}},     // loop 1
    {16, true, 0, {103, 103, 103, 46}},  // loop 2
    {16, true, 0, {119, 119, 119, 62}},  // loop 3
    {16, true, 0, {135, 135, 135, 78}},  // loop 4
    {16, true, 0, {151, 151, 151, 94}},  // loop 5
};

const FieldRow kSpeedRows[] = {
    {1, false, 0, {87, 87, 87, 30}},     // CalculateMetrics
    {4, false, 0, {88, 88, 88, 31}},     // Distance
    {4, false, 0, {92, 92, 92, 35}},     // Length
    {16, true, 0, {96, 96, 96, 39}},     // loop 2
    {16, true, 0, {112, 112, 112, 55}},  // loop 1
};

const FieldRow kRedLightRows[] = {
    {1, false, 0, {87, 87, 87, 30}},             // CalculateMetrics
    {4, false, 0, {88, 88, 88, 31}},             // Distance
    {4, false, 0, {92, 92, 92, 35}},             // Length
    {4, false, 0, {96, 96, 96, 39}},             // DelayTime
    {16, true, 0, {100, 100, 100, 43}},          // loop 1
    {16, true, 0, {116, 116, 116, 59}},          // loop 2
    {4, false, 0, {132, 132, 132, 75}},          // TrafficLightId
    {4, false, 0, {136, 136, 136, 79}},          // RedInput
    {4, false, -1, {kAbsent, 140, 140, 83}},     // AmberInput
    {1, false, 0, {kAbsent, 144, 144, 87}},      // IsVideoEnabled
    {4, false, 0, {kAbsent, 145, 145, 88}},      // PreVideoTimeMs
    {4, false, 0, {kAbsent, 149, 149, 92}},      // PostVideoTimeMs
    {4, false, 0, {kAbsent, kAbsent, 153, 96}},  // LastPictureDelayTimeMs
};

const FieldRow kStoppedCarRows[] = {
    {4, false, 0, {87, 87, 87, 30}},     // MaxStopTime
    {16, true, 0, {91, 91, 91, 34}},     // loop
    {4, false, 0, {107, 107, 107, 50}},  // TrafficLightId
    {4, false, 0, {111, 111, 111, 54}},  // RedInput
    {1, false, 0, {115, 115, 115, 58}},  // IsVideoEnabled
    {4, false, 0, {116, 116, 116, 59}},  // PreVideoTimeMs
    {4, false, 0, {120, 120, 120, 63}},  // PostVideoTimeMs
};

#define ROWS(table) table, sizeof(table) / sizeof(table[0])
// Each size must equal the end of the kind's last field in that version, since it is both the
// length demanded of a buffer and the length copied out. Red light in version 0 ends with
// RedInput, 136 + 4 = 140; version 1 adds fields up to 149 + 4 = 153 and version 2 one more, 153 +
// 4 = 157.
const KindLayout kLayouts[] = {
    {CLogicalDetectorData::kTypeSpeed, {128, 128, 128, 71}, ROWS(kSpeedRows)},
    {CLogicalDetectorData::kTypeQueue, {167, 167, 167, 110}, ROWS(kQueueRows)},
    {CLogicalDetectorData::kTypePresence, {103, 103, 103, 46}, ROWS(kPresenceRows)},
    {CLogicalDetectorData::kTypeRedLight, {140, 153, 157, 100}, ROWS(kRedLightRows)},
    {CLogicalDetectorData::kTypeStoppedCar, {124, 124, 124, 67}, ROWS(kStoppedCarRows)},
};
#undef ROWS

const KindLayout* FindLayout(int32_t type)
{
    for (const KindLayout& layout : kLayouts) {
        if (layout.type == type)
            return &layout;
    }
    return nullptr;
}

bool IsVersion(int version)
{
    return version >= 0 && version < kVersions;
}

// Moves the rows from one layout to the other inside buffers already checked for both sizes.
bool MoveRows(const FieldRow* rows, size_t rowCount, int fromVersion, const uint8_t* source, int toVersion,
              uint8_t* destination)
{
    for (size_t i = 0; i < rowCount; ++i) {
        const FieldRow& row = rows[i];
        const int16_t from = row.offset[fromVersion];
        const int16_t to = row.offset[toVersion];
        if (to == kAbsent)
            continue;
        uint8_t* out = destination + to;
        // The source has no such field, so its default is written: AmberInput from version 0 to 3
        // becomes four FF bytes at offset 83. Only 1-byte and 4-byte rows may use kAbsent, as any
        // size but 1 is stored as four bytes.
        if (from == kAbsent) {
            if (row.size == 1)
                out[0] = static_cast<uint8_t>(row.missingValue);
            else
                wire::StoreU32(out, static_cast<uint32_t>(row.missingValue));
            continue;
        }
        const uint8_t* in = source + from;
        // Only a change into or out of version 0 scales a region; 0 to 0 and moves among 1, 2 and
        // 3 fall through to the plain copy. A coordinate of 100 is 25 in version 0. A failure here
        // leaves earlier rows already written, so the caller must discard the output.
        if (row.region && fromVersion == 0 && toVersion != 0) {
            if (!RegionFromQuarterScale(in, CRegion::kWireSize, out, CRegion::kWireSize))
                return false;
        } else if (row.region && toVersion == 0 && fromVersion != 0) {
            RegionToQuarterScale(in, CRegion::kWireSize, out, CRegion::kWireSize);
        } else {
            std::memcpy(out, in, row.size);
        }
    }
    return true;
}

}  // namespace

size_t DetectorWireSize(int32_t type, int version)
{
    const KindLayout* layout = FindLayout(type);
    return layout != nullptr && IsVersion(version) ? layout->size[version] : 0;
}

bool ConvertDetectorWire(int32_t type, int fromVersion, const uint8_t* source, size_t sourceSize, int toVersion,
                         uint8_t* destination, size_t destinationSize)
{
    const KindLayout* layout = FindLayout(type);
    if (layout == nullptr || !IsVersion(fromVersion) || !IsVersion(toVersion) || source == nullptr ||
        destination == nullptr)
        return false;
    const size_t fromSize = layout->size[fromVersion];
    const size_t toSize = layout->size[toVersion];
    if (sourceSize < fromSize || destinationSize < toSize)
        return false;

    // Built aside so that a refused conversion writes nothing and source and destination may overlap.
    uint8_t converted[kLargestRecord] = {};
    if (!MoveRows(kBaseRows, sizeof(kBaseRows) / sizeof(kBaseRows[0]), fromVersion, source, toVersion, converted) ||
        !MoveRows(layout->rows, layout->rowCount, fromVersion, source, toVersion, converted))
        return false;
    std::memcpy(destination, converted, toSize);
    return true;
}

bool DetectorBaseToLegacy(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize)
{
    if (source == nullptr || destination == nullptr || sourceSize < CLogicalDetectorData::kBaseSizeV3 ||
        destinationSize < CLogicalDetectorData::kBaseSizeLegacy)
        return false;
    uint8_t converted[CLogicalDetectorData::kBaseSizeLegacy] = {};
    // Versions 3 and 1 share one coordinate scale, so no region is scaled and MoveRows cannot fail
    // here; there is no result to test. Offsets 14 to 70 keep the zeros of the initialiser.
    MoveRows(kBaseRows, sizeof(kBaseRows) / sizeof(kBaseRows[0]), 3, source, 1, converted);
    std::memcpy(destination, converted, sizeof converted);
    return true;
}
