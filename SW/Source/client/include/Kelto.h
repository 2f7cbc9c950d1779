/* Kelto: the client library that supervises traffic detection units over UDP.
 *
 * Every object reaches the application as an opaque handle; the library owns what it hands out unless an
 * export says the caller holds a reference. All exports are plain C functions named Object_Operation.
 *
 * Threads: the callbacks run on the library's own threads. Real-time information, incidences, summaries,
 * input changes and the units' own notifications come one at a time on the event thread; a notification
 * with code 0 (a unit's status changed) may come from the monitoring thread at the same time as another
 * callback, so callbacks must be thread-safe. A callback may call the exports, but never System_Terminate.
 */
#ifndef KELTO_H
#define KELTO_H

#if defined(__GNUC__)
#define KELTO_API __attribute__((visibility("default")))
#else
#define KELTO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handles. */
typedef struct KeltoUnit KeltoUnit;
typedef struct KeltoUnitStatus KeltoUnitStatus;
typedef struct KeltoNotification KeltoNotification;
typedef struct KeltoRealTimeInformation KeltoRealTimeInformation;
typedef struct KeltoIncidence KeltoIncidence;
typedef struct KeltoSummary KeltoSummary;

/* Application callbacks; every one may be null. The object passed is borrowed for the call only. */
typedef void (*KeltoRealTimeCallback)(KeltoRealTimeInformation* information);
typedef void (*KeltoIncidenceCallback)(KeltoIncidence* incidence);
typedef void (*KeltoSummaryCallback)(KeltoSummary* summary);
typedef void (*KeltoNotificationCallback)(KeltoNotification* notification);
/* value is 0 or 1. */
typedef void (*KeltoInputChangedCallback)(KeltoUnit* unit, int input, int value);

/* Starts the library from its configuration file and opens its log. Returns 1 on success, 0 on failure;
 * after a failure System_Terminate must still be called. A second call while a system runs returns 0. */
KELTO_API int System_Initialize(const char* configurationFile, const char* logFile,
                                KeltoRealTimeCallback realTime, KeltoIncidenceCallback incidence,
                                KeltoSummaryCallback summary, KeltoNotificationCallback notification,
                                KeltoInputChangedCallback inputChanged);
/* Stops every thread of the library and frees everything. Call it from an application thread, after every
 * handle has been released and while no other call into the library runs. */
KELTO_API void System_Terminate(void);
/* 1 while every unit communicates. */
KELTO_API int System_get_Status(void);
KELTO_API int System_get_Units_Count(void);
/* Unit at a position of "Units/UnitsList" (borrowed), or null. */
KELTO_API KeltoUnit* System_get_Units_Item(int index);
/* Unit with an identifier (borrowed), or null. */
KELTO_API KeltoUnit* System_get_Units_Id(int unitId);

KELTO_API int Unit_get_Id(KeltoUnit* unit);
/* The unit's status (borrowed). */
KELTO_API KeltoUnitStatus* Unit_get_Status(KeltoUnit* unit);
KELTO_API int UnitStatus_get_Status(KeltoUnitStatus* status);
KELTO_API int UnitStatus_get_Communication(KeltoUnitStatus* status);

/* 0 a unit's status changed, 1 a unit has started, any other code as the unit sent it. */
KELTO_API int Notification_get_Code(KeltoNotification* notification);
/* The unit concerned (borrowed), or null. */
KELTO_API KeltoUnit* Notification_get_Unit(KeltoNotification* notification);

/* ---- end of the application interface ---- */

/* ---- configuration interface ---- */

/* ---- end of the configuration interface ---- */

#ifdef __cplusplus
}
#endif

#endif /* KELTO_H */
