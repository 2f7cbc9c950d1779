// The one table of the unit protocol's message types: for every type its number, name, class,
// versions, length rule per version, response flag, downgrade kind, upgrade on read and the
// creator that builds its class from a received datagram. The factory, the type names, the
// version table and the length checks all read this table; classes hold only their fields.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

class CMsg;

// Message type numbers.
enum MsgType : uint16_t {
    MT_INPUT_CHANGED = 0,
    MT_NOTIFICATION = 1,
    MT_SUMMARY_INFORMATION = 2,
    MT_INCIDENCE_INFORMATION = 3,
    MT_REAL_TIME_INFORMATION = 4,

    MT_VERSION_QUERY = 32,
    MT_REAL_TIME_QUERY = 33,
    MT_STATUS_QUERY = 34,
    MT_IO_QUERY = 35,
    MT_IMAGE_QUERY = 36,
    MT_SNAPSHOT_QUERY = 37,
    MT_UNIT_TASKS_QUERY = 38,
    MT_DETECTOR_TASKS_QUERY = 39,
    MT_DETECTORS_COUNT_QUERY = 40,
    MT_DETECTOR_INFORMATION_QUERY = 41,
    MT_TRAFFIC_LIGHTS_COUNT_QUERY = 45,
    MT_TRAFFIC_LIGHT_INFORMATION_QUERY = 46,
    MT_SET_UNIT_TASKS_QUERY = 47,
    MT_SET_DETECTOR_TASKS_QUERY = 48,
    MT_OUTPUT_QUERY = 49,
    MT_REBOOT_QUERY = 50,
    MT_CNF_PING_QUERY = 51,
    MT_VIDEO_QUERY = 52,

    MT_VERSION_RESPONSE = 64,
    MT_REAL_TIME_RESPONSE = 65,
    MT_STATUS_RESPONSE = 66,
    MT_IO_RESPONSE = 67,
    MT_IMAGE_RESPONSE = 68,
    MT_SNAPSHOT_RESPONSE = 69,
    MT_UNIT_TASKS_RESPONSE = 70,
    MT_DETECTOR_TASKS_RESPONSE = 71,
    MT_DETECTORS_COUNT_RESPONSE = 72,
    MT_RED_LIGHT_DETECTOR_INFORMATION_RESPONSE = 73,
    MT_SPEED_DETECTOR_INFORMATION_RESPONSE = 74,
    MT_PRESENCE_DETECTOR_INFORMATION_RESPONSE = 75,
    MT_QUEUE_DETECTOR_INFORMATION_RESPONSE = 76,
    MT_TRAFFIC_LIGHTS_COUNT_RESPONSE = 77,
    MT_TRAFFIC_LIGHT_INFORMATION_RESPONSE = 78,
    MT_STOPPED_CAR_DETECTOR_INFORMATION_RESPONSE = 79,
    MT_VIDEO_RESPONSE = 84,

    MT_CNF_LOGIN_QUERY = 128,
    MT_CNF_LOGOUT_QUERY = 129,
    MT_CNF_PASSWORD_QUERY = 130,
    MT_CNF_SYNC_TIME_QUERY = 131,
    MT_CNF_SET_TIME_QUERY = 132,
    MT_CNF_UPDATE_FIRMWARE_QUERY = 133,
    MT_CNF_RESTORE_FIRMWARE_QUERY = 134,
    MT_CNF_FORMAT_RW_PARTITION_QUERY = 135,
    MT_CNF_EXPORT_LOG_QUERY = 136,
    MT_CNF_SYSTEM_INFORMATION_QUERY = 137,
    MT_CNF_EXPORT_STATUS_QUERY = 138,
    MT_CNF_IMPORT_CONFIGURATION_QUERY = 139,
    MT_CNF_EXPORT_CONFIGURATION_QUERY = 140,
    MT_CNF_APPLY_CHANGES_QUERY = 141,
    MT_CNF_DISCARD_CHANGES_QUERY = 142,
    MT_CNF_RESTART_QUERY = 143,
    MT_CNF_GET_ENTRIES_COUNT_QUERY = 150,
    MT_CNF_GET_ENTRY_QUERY = 151,
    MT_CNF_SET_ENTRY_QUERY = 152,
    MT_CNF_RESTORE_ENTRY_QUERY = 153,
    MT_CNF_GET_DETECTORS_COUNT_QUERY = 160,
    MT_CNF_REMOVE_DETECTOR_QUERY = 161,
    MT_CNF_GET_DETECTOR_QUERY = 162,
    MT_CNF_SET_PRESENCE_DETECTOR_QUERY = 163,
    MT_CNF_SET_QUEUE_DETECTOR_QUERY = 164,
    MT_CNF_SET_RED_LIGHT_DETECTOR_QUERY = 165,
    MT_CNF_SET_SPEED_DETECTOR_QUERY = 166,
    MT_CNF_GET_TRAFFIC_LIGHTS_COUNT_QUERY = 167,
    MT_CNF_REMOVE_TRAFFIC_LIGHT_QUERY = 168,
    MT_CNF_GET_TRAFFIC_LIGHT_QUERY = 169,
    MT_CNF_SET_TRAFFIC_LIGHT_QUERY = 170,
    MT_CNF_UPDATE_IMAGE_QUERY = 171,
    MT_CNF_SET_STOPPED_CAR_DETECTOR_QUERY = 172,
    MT_CNF_GET_LANGUAGE_QUERY = 173,
    MT_CNF_SET_LANGUAGE_QUERY = 174,
    MT_CNF_GET_OUTPUT_ACTUATORS_COUNT_QUERY = 175,
    MT_CNF_REMOVE_OUTPUT_ACTUATOR_QUERY = 176,
    MT_CNF_GET_OUTPUT_ACTUATOR_QUERY = 177,
    MT_CNF_SET_OUTPUT_ACTUATOR_QUERY = 178,

    MT_CNF_LOGIN_RESPONSE = 180,
    MT_CNF_SYSTEM_INFORMATION_RESPONSE = 181,
    MT_CNF_GET_ENTRIES_COUNT_RESPONSE = 182,
    MT_CNF_GET_ENTRY_RESPONSE = 183,
    MT_CNF_GET_DETECTORS_COUNT_RESPONSE = 184,
    MT_CNF_GET_PRESENCE_DETECTOR_RESPONSE = 185,
    MT_CNF_GET_QUEUE_DETECTOR_RESPONSE = 186,
    MT_CNF_GET_RED_LIGHT_DETECTOR_RESPONSE = 187,
    MT_CNF_GET_SPEED_DETECTOR_RESPONSE = 188,
    MT_CNF_GET_TRAFFIC_LIGHTS_COUNT_RESPONSE = 189,
    MT_CNF_GET_TRAFFIC_LIGHT_RESPONSE = 190,
    MT_CNF_GET_STOPPED_CAR_DETECTOR_RESPONSE = 191,
    MT_ACK = 192,
    MT_NAK = 193,
    MT_CNF_GET_LANGUAGE_RESPONSE = 197,
    MT_CNF_GET_OUTPUT_ACTUATORS_COUNT_RESPONSE = 198,
    MT_CNF_GET_OUTPUT_ACTUATOR_RESPONSE = 199,
};

// Builds the object of a type's class from a received datagram (bytes, length); the caller owns
// it. Null on allocation failure.
typedef CMsg* (*MsgCreator)(const uint8_t* bytes, int32_t length);

// How the total length of a received datagram is checked.
enum class MsgLengthRule : uint8_t {
    None,            // no class: never accepted
    AnyVersion,      // lengths[0] for every version
    Version0Only,    // lengths[0], and only at version 0
    PerVersion,      // lengths[version]; a version with -1 (or above 3) fails
    Version0ThenAny, // lengths[0] at version 0; any length at a higher version
    Chunk,           // u32 at chunkField[v] plus lengths[v]; v = 0 for AnyVersion chunks (see below)
};

// What CMsg::Downgrade does to the datagram after lowering the table.
enum class MsgDowngrade : uint8_t {
    Base,          // only the table is lowered; the datagram stays as it is
    VersionField,  // same layout: the version field and the check byte are rewritten
    Reencode,      // the class rebuilds the payload in the older layout (CMsg::DowngradeLayout)
};

// Whether a received older layout is converted to the current one.
enum class MsgUpgrade : uint8_t {
    None,
    OnRead,         // converted in the constructor from bytes, when the length rule held
    BeforeAccess,   // converted by the class just before a field is read
};

constexpr int32_t kMsgMaxLayoutVersion = 3;  // no type has a layout above version 3

struct SMsgTypeInfo {
    int32_t type;               // message type number; -1 ends the table
    const char* name;           // "MT_..." as GetMsgTypeName gives it
    const char* className;      // null for the version-only rows 144-149
    int32_t currentVersion;     // compiled-in current version
    int32_t minimumVersion;     // compiled-in minimum version (0 for every type)
    MsgLengthRule lengthRule;
    int32_t lengths[kMsgMaxLayoutVersion + 1];     // total lengths (or fixed parts of chunks), -1 unlisted
    int32_t chunkField[kMsgMaxLayoutVersion + 1];  // Chunk: offset of the u32 chunk length, -1 unlisted
    bool chunkAnyVersion;       // Chunk: lengths[0]/chunkField[0] hold for every version
    bool isResponse;            // responses, acknowledgement and refusal
    MsgDowngrade downgrade;
    MsgUpgrade upgrade;
    MsgCreator create;          // null while the class is not built
};

// The row of a type, or null for a number without a row (any 32-bit value is safe to pass).
const SMsgTypeInfo* GetMsgTypeInfo(uint32_t type);
// Every row in type order, then a row with type -1; *count (when given) gets the number of rows.
const SMsgTypeInfo* GetMsgTypeTable(size_t* count = nullptr);
// True when the type has a message class (one of the 96 types).
bool IsKnownMsgType(uint32_t type);
// True when a datagram of this total length and version satisfies the type's length rule.
// bytes (may be null for fixed rules) are needed for chunk rules; length is the datagram's length.
bool MsgLengthFits(const SMsgTypeInfo& info, int32_t version, const uint8_t* bytes, int32_t length);

// Declares the creator of a message class, CreateMsg_<Class>; the table names it in its row.
#define DECLARE_MSG_CREATOR(Class) CMsg* CreateMsg_##Class(const uint8_t* bytes, int32_t length)
// Defines it in the class's own source file: new (std::nothrow) Class(bytes, length).
#define IMPLEMENT_MSG_CREATOR(Class)                                    \
    CMsg* CreateMsg_##Class(const uint8_t* bytes, int32_t length)       \
    {                                                                   \
        return new (std::nothrow) Class(bytes, length);                 \
    }
