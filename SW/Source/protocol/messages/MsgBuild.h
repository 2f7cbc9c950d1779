// What the query builders share: the version a builder writes (the process-wide current version of
// its type, read at the moment of building) and the process-wide configuration reply port that the
// ping and the login carry.
#pragma once
#include <cstdint>

#include "CMsg.h"
#include "MsgFields.h"

// current[type], read once.
inline uint16_t BuildVersion(uint16_t type) { return static_cast<uint16_t>(GetMsgCurrentVersion(type)); }

// The port on which the client receives configuration replies; 0 until it is set. Safe from any thread.
void SetConfigReplyPort(int32_t port);
int32_t GetConfigReplyPort();
