// Byte layouts of the detector records and the one converter between them. Versions: 3 is the
// current layout; 1 and 2 share the legacy layout (the red-light kind has one layout per version);
// 0 is the legacy layout with every region coordinate at a quarter of its value.
// The kinds' named converters (PresenceWireV0ToV3 ...) are thin wrappers around ConvertDetectorWireOf.
#pragma once

#include <cstddef>
#include <cstdint>

// Size of a record of detector type 1..5 at version 0..3; 0 for another type or version.
size_t DetectorWireSize(int32_t type, int version);

// Rewrites a record of one version into another layout of the same kind: fields move to their new
// places, the legacy base's 57 unused bytes are zero, regions are divided by 4 into version 0 and
// multiplied by 4 out of it, fields a layout lacks are dropped or take their defaults (red light:
// AmberInput -1, IsVideoEnabled false, the video and picture times 0). False, nothing written, for
// a bad type or version, a source shorter than its layout, a destination too small, or a version-0
// coordinate that would not fit 16 bits once multiplied by 4.
bool ConvertDetectorWire(int32_t type, int fromVersion, const uint8_t* source, size_t sourceSize, int toVersion,
                         uint8_t* destination, size_t destinationSize);

// ConvertDetectorWire for one kind between two fixed versions: the body of the kinds' named converters.
template <int32_t Type, int FromVersion, int ToVersion>
bool ConvertDetectorWireOf(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize)
{
    return ConvertDetectorWire(Type, FromVersion, source, sourceSize, ToVersion, destination, destinationSize);
}

// Version-3 base (30 bytes) to the legacy base (87 bytes: 57 zero bytes, Coordinates at 71).
bool DetectorBaseToLegacy(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
