// The last-resort guard of constructors, destructors, task bodies and request handlers: anything
// thrown out of the guarded block is caught, "Error: <file>(<line>)" goes to standard error and to
// the log at Error level, and execution continues after the block. It never blocks.
//
//     A_GUARD_BEGIN
//         ... work ...
//     A_GUARD_END
#pragma once

#include <utility>

// Writes the guard's report for a catch at file and line. Never throws.
void aGuardReport(const char* file, int line) noexcept;
// The file's path relative to the source tree ("simulator/Src/runtime/Unit.cpp").
const char* aGuardRelativePath(const char* file) noexcept;

#define A_GUARD_BEGIN try {
#define A_GUARD_END                          \
    }                                        \
    catch (...)                              \
    {                                        \
        aGuardReport(__FILE__, __LINE__);    \
    }

// Runs work() inside the guard; false when the guard caught something.
template <class Work>
inline bool aGuarded(const char* file, int line, Work&& work) noexcept
{
    try {
        std::forward<Work>(work)();
        return true;
    } catch (...) {
        aGuardReport(file, line);
        return false;
    }
}

#define A_GUARDED(work) aGuarded(__FILE__, __LINE__, (work))
