// SCarStatus: one car of the scenario at one frame: which car, which bitmap, where it is and which
// way it is drawn. Owned by its CFrameStatus.
#pragma once

#include <cstdint>

// Car kinds as the scenario's keywords CAR1 .. TRUCK2 name them; the kind selects the bitmap and
// the loop limits.
enum CarType : int32_t {
    CT_CAR_1 = 0,
    CT_CAR_2 = 1,
    CT_VAN_1 = 2,
    CT_VAN_2 = 3,
    CT_TRUCK_1 = 4,
    CT_TRUCK_2 = 5,
};

struct SCarStatus {
    static constexpr int32_t kTopPosition = 25000;  // the top edge of the image; 0 is the bottom

    int32_t id = 0;
    int32_t kind = CT_CAR_1;
    // Leading edge in 1/25,000 of the image height, upwards from the bottom edge.
    int32_t position = 0;
    // Set: moves down the image (drawn from the mirrored bitmap).
    bool heading = false;
    // Set once the car has had its second keyframe.
    bool continued = false;
};

// "CT_CAR_1" .. "CT_TRUCK_2"; "Unknown" for another kind.
const char* GetCarTypeName(int32_t kind);
