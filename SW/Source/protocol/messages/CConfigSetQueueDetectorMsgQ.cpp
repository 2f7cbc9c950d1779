/*
 * Gives the queue detector request its message creator; TSetDetectorMsgQ supplies the
 * constructors.
 */
#include "CConfigSetQueueDetectorMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigSetQueueDetectorMsgQ)
