// CNotification: what the application's notification callback receives: a code and the unit concerned.
// Not reference counted; borrowed by the callback for the call only.
#pragma once
#include <cstdint>

class CUnit;

class CNotification {
public:
    enum Code : int32_t {
        StatusChanged = 0,  // made by the library when a unit's status or communication changed
        Started = 1,        // the unit has started
        StartedAgain = 2,   // handled like Started
    };

    // unit is borrowed; null when the event named no configured unit.
    CNotification(CUnit* unit, int32_t code) : code_(code), unit_(unit) {}
    virtual ~CNotification() = default;

    int32_t GetCode() const { return code_; }
    CUnit* GetUnit() const { return unit_; }

private:
    int32_t code_;
    CUnit* unit_;
};
