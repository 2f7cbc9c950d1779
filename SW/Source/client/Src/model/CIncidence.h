// CIncidence (client library): an incidence as the application receives it and as the unit's incidence
// historic stores it: the CIncidenceData record, the JPEG pictures in image order (one slot per image,
// empty when the picture could not be had), the historic folder it was loaded from and the local path of
// its video file. Reference counted; its images and video (CImage, CVideo) each hold a reference on it.
// Files: "%.8d.txt" (one value per line), "%.8d_%d.jpg" per picture from 1, "%.8d.avi".
#pragma once

#include <cstdint>
#include <memory>

#include "CIncidenceData.h"
#include "CItem.h"
#include "aCriticalSection.h"
#include "aList.h"
#include "aString.h"

class CItemFile;
class CVideo;

class CIncidence : public CIncidenceData, public CItem {
public:
    // The record holds time stamps for this many pictures; no more are stored or loaded.
    static constexpr int32_t kMaxPictures = CIncidenceData::kTimestampPlaces;
    // A picture file above this size is not loaded.
    static constexpr int64_t kMaxPictureBytes = 5242880;

    // One reference, the creator's; no pictures, no video, no folder.
    CIncidence();

    // The item's own operations, reached without the record's Load of the same name.
    using CIncidenceData::Load;
    // Reads the text file of number in folder (ending in a slash); the pictures are read when first asked
    // for. A missing, truncated or garbled file logs its error and leaves IsLoaded false.
    void Load(const aString& folder, int32_t number) override;
    // Writes the pictures, the text file and moves the downloaded video (SetVideoDownload) to the item's
    // video name; every file is written under a temporary name and renamed. False, with a log line and
    // nothing of number changed or left behind, when the incidence cannot be stored. The number and the
    // folder of the object do not change.
    bool Save(const aString& folder, int32_t number) override;
    bool Match(CFilter* filter) override;

    // Appends a picture; the incidence takes buffer (allocated with new[]). A null buffer or a size
    // below 1 is refused (false) and buffer is freed.
    bool AddImage(uint8_t* buffer, int32_t size);
    // Appends the empty slot of a picture that could not be had, so that the next pictures keep their
    // image numbers and time stamps.
    void AddMissingImage();
    // The number of picture slots held.
    int32_t GetImagesHeld() const;
    // Copies picture index (from 0) into buffer, loading the pictures from the
    // historic first when they are not held yet; its byte count, or -1 when there is no such picture or
    // it does not fit size.
    int32_t GetImage(int32_t index, char* buffer, int32_t size);
    // Reads the pictures not held yet from the historic files, under the lock of the historic the
    // incidence was made for; without that lock, or without a folder, nothing. Tried once per incidence.
    void LoadImages();
    // The lock of the incidence historic this incidence belongs to (kept alive by the incidence).
    void SetHistoricLock(std::shared_ptr<aCriticalSection> lock);

    // A copy of the video file's path; empty when the incidence has none.
    aString GetVideoLocation() const;
    // A new view on the video (one reference for the caller) when its file exists; null otherwise.
    CVideo* GetVideo();
    void SetVideoLocation(const aString& location);
    // The historic folder the incidence was loaded from (empty for a new one).
    aString GetFolder() const;
    void SetFolder(const aString& folder);

    // The file a completed video download was written to; Save moves it under the item's number. Empty
    // (the default) when the incidence has no downloaded video.
    aString GetVideoDownload() const;
    void SetVideoDownload(const aString& path);
    // A fresh name in folder (ending in a slash) for downloading the video of the unit's incidence id; it
    // cannot be the name of a stored item's file.
    static aString MakeVideoDownloadName(const aString& folder, int32_t incidenceId);

protected:
    ~CIncidence() override;

private:
    // The steps of Load; false (logged) when the file is truncated or garbled.
    bool ReadHeader(CItemFile& file, const aString& path);
    bool ReadPictureLines(CItemFile& file, const aString& path);
    bool ReadTypeLines(CItemFile& file, const aString& path);
    bool ReadVideoLines(CItemFile& file, const aString& path);
    bool EndsEarly(const aString& path) const;
    aString FormatText(bool withVideo) const;
    bool CheckTypes() const;
    // Removes files under the number beyond the stored pictures, and the video when none was stored.
    void RemoveLeftovers(const aString& folder, int32_t number, int32_t pictures, bool withVideo) const;
    // Reads picture n (from 1) of folder and number into a buffer of its own size; null when missing,
    // empty, too large or unreadable.
    uint8_t* ReadPicture(const aString& folder, int32_t number, int32_t n, int32_t* size) const;

    aList<uint8_t*> pictures_;   // owned; null for an empty slot
    aList<int32_t> pictureSizes_;  // 0 for an empty slot
    aString folder_;
    aString videoLocation_;
    aString videoDownload_;
    bool imagesLoadTried_;
    std::shared_ptr<aCriticalSection> historicLock_;  // null for an incidence made outside a historic
    mutable aCriticalSection lock_;  // guards the pictures, the paths and imagesLoadTried_
};
