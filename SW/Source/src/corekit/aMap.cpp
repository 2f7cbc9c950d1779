/*
 * Logs a failed map check as a debug line with its number.
 */
#include "aMap.h"

#include "aLog.h"

void aMapReportAssert(int number)
{
    aLog::Debug("ASSERT:%s(%d)", "SW/Source/src/corekit/include/CMap", number);
}
