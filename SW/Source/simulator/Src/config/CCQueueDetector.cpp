/*
 * Tags the common detector record with the queue type; beyond that it only brackets the base
 * class's dump.
 */
#include "CCQueueDetector.h"

#include <cstdio>

#include "CLogicalDetectorData.h"

CCQueueDetector::CCQueueDetector() : CConfigDetector(CLogicalDetectorData::kTypeQueue) {}

CCQueueDetector::~CCQueueDetector() {}

void CCQueueDetector::Dump() const
{
    std::printf("CCQueueDetector::Dump() BEGIN ...\n");
    CConfigDetector::Dump();
    std::printf("CCQueueDetector::Dump() END\n\n");
}
