// CConfigOutputActuator: an editable output actuator of a unit's configuration with its conditions, a
// detached copy made for the application. Reference counted: count 1 when made, held by whoever
// obtained it; the Release that brings it to 0 deletes it with its conditions.
#pragma once

#include "COutputActuatorData.h"
#include "aSyncRefCounter.h"

class CConfigOutputActuator final : public COutputActuatorData, public aSyncRefCounter {
public:
    CConfigOutputActuator() = default;

private:
    ~CConfigOutputActuator() override = default;
};
