// CCQueueDetector: the configuration server's record of a queue detector (type QUEUE); it has
// no fields of its own beyond those of CConfigDetector.
#pragma once

#include "CConfigDetector.h"

class CCQueueDetector : public CConfigDetector {
public:
    CCQueueDetector();
    ~CCQueueDetector() override;

    void Dump() const override;
};
