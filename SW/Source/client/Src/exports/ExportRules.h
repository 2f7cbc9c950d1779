// The rules every export follows: nothing thrown leaves the library, a null handle is refused with an
// Error line and the failure result, positions outside a list give "[DLL] Index out of range.", truth
// values are 0 or 1, and a unit is looked up through the system.
#pragma once

#include <cstdint>
#include <utility>

#include "ExportHandles.h"
#include "aGuard.h"
#include "aLog.h"

inline int Truth(bool value) { return value ? 1 : 0; }

// body() inside a catch-all: anything thrown is reported by the guard and gives failure.
template <class Result, class Body>
Result Guarded(Result failure, Body&& body, const char* file = __builtin_FILE(), int line = __builtin_LINE()) noexcept
{
    try {
        return body();
    } catch (...) {
        aGuardReport(file, line);
        return failure;
    }
}

template <class Body>
void GuardedVoid(Body&& body, const char* file = __builtin_FILE(), int line = __builtin_LINE()) noexcept
{
    aGuarded(file, line, std::forward<Body>(body));
}

// False, with an Error line naming the export, for a null handle or output pointer.
bool Present(const void* pointer, const char* exportName);

// False after "[DLL] Index out of range." for a position outside 0 .. count - 1.
bool InRange(int32_t index, int32_t count);

// The unit with that id, or null; without a system, null after "[DLL] System is not initialized.".
KeltoUnit* UnitOfSystem(int32_t unitId);

// read(object) for a handle that is not null; failure (logged) for a null one. Nothing thrown leaves.
template <class Handle, class Result, class Reader>
Result Read(Handle* handle, const char* exportName, Result failure, Reader&& read,
            const char* file = __builtin_FILE(), int line = __builtin_LINE()) noexcept
{
    return Guarded(
        failure,
        [&]() -> Result {
            if (!Present(handle, exportName)) return failure;
            return read(*FromHandle(handle));
        },
        file, line);
}

// act(object) for a handle that is not null.
template <class Handle, class Action>
void Act(Handle* handle, const char* exportName, Action&& act, const char* file = __builtin_FILE(),
         int line = __builtin_LINE()) noexcept
{
    GuardedVoid(
        [&] {
            if (Present(handle, exportName)) act(*FromHandle(handle));
        },
        file, line);
}
