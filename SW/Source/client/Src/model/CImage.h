// CImage: the application's view on one picture of an incidence. It holds a reference on its incidence
// until it is deleted, so the incidence outlives the view.
#pragma once

#include <cstdint>

#include "CRefCounter.h"

class CIncidence;

class CImage : public CRefCounter {
public:
    // One reference for the caller; takes one reference on incidence (which may be null: then every
    // read answers 0 or -1). index counts the incidence's pictures from 0.
    CImage(CIncidence* incidence, int32_t index);

    CIncidence* GetIncidence() const { return incidence_; }
    int32_t GetIndex() const { return index_; }

    // The picture's time stamp from the incidence record; 0 outside the record's three time stamps.
    uint32_t GetTimestampSeconds() const;
    uint32_t GetTimestampUSeconds() const;
    // Copies the JPEG bytes; the byte count, or -1 when there is no such picture or it does not fit.
    int32_t GetBuffer(char* buffer, int32_t size) const;

protected:
    // Gives back the reference on the incidence.
    ~CImage() override;

private:
    CIncidence* incidence_;
    int32_t index_;
};
