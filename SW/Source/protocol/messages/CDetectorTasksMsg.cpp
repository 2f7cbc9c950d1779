/*
 * Writes and prints a payload for derived messages. PutTasks fills bytes 17 to 25 and leaves the
 * header to the derived constructor; DumpTasks reads the same bytes back through the getters, so
 * the offsets on both sides must stay equal.
 */
#include "CDetectorTasksMsg.h"

#include <cstdio>

void CDetectorTasksMsg::PutTasks(uint32_t detectorId, bool detectSum, bool detectInc, bool sendSum, bool sendInc,
                                 bool sendRT)
{
    PutU32(17, detectorId);
    PutFlag(21, detectSum);
    PutFlag(22, detectInc);
    PutFlag(23, sendSum);
    PutFlag(24, sendInc);
    PutFlag(25, sendRT);
}

void CDetectorTasksMsg::DumpTasks(const char* className, const char* idLabel) const
{
    DumpBegin(className);
    // The label is padded to ten columns so that its equals sign lines up with those of the flag
    // lines.
    std::printf("%-10s = %u\n", idLabel, static_cast<unsigned>(TasksDetectorId()));
    std::printf("DetectSum  = %s\n", GetDetectSum() ? "Yes" : "No");
    std::printf("DetectInc  = %s\n", GetDetectInc() ? "Yes" : "No");
    std::printf("SendSum    = %s\n", GetSendSum() ? "Yes" : "No");
    std::printf("SendInc    = %s\n", GetSendInc() ? "Yes" : "No");
    std::printf("SendRT     = %s\n", GetSendRT() ? "Yes" : "No");
    DumpEnd(className);
}
