// CConfigVariables: the variables part of a unit's configuration session. It holds only its owning
// configuration, whose unit id, session number, lock and transaction its requests use.
#pragma once

class CConfiguration;

class CConfigVariables {
public:
    // owner is borrowed; the configuration owns this part and outlives it.
    explicit CConfigVariables(CConfiguration* owner) : owner_(owner) {}
    CConfigVariables(const CConfigVariables&) = delete;
    CConfigVariables& operator=(const CConfigVariables&) = delete;
    virtual ~CConfigVariables();

    CConfiguration* GetOwner() const { return owner_; }

private:
    CConfiguration* owner_;
};
