/*
 * Start-up writes its two log lines, does no other work and cannot fail.
 */
#include "CFSProxy.h"

#include "aLog.h"

bool CFSProxy::Initialize()
{
    aLog::Message("FSProxy.Initialize()");
    aLog::Message("FSProxy.Initialize() end");
    return true;
}
