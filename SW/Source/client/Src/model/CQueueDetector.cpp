/*
 * Ties the queue record to the shared detector base; the index is checked against kLoopsCount
 * before the record is asked for the loop.
 */
#include "CQueueDetector.h"

CQueueDetector::CQueueDetector() : CQueueDetectorData(), CLogicalDetector(this) {}

CQueueDetector::~CQueueDetector() {}

CRegion* CQueueDetector::GetLoopCoordinates(int32_t index)
{
    if (index < 0 || index >= kLoopsCount) return nullptr;
    CLoopData* loop = GetLoop(index);
    return loop != nullptr ? RegionOf(*loop) : nullptr;
}

bool CQueueDetector::SetData(int32_t unitId, const uint8_t* record, size_t size)
{
    return ReadRecord("QueueDetector", unitId, record, size);
}
