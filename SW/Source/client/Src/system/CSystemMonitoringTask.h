// CSystemMonitoringTask: the thread that looks at the units once a second (CSystem::MonitorUnits); each
// unit polls its status when its monitoring period has passed.
#pragma once
#include <atomic>
#include <cstdint>

#include "aCondition.h"
#include "aThread.h"

class CSystem;

class CSystemMonitoringTask : public aThread {
public:
    static constexpr int32_t kPassIntervalMs = 1000;

    CSystemMonitoringTask();
    ~CSystemMonitoringTask() override;

    // system is borrowed; starts the thread without waiting for it.
    void Initialize(CSystem* system);
    // Waits for the pass under way; the pause between passes ends at once.
    void Terminate();
    bool IsCurrentThread() const;

protected:
    void Unblock() override;
    void Body() override;

private:
    CSystem* system_;
    aCondition wake_;
    std::atomic<uint32_t> threadId_;
};
