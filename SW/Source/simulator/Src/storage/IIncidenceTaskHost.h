// IIncidenceTaskHost: what the incidence task reads from the unit that owns it. The simulated unit
// (CUnit) implements it; tests use a fake. Called on the incidence task's thread.
//
// - GetUnitId: the unit identifier the incidence events carry.
// - GetIncidencesHistoric: the historic incidences are saved in; alive until the task is terminated.
// - FindDetector: the runtime detector with that Id (borrowed, no reference added), or null.
// - SendMessage: hands a message to the message sender, which owns it from then on (also on false).
#pragma once

#include <cstdint>

class CHistoric;
class CLogicalDetector;
class CMsg;

class IIncidenceTaskHost {
public:
    virtual ~IIncidenceTaskHost() = default;

    virtual int32_t GetUnitId() const = 0;
    virtual CHistoric* GetIncidencesHistoric() = 0;
    virtual CLogicalDetector* FindDetector(int32_t detectorId) = 0;
    virtual bool SendMessage(CMsg* message) = 0;
};
