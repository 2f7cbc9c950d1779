// CConfigExportLogMsgQ: the configuration log export request (type 136).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigExportLogMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_EXPORT_LOG_QUERY;

    // Built for sending: a new message id; the path is cut at 63 characters (null: empty).
    CConfigExportLogMsgQ(uint32_t unitId, int32_t sessionId, uint8_t logType, const char* path);
    // From a received datagram; the length rule comes from the type table.
    CConfigExportLogMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }  // session number given by the login reply
    uint8_t GetLogType() const { return GetU8(21); }  // one of the server's five log kinds
    aString GetPath() const { return GetText(22, 64); }  // from the network: carried and logged (through EscapeControlChars), never opened
};
