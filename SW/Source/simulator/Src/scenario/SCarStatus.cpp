/*
 * Turns a car kind into its enumerator's name through a table in CarType order.
 */
#include "SCarStatus.h"

namespace {

const char* const kCarTypeNames[] = {"CT_CAR_1", "CT_CAR_2", "CT_VAN_1", "CT_VAN_2", "CT_TRUCK_1", "CT_TRUCK_2"};

}  // namespace

const char* GetCarTypeName(int32_t kind)
{
    if (kind < CT_CAR_1 || kind > CT_TRUCK_2)
        return "Unknown";
    return kCarTypeNames[kind];
}
