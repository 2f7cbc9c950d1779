// CConfigImportConfigurationMsgQ: the configuration import request (type 139).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigImportConfigurationMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_IMPORT_CONFIGURATION_QUERY;

    // Built for sending: a new message id; the path is cut at 63 characters (null: empty).
    CConfigImportConfigurationMsgQ(uint32_t unitId, int32_t sessionId, const char* path);
    // From a received datagram; the length rule comes from the type table.
    CConfigImportConfigurationMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
    aString GetPath() const { return GetText(21, 64); }  // from the network: carried and logged (through EscapeControlChars), never opened
};
