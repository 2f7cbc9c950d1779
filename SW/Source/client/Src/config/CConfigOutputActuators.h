// CConfigOutputActuators: the output-actuators part of a unit's configuration session. It holds only
// its owning configuration, whose unit id, session number, lock and transaction its requests use.
// Every request runs under the configuration's lock; CreateOutputActuator takes no lock and sends nothing.
#pragma once

#include <cstdint>

class CConfiguration;
class CConfigOutputActuator;
class COutputActuatorData;

class CConfigOutputActuators {
public:
    // owner is borrowed; the configuration owns this part and outlives it.
    explicit CConfigOutputActuators(CConfiguration* owner) : owner_(owner) {}
    CConfigOutputActuators(const CConfigOutputActuators&) = delete;
    CConfigOutputActuators& operator=(const CConfigOutputActuators&) = delete;
    virtual ~CConfigOutputActuators();

    CConfiguration* GetOwner() const { return owner_; }

    // The unit's number of output actuators, 0 without a reply.
    int32_t Count();
    // A new record (the caller's), or null. index -1 reads the actuator id.
    COutputActuatorData* Get(int32_t index, int32_t id);
    // Action and old id go to the unit unchanged. Result codes as CConfiguration::TransactResult.
    int32_t Set(int32_t action, const COutputActuatorData& record, int32_t oldId);
    // True when the unit acknowledged; index -1 removes the actuator id.
    bool Remove(int32_t index, int32_t id);

    // A new editable copy of a unit's output actuator (one reference, the caller's), or null.
    CConfigOutputActuator* GetOutputActuator(int32_t index, int32_t id);
    // A new editable output actuator (one reference, the caller's).
    CConfigOutputActuator* CreateOutputActuator();
    int32_t ApplyOutputActuator(const CConfigOutputActuator& actuator, int32_t action, int32_t oldId);

private:
    CConfiguration* owner_;
};
