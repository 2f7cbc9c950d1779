/*
 * Tags the common detector record with the presence type and frames the base class's dump with its
 * own lines.
 */
#include "CCPresenceDetector.h"

#include <cstdio>

#include "CLogicalDetectorData.h"

CCPresenceDetector::CCPresenceDetector() : CConfigDetector(CLogicalDetectorData::kTypePresence) {}

CCPresenceDetector::~CCPresenceDetector() {}

void CCPresenceDetector::Dump() const
{
    std::printf("CCPresenceDetector::Dump() BEGIN ...\n");
    CConfigDetector::Dump();
    std::printf("CCPresenceDetector::Dump() END\n\n");
}
