// CUnit's chunked transfers: incidence pictures and videos fetched chunk by chunk from the unit.
#include "CUnit.h"

int32_t CUnit::GetIncidencePicture(int32_t /*incidenceId*/, int32_t /*index*/, uint8_t** out)
{
    // The chunked picture download is not wired in yet: no picture.
    if (out != nullptr) *out = nullptr;
    return -1;
}

int32_t CUnit::GetIncidenceVideo(int32_t /*incidenceId*/)
{
    // The chunked video download is not wired in yet: no video.
    return -1;
}
