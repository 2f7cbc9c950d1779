// CDetectorTasksMsg: the base of the two messages that carry a detector id and its five task flags,
// the set-detector-tasks query (48) and the detector tasks response (71): 17 detector id,
// 21 DetectSum, 22 DetectInc, 23 SendSum, 24 SendInc, 25 SendRT.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CDetectorTasksMsg : public CMsg {
public:
    bool GetDetectSum() const { return GetFlag(21); }  // summaries computed
    bool GetDetectInc() const { return GetFlag(22); }  // incidences detected
    bool GetSendSum() const { return GetFlag(23); }  // summaries sent
    bool GetSendInc() const { return GetFlag(24); }  // incidences sent
    bool GetSendRT() const { return GetFlag(25); }  // real-time information sent

protected:
    CDetectorTasksMsg(const uint8_t* bytes, int32_t length) : CMsg(bytes, length) {}
    CDetectorTasksMsg(uint16_t type, int32_t length) : CMsg(type, length) {}

    uint32_t TasksDetectorId() const { return GetU32(17); }
    void PutTasks(uint32_t detectorId, bool detectSum, bool detectInc, bool sendSum, bool sendInc, bool sendRT);
    // The Dump text between BEGIN and END: the detector id under idLabel, then the five flags.
    void DumpTasks(const char* className, const char* idLabel) const;
};
