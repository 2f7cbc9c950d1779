// CConfigTrafficLights: the traffic-lights part of a unit's configuration session. It holds only its owning
// configuration, whose unit id, session number, lock and transaction its requests use.
#pragma once

class CConfiguration;

class CConfigTrafficLights {
public:
    // owner is borrowed; the configuration owns this part and outlives it.
    explicit CConfigTrafficLights(CConfiguration* owner) : owner_(owner) {}
    CConfigTrafficLights(const CConfigTrafficLights&) = delete;
    CConfigTrafficLights& operator=(const CConfigTrafficLights&) = delete;
    virtual ~CConfigTrafficLights();

    CConfiguration* GetOwner() const { return owner_; }

private:
    CConfiguration* owner_;
};
