// ISystemEH: the application's callbacks as the system calls them. Objects passed are borrowed for the call.
#pragma once

class CRealTimeInfo;
class CNotification;
class CUnit;
class CIncidence;
class CSummary;

class ISystemEH {
public:
    virtual ~ISystemEH() = default;
    virtual void OnRealTimeInfo(CRealTimeInfo* information) = 0;
    virtual void OnNotification(CNotification* notification) = 0;
    // unit may be null when the event named no configured unit.
    virtual void OnInputChanged(CUnit* unit, int input, bool value) = 0;
    virtual void OnIncidence(CIncidence* incidence) = 0;
    virtual void OnSummary(CSummary* summary) = 0;
};
