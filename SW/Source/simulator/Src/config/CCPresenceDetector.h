// CCPresenceDetector: the configuration server's record of a presence detector (type PRESENCE); it has
// no fields of its own beyond those of CConfigDetector.
#pragma once

#include "CConfigDetector.h"

class CCPresenceDetector : public CConfigDetector {
public:
    CCPresenceDetector();
    ~CCPresenceDetector() override;

    void Dump() const override;
};
