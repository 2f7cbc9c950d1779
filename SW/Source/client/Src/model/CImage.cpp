/*
 * Forwards picture reads to one incidence by index, so neither picture bytes nor time stamps are
 * kept here. The reference added in the constructor is given back in the destructor.
 */
#include "CImage.h"

#include "CIncidence.h"

CImage::CImage(CIncidence* incidence, int32_t index) : incidence_(incidence), index_(index)
{
    if (incidence_ != nullptr) incidence_->AddRef();
}

CImage::~CImage()
{
    if (incidence_ != nullptr) incidence_->Release();
}

uint32_t CImage::GetTimestampSeconds() const
{
    // GetImageTimestamp fills both parts through references; the zeros are what remains when there
    // is no incidence.
    uint32_t seconds = 0;
    uint32_t microseconds = 0;
    if (incidence_ != nullptr) incidence_->GetImageTimestamp(index_, seconds, microseconds);
    return seconds;
}

uint32_t CImage::GetTimestampUSeconds() const
{
    uint32_t seconds = 0;
    uint32_t microseconds = 0;
    if (incidence_ != nullptr) incidence_->GetImageTimestamp(index_, seconds, microseconds);
    return microseconds;
}

int32_t CImage::GetBuffer(char* buffer, int32_t size) const
{
    return incidence_ != nullptr ? incidence_->GetImage(index_, buffer, size) : -1;
}
