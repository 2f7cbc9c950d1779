/*
 * Answers video queries from the incidence it refers to, keeping no copy of its own. The reference
 * taken in the constructor and given back in the destructor keeps the incidence alive meanwhile.
 */
#include "CVideo.h"

#include <cstring>

#include "CIncidence.h"
#include "CopyText.h"

CVideo::CVideo(CIncidence* incidence) : incidence_(incidence)
{
    if (incidence_ != nullptr) incidence_->AddRef();
}

CVideo::~CVideo()
{
    if (incidence_ != nullptr) incidence_->Release();
}

SVideoInfo CVideo::Info() const
{
    if (incidence_ != nullptr) return incidence_->GetVideoInfo();
    SVideoInfo none;
    memset(&none, 0, sizeof(none));
    return none;
}

int32_t CVideo::GetLocation(char* buffer, int32_t size) const
{
    aString location = incidence_ != nullptr ? incidence_->GetVideoLocation() : aString();
    return CopyText(location.CStr(), buffer, size);
}
