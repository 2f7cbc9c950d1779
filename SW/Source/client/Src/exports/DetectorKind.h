// The exports of one detector kind: the handle must be a detector of that kind.
#pragma once

#include "CLogicalDetector.h"
#include "ExportRules.h"

// read(record) of a detector whose record is of kind Record; 0 with an Error line for a null detector or
// one of another kind.
template <class Record, class ReadRecord>
int KindValue(KeltoDetector* detector, const char* exportName, const char* kindName, ReadRecord&& read,
              const char* file = __builtin_FILE(), int line = __builtin_LINE()) noexcept
{
    return Read(
        detector, exportName, 0,
        [&](CLogicalDetector& d) -> int {
            const Record* record = dynamic_cast<const Record*>(&d);
            if (record == nullptr) {
                aLog::Error("[DLL] %s: detector %d is not a %s detector (type %d), refused.", exportName,
                            CLogicalDetector::GetData(&d)->GetId(), kindName,
                            CLogicalDetector::GetData(&d)->GetType());
                return 0;
            }
            return read(*record);
        },
        file, line);
}
