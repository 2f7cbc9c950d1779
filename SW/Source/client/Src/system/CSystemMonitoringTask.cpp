/*
 * Runs the periodic unit check on its own thread. Initialize stores the system before Start
 * because Body uses it at once; Body then alternates a pass and a wait until termination is
 * requested, and Unblock cuts the wait short.
 */
#include "CSystemMonitoringTask.h"

#include "CSystem.h"
#include "aGuard.h"
#include "aLog.h"
#include "platform/Process.h"

CSystemMonitoringTask::CSystemMonitoringTask() : system_(nullptr), threadId_(0) {}

CSystemMonitoringTask::~CSystemMonitoringTask() = default;

void CSystemMonitoringTask::Initialize(CSystem* system)
{
    aLog::Verbose("SystemMonitoringTask: Initialize()");
    system_ = system;
    Start(false, 0, false);
}

void CSystemMonitoringTask::Terminate()
{
    aLog::Verbose("SystemMonitoringTask: Terminate() begin");
    aThread::Terminate();
    aLog::Verbose("SystemMonitoringTask: Terminate() end");
}

bool CSystemMonitoringTask::IsCurrentThread() const
{
    // The running test comes first because the system may reuse a finished thread's id.
    return IsRunning() && threadId_.load() == platform::CurrentThreadId();
}

void CSystemMonitoringTask::Unblock()
{
    wake_.Set();
}

void CSystemMonitoringTask::Body()
{
    threadId_.store(platform::CurrentThreadId());
    aLog::Verbose("CentralMonitoringTask. Entry() begin");
    while (!IsTerminating()) {
        A_GUARD_BEGIN
        system_->MonitorUnits();
        // Checked again so that a termination requested during the pass skips the wait.
        A_GUARD_END
        if (IsTerminating()) break;
        wake_.Wait(kPassIntervalMs);
    }
    aLog::Verbose("CentralMonitoringTask: Entry() end");
}
