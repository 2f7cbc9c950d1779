// The Unit_ exports: identity, the unit's objects and its queries.
#include <cstdio>

#include "CLogicalDetector.h"
#include "CRealTimeInfo.h"
#include "CTrafficLight.h"
#include "CUnit.h"
#include "CopyText.h"
#include "ExportRules.h"

namespace {

// Exposes a CUnit to C callers: its identity, the objects it holds, and requests such as
// rebooting, task settings and snapshots. Object getters return handles, or null as the fallback;
// requests return 1 or 0 and deliver their data through the caller's pointers. Those pointers are
// tested by AllPresent or Present before the unit is asked, so a null one ends the request with
// nothing sent or written. Truth values are normalized in both directions, by Flag on the way in
// and Truth on the way out.
bool AllPresent(std::initializer_list<const void*> pointers, const char* exportName)
{
    // Stops at the first null, so only one missing pointer is reported per call even if several
    // are null.
    for (const void* pointer : pointers)
        if (!Present(pointer, exportName)) return false;
    return true;
}

// Any non-zero truth value of the application goes out as 1.
int32_t Flag(int value) { return value != 0 ? 1 : 0; }

}  // namespace

extern "C" {

KELTO_API int Unit_get_Id(KeltoUnit* unit)
{
    return Read(unit, __func__, 0, [](CUnit& u) { return u.GetId(); });
}

KELTO_API void Unit_get_IpAddress(KeltoUnit* unit, char* buffer, int size)
{
    Act(unit, __func__, [&](CUnit& u) {
        // Sixteen bytes are just enough: four numbers of up to three digits and three dots make 15
        // characters, plus the terminator. It starts empty so that a unit without an address
        // yields an empty text.
        char text[16] = "";
        if (const aIpAddr* address = u.GetIpAddress()) {
            const uint8_t* bytes = address->GetAddress();
            // The bytes are promoted to int when passed, which is what %d expects.
            std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
        }
        CopyText(text, buffer, size);
    });
}

KELTO_API KeltoUnitStatus* Unit_get_Status(KeltoUnit* unit)
{
    return Read<KeltoUnit, KeltoUnitStatus*>(unit, __func__, nullptr, [](CUnit& u) { return ToHandle(u.GetStatus()); });
}

KELTO_API KeltoConfiguration* Unit_get_Configuration(KeltoUnit* unit)
{
    return Read<KeltoUnit, KeltoConfiguration*>(unit, __func__, nullptr,
                                                [](CUnit& u) { return ToHandle(u.GetConfiguration()); });
}

KELTO_API int Unit_get_Detectors_Count(KeltoUnit* unit)
{
    return Read(unit, __func__, 0, [](CUnit& u) { return u.GetDetectorsCount(); });
}

KELTO_API KeltoDetector* Unit_get_Detectors_Item(KeltoUnit* unit, int index)
{
    return Read<KeltoUnit, KeltoDetector*>(unit, __func__, nullptr, [&](CUnit& u) -> KeltoDetector* {
        // Detectors are addressed by position here: with 2 detectors, index 7 gives null without
        // asking the unit.
        if (!InRange(index, u.GetDetectorsCount())) return nullptr;
        return ToHandle(u.GetDetectorByIndex(index));
    });
}

// Takes the detector's own id, so there is no range check; ids need not run from the first
// position upward.
KELTO_API KeltoDetector* Unit_get_Detectors_Id(KeltoUnit* unit, int detectorId)
{
    return Read<KeltoUnit, KeltoDetector*>(unit, __func__, nullptr,
                                           [&](CUnit& u) { return ToHandle(u.GetDetectorById(detectorId)); });
}

KELTO_API int Unit_get_TrafficLights_Count(KeltoUnit* unit)
{
    return Read(unit, __func__, 0, [](CUnit& u) { return u.GetTrafficLightsCount(); });
}

KELTO_API KeltoTrafficLight* Unit_get_TrafficLights_Item(KeltoUnit* unit, int index)
{
    return Read<KeltoUnit, KeltoTrafficLight*>(unit, __func__, nullptr, [&](CUnit& u) -> KeltoTrafficLight* {
        if (!InRange(index, u.GetTrafficLightsCount())) return nullptr;
        return ToHandle(u.GetTrafficLightByIndex(index));
    });
}

KELTO_API KeltoTrafficLight* Unit_get_TrafficLights_Id(KeltoUnit* unit, int trafficLightId)
{
    return Read<KeltoUnit, KeltoTrafficLight*>(
        unit, __func__, nullptr, [&](CUnit& u) { return ToHandle(u.GetTrafficLightById(trafficLightId)); });
}

// The handle is the one to pass to the HistoricIncidences_ exports, which move its cursor and read
// from it.
KELTO_API KeltoHistoricIncidences* Unit_get_HistoricIncidences(KeltoUnit* unit)
{
    return Read<KeltoUnit, KeltoHistoricIncidences*>(unit, __func__, nullptr,
                                                     [](CUnit& u) { return ToHandle(u.GetHistoricIncidences()); });
}

KELTO_API KeltoHistoricSummaries* Unit_get_HistoricSummaries(KeltoUnit* unit)
{
    return Read<KeltoUnit, KeltoHistoricSummaries*>(unit, __func__, nullptr,
                                                    [](CUnit& u) { return ToHandle(u.GetHistoricSummaries()); });
}

KELTO_API KeltoVersionInformation* Unit_GetVersion(KeltoUnit* unit)
{
    return Read<KeltoUnit, KeltoVersionInformation*>(unit, __func__, nullptr,
                                                     [](CUnit& u) { return ToHandle(u.GetVersion()); });
}

// The result is reference counted: it is given back with RealTimeInformation_Release.
KELTO_API KeltoRealTimeInformation* Unit_GetRealTimeInformation(KeltoUnit* unit, int detectorId)
{
    return Read<KeltoUnit, KeltoRealTimeInformation*>(
        unit, __func__, nullptr, [&](CUnit& u) { return ToHandle(u.GetRealTimeInfo(detectorId)); });
}

// 1 means that CUnit reported success. 0 covers a failed request as well as a refused handle.
KELTO_API int Unit_Reboot(KeltoUnit* unit)
{
    return Read(unit, __func__, 0, [](CUnit& u) { return Truth(u.Reboot()); });
}

KELTO_API int Unit_ActivateOutput(KeltoUnit* unit, int output, int time)
{
    return Read(unit, __func__, 0, [&](CUnit& u) { return Truth(u.ActivateOutput(output, time)); });
}

KELTO_API int Unit_GetIOValues(KeltoUnit* unit, int* inputs, int* outputs)
{
    // Taken outside the lambda, because inside it __func__ would name the lambda's own call
    // operator and not this export.
    const char* name = __func__;
    return Read(unit, name, 0, [&](CUnit& u) {
        // Both pointers are required, even if the caller wants only one of the two. No length is
        // passed for either, so the caller must provide enough room.
        return AllPresent({inputs, outputs}, name) ? Truth(u.GetIOValues(inputs, outputs)) : 0;
    });
}

KELTO_API int Unit_SetUnitTasks(KeltoUnit* unit, int sendInputChanges)
{
    // Flag maps any non-zero int to 1, so 5 and 1 ask for the same thing.
    return Read(unit, __func__, 0, [&](CUnit& u) { return Truth(u.SetUnitTasks(Flag(sendInputChanges))); });
}

KELTO_API int Unit_GetUnitTasks(KeltoUnit* unit, int* sendInputChanges)
{
    const char* name = __func__;
    return Read(unit, name, 0, [&](CUnit& u) {
        if (!Present(sendInputChanges, name)) return 0;
        // The unit writes a bool while the caller supplies an int, so a local stands between them.
        // Starting it at false gives the output a defined value even if the call fails without
        // writing.
        bool value = false;
        bool ok = u.GetUnitTasks(&value);
        *sendInputChanges = Truth(value);
        // Success and setting are separate: a return of 1 with an output of 0 means the task was
        // read and is off.
        return Truth(ok);
    });
}

KELTO_API int Unit_SetDetectorTasks(KeltoUnit* unit, int detectorId, int summariesComputed, int incidencesDetected,
                                    int summariesSent, int incidencesSent, int realTimeSent)
{
    return Read(unit, __func__, 0, [&](CUnit& u) {
        // The five flags keep the order of the parameters. All are ints, so exchanging two of them
        // would compile and set the wrong tasks. Values such as 7, -1, 0 go out as 1, 1, 0.
        return Truth(u.SetDetectorTasks(detectorId, Flag(summariesComputed), Flag(incidencesDetected),
                                        Flag(summariesSent), Flag(incidencesSent), Flag(realTimeSent)));
    });
}

KELTO_API int Unit_GetDetectorTasks(KeltoUnit* unit, int detectorId, int* summariesComputed,
                                    int* incidencesDetected, int* summariesSent, int* incidencesSent,
                                    int* realTimeSent)
{
    const char* name = __func__;
    return Read(unit, name, 0, [&](CUnit& u) {
        // All five outputs are required; one null among them leaves the other four unwritten.
        if (!AllPresent({summariesComputed, incidencesDetected, summariesSent, incidencesSent, realTimeSent}, name))
            return 0;
        bool values[5] = {false, false, false, false, false};
        // The order of these slots must match the outputs array below, since the two are joined
        // only by index.
        bool ok = u.GetDetectorTasks(detectorId, &values[0], &values[1], &values[2], &values[3], &values[4]);
        int* outputs[5] = {summariesComputed, incidencesDetected, summariesSent, incidencesSent, realTimeSent};
        // Runs whether or not the request succeeded, so callers must test the return value before
        // trusting the outputs. If only values[2] is true, summariesSent gets 1 and the others 0.
        for (int i = 0; i < 5; ++i) *outputs[i] = Truth(values[i]);
        return Truth(ok);
    });
}

// The roi values ending in 2 come before those ending in 1, and all are ints, so a caller who
// swaps the pairs gets no compiler error.
KELTO_API int Unit_GetSnapshot(KeltoUnit* unit, int roiX2, int roiY2, int roiX1, int roiY1, int capture, int zoom,
                               int bufferSize, char* buffer, int* imageSize, int* focus, int* detectorsCount,
                               int* detectorStates, int* trafficLightsCount, int* redFlags, int* inputs,
                               int* outputs)
{
    const char* name = __func__;
    return Read(unit, name, 0, [&](CUnit& u) {
        // All nine pointers must be given: a caller with no interest in the focus, for example,
        // still has to supply a place for it.
        if (!AllPresent({buffer, imageSize, focus, detectorsCount, detectorStates, trafficLightsCount, redFlags,
                         inputs, outputs},
                        name))
            return 0;
        // The cast only changes the pointer type from char to bytes; the unit works directly on
        // the caller's buffer. bufferSize is the only size passed, so the state, flag and
        // input/output arrays must already be large enough.
        return Truth(u.GetSnapshot(roiX2, roiY2, roiX1, roiY1, capture, zoom, bufferSize,
                                   reinterpret_cast<uint8_t*>(buffer), imageSize, focus, detectorsCount,
                                   detectorStates, trafficLightsCount, redFlags, inputs, outputs));
    });
}

}  // extern "C"
