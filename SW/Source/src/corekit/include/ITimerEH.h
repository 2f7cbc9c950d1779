// ITimerEH: the handler an aTimer calls once per period, on the timer's thread.
#pragma once

#include <cstdint>

class ITimerEH {
public:
    virtual ~ITimerEH() = default;
    // param is the value given to aTimer::Create.
    virtual void Timer(int32_t param) = 0;
};
