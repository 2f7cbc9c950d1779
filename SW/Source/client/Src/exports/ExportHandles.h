// The one conversion pair per handle kind of Kelto.h: a handle is the library's own object (for detectors,
// their CLogicalDetector part) seen through its opaque type.
#pragma once

#include "Kelto.h"

// Left undefined on purpose of the mapping: asking for the Type of a handle that has no
// KELTO_HANDLE line fails to compile.
template <class Handle>
struct HandleObject;

// The casts adjust no address and check nothing, so null stays null and a pointer must already be
// of type Object exactly. Objects need only a forward declaration here.
#define KELTO_HANDLE(Handle, Object)                                                       \
    class Object;                                                                          \
    template <>                                                                            \
    struct HandleObject<Handle> {                                                          \
        using Type = Object;                                                               \
    };                                                                                     \
    inline Object* FromHandle(Handle* handle) { return reinterpret_cast<Object*>(handle); } \
    inline Handle* ToHandle(Object* object) { return reinterpret_cast<Handle*>(object); }

// FromHandle and ToHandle are overloaded on the pointer type, so a handle type or an object type
// may appear once in this list. A second handle for CLight, for example, would declare
// ToHandle(CLight*) with two return types.
KELTO_HANDLE(KeltoUnit, CUnit)
KELTO_HANDLE(KeltoUnitStatus, CUnitStatus)
KELTO_HANDLE(KeltoConfiguration, CConfiguration)
KELTO_HANDLE(KeltoDetector, CLogicalDetector)
KELTO_HANDLE(KeltoTrafficLight, CTrafficLight)
KELTO_HANDLE(KeltoLight, CLight)
KELTO_HANDLE(KeltoRegion, CRegion)
KELTO_HANDLE(KeltoRealTimeInformation, CRealTimeInfo)
KELTO_HANDLE(KeltoSummary, CSummary)
KELTO_HANDLE(KeltoIncidence, CIncidence)
KELTO_HANDLE(KeltoImage, CImage)
KELTO_HANDLE(KeltoVideo, CVideo)
KELTO_HANDLE(KeltoNotification, CNotification)
KELTO_HANDLE(KeltoHistoricIncidences, CHistoricIncidences)
KELTO_HANDLE(KeltoHistoricSummaries, CHistoricSummaries)
KELTO_HANDLE(KeltoVersionInformation, CVersionInfo)
KELTO_HANDLE(KeltoConfigurationOutputActuatorCondition, COutputActuatorConditionData)

#undef KELTO_HANDLE
