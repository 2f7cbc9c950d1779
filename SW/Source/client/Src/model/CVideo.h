// CVideo: the application's view on the video of an incidence: its video information and the local path
// of its file. It holds a reference on its incidence until it is deleted.
#pragma once

#include <cstdint>

#include "CIncidenceData.h"
#include "CRefCounter.h"

class CIncidence;

class CVideo : public CRefCounter {
public:
    // One reference for the caller; takes one reference on incidence (which may be null: then every
    // read answers 0 and the location is empty).
    explicit CVideo(CIncidence* incidence);

    CIncidence* GetIncidence() const { return incidence_; }

    uint32_t GetIniTimestampSeconds() const { return Info().StartSeconds; }
    uint32_t GetIniTimestampUSeconds() const { return Info().StartMicroseconds; }
    uint32_t GetEndTimestampSeconds() const { return Info().EndSeconds; }
    uint32_t GetEndTimestampUSeconds() const { return Info().EndMicroseconds; }
    uint32_t GetDuration() const { return Info().Duration; }
    int32_t GetFramerate() const { return Info().Framerate; }
    int32_t GetWidth() const { return Info().Width; }
    int32_t GetHeight() const { return Info().Height; }
    // Copies the video file's path into buffer with the library's text rule (CopyText); returns the
    // path's length.
    int32_t GetLocation(char* buffer, int32_t size) const;

protected:
    // Gives back the reference on the incidence.
    ~CVideo() override;

private:
    SVideoInfo Info() const;

    CIncidence* incidence_;
};
