// CIncidence (client library): an incidence as the application receives it: the CIncidenceData record,
// the JPEG pictures it holds in image order, and the local path of its video file. Reference counted;
// its images and video (CImage, CVideo) each hold a reference on it.
#pragma once

#include <cstdint>

#include "CIncidenceData.h"
#include "CItem.h"
#include "aCriticalSection.h"
#include "aList.h"
#include "aString.h"

class CIncidence : public CIncidenceData, public CItem {
public:
    // One reference, the creator's; no pictures, no video.
    CIncidence();

    // Appends a picture; the incidence takes buffer (allocated with new[]). A null buffer or a size
    // below 1 is refused (false) and buffer is freed.
    bool AddImage(uint8_t* buffer, int32_t size);
    // The number of pictures held.
    int32_t GetImagesHeld() const;
    // Copies picture index (from 0) into buffer; its byte count, or -1 when there is no such picture or
    // it does not fit size.
    int32_t GetImage(int32_t index, char* buffer, int32_t size) const;

    // A copy of the video file's path; empty when the incidence has none.
    aString GetVideoLocation() const;
    void SetVideoLocation(const aString& location);
    // The historic folder the incidence was loaded from (empty for a new one).
    aString GetFolder() const;
    void SetFolder(const aString& folder);

protected:
    ~CIncidence() override;

private:
    aList<uint8_t*> pictures_;   // owned
    aList<int32_t> pictureSizes_;
    aString folder_;
    aString videoLocation_;
    mutable aCriticalSection lock_;  // guards the pictures and the two paths
};
