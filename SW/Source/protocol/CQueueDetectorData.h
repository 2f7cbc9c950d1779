// CQueueDetectorData: the queue detector's record (type 2): the base and five loops.
// Version 3: 110 bytes, loop regions at 30, 46, 62, 78, 94. Versions 0-2: 167 bytes, from 87.
#pragma once

#include "CLogicalDetectorData.h"
#include "CLoopData.h"

class CQueueDetectorData : public CLogicalDetectorData {
public:
    static constexpr int kLoopCount = 5;
    static constexpr size_t kWireSizeV3 = 110;
    static constexpr size_t kWireSizeLegacy = 167;
    static constexpr size_t kOffsetLoopsV3 = 30;
    static constexpr size_t kOffsetLoopsLegacy = 87;

    CQueueDetectorData();
    CQueueDetectorData(const CQueueDetectorData& other);
    CQueueDetectorData& operator=(const CQueueDetectorData& other);
    ~CQueueDetectorData() override;

    // Complete when its first loop has a region.
    bool IsComplete() const override;
    bool FromWire(const uint8_t* record, size_t size, int32_t unitId) override;
    size_t ToWire(uint8_t* record, size_t size) const override;
    size_t GetWireSize(int version) const override;

    // Loop n for n from 0 to 4; null for another n.
    CLoopData* GetLoop(int n);
    const CLoopData* GetLoop(int n) const;

    bool operator==(const CQueueDetectorData& other) const;
    bool operator!=(const CQueueDetectorData& other) const { return !(*this == other); }

private:
    CLoopData* m_loops[kLoopCount];  // owned; null only when an allocation failed
};

bool QueueWireV0ToV3(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool QueueWireV12ToV3(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool QueueWireV3ToV12(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool QueueWireV3ToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool QueueWireV12ToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
bool QueueWireV0ToV12(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
