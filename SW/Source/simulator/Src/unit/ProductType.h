// ProductType: the product the simulator imitates, set once from the first command-line word and
// read by every product-dependent rule (unit, detectors, camera, incidences, configuration server).
#pragma once

#include <cstdint>

enum ProductType : int32_t {
    TenbrookeMR = 0,
    TenbrookeMRPlus = 1,
    DunmarrowPX = 2,
    DunmarrowPXPlus = 3,
};

// The process-wide product type (TenbrookeMR until set). Set by the program entry before the unit
// is created; the unit copies it when it reads its settings.
ProductType GetProcessProductType();
void SetProcessProductType(ProductType productType);
