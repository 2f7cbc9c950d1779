// CUnitStatus: whether a unit answered its last status query and whether it (or its configuration server)
// answers at all. Written by the monitoring and event threads, read by application threads.
#pragma once
#include <atomic>

class CUnitStatus {
public:
    CUnitStatus() : status_(true), communication_(false) {}
    virtual ~CUnitStatus() = default;

    bool GetStatus() const { return status_.load(); }
    void SetStatus(bool status) { status_.store(status); }
    bool GetCommunication() const { return communication_.load(); }
    void SetCommunication(bool communication) { communication_.store(communication); }

private:
    std::atomic<bool> status_;
    std::atomic<bool> communication_;
};
