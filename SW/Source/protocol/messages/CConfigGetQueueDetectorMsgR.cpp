/*
 * Supplies the queue detector reply's creator; its constructors are inherited.
 */
#include "CConfigGetQueueDetectorMsgR.h"

IMPLEMENT_MSG_CREATOR(CConfigGetQueueDetectorMsgR)
