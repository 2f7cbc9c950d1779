#include "CIncidenceTask.h"

// Placeholder until the task is built: nothing is queued.
CIncidenceTask::CIncidenceTask() = default;
CIncidenceTask::~CIncidenceTask() = default;
bool CIncidenceTask::Initialize(IIncidenceTaskHost*) { return true; }
bool CIncidenceTask::Enqueue(CIncidence*) { return false; }
void CIncidenceTask::Terminate() { aThread::Terminate(); }
int32_t CIncidenceTask::GetPendingCount() const { return 0; }
void CIncidenceTask::Unblock() {}
void CIncidenceTask::Body() {}
