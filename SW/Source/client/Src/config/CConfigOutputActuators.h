// CConfigOutputActuators: the output-actuators part of a unit's configuration session. It holds only its owning
// configuration, whose unit id, session number, lock and transaction its requests use.
#pragma once

class CConfiguration;

class CConfigOutputActuators {
public:
    // owner is borrowed; the configuration owns this part and outlives it.
    explicit CConfigOutputActuators(CConfiguration* owner) : owner_(owner) {}
    CConfigOutputActuators(const CConfigOutputActuators&) = delete;
    CConfigOutputActuators& operator=(const CConfigOutputActuators&) = delete;
    virtual ~CConfigOutputActuators();

    CConfiguration* GetOwner() const { return owner_; }

private:
    CConfiguration* owner_;
};
