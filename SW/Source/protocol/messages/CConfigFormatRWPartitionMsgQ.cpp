/*
 * Creates the partition format request from bytes; nothing is formatted here.
 */
#include "CConfigFormatRWPartitionMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigFormatRWPartitionMsgQ)

CConfigFormatRWPartitionMsgQ::CConfigFormatRWPartitionMsgQ(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
