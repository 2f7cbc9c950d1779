// IInternalSystemEH: how the event task hands the units' events to the system, one at a time on the event
// thread. The message is borrowed; the event task deletes it afterwards.
#pragma once

class CMsg;

class IInternalSystemEH {
public:
    virtual ~IInternalSystemEH() = default;
    virtual void OnInternalInputChanged(CMsg* message) = 0;
    virtual void OnInternalRealTimeInfo(CMsg* message) = 0;
    virtual void OnInternalIncidenceInfo(CMsg* message) = 0;
    virtual void OnInternalSummaryInfo(CMsg* message) = 0;
    virtual void OnInternalNotification(CMsg* message) = 0;
};
