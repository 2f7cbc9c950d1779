// CPresenceDetectorData: the presence detector's record (type 3): the base and one loop.
// Version 3: 46 bytes, loop region at 30. Versions 0-2: 103 bytes, loop region at 87.
#pragma once

#include "CLogicalDetectorData.h"
#include "CLoopData.h"

class CPresenceDetectorData : public CLogicalDetectorData {
public:
    static constexpr size_t kWireSizeV3 = 46;
    static constexpr size_t kWireSizeLegacy = 103;
    static constexpr size_t kOffsetLoopV3 = 30;
    static constexpr size_t kOffsetLoopLegacy = 87;

    CPresenceDetectorData();
    ~CPresenceDetectorData() override;

    // Complete when its loop has a region.
    bool IsComplete() const override;
    bool FromWire(const uint8_t* record, size_t size, int32_t unitId) override;
    size_t ToWire(uint8_t* record, size_t size) const override;
    size_t GetWireSize(int version) const override;

    CLoopData& GetLoop() { return m_loop; }
    const CLoopData& GetLoop() const { return m_loop; }

    bool operator==(const CPresenceDetectorData& other) const;
    bool operator!=(const CPresenceDetectorData& other) const { return !(*this == other); }

private:
    CLoopData m_loop;
};

// Layout converters (source and destination are records; sizes are checked).
bool PresenceWireV0ToV3(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool PresenceWireV12ToV3(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool PresenceWireV3ToV12(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool PresenceWireV3ToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool PresenceWireV12ToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool PresenceWireV0ToV12(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
