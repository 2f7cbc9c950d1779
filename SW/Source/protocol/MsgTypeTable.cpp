// The one table of message types. Every row: number, name, class, current and minimum version,
// length rule, response flag, downgrade kind, upgrade on read, creator (null while the class is not
// built). Rows 144-149 carry versions only: they have no class.
#include "MsgTypeTable.h"

#include "CMsg.h"
#include "WireCodec.h"

namespace {

// Completes one table row. The length helper (A, V0, PV and so on) has already filled the length
// rule, the lengths and the chunk fields of rule, and Row overwrites the remaining members. As
// rule arrives by value and both steps are constexpr, the table consists of constants and needs no
// code at start-up. A member added to SMsgTypeInfo has to be set here or in Rule.
constexpr SMsgTypeInfo Row(int32_t type, const char* name, const char* className, int32_t current,
                           SMsgTypeInfo rule, MsgDowngrade downgrade, MsgUpgrade upgrade, MsgCreator create)
{
    rule.type = type;
    rule.name = name;
    rule.className = className;
    rule.currentVersion = current;
    rule.minimumVersion = 0;
    // Derived from the number, not from a column: 64 to 84 and 180 to 199 are responses, which
    // includes MT_ACK (192) and MT_NAK (193). Query 178 and the end row's -1 fall outside both
    // ranges. A response given a number elsewhere would not be marked as one until these ranges
    // change.
    rule.isResponse = (type >= 64 && type <= 84) || (type >= 180 && type <= 199);
    rule.downgrade = downgrade;
    rule.upgrade = upgrade;
    // Null for 144 to 149 and the end row, so the pointer, or IsKnownMsgType, has to be tested
    // before a call through it.
    rule.create = create;
    return rule;
}

// Common base of the length helpers. l0 to l3 are the lengths for versions 0 to 3 or, for chunks,
// the fixed part of the length; c0 and c1 are the offsets of the chunk length in versions 0 and 1.
// A -1 marks a slot that does not apply. With chunkAnyVersion slot 0 serves every version.
constexpr SMsgTypeInfo Rule(MsgLengthRule kind, int32_t l0, int32_t l1, int32_t l2, int32_t l3, int32_t c0,
                            int32_t c1, bool chunkAnyVersion)
{
    // The initialiser is positional, so its values must follow the member order of SMsgTypeInfo.
    // The zeros, nulls, false, Base and None only fill places that Row overwrites. The chunk
    // fields for versions 2 and 3 are fixed at -1, so a per-version chunk rule refuses those
    // versions.
    return SMsgTypeInfo{0,    nullptr,          nullptr,          0,     0,     kind,
                        {l0, l1, l2, l3},       {c0, c1, -1, -1}, chunkAnyVersion, false,
                        MsgDowngrade::Base,     MsgUpgrade::None, nullptr};
}
// One length for every version.
constexpr SMsgTypeInfo A(int32_t length) { return Rule(MsgLengthRule::AnyVersion, length, -1, -1, -1, -1, -1, false); }
// One length, version 0 only.
constexpr SMsgTypeInfo V0(int32_t length) { return Rule(MsgLengthRule::Version0Only, length, -1, -1, -1, -1, -1, false); }
// One length per version 0..3 (-1: that version fails).
constexpr SMsgTypeInfo PV(int32_t l0, int32_t l1, int32_t l2, int32_t l3)
{
    // The detector rows follow the record sizes in DetectorWire.cpp: a detector response is the
    // record plus 19 bytes and a set query the record plus 29. Red light records of 140, 153, 157
    // and 100 bytes give PV(159, 172, 176, 119) and PV(169, 182, 186, 129). A change of a record's
    // size has to be carried into both kinds of row.
    return Rule(MsgLengthRule::PerVersion, l0, l1, l2, l3, -1, -1, false);
}
// The length at version 0; any length above.
constexpr SMsgTypeInfo NAK(int32_t length) { return Rule(MsgLengthRule::Version0ThenAny, length, -1, -1, -1, -1, -1, false); }
// Total length = u32 chunk length at field + fixed, every version.
constexpr SMsgTypeInfo CH(int32_t field, int32_t fixed) { return Rule(MsgLengthRule::Chunk, fixed, -1, -1, -1, field, -1, true); }
// The same per version 0 and 1.
constexpr SMsgTypeInfo CHV(int32_t field0, int32_t fixed0, int32_t field1, int32_t fixed1)
{
    // The fixed part counts every byte outside the chunk's data: those before the length field,
    // the four of the field itself and two after the data. For the snapshot response that is 104 +
    // 4 + 2 = 110 at version 0 and 204 + 4 + 2 = 210 at version 1; CH(21, 27) follows the same
    // sum.
    return Rule(MsgLengthRule::Chunk, fixed0, fixed1, -1, -1, field0, field1, false);
}
// The None rule makes MsgLengthFits refuse every length, so types 144 to 149 can be looked up for
// their versions but no message of theirs passes the length test. The end row uses it as well.
constexpr SMsgTypeInfo NoClass() { return Rule(MsgLengthRule::None, -1, -1, -1, -1, -1, -1, false); }

// Short names that keep the table's columns narrow. Base also stands on rows with several lengths,
// such as the detector responses, so it does not tell that a type has a single layout.
constexpr MsgDowngrade Base = MsgDowngrade::Base;
// Stands on queries whose length is the same in every version they accept: 41 has 23 bytes at all
// versions, 137 has 23 bytes at versions 0 and 1 and is refused above.
constexpr MsgDowngrade VersionField = MsgDowngrade::VersionField;
// Stands on the incidence information and on queries 163 to 166 and 170 to 172. Most of these
// change length between versions, but 170 has 69 bytes in both of its versions, so equal lengths
// alone do not make VersionField the right choice for a row.
constexpr MsgDowngrade Reencode = MsgDowngrade::Reencode;
constexpr MsgUpgrade None = MsgUpgrade::None;
// Stands on exactly the rows whose lengths are built on a detector record (73 to 76, 79, 163 to
// 166, 172, 185 to 188 and 191), each with current version 3. BeforeAccess is found only on rows
// with current version 1 or 2.
constexpr MsgUpgrade OnRead = MsgUpgrade::OnRead;
constexpr MsgUpgrade BeforeAccess = MsgUpgrade::BeforeAccess;

}  // namespace

// Creators, defined by each class's source with IMPLEMENT_MSG_CREATOR.

DECLARE_MSG_CREATOR(CInputChangedMsgE);
// These declarations stand at global scope, between the two unnamed namespaces, because one made
// inside would have internal linkage and never meet the definition in the class's source. The
// table takes the address of CreateMsg_ plus the class name, so a class that has a row but no
// implemented creator fails at link time and not when its first message arrives.
DECLARE_MSG_CREATOR(CNotificationMsgE);
// Its 216 bytes are accepted at version 0 only, whereas the single lengths of types 0, 1 and 4
// hold for every version.
DECLARE_MSG_CREATOR(CSummaryInfoMsgE);
// Has 67 bytes at version 0, 96 at version 1 and 104 at version 2. The -1 in its fourth length
// refuses version 3, although the detector types use that version.
DECLARE_MSG_CREATOR(CIncidenceInfoMsgE);
DECLARE_MSG_CREATOR(CRealTimeInfoMsgE);
DECLARE_MSG_CREATOR(CVersionMsgQ);
DECLARE_MSG_CREATOR(CRealTimeMsgQ);
DECLARE_MSG_CREATOR(CStatusMsgQ);
DECLARE_MSG_CREATOR(CIOMsgQ);
DECLARE_MSG_CREATOR(CImageMsgQ);
DECLARE_MSG_CREATOR(CSnapshotMsgQ);
DECLARE_MSG_CREATOR(CUnitTasksMsgQ);
DECLARE_MSG_CREATOR(CDetectorTasksMsgQ);
DECLARE_MSG_CREATOR(CDetectorsCountMsgQ);
DECLARE_MSG_CREATOR(CDetectorInfoMsgQ);
DECLARE_MSG_CREATOR(CTrafficLightsCountMsgQ);
DECLARE_MSG_CREATOR(CTrafficLightInfoMsgQ);
DECLARE_MSG_CREATOR(CSetUnitTasksMsgQ);
DECLARE_MSG_CREATOR(CSetDetectorTasksMsgQ);
DECLARE_MSG_CREATOR(COutputMsgQ);
DECLARE_MSG_CREATOR(CRebootMsgQ);
// Type 51 is the one query between 32 and 52 that is tied to version 0; its neighbours accept
// their length at every version.
DECLARE_MSG_CREATOR(CConfigPingMsgQ);
DECLARE_MSG_CREATOR(CVideoMsgQ);
DECLARE_MSG_CREATOR(CVersionMsgR);
DECLARE_MSG_CREATOR(CRealTimeMsgR);
DECLARE_MSG_CREATOR(CStatusMsgR);
DECLARE_MSG_CREATOR(CIOMsgR);
// The data length is read at offset 21 and 27 bytes lie around the data, so 1000 bytes of data
// make a message of 1027 bytes. CVideoMsgR uses the same two numbers.
DECLARE_MSG_CREATOR(CImageMsgR);
// The chunk length moves from offset 104 in version 0 to 204 in version 1, so the version must be
// known before the length can be tested. With 1000 bytes of data a message has 1110 bytes at
// version 0 and 1210 at version 1.
DECLARE_MSG_CREATOR(CSnapshotMsgR);
DECLARE_MSG_CREATOR(CUnitTasksMsgR);
DECLARE_MSG_CREATOR(CDetectorTasksMsgR);
DECLARE_MSG_CREATOR(CDetectorsCountMsgR);
DECLARE_MSG_CREATOR(CRedLightDetectorInfoMsgR);
DECLARE_MSG_CREATOR(CSpeedDetectorInfoMsgR);
DECLARE_MSG_CREATOR(CPresenceDetectorInfoMsgR);
DECLARE_MSG_CREATOR(CQueueDetectorInfoMsgR);
DECLARE_MSG_CREATOR(CTrafficLightsCountMsgR);
DECLARE_MSG_CREATOR(CTrafficLightInfoMsgR);
DECLARE_MSG_CREATOR(CStoppedCarDetectorInfoMsgR);
DECLARE_MSG_CREATOR(CVideoMsgR);
DECLARE_MSG_CREATOR(CConfigLoginMsgQ);
DECLARE_MSG_CREATOR(CConfigLogoutMsgQ);
DECLARE_MSG_CREATOR(CConfigPasswordChangeMsgQ);
DECLARE_MSG_CREATOR(CConfigSyncTimeMsgQ);
DECLARE_MSG_CREATOR(CConfigSetTimeMsgQ);
DECLARE_MSG_CREATOR(CConfigUpdateFirmwareMsgQ);
DECLARE_MSG_CREATOR(CConfigRestoreFirmwareMsgQ);
DECLARE_MSG_CREATOR(CConfigFormatRWPartitionMsgQ);
DECLARE_MSG_CREATOR(CConfigExportLogMsgQ);
DECLARE_MSG_CREATOR(CConfigSystemInformationMsgQ);
DECLARE_MSG_CREATOR(CConfigExportStatusMsgQ);
DECLARE_MSG_CREATOR(CConfigImportConfigurationMsgQ);
DECLARE_MSG_CREATOR(CConfigExportConfigurationMsgQ);
DECLARE_MSG_CREATOR(CConfigApplyChangesMsgQ);
DECLARE_MSG_CREATOR(CConfigDiscardChangesMsgQ);
DECLARE_MSG_CREATOR(CConfigRestartMsgQ);
DECLARE_MSG_CREATOR(CConfigGetEntriesCountMsgQ);
DECLARE_MSG_CREATOR(CConfigGetEntryMsgQ);
DECLARE_MSG_CREATOR(CConfigSetEntryMsgQ);
DECLARE_MSG_CREATOR(CConfigRestoreEntryMsgQ);
DECLARE_MSG_CREATOR(CConfigGetDetectorsCountMsgQ);
DECLARE_MSG_CREATOR(CConfigRemoveDetectorMsgQ);
DECLARE_MSG_CREATOR(CConfigGetDetectorMsgQ);
DECLARE_MSG_CREATOR(CConfigSetPresenceDetectorMsgQ);
DECLARE_MSG_CREATOR(CConfigSetQueueDetectorMsgQ);
DECLARE_MSG_CREATOR(CConfigSetRedLightDetectorMsgQ);
DECLARE_MSG_CREATOR(CConfigSetSpeedDetectorMsgQ);
DECLARE_MSG_CREATOR(CConfigGetTrafficLightsCountMsgQ);
DECLARE_MSG_CREATOR(CConfigRemoveTrafficLightMsgQ);
DECLARE_MSG_CREATOR(CConfigGetTrafficLightMsgQ);
DECLARE_MSG_CREATOR(CConfigSetTrafficLightMsgQ);
DECLARE_MSG_CREATOR(CConfigUpdateImageMsgQ);
DECLARE_MSG_CREATOR(CConfigSetStoppedCarDetectorMsgQ);
DECLARE_MSG_CREATOR(CConfigGetLanguageMsgQ);
DECLARE_MSG_CREATOR(CConfigSetLanguageMsgQ);
DECLARE_MSG_CREATOR(CConfigGetOutputActuatorsCountMsgQ);
DECLARE_MSG_CREATOR(CConfigRemoveOutputActuatorMsgQ);
DECLARE_MSG_CREATOR(CConfigGetOutputActuatorMsgQ);
DECLARE_MSG_CREATOR(CConfigSetOutputActuatorMsgQ);
DECLARE_MSG_CREATOR(CConfigLoginMsgR);
DECLARE_MSG_CREATOR(CConfigSystemInformationMsgR);
DECLARE_MSG_CREATOR(CConfigGetEntriesCountMsgR);
DECLARE_MSG_CREATOR(CConfigGetEntryMsgR);
DECLARE_MSG_CREATOR(CConfigGetDetectorsCountMsgR);
// The configuration responses 185 to 188 and 191 repeat, kind by kind, the lengths of responses 73
// to 76 and 79. A length therefore does not tell the two families apart; only the type number
// does.
DECLARE_MSG_CREATOR(CConfigGetPresenceDetectorMsgR);
DECLARE_MSG_CREATOR(CConfigGetQueueDetectorMsgR);
DECLARE_MSG_CREATOR(CConfigGetRedLightDetectorMsgR);
DECLARE_MSG_CREATOR(CConfigGetSpeedDetectorMsgR);
DECLARE_MSG_CREATOR(CConfigGetTrafficLightsCountMsgR);
DECLARE_MSG_CREATOR(CConfigGetTrafficLightMsgR);
DECLARE_MSG_CREATOR(CConfigGetStoppedCarDetectorMsgR);
DECLARE_MSG_CREATOR(CAckMsg);
DECLARE_MSG_CREATOR(CNakMsg);
DECLARE_MSG_CREATOR(CConfigGetLanguageMsgR);
DECLARE_MSG_CREATOR(CConfigGetOutputActuatorsCountMsgR);
DECLARE_MSG_CREATOR(CConfigGetOutputActuatorMsgR);

namespace {

// clang-format off
const SMsgTypeInfo kMsgTypes[] = {
//   type  name                                            class                                 cur  length rule                 downgrade     upgrade       creator
    Row(  0, "MT_INPUT_CHANGED",                            "CInputChangedMsgE",                   0, A(21),                      Base,         None,         &CreateMsg_CInputChangedMsgE),
    Row(  1, "MT_NOTIFICATION",                             "CNotificationMsgE",                   0, A(20),                      Base,         None,         &CreateMsg_CNotificationMsgE),
    Row(  2, "MT_SUMMARY_INFORMATION",                      "CSummaryInfoMsgE",                    0, V0(216),                    Base,         None,         &CreateMsg_CSummaryInfoMsgE),
    Row(  3, "MT_INCIDENCE_INFORMATION",                    "CIncidenceInfoMsgE",                  2, PV(67, 96, 104, -1),        Reencode,     BeforeAccess, &CreateMsg_CIncidenceInfoMsgE),
    Row(  4, "MT_REAL_TIME_INFORMATION",                    "CRealTimeInfoMsgE",                   0, A(46),                      Base,         None,         &CreateMsg_CRealTimeInfoMsgE),
    Row( 32, "MT_VERSION_QUERY",                            "CVersionMsgQ",                        0, A(19),                      Base,         None,         &CreateMsg_CVersionMsgQ),
    Row( 33, "MT_REAL_TIME_QUERY",                          "CRealTimeMsgQ",                       0, A(23),                      Base,         None,         &CreateMsg_CRealTimeMsgQ),
    Row( 34, "MT_STATUS_QUERY",                             "CStatusMsgQ",                         0, A(19),                      Base,         None,         &CreateMsg_CStatusMsgQ),
    Row( 35, "MT_IO_QUERY",                                 "CIOMsgQ",                             0, A(19),                      Base,         None,         &CreateMsg_CIOMsgQ),
    Row( 36, "MT_IMAGE_QUERY",                              "CImageMsgQ",                          0, A(33),                      Base,         None,         &CreateMsg_CImageMsgQ),
    Row( 37, "MT_SNAPSHOT_QUERY",                           "CSnapshotMsgQ",                       1, A(40),                      VersionField, None,         &CreateMsg_CSnapshotMsgQ),
    Row( 38, "MT_UNIT_TASKS_QUERY",                         "CUnitTasksMsgQ",                      0, A(19),                      Base,         None,         &CreateMsg_CUnitTasksMsgQ),
    Row( 39, "MT_DETECTOR_TASKS_QUERY",                     "CDetectorTasksMsgQ",                  0, A(23),                      Base,         None,         &CreateMsg_CDetectorTasksMsgQ),
    Row( 40, "MT_DETECTORS_COUNT_QUERY",                    "CDetectorsCountMsgQ",                 0, A(19),                      Base,         None,         &CreateMsg_CDetectorsCountMsgQ),
    Row( 41, "MT_DETECTOR_INFORMATION_QUERY",               "CDetectorInfoMsgQ",                   3, A(23),                      VersionField, None,         &CreateMsg_CDetectorInfoMsgQ),
    Row( 45, "MT_TRAFFIC_LIGHTS_COUNT_QUERY",               "CTrafficLightsCountMsgQ",             0, A(19),                      Base,         None,         &CreateMsg_CTrafficLightsCountMsgQ),
    Row( 46, "MT_TRAFFIC_LIGHT_INFORMATION_QUERY",          "CTrafficLightInfoMsgQ",               1, A(23),                      VersionField, None,         &CreateMsg_CTrafficLightInfoMsgQ),
    Row( 47, "MT_SET_UNIT_TASKS_QUERY",                     "CSetUnitTasksMsgQ",                   0, A(20),                      Base,         None,         &CreateMsg_CSetUnitTasksMsgQ),
    Row( 48, "MT_SET_DETECTOR_TASKS_QUERY",                 "CSetDetectorTasksMsgQ",               0, A(28),                      Base,         None,         &CreateMsg_CSetDetectorTasksMsgQ),
    Row( 49, "MT_OUTPUT_QUERY",                             "COutputMsgQ",                         0, A(24),                      Base,         None,         &CreateMsg_COutputMsgQ),
    Row( 50, "MT_REBOOT_QUERY",                             "CRebootMsgQ",                         0, A(20),                      Base,         None,         &CreateMsg_CRebootMsgQ),
    Row( 51, "MT_CNF_PING_QUERY",                           "CConfigPingMsgQ",                     0, V0(23),                     Base,         None,         &CreateMsg_CConfigPingMsgQ),
    Row( 52, "MT_VIDEO_QUERY",                              "CVideoMsgQ",                          0, A(31),                      Base,         None,         &CreateMsg_CVideoMsgQ),
    Row( 64, "MT_VERSION_RESPONSE",                         "CVersionMsgR",                        0, A(86),                      Base,         None,         &CreateMsg_CVersionMsgR),
    Row( 65, "MT_REAL_TIME_RESPONSE",                       "CRealTimeMsgR",                       0, A(46),                      Base,         None,         &CreateMsg_CRealTimeMsgR),
    Row( 66, "MT_STATUS_RESPONSE",                          "CStatusMsgR",                         0, A(23),                      Base,         None,         &CreateMsg_CStatusMsgR),
    Row( 67, "MT_IO_RESPONSE",                              "CIOMsgR",                             0, A(27),                      Base,         None,         &CreateMsg_CIOMsgR),
    Row( 68, "MT_IMAGE_RESPONSE",                           "CImageMsgR",                          0, CH(21, 27),                 Base,         None,         &CreateMsg_CImageMsgR),
    Row( 69, "MT_SNAPSHOT_RESPONSE",                        "CSnapshotMsgR",                       1, CHV(104, 110, 204, 210),    Base,         BeforeAccess, &CreateMsg_CSnapshotMsgR),
    Row( 70, "MT_UNIT_TASKS_RESPONSE",                      "CUnitTasksMsgR",                      0, A(20),                      Base,         None,         &CreateMsg_CUnitTasksMsgR),
    Row( 71, "MT_DETECTOR_TASKS_RESPONSE",                  "CDetectorTasksMsgR",                  0, A(28),                      Base,         None,         &CreateMsg_CDetectorTasksMsgR),
    Row( 72, "MT_DETECTORS_COUNT_RESPONSE",                 "CDetectorsCountMsgR",                 0, A(23),                      Base,         None,         &CreateMsg_CDetectorsCountMsgR),
    Row( 73, "MT_RED_LIGHT_DETECTOR_INFORMATION_RESPONSE",  "CRedLightDetectorInfoMsgR",           3, PV(159, 172, 176, 119),     Base,         OnRead,       &CreateMsg_CRedLightDetectorInfoMsgR),
    Row( 74, "MT_SPEED_DETECTOR_INFORMATION_RESPONSE",      "CSpeedDetectorInfoMsgR",              3, PV(147, 147, 147, 90),      Base,         OnRead,       &CreateMsg_CSpeedDetectorInfoMsgR),
    Row( 75, "MT_PRESENCE_DETECTOR_INFORMATION_RESPONSE",   "CPresenceDetectorInfoMsgR",           3, PV(122, 122, 122, 65),      Base,         OnRead,       &CreateMsg_CPresenceDetectorInfoMsgR),
    Row( 76, "MT_QUEUE_DETECTOR_INFORMATION_RESPONSE",      "CQueueDetectorInfoMsgR",              3, PV(186, 186, 186, 129),     Base,         OnRead,       &CreateMsg_CQueueDetectorInfoMsgR),
    Row( 77, "MT_TRAFFIC_LIGHTS_COUNT_RESPONSE",            "CTrafficLightsCountMsgR",             0, A(23),                      Base,         None,         &CreateMsg_CTrafficLightsCountMsgR),
    Row( 78, "MT_TRAFFIC_LIGHT_INFORMATION_RESPONSE",       "CTrafficLightInfoMsgR",               1, PV(59, 59, -1, -1),         Base,         BeforeAccess, &CreateMsg_CTrafficLightInfoMsgR),
    Row( 79, "MT_STOPPED_CAR_DETECTOR_INFORMATION_RESPONSE", "CStoppedCarDetectorInfoMsgR",         3, PV(143, 143, 143, 86),      Base,         OnRead,       &CreateMsg_CStoppedCarDetectorInfoMsgR),
    Row( 84, "MT_VIDEO_RESPONSE",                           "CVideoMsgR",                          0, CH(21, 27),                 Base,         None,         &CreateMsg_CVideoMsgR),
    Row(128, "MT_CNF_LOGIN_QUERY",                          "CConfigLoginMsgQ",                    0, V0(87),                     Base,         None,         &CreateMsg_CConfigLoginMsgQ),
    Row(129, "MT_CNF_LOGOUT_QUERY",                         "CConfigLogoutMsgQ",                   0, V0(23),                     Base,         None,         &CreateMsg_CConfigLogoutMsgQ),
    Row(130, "MT_CNF_PASSWORD_QUERY",                       "CConfigPasswordChangeMsgQ",           0, V0(87),                     Base,         None,         &CreateMsg_CConfigPasswordChangeMsgQ),
    Row(131, "MT_CNF_SYNC_TIME_QUERY",                      "CConfigSyncTimeMsgQ",                 0, V0(23),                     Base,         None,         &CreateMsg_CConfigSyncTimeMsgQ),
    Row(132, "MT_CNF_SET_TIME_QUERY",                       "CConfigSetTimeMsgQ",                  0, V0(27),                     Base,         None,         &CreateMsg_CConfigSetTimeMsgQ),
    Row(133, "MT_CNF_UPDATE_FIRMWARE_QUERY",                "CConfigUpdateFirmwareMsgQ",           0, V0(87),                     Base,         None,         &CreateMsg_CConfigUpdateFirmwareMsgQ),
    Row(134, "MT_CNF_RESTORE_FIRMWARE_QUERY",               "CConfigRestoreFirmwareMsgQ",          0, V0(23),                     Base,         None,         &CreateMsg_CConfigRestoreFirmwareMsgQ),
    Row(135, "MT_CNF_FORMAT_RW_PARTITION_QUERY",            "CConfigFormatRWPartitionMsgQ",        0, V0(23),                     Base,         None,         &CreateMsg_CConfigFormatRWPartitionMsgQ),
    Row(136, "MT_CNF_EXPORT_LOG_QUERY",                     "CConfigExportLogMsgQ",                0, V0(88),                     Base,         None,         &CreateMsg_CConfigExportLogMsgQ),
    Row(137, "MT_CNF_SYSTEM_INFORMATION_QUERY",             "CConfigSystemInformationMsgQ",        1, PV(23, 23, -1, -1),         VersionField, None,         &CreateMsg_CConfigSystemInformationMsgQ),
    Row(138, "MT_CNF_EXPORT_STATUS_QUERY",                  "CConfigExportStatusMsgQ",             0, V0(87),                     Base,         None,         &CreateMsg_CConfigExportStatusMsgQ),
    Row(139, "MT_CNF_IMPORT_CONFIGURATION_QUERY",           "CConfigImportConfigurationMsgQ",      0, V0(87),                     Base,         None,         &CreateMsg_CConfigImportConfigurationMsgQ),
    Row(140, "MT_CNF_EXPORT_CONFIGURATION_QUERY",           "CConfigExportConfigurationMsgQ",      0, V0(87),                     Base,         None,         &CreateMsg_CConfigExportConfigurationMsgQ),
    Row(141, "MT_CNF_APPLY_CHANGES_QUERY",                  "CConfigApplyChangesMsgQ",             0, V0(23),                     Base,         None,         &CreateMsg_CConfigApplyChangesMsgQ),
    Row(142, "MT_CNF_DISCARD_CHANGES_QUERY",                "CConfigDiscardChangesMsgQ",           0, V0(23),                     Base,         None,         &CreateMsg_CConfigDiscardChangesMsgQ),
    Row(143, "MT_CNF_RESTART_QUERY",                        "CConfigRestartMsgQ",                  0, V0(23),                     Base,         None,         &CreateMsg_CConfigRestartMsgQ),
    Row(144, "",  nullptr, 0, NoClass(), Base, None, nullptr),
    Row(145, "",  nullptr, 0, NoClass(), Base, None, nullptr),
    Row(146, "",  nullptr, 0, NoClass(), Base, None, nullptr),
    Row(147, "",  nullptr, 0, NoClass(), Base, None, nullptr),
    Row(148, "",  nullptr, 0, NoClass(), Base, None, nullptr),
    Row(149, "",  nullptr, 0, NoClass(), Base, None, nullptr),
    Row(150, "MT_CNF_GET_ENTRIES_COUNT_QUERY",              "CConfigGetEntriesCountMsgQ",          0, V0(23),                     Base,         None,         &CreateMsg_CConfigGetEntriesCountMsgQ),
    Row(151, "MT_CNF_GET_ENTRY_QUERY",                      "CConfigGetEntryMsgQ",                 0, V0(91),                     Base,         None,         &CreateMsg_CConfigGetEntryMsgQ),
    Row(152, "MT_CNF_SET_ENTRY_QUERY",                      "CConfigSetEntryMsgQ",                 0, V0(151),                    Base,         None,         &CreateMsg_CConfigSetEntryMsgQ),
    Row(153, "MT_CNF_RESTORE_ENTRY_QUERY",                  "CConfigRestoreEntryMsgQ",             0, V0(87),                     Base,         None,         &CreateMsg_CConfigRestoreEntryMsgQ),
    Row(160, "MT_CNF_GET_DETECTORS_COUNT_QUERY",            "CConfigGetDetectorsCountMsgQ",        0, V0(23),                     Base,         None,         &CreateMsg_CConfigGetDetectorsCountMsgQ),
    Row(161, "MT_CNF_REMOVE_DETECTOR_QUERY",                "CConfigRemoveDetectorMsgQ",           0, V0(31),                     Base,         None,         &CreateMsg_CConfigRemoveDetectorMsgQ),
    Row(162, "MT_CNF_GET_DETECTOR_QUERY",                   "CConfigGetDetectorMsgQ",              3, A(31),                      VersionField, None,         &CreateMsg_CConfigGetDetectorMsgQ),
    Row(163, "MT_CNF_SET_PRESENCE_DETECTOR_QUERY",          "CConfigSetPresenceDetectorMsgQ",      3, PV(132, 132, 132, 75),      Reencode,     OnRead,       &CreateMsg_CConfigSetPresenceDetectorMsgQ),
    Row(164, "MT_CNF_SET_QUEUE_DETECTOR_QUERY",             "CConfigSetQueueDetectorMsgQ",         3, PV(196, 196, 196, 139),     Reencode,     OnRead,       &CreateMsg_CConfigSetQueueDetectorMsgQ),
    Row(165, "MT_CNF_SET_RED_LIGHT_DETECTOR_QUERY",         "CConfigSetRedLightDetectorMsgQ",      3, PV(169, 182, 186, 129),     Reencode,     OnRead,       &CreateMsg_CConfigSetRedLightDetectorMsgQ),
    Row(166, "MT_CNF_SET_SPEED_DETECTOR_QUERY",             "CConfigSetSpeedDetectorMsgQ",         3, PV(157, 157, 157, 100),     Reencode,     OnRead,       &CreateMsg_CConfigSetSpeedDetectorMsgQ),
    Row(167, "MT_CNF_GET_TRAFFIC_LIGHTS_COUNT_QUERY",       "CConfigGetTrafficLightsCountMsgQ",    0, V0(23),                     Base,         None,         &CreateMsg_CConfigGetTrafficLightsCountMsgQ),
    Row(168, "MT_CNF_REMOVE_TRAFFIC_LIGHT_QUERY",           "CConfigRemoveTrafficLightMsgQ",       0, V0(31),                     Base,         None,         &CreateMsg_CConfigRemoveTrafficLightMsgQ),
    Row(169, "MT_CNF_GET_TRAFFIC_LIGHT_QUERY",              "CConfigGetTrafficLightMsgQ",          1, PV(31, 31, -1, -1),         VersionField, None,         &CreateMsg_CConfigGetTrafficLightMsgQ),
    Row(170, "MT_CNF_SET_TRAFFIC_LIGHT_QUERY",              "CConfigSetTrafficLightMsgQ",          1, PV(69, 69, -1, -1),         Reencode,     None,         &CreateMsg_CConfigSetTrafficLightMsgQ),
    Row(171, "MT_CNF_UPDATE_IMAGE_QUERY",                   "CConfigUpdateImageMsgQ",              1, PV(91, 100, -1, -1),        Reencode,     BeforeAccess, &CreateMsg_CConfigUpdateImageMsgQ),
    Row(172, "MT_CNF_SET_STOPPED_CAR_DETECTOR_QUERY",       "CConfigSetStoppedCarDetectorMsgQ",    3, PV(153, 153, 153, 96),      Reencode,     OnRead,       &CreateMsg_CConfigSetStoppedCarDetectorMsgQ),
    Row(173, "MT_CNF_GET_LANGUAGE_QUERY",                   "CConfigGetLanguageMsgQ",              0, V0(23),                     Base,         None,         &CreateMsg_CConfigGetLanguageMsgQ),
    Row(174, "MT_CNF_SET_LANGUAGE_QUERY",                   "CConfigSetLanguageMsgQ",              0, V0(31),                     Base,         None,         &CreateMsg_CConfigSetLanguageMsgQ),
    Row(175, "MT_CNF_GET_OUTPUT_ACTUATORS_COUNT_QUERY",     "CConfigGetOutputActuatorsCountMsgQ",  0, V0(23),                     Base,         None,         &CreateMsg_CConfigGetOutputActuatorsCountMsgQ),
    Row(176, "MT_CNF_REMOVE_OUTPUT_ACTUATOR_QUERY",         "CConfigRemoveOutputActuatorMsgQ",     0, V0(31),                     Base,         None,         &CreateMsg_CConfigRemoveOutputActuatorMsgQ),
    Row(177, "MT_CNF_GET_OUTPUT_ACTUATOR_QUERY",            "CConfigGetOutputActuatorMsgQ",        0, A(31),                      Base,         None,         &CreateMsg_CConfigGetOutputActuatorMsgQ),
    Row(178, "MT_CNF_SET_OUTPUT_ACTUATOR_QUERY",            "CConfigSetOutputActuatorMsgQ",        0, V0(200),                    Base,         None,         &CreateMsg_CConfigSetOutputActuatorMsgQ),
    Row(180, "MT_CNF_LOGIN_RESPONSE",                       "CConfigLoginMsgR",                    0, V0(23),                     Base,         None,         &CreateMsg_CConfigLoginMsgR),
    Row(181, "MT_CNF_SYSTEM_INFORMATION_RESPONSE",          "CConfigSystemInformationMsgR",        1, PV(127, 130, -1, -1),       Base,         BeforeAccess, &CreateMsg_CConfigSystemInformationMsgR),
    Row(182, "MT_CNF_GET_ENTRIES_COUNT_RESPONSE",           "CConfigGetEntriesCountMsgR",          0, V0(23),                     Base,         None,         &CreateMsg_CConfigGetEntriesCountMsgR),
    Row(183, "MT_CNF_GET_ENTRY_RESPONSE",                   "CConfigGetEntryMsgR",                 0, V0(659),                    Base,         None,         &CreateMsg_CConfigGetEntryMsgR),
    Row(184, "MT_CNF_GET_DETECTORS_COUNT_RESPONSE",         "CConfigGetDetectorsCountMsgR",        0, V0(23),                     Base,         None,         &CreateMsg_CConfigGetDetectorsCountMsgR),
    Row(185, "MT_CNF_GET_PRESENCE_DETECTOR_RESPONSE",       "CConfigGetPresenceDetectorMsgR",      3, PV(122, 122, 122, 65),      Base,         OnRead,       &CreateMsg_CConfigGetPresenceDetectorMsgR),
    Row(186, "MT_CNF_GET_QUEUE_DETECTOR_RESPONSE",          "CConfigGetQueueDetectorMsgR",         3, PV(186, 186, 186, 129),     Base,         OnRead,       &CreateMsg_CConfigGetQueueDetectorMsgR),
    Row(187, "MT_CNF_GET_RED_LIGHT_DETECTOR_RESPONSE",      "CConfigGetRedLightDetectorMsgR",      3, PV(159, 172, 176, 119),     Base,         OnRead,       &CreateMsg_CConfigGetRedLightDetectorMsgR),
    Row(188, "MT_CNF_GET_SPEED_DETECTOR_RESPONSE",          "CConfigGetSpeedDetectorMsgR",         3, PV(147, 147, 147, 90),      Base,         OnRead,       &CreateMsg_CConfigGetSpeedDetectorMsgR),
    Row(189, "MT_CNF_GET_TRAFFIC_LIGHTS_COUNT_RESPONSE",    "CConfigGetTrafficLightsCountMsgR",    0, V0(23),                     Base,         None,         &CreateMsg_CConfigGetTrafficLightsCountMsgR),
    Row(190, "MT_CNF_GET_TRAFFIC_LIGHT_RESPONSE",           "CConfigGetTrafficLightMsgR",          1, PV(59, 59, -1, -1),         Base,         BeforeAccess, &CreateMsg_CConfigGetTrafficLightMsgR),
    Row(191, "MT_CNF_GET_STOPPED_CAR_DETECTOR_RESPONSE",    "CConfigGetStoppedCarDetectorMsgR",    3, PV(143, 143, 143, 86),      Base,         OnRead,       &CreateMsg_CConfigGetStoppedCarDetectorMsgR),
    Row(192, "MT_ACK",                                      "CAckMsg",                             0, A(19),                      Base,         None,         &CreateMsg_CAckMsg),
    Row(193, "MT_NAK",                                      "CNakMsg",                             0, NAK(21),                    Base,         None,         &CreateMsg_CNakMsg),
    Row(197, "MT_CNF_GET_LANGUAGE_RESPONSE",                "CConfigGetLanguageMsgR",              0, V0(27),                     Base,         None,         &CreateMsg_CConfigGetLanguageMsgR),
    Row(198, "MT_CNF_GET_OUTPUT_ACTUATORS_COUNT_RESPONSE",  "CConfigGetOutputActuatorsCountMsgR",  0, V0(23),                     Base,         None,         &CreateMsg_CConfigGetOutputActuatorsCountMsgR),
    Row(199, "MT_CNF_GET_OUTPUT_ACTUATOR_RESPONSE",         "CConfigGetOutputActuatorMsgR",        0, V0(190),                    Base,         None,         &CreateMsg_CConfigGetOutputActuatorMsgR),
    Row( -1, "", nullptr, 0, NoClass(), Base, None, nullptr),
};
// clang-format on

constexpr size_t kRowCount = sizeof(kMsgTypes) / sizeof(kMsgTypes[0]) - 1;

// Index of every type number 0..255 into kMsgTypes, -1 where there is no row.
struct RowIndex {
    // Indexed directly by type number, so the type of every counted row must lie in 0 to 255; a
    // larger one would be written outside the array. The signed element type leaves room for the
    // -1 mark.
    int16_t index[256];
    RowIndex()
    {
        // Zero cannot mean "no row", because index 0 is the row of MT_INPUT_CHANGED; every entry
        // is therefore set to -1 before the rows are entered.
        for (int16_t& i : index) i = -1;
        // kRowCount leaves out the end row, whose type -1 would write in front of the array. Type
        // 32 is the sixth row and gets index 5, while 5 to 31 keep their -1. If two rows had the
        // same number, the later one would silently win.
        for (size_t i = 0; i < kRowCount; ++i) index[kMsgTypes[i].type] = static_cast<int16_t>(i);
    }
};

const RowIndex& Index()
{
    // Built on the first call, so a lookup made from another source's static initialiser already
    // finds it complete, and the language lets only one thread build it. The object is never
    // deleted: lookups made by destructors at process exit still work, and the one allocation
    // stays for the life of the process.
    static const RowIndex* index = new RowIndex();
    return *index;
}

}  // namespace

const SMsgTypeInfo* GetMsgTypeInfo(uint32_t type)
{
    // This test has to come before the index, which has 256 entries. A negative number converted
    // to uint32_t becomes a huge value and is refused here too.
    if (type > 255) return nullptr;
    int16_t i = Index().index[type];
    // Type 42 has no row and gives null. Type 144 gives a row whose class name and creator are
    // null, so a result that is not null does not yet mean that a message can be created. The
    // pointer leads into the static table: it stays valid and must not be freed.
    return i < 0 ? nullptr : &kMsgTypes[i];
}

const SMsgTypeInfo* GetMsgTypeTable(size_t* count)
{
    // The count is optional and leaves out the end row, which is still in the array. A caller can
    // stop at the count or at the row with type -1.
    if (count) *count = kRowCount;
    return kMsgTypes;
}

bool IsKnownMsgType(uint32_t type)
{
    const SMsgTypeInfo* info = GetMsgTypeInfo(type);
    // The class name is tested as well because 144 to 149 have rows without a class:
    // GetMsgTypeInfo finds them, but they are not known types here. The result is false for both
    // those and numbers without a row.
    return info && info->className;
}

// Tests a message's total length against the rule of its row; the caller gets the row first, for
// example from GetMsgTypeInfo. The bytes are read only by the Chunk rule, where the message states
// its own data length, so they may be null for every other rule. A true result covers the length
// alone, not the checksum or the content.
bool MsgLengthFits(const SMsgTypeInfo& info, int32_t version, const uint8_t* bytes, int32_t length)
{
    // Guards every use of version as an index. lengths and chunkField have four entries each, so
    // kMsgMaxLayoutVersion may not go above 3 unless both arrays grow with it.
    const bool listed = version >= 0 && version <= kMsgMaxLayoutVersion;
    switch (info.lengthRule) {
    case MsgLengthRule::None:
        return false;
    case MsgLengthRule::AnyVersion:
        // The version is not looked at, so this rule says nothing about whether the version is
        // supported.
        return length == info.lengths[0];
    case MsgLengthRule::Version0Only:
        return version == 0 && length == info.lengths[0];
    case MsgLengthRule::PerVersion:
        // The order matters: listed must be tested before version is used as an index. The test
        // for a negative entry keeps a length argument of -1 from matching the -1 of a version the
        // type does not have.
        return listed && info.lengths[version] >= 0 && length == info.lengths[version];
    case MsgLengthRule::Version0ThenAny:
        // Only version 0 fixes the length. For MT_NAK that means exactly 21 bytes at version 0,
        // while any other version passes with whatever length it has, so a true result there gives
        // no minimum size to rely on.
        return version != 0 || length == info.lengths[0];
    case MsgLengthRule::Chunk: {
        // Rows made with CH keep their numbers in slot 0 and accept any version, even one outside
        // the listed range. Rows made with CHV use the version as the slot, which is why the next
        // test must come before the two array reads.
        const int32_t slot = info.chunkAnyVersion ? 0 : version;
        if (!info.chunkAnyVersion && !listed) return false;
        const int32_t field = info.chunkField[slot];
        const int32_t fixed = info.lengths[slot];
        // A -1 in either number means the version has no layout, as for version 2 of the snapshot
        // response. The last test makes sure the four bytes of the length field are there: with
        // the field at 21 the message needs at least 25 bytes. It also leaves length positive, so
        // the cast below cannot turn a negative value into a huge one.
        if (field < 0 || fixed < 0 || !bytes || length < field + 4) return false;
        const uint64_t chunk = wire::LoadU32(bytes + field);
        // The sum is made in 64 bits because the chunk length comes from the message and can be as
        // large as 4294967295. With a fixed part of 27 a 32-bit sum would wrap round to 26, and a
        // message of 26 bytes would pass with a data length far beyond its end.
        return static_cast<uint64_t>(length) == chunk + static_cast<uint64_t>(fixed);
    }
    }
    // Reached only with a rule value that no case names; such a row accepts nothing.
    return false;
}
