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
typedef struct KeltoConfiguration KeltoConfiguration;
typedef struct KeltoDetector KeltoDetector;
typedef struct KeltoTrafficLight KeltoTrafficLight;
typedef struct KeltoLight KeltoLight;
typedef struct KeltoRegion KeltoRegion;
typedef struct KeltoRealTimeInformation KeltoRealTimeInformation;
typedef struct KeltoSummary KeltoSummary;
typedef struct KeltoIncidence KeltoIncidence;
typedef struct KeltoImage KeltoImage;
typedef struct KeltoVideo KeltoVideo;
typedef struct KeltoNotification KeltoNotification;
typedef struct KeltoHistoricIncidences KeltoHistoricIncidences;
typedef struct KeltoHistoricSummaries KeltoHistoricSummaries;
typedef struct KeltoVersionInformation KeltoVersionInformation;

/* Application callbacks; every one may be null. The object passed is borrowed for the call only; take a
 * reference with the family's _AddRef to keep a real-time information, incidence or summary. A
 * notification cannot be kept. */
typedef void (*KeltoRealTimeCallback)(KeltoRealTimeInformation* information);
typedef void (*KeltoIncidenceCallback)(KeltoIncidence* incidence);
typedef void (*KeltoSummaryCallback)(KeltoSummary* summary);
typedef void (*KeltoNotificationCallback)(KeltoNotification* notification);
/* value is 0 or 1. */
typedef void (*KeltoInputChangedCallback)(KeltoUnit* unit, int input, int value);

/* ---- application interface ----
 *
 * Rules every export follows:
 * - Handles: a null handle, and for the SpeedDetector_, RedLightDetector_ and StoppedCarDetector_ exports a
 *   detector of another kind (see Detector_get_Type), is refused with an Error line in the log and the
 *   failure result: 0, null, or nothing written. A null output pointer is refused the same way.
 * - Truth values ("0/1" below) are returned as exactly 0 or 1.
 * - Texts are copied into the caller's buffer as strncpy does: at most size bytes; a shorter text is
 *   followed by zero bytes up to size; a text of size characters or more fills the buffer WITHOUT a
 *   terminating zero. A size of 0 or less writes nothing.
 * - _Item exports accept positions 0 to count - 1; any other position logs "[DLL] Index out of range." and
 *   returns null (0 for the summary lists).
 * - Without a system (before System_Initialize, after System_Terminate) the System_ exports and the _get_Unit
 *   exports log "[DLL] System is not initialized." and return 0 or null.
 * - Ownership: units, unit status, configuration, historics, version information, regions and lights are
 *   borrowed and live as long as their owner. Detectors and traffic lights from Unit_get_..., real-time
 *   information from Unit_GetRealTimeInformation, the current item of a historic, images and videos carry
 *   one reference for the caller, given back with the family's _Release.
 */

/* Starts the library from its configuration file and opens its log. Returns 1 on success, 0 on failure;
 * after a failure System_Terminate must still be called. A second call while a system runs returns 0. */
KELTO_API int System_Initialize(const char* configurationFile, const char* logFile, KeltoRealTimeCallback realTime,
                                KeltoIncidenceCallback incidence, KeltoSummaryCallback summary,
                                KeltoNotificationCallback notification, KeltoInputChangedCallback inputChanged);
/* Stops every thread of the library and frees everything. Call it from an application thread, after every
 * handle has been released and while no other call into the library runs. */
KELTO_API void System_Terminate(void);
/* 0/1: 1 while every unit communicates. */
KELTO_API int System_get_Status(void);
KELTO_API int System_get_Units_Count(void);
/* Unit at a position of "Units/UnitsList" (borrowed), or null. */
KELTO_API KeltoUnit* System_get_Units_Item(int index);
/* Unit with an identifier (borrowed), or null. */
KELTO_API KeltoUnit* System_get_Units_Id(int unitId);

KELTO_API int Unit_get_Id(KeltoUnit* unit);
/* The configured address as "a.b.c.d"; text rule. */
KELTO_API void Unit_get_IpAddress(KeltoUnit* unit, char* buffer, int size);
/* The unit's status (borrowed). */
KELTO_API KeltoUnitStatus* Unit_get_Status(KeltoUnit* unit);
/* The unit's configuration session (borrowed). */
KELTO_API KeltoConfiguration* Unit_get_Configuration(KeltoUnit* unit);
/* Detectors and traffic lights as loaded from the unit; _Item and _Id give one reference or null. */
KELTO_API int Unit_get_Detectors_Count(KeltoUnit* unit);
KELTO_API KeltoDetector* Unit_get_Detectors_Item(KeltoUnit* unit, int index);
KELTO_API KeltoDetector* Unit_get_Detectors_Id(KeltoUnit* unit, int detectorId);
KELTO_API int Unit_get_TrafficLights_Count(KeltoUnit* unit);
KELTO_API KeltoTrafficLight* Unit_get_TrafficLights_Item(KeltoUnit* unit, int index);
KELTO_API KeltoTrafficLight* Unit_get_TrafficLights_Id(KeltoUnit* unit, int trafficLightId);
/* The unit's local historics (borrowed). */
KELTO_API KeltoHistoricIncidences* Unit_get_HistoricIncidences(KeltoUnit* unit);
KELTO_API KeltoHistoricSummaries* Unit_get_HistoricSummaries(KeltoUnit* unit);
/* The unit's version information (borrowed), refreshed when the unit answers; a silent unit leaves the
 * values of the last answer. */
KELTO_API KeltoVersionInformation* Unit_GetVersion(KeltoUnit* unit);
/* One reference for the caller, or null. */
KELTO_API KeltoRealTimeInformation* Unit_GetRealTimeInformation(KeltoUnit* unit, int detectorId);
/* The queries below block until the unit answers or the time-outs pass; they return 0/1. */
KELTO_API int Unit_Reboot(KeltoUnit* unit);
/* output 0..255, time in milliseconds. */
KELTO_API int Unit_ActivateOutput(KeltoUnit* unit, int output, int time);
/* The two values of the input-output response, written only on success. */
KELTO_API int Unit_GetIOValues(KeltoUnit* unit, int* inputs, int* outputs);
/* Any non-zero flag is sent as 1. */
KELTO_API int Unit_SetUnitTasks(KeltoUnit* unit, int sendInputChanges);
/* The flag is stored as 0 or 1 (0 on failure). */
KELTO_API int Unit_GetUnitTasks(KeltoUnit* unit, int* sendInputChanges);
/* Any non-zero flag is sent as 1. */
KELTO_API int Unit_SetDetectorTasks(KeltoUnit* unit, int detectorId, int summariesComputed, int incidencesDetected,
                                    int summariesSent, int incidencesSent, int realTimeSent);
/* Each flag is stored as 0 or 1 (all 0 on failure). */
KELTO_API int Unit_GetDetectorTasks(KeltoUnit* unit, int detectorId, int* summariesComputed,
                                    int* incidencesDetected, int* summariesSent, int* incidencesSent,
                                    int* realTimeSent);
/* The unit's current camera picture (JPEG) into buffer, with the unit's states. The region comes as its
 * right, bottom, left and top edges (roiX2, roiY2, roiX1, roiY1), in the detectors' coordinate scale;
 * capture not negative takes a fresh frame; zoom 1 gives the zoomed picture of the region. detectorStates
 * must hold 40 ints and redFlags 3 ints: no more is ever written into them. A picture larger than
 * bufferSize is refused (0). */
KELTO_API int Unit_GetSnapshot(KeltoUnit* unit, int roiX2, int roiY2, int roiX1, int roiY1, int capture, int zoom,
                               int bufferSize, char* buffer, int* imageSize, int* focus, int* detectorsCount,
                               int* detectorStates, int* trafficLightsCount, int* redFlags, int* inputs,
                               int* outputs);

/* 0/1: 1 when the unit answered its last status query. */
KELTO_API int UnitStatus_get_Status(KeltoUnitStatus* status);
/* 0/1: 1 when the unit or its configuration server answers. */
KELTO_API int UnitStatus_get_Communication(KeltoUnitStatus* status);

KELTO_API void Detector_AddRef(KeltoDetector* detector);
KELTO_API void Detector_Release(KeltoDetector* detector);
/* The unit (borrowed), or null. */
KELTO_API KeltoUnit* Detector_get_Unit(KeltoDetector* detector);
KELTO_API int Detector_get_Id(KeltoDetector* detector);
/* 1 speed, 2 queue, 3 presence, 4 red light, 5 stopped car. */
KELTO_API int Detector_get_Type(KeltoDetector* detector);
/* 0/1 each. */
KELTO_API int Detector_get_AreIncidencesEnabled(KeltoDetector* detector);
KELTO_API int Detector_get_AreSummariesEnabled(KeltoDetector* detector);
KELTO_API int Detector_get_SendRealTimeInformation(KeltoDetector* detector);
KELTO_API int Detector_get_SendIncidences(KeltoDetector* detector);
KELTO_API int Detector_get_SendSummaries(KeltoDetector* detector);
/* Minutes. */
KELTO_API int Detector_get_SummariesPeriod(KeltoDetector* detector);
/* The detection area (borrowed from the detector). */
KELTO_API KeltoRegion* Detector_get_Coordinates(KeltoDetector* detector);
/* 1 presence, 5 queue, 2 speed, 2 red light, 1 stopped car. */
KELTO_API int Detector_get_LoopsCoordinates_Count(KeltoDetector* detector);
/* A loop's region (borrowed from the detector), or null. */
KELTO_API KeltoRegion* Detector_get_LoopsCoordinates_Item(KeltoDetector* detector, int index);

/* Speed detectors only (Detector_get_Type 1). CalculateMetrics is 0/1. */
KELTO_API int SpeedDetector_get_CalculateMetrics(KeltoDetector* detector);
KELTO_API int SpeedDetector_get_Distance(KeltoDetector* detector);
KELTO_API int SpeedDetector_get_Length(KeltoDetector* detector);

/* Red-light detectors only (Detector_get_Type 4). CalculateMetrics and IsVideoEnabled are 0/1. */
KELTO_API int RedLightDetector_get_CalculateMetrics(KeltoDetector* detector);
KELTO_API int RedLightDetector_get_Distance(KeltoDetector* detector);
KELTO_API int RedLightDetector_get_Length(KeltoDetector* detector);
KELTO_API int RedLightDetector_get_DelayTime(KeltoDetector* detector);
KELTO_API int RedLightDetector_get_TrafficLightId(KeltoDetector* detector);
KELTO_API int RedLightDetector_get_RedInput(KeltoDetector* detector);
KELTO_API int RedLightDetector_get_AmberInput(KeltoDetector* detector);
KELTO_API int RedLightDetector_get_IsVideoEnabled(KeltoDetector* detector);
KELTO_API int RedLightDetector_get_PreVideoTimeMs(KeltoDetector* detector);
KELTO_API int RedLightDetector_get_PostVideoTimeMs(KeltoDetector* detector);
KELTO_API int RedLightDetector_get_LastPictureDelayTimeMs(KeltoDetector* detector);

/* Stopped-car detectors only (Detector_get_Type 5). IsVideoEnabled is 0/1. */
KELTO_API int StoppedCarDetector_get_MaxStopTime(KeltoDetector* detector);
KELTO_API int StoppedCarDetector_get_TrafficLightId(KeltoDetector* detector);
KELTO_API int StoppedCarDetector_get_RedInput(KeltoDetector* detector);
KELTO_API int StoppedCarDetector_get_IsVideoEnabled(KeltoDetector* detector);
KELTO_API int StoppedCarDetector_get_PreVideoTimeMs(KeltoDetector* detector);
KELTO_API int StoppedCarDetector_get_PostVideoTimeMs(KeltoDetector* detector);

KELTO_API void TrafficLight_AddRef(KeltoTrafficLight* trafficLight);
KELTO_API void TrafficLight_Release(KeltoTrafficLight* trafficLight);
/* The unit (borrowed), or null. */
KELTO_API KeltoUnit* TrafficLight_get_Unit(KeltoTrafficLight* trafficLight);
KELTO_API int TrafficLight_get_Id(KeltoTrafficLight* trafficLight);
/* The number of lamps; the two are the same. */
KELTO_API int TrafficLight_get_NumLights(KeltoTrafficLight* trafficLight);
KELTO_API int TrafficLight_get_Lights_Count(KeltoTrafficLight* trafficLight);
/* A lamp (borrowed from the traffic light), or null. */
KELTO_API KeltoLight* TrafficLight_get_Lights_Item(KeltoTrafficLight* trafficLight, int index);

KELTO_API int Light_get_X(KeltoLight* light);
KELTO_API int Light_get_Y(KeltoLight* light);
KELTO_API int Light_get_Radius(KeltoLight* light);
/* 0 red, 1 green, 2 amber, 3 other. */
KELTO_API int Light_get_Type(KeltoLight* light);

/* The four corners of a region, in full image scale. */
KELTO_API int Region_get_X1(KeltoRegion* region);
KELTO_API int Region_get_X2(KeltoRegion* region);
KELTO_API int Region_get_X3(KeltoRegion* region);
KELTO_API int Region_get_X4(KeltoRegion* region);
KELTO_API int Region_get_Y1(KeltoRegion* region);
KELTO_API int Region_get_Y2(KeltoRegion* region);
KELTO_API int Region_get_Y3(KeltoRegion* region);
KELTO_API int Region_get_Y4(KeltoRegion* region);

KELTO_API void RealTimeInformation_AddRef(KeltoRealTimeInformation* information);
KELTO_API void RealTimeInformation_Release(KeltoRealTimeInformation* information);
/* The unit (borrowed), or null. */
KELTO_API KeltoUnit* RealTimeInformation_get_Unit(KeltoRealTimeInformation* information);
KELTO_API int RealTimeInformation_get_DetectorId(KeltoRealTimeInformation* information);
/* 1, 2 or 3. */
KELTO_API int RealTimeInformation_get_DetectorType(KeltoRealTimeInformation* information);
KELTO_API int RealTimeInformation_get_Timestamp_Seconds(KeltoRealTimeInformation* information);
KELTO_API int RealTimeInformation_get_Timestamp_USeconds(KeltoRealTimeInformation* information);
/* 0/1. */
KELTO_API int RealTimeInformation_get_WrongWay(KeltoRealTimeInformation* information);
/* km/h. */
KELTO_API int RealTimeInformation_get_Speed(KeltoRealTimeInformation* information);
/* mm. */
KELTO_API int RealTimeInformation_get_Length(KeltoRealTimeInformation* information);
KELTO_API int RealTimeInformation_get_Occupation(KeltoRealTimeInformation* information);
/* 0/1. */
KELTO_API int RealTimeInformation_get_IsOccupied(KeltoRealTimeInformation* information);

KELTO_API void Summary_AddRef(KeltoSummary* summary);
/* Deleted at the last release. */
KELTO_API void Summary_Release(KeltoSummary* summary);
/* The unit (borrowed), or null. */
KELTO_API KeltoUnit* Summary_get_Unit(KeltoSummary* summary);
KELTO_API int Summary_get_DetectorId(KeltoSummary* summary);
KELTO_API int Summary_get_DetectorType(KeltoSummary* summary);
KELTO_API int Summary_get_Begin(KeltoSummary* summary);
KELTO_API int Summary_get_End(KeltoSummary* summary);
KELTO_API int Summary_get_Volume(KeltoSummary* summary);
KELTO_API int Summary_get_AvgSpeed(KeltoSummary* summary);
KELTO_API int Summary_get_AvgLength(KeltoSummary* summary);
KELTO_API int Summary_get_AvgHeadway(KeltoSummary* summary);
/* The six lists of the summary; an _Item outside the list returns 0. */
KELTO_API int Summary_get_SpeedsDistribution_Count(KeltoSummary* summary);
KELTO_API int Summary_get_SpeedsDistribution_Item(KeltoSummary* summary, int index);
KELTO_API int Summary_get_LengthsDistribution_Count(KeltoSummary* summary);
KELTO_API int Summary_get_LengthsDistribution_Item(KeltoSummary* summary, int index);
KELTO_API int Summary_get_OccupationsDistribution_Count(KeltoSummary* summary);
KELTO_API int Summary_get_OccupationsDistribution_Item(KeltoSummary* summary, int index);
KELTO_API int Summary_get_SpeedsUpperLimit_Count(KeltoSummary* summary);
KELTO_API int Summary_get_SpeedsUpperLimit_Item(KeltoSummary* summary, int index);
KELTO_API int Summary_get_LengthsUpperLimit_Count(KeltoSummary* summary);
KELTO_API int Summary_get_LengthsUpperLimit_Item(KeltoSummary* summary, int index);
KELTO_API int Summary_get_OccupationsUpperLimit_Count(KeltoSummary* summary);
KELTO_API int Summary_get_OccupationsUpperLimit_Item(KeltoSummary* summary, int index);

KELTO_API void Incidence_AddRef(KeltoIncidence* incidence);
/* Deleted at the last release (its images and videos hold references of their own). */
KELTO_API void Incidence_Release(KeltoIncidence* incidence);
/* The unit (borrowed), or null. */
KELTO_API KeltoUnit* Incidence_get_Unit(KeltoIncidence* incidence);
KELTO_API int Incidence_get_Id(KeltoIncidence* incidence);
/* 1 red light, 2 stopped car. */
KELTO_API int Incidence_get_Type(KeltoIncidence* incidence);
KELTO_API int Incidence_get_DetectorId(KeltoIncidence* incidence);
KELTO_API int Incidence_get_DetectorType(KeltoIncidence* incidence);
KELTO_API int Incidence_get_Speed(KeltoIncidence* incidence);
KELTO_API int Incidence_get_DelayTime(KeltoIncidence* incidence);
KELTO_API int Incidence_get_ElapsedTime(KeltoIncidence* incidence);
KELTO_API int Incidence_get_AmberLightTime(KeltoIncidence* incidence);
KELTO_API int Incidence_get_MaxStopTime(KeltoIncidence* incidence);
KELTO_API int Incidence_get_TotalStoppedTime(KeltoIncidence* incidence);
/* The number of pictures of the record. */
KELTO_API int Incidence_get_Images_Count(KeltoIncidence* incidence);
/* A new image on picture index (one reference), or null. */
KELTO_API KeltoImage* Incidence_get_Images_Item(KeltoIncidence* incidence, int index);
/* A new video (one reference) when the incidence's video file exists on disk, else null. */
KELTO_API KeltoVideo* Incidence_get_Video(KeltoIncidence* incidence);

KELTO_API void Image_AddRef(KeltoImage* image);
/* The last release gives back the image's reference on its incidence. */
KELTO_API void Image_Release(KeltoImage* image);
KELTO_API int Image_get_Timestamp_Seconds(KeltoImage* image);
KELTO_API int Image_get_Timestamp_USeconds(KeltoImage* image);
/* Copies the JPEG bytes into buffer: their count, or -1 when the picture is missing or larger than size.
 * A picture is never larger than 5,242,880 bytes: a buffer of that size always holds it. */
KELTO_API int Image_get_Buffer(KeltoImage* image, char* buffer, int size);

KELTO_API void Video_AddRef(KeltoVideo* video);
/* The last release gives back the video's reference on its incidence. */
KELTO_API void Video_Release(KeltoVideo* video);
KELTO_API int Video_get_IniTimestamp_Seconds(KeltoVideo* video);
KELTO_API int Video_get_IniTimestamp_USeconds(KeltoVideo* video);
KELTO_API int Video_get_EndTimestamp_Seconds(KeltoVideo* video);
KELTO_API int Video_get_EndTimestamp_USeconds(KeltoVideo* video);
KELTO_API int Video_get_Duration(KeltoVideo* video);
KELTO_API int Video_get_Framerate(KeltoVideo* video);
KELTO_API int Video_get_Width(KeltoVideo* video);
KELTO_API int Video_get_Height(KeltoVideo* video);
/* The local path of the video file, text rule; returns the path's length (a result of size or more means
 * the buffer holds no terminating zero). */
KELTO_API int Video_get_Location(KeltoVideo* video, char* buffer, int size);

/* 0 a unit's status changed, 1 a unit has started, any other code as the unit sent it. */
KELTO_API int Notification_get_Code(KeltoNotification* notification);
/* The unit concerned (borrowed), or null. */
KELTO_API KeltoUnit* Notification_get_Unit(KeltoNotification* notification);

/* The cursor on the unit's stored incidences, oldest first; MoveNext and MovePrevious return 0/1 (0 when
 * there is no further matching item). SetFilter: a type below 1 and an id of -1 mean any; it applies from
 * the next move. get_Current gives one reference, or null. */
KELTO_API void HistoricIncidences_MoveFirst(KeltoHistoricIncidences* historic);
KELTO_API void HistoricIncidences_MoveLast(KeltoHistoricIncidences* historic);
KELTO_API int HistoricIncidences_MoveNext(KeltoHistoricIncidences* historic);
KELTO_API int HistoricIncidences_MovePrevious(KeltoHistoricIncidences* historic);
KELTO_API void HistoricIncidences_SetFilter(KeltoHistoricIncidences* historic, int detectorType, int detectorId);
KELTO_API KeltoIncidence* HistoricIncidences_get_Current(KeltoHistoricIncidences* historic);

/* The same for the unit's stored summaries. */
KELTO_API void HistoricSummaries_MoveFirst(KeltoHistoricSummaries* historic);
KELTO_API void HistoricSummaries_MoveLast(KeltoHistoricSummaries* historic);
KELTO_API int HistoricSummaries_MoveNext(KeltoHistoricSummaries* historic);
KELTO_API int HistoricSummaries_MovePrevious(KeltoHistoricSummaries* historic);
KELTO_API void HistoricSummaries_SetFilter(KeltoHistoricSummaries* historic, int detectorType, int detectorId);
KELTO_API KeltoSummary* HistoricSummaries_get_Current(KeltoHistoricSummaries* historic);

/* The name, text rule. */
KELTO_API void VersionInformation_get_Name(KeltoVersionInformation* version, char* buffer, int size);
KELTO_API int VersionInformation_get_Major(KeltoVersionInformation* version);
KELTO_API int VersionInformation_get_Minor(KeltoVersionInformation* version);
KELTO_API int VersionInformation_get_Revision(KeltoVersionInformation* version);

/* ---- end of the application interface ---- */

/* ---- configuration interface ---- */

/* The configuration model of a unit: its configuration (from Unit_get_Configuration, borrowed), the
 * answers of its configuration server and the editable records an application reads, changes and
 * applies. Editable detectors, traffic lights and output actuators are copies: changing one changes
 * nothing in the unit until it is applied. The Configuration_ exports that talk to the unit block until
 * the reply or the time-outs; the editable records take no lock, so one of them is used by one thread at
 * a time. Texts are copied into the caller's buffer as strncpy does: no terminating zero when the text
 * fills the buffer; a size of 0 or less writes nothing. Truth values come back as 0 or 1, and a put_ of
 * a truth value stores true only for 1. Every export refuses a null handle, and a detector kind export
 * a detector of another kind, with an error line in the log and 0 or null (2 for the Apply exports).
 * Reads that the unit refuses (an unknown name or position, a missing object) are sent once per attempt
 * ("Network/Retries") before the export gives up. */
typedef struct KeltoSettingsEntry KeltoSettingsEntry;
typedef struct KeltoSystemInformation KeltoSystemInformation;
typedef struct KeltoConfigurationDetector KeltoConfigurationDetector;
typedef struct KeltoConfigurationTrafficLight KeltoConfigurationTrafficLight;
typedef struct KeltoConfigurationLight KeltoConfigurationLight;
typedef struct KeltoConfigurationOutputActuator KeltoConfigurationOutputActuator;
typedef struct KeltoConfigurationOutputActuatorCondition KeltoConfigurationOutputActuatorCondition;

/* The system information of a unit (borrowed from its configuration). */
KELTO_API void SystemInformation_get_Name(KeltoSystemInformation* information, char* buffer, int size);
KELTO_API void SystemInformation_get_SerialNumber(KeltoSystemInformation* information, char* buffer, int size);
KELTO_API void SystemInformation_get_MacAddress(KeltoSystemInformation* information, char* buffer, int size);
KELTO_API int SystemInformation_get_ProductionDate(KeltoSystemInformation* information);
KELTO_API int SystemInformation_get_BootTime(KeltoSystemInformation* information);
/* Borrowed from the system information; read it with the VersionInformation_ exports. */
KELTO_API KeltoVersionInformation* SystemInformation_get_HardwareVersion(KeltoSystemInformation* information);

/* A variable of the unit, a snapshot with one reference for whoever obtained it. */
KELTO_API void SettingsEntry_AddRef(KeltoSettingsEntry* entry);
/* Gives one reference back; the entry is freed at the last one, from any thread. */
KELTO_API void SettingsEntry_Release(KeltoSettingsEntry* entry);
KELTO_API void SettingsEntry_get_Name(KeltoSettingsEntry* entry, char* buffer, int size);
KELTO_API void SettingsEntry_get_Value(KeltoSettingsEntry* entry, char* buffer, int size);
/* Language 1 or 2; any other language gives the empty text. */
KELTO_API void SettingsEntry_get_Description(KeltoSettingsEntry* entry, int language, char* buffer, int size);

/* Login, maintenance, variables, and the detectors, traffic lights and output actuators of the unit. */
/* 1 when the unit accepted the password; a refused password is sent once. */
KELTO_API int Configuration_Login(KeltoConfiguration* configuration, const char* password);
KELTO_API int Configuration_Logout(KeltoConfiguration* configuration);
KELTO_API int Configuration_IsLoggedIn(KeltoConfiguration* configuration);
KELTO_API int Configuration_ChangePassword(KeltoConfiguration* configuration, const char* newPassword);
KELTO_API int Configuration_SyncTime(KeltoConfiguration* configuration);
KELTO_API int Configuration_SetTime(KeltoConfiguration* configuration, int time);
KELTO_API int Configuration_UpdateFirmware(KeltoConfiguration* configuration, const char* path);
KELTO_API int Configuration_RestoreFirmware(KeltoConfiguration* configuration);
KELTO_API int Configuration_ExportLog(KeltoConfiguration* configuration, int logType, const char* path);
KELTO_API int Configuration_ExportStatus(KeltoConfiguration* configuration, const char* path);
KELTO_API int Configuration_ImportConfiguration(KeltoConfiguration* configuration, const char* path);
KELTO_API int Configuration_ExportConfiguration(KeltoConfiguration* configuration, const char* path);
KELTO_API int Configuration_ApplyChanges(KeltoConfiguration* configuration);
KELTO_API int Configuration_DiscardChanges(KeltoConfiguration* configuration);
/* Borrowed: owned by the configuration and refreshed in place by the next call, which also changes what an earlier
 * result shows; null without a reply. Never released by the application. */
KELTO_API KeltoSystemInformation* Configuration_GetSystemInformation(KeltoConfiguration* configuration);
/* 0 both without variables and without a reply. */
KELTO_API int Configuration_GetEntriesCount(KeltoConfiguration* configuration);
/* One reference for the caller (SettingsEntry_Release), or null. A read refused by the unit is sent on every
 * attempt. */
KELTO_API KeltoSettingsEntry* Configuration_GetEntryByIndex(KeltoConfiguration* configuration, int index);
/* One reference for the caller, or null; an empty name is refused. */
KELTO_API KeltoSettingsEntry* Configuration_GetEntryByName(KeltoConfiguration* configuration, const char* name);
/* Names and values with a control character other than TAB, texts of 64 bytes or more and an empty name are
 * refused (0) before anything is sent. */
KELTO_API int Configuration_SetEntry(KeltoConfiguration* configuration, const char* name, const char* value);
/* Gives the variable its default value again. */
KELTO_API int Configuration_RestoreEntry(KeltoConfiguration* configuration, const char* name);
KELTO_API int Configuration_GetDetectorsCount(KeltoConfiguration* configuration);
/* index -1 reads the detector id. One reference for the caller, or null. The detector carries the loop regions of
 * a new record, not the unit's: applying it sends those. */
KELTO_API KeltoConfigurationDetector* Configuration_Get_Detector(KeltoConfiguration* configuration, int index,
                                                                 int id);
/* index -1 removes the detector id. */
KELTO_API int Configuration_Delete_Detector(KeltoConfiguration* configuration, int index, int id);
/* action: 0 modify (value: the old id), 1 add; the unit acknowledges any other action without a change and 0 comes
 * back. 0 acknowledged, the refusal's subcode for a refusal with code 3, 1 for code 4, 2 without an accepted
 * reply, 4 for a detector of no kind (nothing sent); 1, 2 and 4 each have two causes, the log says which. */
KELTO_API int Configuration_Apply_Detector(KeltoConfiguration* configuration, KeltoConfigurationDetector* detector,
                                           int action, int value);
/* A new editable detector of that kind (one reference for the caller). The configuration is not used but must be
 * given. */
KELTO_API KeltoConfigurationDetector* Configuration_New_PresenceDetector(KeltoConfiguration* configuration);
KELTO_API KeltoConfigurationDetector* Configuration_New_QueueDetector(KeltoConfiguration* configuration);
KELTO_API KeltoConfigurationDetector* Configuration_New_SpeedDetector(KeltoConfiguration* configuration);
KELTO_API KeltoConfigurationDetector* Configuration_New_RedLightDetector(KeltoConfiguration* configuration);
KELTO_API KeltoConfigurationDetector* Configuration_New_StoppedCarDetector(KeltoConfiguration* configuration);
KELTO_API int Configuration_GetTrafficLightsCount(KeltoConfiguration* configuration);
/* One reference for the caller, or null. */
KELTO_API KeltoConfigurationTrafficLight* Configuration_Get_TrafficLight(
    KeltoConfiguration* configuration, int index, int id);
KELTO_API int Configuration_Delete_TrafficLight(KeltoConfiguration* configuration, int index, int id);
/* action: 2 modify (value: the old id), 3 add. A traffic light with a detector's action (0 or 1) or any other is
 * acknowledged by the unit without a change and gives 0. Result codes as Configuration_Apply_Detector. */
KELTO_API int Configuration_Apply_TrafficLight(KeltoConfiguration* configuration,
                                               KeltoConfigurationTrafficLight* trafficLight, int action, int value);
/* A new editable traffic light (one reference for the caller): Id -1, no lamps. */
KELTO_API KeltoConfigurationTrafficLight* Configuration_New_TrafficLight(KeltoConfiguration* configuration);
KELTO_API int Configuration_GetOutputActuatorsCount(KeltoConfiguration* configuration);
/* One reference for the caller, or null. */
KELTO_API KeltoConfigurationOutputActuator* Configuration_Get_OutputActuator(
    KeltoConfiguration* configuration, int index, int id);
KELTO_API int Configuration_Delete_OutputActuator(KeltoConfiguration* configuration, int index, int id);
/* value: the old id. Result codes as Configuration_Apply_Detector. */
KELTO_API int Configuration_Apply_OutputActuator(KeltoConfiguration* configuration,
                                                 KeltoConfigurationOutputActuator* outputActuator, int action,
                                                 int value);
/* A new editable output actuator (one reference for the caller). */
KELTO_API KeltoConfigurationOutputActuator* Configuration_New_OutputActuator(KeltoConfiguration* configuration);

/* Any editable detector (1 speed, 2 queue, 3 presence, 4 red light, 5 stopped car). */
KELTO_API void ConfigurationDetector_AddRef(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationDetector_Release(KeltoConfigurationDetector* detector);
KELTO_API int ConfigurationDetector_get_Id(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationDetector_put_Id(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationDetector_get_Type(KeltoConfigurationDetector* detector);
KELTO_API int ConfigurationDetector_get_AreIncidencesEnabled(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationDetector_put_AreIncidencesEnabled(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationDetector_get_AreSummariesEnabled(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationDetector_put_AreSummariesEnabled(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationDetector_get_SendRealTimeInformation(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationDetector_put_SendRealTimeInformation(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationDetector_get_SendIncidences(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationDetector_put_SendIncidences(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationDetector_get_SendSummaries(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationDetector_put_SendSummaries(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationDetector_get_SummariesPeriod(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationDetector_put_SummariesPeriod(KeltoConfigurationDetector* detector, int value);
/* The detection area, borrowed from the detector; read it with the Region_ exports. */
KELTO_API KeltoRegion* ConfigurationDetector_get_Coordinates(KeltoConfigurationDetector* detector);
/* The four corners of the detection area, point by point. */
KELTO_API void ConfigurationDetector_put_Coordinates(KeltoConfigurationDetector* detector, int x1, int y1, int x2,
                                                     int y2, int x3, int y3, int x4, int y4);

/* Editable speed detectors only. */
KELTO_API int ConfigurationSpeedDetector_get_CalculateMetrics(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationSpeedDetector_put_CalculateMetrics(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationSpeedDetector_get_Distance(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationSpeedDetector_put_Distance(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationSpeedDetector_get_Length(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationSpeedDetector_put_Length(KeltoConfigurationDetector* detector, int value);

/* Editable red-light detectors only. */
KELTO_API int ConfigurationRedLightDetector_get_CalculateMetrics(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationRedLightDetector_put_CalculateMetrics(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationRedLightDetector_get_Distance(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationRedLightDetector_put_Distance(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationRedLightDetector_get_Length(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationRedLightDetector_put_Length(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationRedLightDetector_get_DelayTime(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationRedLightDetector_put_DelayTime(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationRedLightDetector_get_TrafficLightId(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationRedLightDetector_put_TrafficLightId(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationRedLightDetector_get_RedInput(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationRedLightDetector_put_RedInput(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationRedLightDetector_get_AmberInput(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationRedLightDetector_put_AmberInput(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationRedLightDetector_get_IsVideoEnabled(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationRedLightDetector_put_IsVideoEnabled(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationRedLightDetector_get_PreVideoTimeMs(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationRedLightDetector_put_PreVideoTimeMs(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationRedLightDetector_get_PostVideoTimeMs(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationRedLightDetector_put_PostVideoTimeMs(KeltoConfigurationDetector* detector, int value);

/* Editable stopped-car detectors only. */
KELTO_API int ConfigurationStoppedCarDetector_get_MaxStopTime(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationStoppedCarDetector_put_MaxStopTime(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationStoppedCarDetector_get_TrafficLightId(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationStoppedCarDetector_put_TrafficLightId(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationStoppedCarDetector_get_RedInput(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationStoppedCarDetector_put_RedInput(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationStoppedCarDetector_get_IsVideoEnabled(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationStoppedCarDetector_put_IsVideoEnabled(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationStoppedCarDetector_get_PreVideoTimeMs(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationStoppedCarDetector_put_PreVideoTimeMs(KeltoConfigurationDetector* detector, int value);
KELTO_API int ConfigurationStoppedCarDetector_get_PostVideoTimeMs(KeltoConfigurationDetector* detector);
KELTO_API void ConfigurationStoppedCarDetector_put_PostVideoTimeMs(KeltoConfigurationDetector* detector, int value);

/* Editable traffic lights. */
KELTO_API void ConfigurationTrafficLight_AddRef(KeltoConfigurationTrafficLight* trafficLight);
/* Frees the traffic light and its lamps at the last reference: light handles of it are then invalid. */
KELTO_API void ConfigurationTrafficLight_Release(KeltoConfigurationTrafficLight* trafficLight);
KELTO_API int ConfigurationTrafficLight_get_Id(KeltoConfigurationTrafficLight* trafficLight);
KELTO_API void ConfigurationTrafficLight_put_Id(KeltoConfigurationTrafficLight* trafficLight, int value);
KELTO_API int ConfigurationTrafficLight_get_NumLights(KeltoConfigurationTrafficLight* trafficLight);
KELTO_API int ConfigurationTrafficLight_get_Lights_Count(KeltoConfigurationTrafficLight* trafficLight);
/* The lamp at a position 0 to count - 1, borrowed from the traffic light; null otherwise. */
KELTO_API KeltoConfigurationLight* ConfigurationTrafficLight_get_Lights_Item(
    KeltoConfigurationTrafficLight* trafficLight, int index);
/* Appends a lamp: 1, or 0 for a sixth lamp (a unit receives 5 at most). */
KELTO_API int ConfigurationTrafficLight_get_Lights_Create(
    KeltoConfigurationTrafficLight* trafficLight, int x, int y, int radius, int type);
/* Removes and frees the lamp at a position: 1, or 0 when there is none. A handle of that lamp is then invalid. */
KELTO_API int ConfigurationTrafficLight_get_Lights_Delete(KeltoConfigurationTrafficLight* trafficLight, int index);

/* A lamp of an editable traffic light (borrowed from it). */
KELTO_API int ConfigurationLight_get_X(KeltoConfigurationLight* light);
KELTO_API void ConfigurationLight_put_X(KeltoConfigurationLight* light, int value);
KELTO_API int ConfigurationLight_get_Y(KeltoConfigurationLight* light);
KELTO_API void ConfigurationLight_put_Y(KeltoConfigurationLight* light, int value);
KELTO_API int ConfigurationLight_get_Radius(KeltoConfigurationLight* light);
KELTO_API void ConfigurationLight_put_Radius(KeltoConfigurationLight* light, int value);
KELTO_API int ConfigurationLight_get_Type(KeltoConfigurationLight* light);
KELTO_API void ConfigurationLight_put_Type(KeltoConfigurationLight* light, int value);

/* Editable output actuators. */
KELTO_API void ConfigurationOutputActuator_AddRef(KeltoConfigurationOutputActuator* outputActuator);
/* Frees the actuator and its conditions at the last reference: condition handles of it are then invalid. */
KELTO_API void ConfigurationOutputActuator_Release(KeltoConfigurationOutputActuator* outputActuator);
KELTO_API int ConfigurationOutputActuator_get_Id(KeltoConfigurationOutputActuator* outputActuator);
KELTO_API void ConfigurationOutputActuator_put_Id(KeltoConfigurationOutputActuator* outputActuator, int value);
KELTO_API int ConfigurationOutputActuator_get_OutputId(KeltoConfigurationOutputActuator* outputActuator);
KELTO_API void ConfigurationOutputActuator_put_OutputId(KeltoConfigurationOutputActuator* outputActuator, int value);
KELTO_API int ConfigurationOutputActuator_get_Operator(KeltoConfigurationOutputActuator* outputActuator);
KELTO_API void ConfigurationOutputActuator_put_Operator(KeltoConfigurationOutputActuator* outputActuator, int value);
KELTO_API int ConfigurationOutputActuator_get_Time(KeltoConfigurationOutputActuator* outputActuator);
KELTO_API void ConfigurationOutputActuator_put_Time(KeltoConfigurationOutputActuator* outputActuator, int value);
KELTO_API int ConfigurationOutputActuator_get_NumConditions(KeltoConfigurationOutputActuator* outputActuator);
KELTO_API int ConfigurationOutputActuator_get_Conditions_Count(KeltoConfigurationOutputActuator* outputActuator);
/* The condition at a position 0 to count - 1, borrowed from the actuator; null otherwise. Edits through it reach
 * what Configuration_Apply_OutputActuator sends. */
KELTO_API KeltoConfigurationOutputActuatorCondition* ConfigurationOutputActuator_get_Conditions_Item(
    KeltoConfigurationOutputActuator* outputActuator, int index);
/* Appends a condition: 1, or 0 for a 17th. */
KELTO_API int ConfigurationOutputActuator_get_Conditions_Create(
    KeltoConfigurationOutputActuator* outputActuator, int detectorId, int field, int op, int value);

/* A condition of an editable output actuator (borrowed from it). */
KELTO_API int ConfigurationOutputActuatorCondition_get_DetectorId(
    KeltoConfigurationOutputActuatorCondition* condition);
KELTO_API void ConfigurationOutputActuatorCondition_put_DetectorId(
    KeltoConfigurationOutputActuatorCondition* condition, int value);
KELTO_API int ConfigurationOutputActuatorCondition_get_Field(KeltoConfigurationOutputActuatorCondition* condition);
KELTO_API void ConfigurationOutputActuatorCondition_put_Field(
    KeltoConfigurationOutputActuatorCondition* condition, int value);
KELTO_API int ConfigurationOutputActuatorCondition_get_Operator(KeltoConfigurationOutputActuatorCondition* condition);
KELTO_API void ConfigurationOutputActuatorCondition_put_Operator(
    KeltoConfigurationOutputActuatorCondition* condition, int value);
KELTO_API int ConfigurationOutputActuatorCondition_get_Value(KeltoConfigurationOutputActuatorCondition* condition);
KELTO_API void ConfigurationOutputActuatorCondition_put_Value(
    KeltoConfigurationOutputActuatorCondition* condition, int value);

/* ---- end of the configuration interface ---- */

#ifdef __cplusplus
}
#endif

#endif /* KELTO_H */
