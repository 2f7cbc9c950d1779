/*
 * Gives the speed detector request its message creator; TSetDetectorMsgQ supplies the
 * constructors.
 */
#include "CConfigSetSpeedDetectorMsgQ.h"

IMPLEMENT_MSG_CREATOR(CConfigSetSpeedDetectorMsgQ)
