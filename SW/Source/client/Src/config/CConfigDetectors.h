// CConfigDetectors: the detectors part of a unit's configuration session. It holds only its owning
// configuration, whose unit id, session number, lock and transaction its requests use.
#pragma once

class CConfiguration;

class CConfigDetectors {
public:
    // owner is borrowed; the configuration owns this part and outlives it.
    explicit CConfigDetectors(CConfiguration* owner) : owner_(owner) {}
    CConfigDetectors(const CConfigDetectors&) = delete;
    CConfigDetectors& operator=(const CConfigDetectors&) = delete;
    virtual ~CConfigDetectors();

    CConfiguration* GetOwner() const { return owner_; }

private:
    CConfiguration* owner_;
};
