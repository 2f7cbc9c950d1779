// Detector records of every kind and an incidence record with distinct values, for the message tests.
// Every coordinate is a multiple of 4, so the quarter-scale layout of version 0 carries it without loss.
#pragma once
#include <cstdint>

#include "CIncidenceData.h"
#include "CPresenceDetectorData.h"
#include "CQueueDetectorData.h"
#include "CRedLightDetectorData.h"
#include "CSpeedDetectorData.h"
#include "CStoppedCarDetectorData.h"
#include "CTrafficLightData.h"

namespace testrecords {

// The corners run round the outline, from (x, y) along the top edge and back along the bottom.
// Square(420, 820, 40) gives (420, 820), (460, 820), (460, 860), (420, 860). A corner stays a
// multiple of 4 only if x, y and side all are.
inline CRegion Square(int32_t x, int32_t y, int32_t side)
{
    return CRegion(x, y, x + side, y, x + side, y + side, x, y + side);
}

// Fills the settings shared by the detector kinds. The on/off flags alternate between true and
// false, so a layout that swaps two neighbours shows up in a comparison. The outline spans 400 to
// 720 and 800 to 1120, and the loops set by the callers lie inside it.
inline void FillBase(CLogicalDetectorData& d, int32_t id)
{
    d.SetUnitId(7);
    d.SetId(id);
    d.SetAreSummariesEnabled(true);
    d.SetAreIncidencesEnabled(false);
    d.SetSendSummaries(true);
    d.SetSendIncidences(false);
    d.SetSendRealTimeInformation(true);
    d.SetSummariesPeriod(15);
    d.SetCoordinates(Square(400, 800, 320));
}

inline CPresenceDetectorData Presence()
{
    CPresenceDetectorData d;
    FillBase(d, 31);
    d.GetLoop().SetRegion(Square(420, 820, 40));
    return d;
}

inline CQueueDetectorData Queue()
{
    CQueueDetectorData d;
    FillBase(d, 32);
    // Each loop moves 8 right and 60 down with a side of 48, so neighbours keep a gap of 12. The
    // last one, n = 4, covers 432 to 480 and 1040 to 1088.
    for (int n = 0; n < 5; ++n) d.GetLoop(n)->SetRegion(Square(400 + 8 * n, 800 + 60 * n, 48));
    return d;
}

inline CSpeedDetectorData Speed()
{
    CSpeedDetectorData d;
    FillBase(d, 33);
    d.SetCalculateMetrics(true);
    d.SetDistance(5000);
    d.SetLength(2000);
    d.GetFirstLoop().SetRegion(Square(404, 804, 44));
    d.GetSecondLoop().SetRegion(Square(408, 900, 52));
    return d;
}

inline CRedLightDetectorData RedLight()
{
    CRedLightDetectorData d;
    FillBase(d, 34);
    d.SetCalculateMetrics(true);
    // Distance and length differ from those in Speed(), so a test that mixes up the two records
    // fails.
    d.SetDistance(6000);
    d.SetLength(2500);
    d.SetDelayTime(300);
    d.SetTrafficLightId(2);
    d.SetRedInput(1);
    d.SetAmberInput(0);
    d.SetIsVideoEnabled(true);
    d.SetPreVideoTimeMs(2000);
    d.SetPostVideoTimeMs(3000);
    d.SetLastPictureDelayTimeMs(400);
    d.GetFirstLoop().SetRegion(Square(412, 812, 36));
    d.GetSecondLoop().SetRegion(Square(416, 960, 28));
    return d;
}

inline CStoppedCarDetectorData StoppedCar()
{
    CStoppedCarDetectorData d;
    FillBase(d, 35);
    d.SetMaxStopTime(45);
    d.SetTrafficLightId(3);
    d.SetRedInput(0);
    d.SetIsVideoEnabled(true);
    d.SetPreVideoTimeMs(1000);
    d.SetPostVideoTimeMs(1500);
    d.GetLoop().SetRegion(Square(424, 824, 60));
    return d;
}

// Two lamps at full scale (multiples of 4).
inline void TwoLamps(CTrafficLightData& light, int32_t id)
{
    light.SetUnitId(7);
    light.SetId(id);
    light.AddLight(400, 80, 12, 0);
    light.AddLight(400, 120, 12, 1);
}

// A red-light incidence with a video and two image time stamps.
inline CIncidenceData Incidence()
{
    CIncidenceData d;
    // Four different bytes, so a wrong byte order or a shifted offset changes the value read back.
    d.SetDetectorId(0x01020304);
    d.SetDetectorType(4);
    d.SetId(0x11223344);
    d.SetType(1);
    d.SetSpeed(57);
    d.SetDelayTime(1200);
    d.SetElapsedTime(3400);
    d.SetAmberLightTime(3000);
    d.SetMaxStopTime(60);
    d.SetTotalStoppedTime(75);
    SVideoInfo v{};
    v.Width = 640;
    v.Height = 480;
    v.StartSeconds = 1000;
    v.StartMicroseconds = 2000;
    v.EndSeconds = 3000;
    v.EndMicroseconds = 4000;
    v.Duration = 5000;
    v.Framerate = 13;
    d.SetVideoInfo(v);
    // Slots 0 and 1 are filled below and slot 2 is left alone; the event test relies on that when
    // it expects a zero third pair.
    d.SetImagesCount(2);
    d.SetImageTimestamp(0, 1700000000, 11);
    d.SetImageTimestamp(1, 1700000001, 22);
    return d;
}

}  // namespace testrecords
