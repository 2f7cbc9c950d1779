// IIOManagerEH: told by the inputs and outputs (CIO) when an input it is told to use changes.
// The unit (CUnit) implements it.
#pragma once

#include <cstdint>

class IIOManagerEH {
public:
    virtual ~IIOManagerEH() = default;

    // Called on the inputs' timer thread, without any lock of CIO held; state is 0 or 1.
    virtual void OnInputChange(int32_t input, int32_t state) = 0;
};
