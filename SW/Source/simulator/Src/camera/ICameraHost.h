// ICameraHost: what the synthetic camera reads from the unit that owns it. The simulated unit
// (CUnit) implements it; tests use a fake. Called on the thread that initialises the camera and on
// the photographer's thread.
//
// - GetSimu: the scenario, loaded before the camera is initialised and kept until the camera is
//   gone; null when there is none.
// - GetProductType: the process-wide product type (0 TenbrookeMR, 1 TenbrookeMRPlus,
//   2 DunmarrowPX, 3 DunmarrowPXPlus); the two Dunmarrow products show the traffic light.
// - GetDataFolder: the data folder ("../../Data/Simulator/" from the working directory); the
//   bitmaps are in its "Images" folder.
// - GetFirstDetectorType: the type of the unit's first runtime detector (1 speed), -1 without
//   detectors; asked once, at the first capture, to choose the background.
#pragma once

#include <cstdint>

#include "aString.h"

class CSimu;

class ICameraHost {
public:
    static constexpr int32_t kDunmarrowPX = 2;
    static constexpr int32_t kDunmarrowPXPlus = 3;

    virtual ~ICameraHost() = default;

    virtual const CSimu* GetSimu() const = 0;
    virtual int32_t GetProductType() const = 0;
    virtual aString GetDataFolder() const = 0;
    virtual int32_t GetFirstDetectorType() const = 0;
};
