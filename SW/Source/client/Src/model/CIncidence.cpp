/*
 * Moves an incidence between memory and the numbered files of a historic folder, and hands its
 * pictures and video to readers. Save checks the types, writes pictures and text under temporary
 * names and then renames them; Load parses only the text file, in the line order that FormatText
 * writes. GetImage fetches the picture files on first need through LoadImages, which takes the
 * historic's lock before lock_, so lock_ must not be held when calling it. The picture and size
 * lists grow together, and a picture's place in them also selects its file number and time stamp.
 */
#include "CIncidence.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "CFilter.h"
#include "CHistoricIncidences.h"
#include "CItemFile.h"
#include "CVideo.h"
#include "aFileSystem.h"
#include "aGuard.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace {

// A file written under a temporary name, waiting to be renamed to its final one.
struct StagedFile {
    // Filled in by CItemFile::WriteTemporary; the rename loop in Save turns it into final.
    aString temporary;
    aString final;
};

void RemoveTemporaries(const std::vector<StagedFile>& files)
{
    for (const StagedFile& file : files) aFileSystem::RemoveFile(file.temporary);
}

}  // namespace

CIncidence::CIncidence() : imagesLoadTried_(false) {}

CIncidence::~CIncidence()
{
    // Empty slots hold null, which delete[] accepts.
    for (uint8_t* picture : pictures_) delete[] picture;
}

bool CIncidence::Match(CFilter* filter)
{
    // A null filter matches nothing. In the filter -1 stands for no restriction: type 4 with id -1
    // accepts each detector of type 4, while type 4 with id 7 needs both to agree. The incidence's
    // own type is not compared.
    if (filter == nullptr) return false;
    return (filter->GetDetectorType() == -1 || filter->GetDetectorType() == GetDetectorType()) &&
           (filter->GetDetectorId() == -1 || filter->GetDetectorId() == GetDetectorId());
}

// ---- saving ----

// Steps 1 to 3: only a red-light violation of a red-light detector or a stopped-car violation of a
// stopped-car detector is stored.
bool CIncidence::CheckTypes() const
{
    // Both word lookups must succeed before FormatText runs, because it passes their results
    // straight to %s, where a null pointer is not allowed.
    if (CItemFile::DetectorTypeWord(GetDetectorType()) == nullptr) {
        aLog::Error("Unit %d, Incidence %d invalid detector type %d", GetUnitId(), GetId(), GetDetectorType());
        return false;
    }
    if (CItemFile::IncidenceTypeWord(GetType()) == nullptr) {
        aLog::Error("Unit %d, Incidence %d invalid incidence type %d", GetUnitId(), GetId(), GetType());
        return false;
    }
    // Each type may be valid alone and the pair still wrong: detector type 4 with a stopped-car
    // incidence is refused here. ReadHeader applies the same pairing when loading.
    if (!(GetDetectorType() == 4 && GetType() == kTypeRedLight) &&
        !(GetDetectorType() == 5 && GetType() == kTypeStoppedCar)) {
        aLog::Error("Unit %d, Incidence.Save Invalid incidence (detectorType %d incidenceType %d)", GetUnitId(),
                    GetDetectorType(), GetType());
        return false;
    }
    return true;
}

aString CIncidence::FormatText(bool withVideo) const
{
    // The line order is the file format, so a change here needs the same change in the Read
    // methods. A red-light incidence with 2 pictures gives 5 header lines, 1 count, 4 time stamp
    // lines and 4 type lines, 14 in all, or 22 with a video; a stopped-car one gives 12 or 20.
    aString text = aString::Format("%d\n%d\n%d\n%s\n%s\n", GetId(), GetUnitId(), GetDetectorId(),
                                   CItemFile::DetectorTypeWord(GetDetectorType()),
                                   CItemFile::IncidenceTypeWord(GetType()));
    // Counts slots, empty ones included, so that picture numbers and time stamps still line up
    // after loading.
    int32_t pictures = GetImagesHeld();
    if (pictures > kMaxPictures) pictures = kMaxPictures;
    text += aString::Format("%d\n", pictures);
    for (int32_t i = 0; i < pictures; ++i) {
        uint32_t seconds = 0;
        uint32_t microseconds = 0;
        GetImageTimestamp(i, seconds, microseconds);
        // Values above 2147483647 are written as negative numbers and come back whole: 3000000000
        // is stored as -1294967296, and ParseNumber followed by the cast to uint32_t in
        // ReadPictureLines restores 3000000000.
        text += aString::Format("%d\n%d\n", static_cast<int32_t>(seconds), static_cast<int32_t>(microseconds));
    }
    if (GetType() == kTypeRedLight)
        text += aString::Format("%d\n%d\n%d\n%d\n", GetSpeed(), GetElapsedTime(), GetDelayTime(), GetAmberLightTime());
    else
        text += aString::Format("%d\n%d\n", GetTotalStoppedTime(), GetMaxStopTime());
    // The video lines come last and are simply left out without a video; ReadVideoLines recognises
    // that case by the end of the file.
    if (withVideo) {
        SVideoInfo video = GetVideoInfo();
        text += aString::Format("%d\n%d\n%d\n%d\n%d\n%d\n%d\n%d\n", video.Width, video.Height,
                                static_cast<int32_t>(video.Duration), video.Framerate,
                                static_cast<int32_t>(video.StartSeconds), static_cast<int32_t>(video.StartMicroseconds),
                                static_cast<int32_t>(video.EndSeconds), static_cast<int32_t>(video.EndMicroseconds));
    }
    return text;
}

// The pictures and the text go to temporary files first; the downloaded video is moved under the item's
// number before the text that names it is written, and moved back when the save fails after it. Only
// when every file is written are they renamed into place, the text last.
bool CIncidence::Save(const aString& folder, int32_t number)
{
    // Set to true only after the last step, so leaving the guarded block early still reports
    // failure.
    bool saved = false;
    A_GUARD_BEGIN
    if (!CheckTypes()) return false;
    std::vector<StagedFile> staged;
    int32_t slots = 0;  // the picture places walked, a missing picture keeping its place
    {
        // Held while the picture files are written, since the bytes are taken directly from the
        // buffers in the list.
        aScopedLock lock(lock_);
        if (pictures_.GetCount() > kMaxPictures)
            aLog::Warning("Unit %d, Incidence %d: %d pictures held, the first %d stored", GetUnitId(), GetId(),
                          pictures_.GetCount(), kMaxPictures);
        int32_t n = 0;
        // The two positions advance together so that each buffer is written with its own size.
        aList<int32_t>::Position size = pictureSizes_.GetHeadPosition();
        for (aList<uint8_t*>::Position picture = pictures_.GetHeadPosition(); picture != nullptr && size != nullptr &&
                                                                              n < kMaxPictures;
             pictures_.GetNext(picture), pictureSizes_.GetNext(size)) {
            // Counted before the null test: with slots full, empty, full, the files are numbered 1
            // and 3 and slots ends at 3. Numbering only the written files would pair the third
            // picture with the second time stamp.
            slots = ++n;
            if (pictures_.GetAt(picture) == nullptr) continue;
            StagedFile file;
            file.final = GetFileName(folder, number, kPictureFile, n);
            if (!CItemFile::WriteTemporary(file.final, pictures_.GetAt(picture),
                                           static_cast<size_t>(pictureSizes_.GetAt(size)), &file.temporary)) {
                aLog::Error("Unit %d, Incidence %d can't save file %s", GetUnitId(), GetId(), file.final.CStr());
                // The video has not been moved yet, so removing the temporaries of the earlier
                // pictures is enough here.
                RemoveTemporaries(staged);
                return false;
            }
            staged.push_back(file);
        }
    }
    const aString videoName = GetFileName(folder, number, kVideoFile, 0);
    const aString download = GetVideoDownload();
    bool withVideo = false;
    SVideoInfo video = GetVideoInfo();
    // A video without dimensions, or whose download file is gone, does not stop the save; the item
    // is stored without video lines.
    if (video.Width > 0 && video.Height > 0 && !download.IsEmpty() && aFileSystem::FileExists(download)) {
        // When this rename fails the save goes on without the video, and videoDownload_ keeps its
        // path.
        withVideo = aFileSystem::RenameFile(download, videoName);
        if (!withVideo) aLog::Error("Unit %d, Incidence %d Can't rename video", GetUnitId(), GetId());
    }
    // Gives the downloaded video back and removes the temporaries after a failure.
    auto undo = [&]() {
        // The lambda captures by reference, so it also covers the text file staged after this
        // point and sees the current withVideo.
        RemoveTemporaries(staged);
        if (withVideo && !aFileSystem::RenameFile(videoName, download))
            aLog::Warning("Unit %d, Incidence %d: can't move %s back to %s", GetUnitId(), GetId(), videoName.CStr(),
                          download.CStr());
    };
    StagedFile text;
    text.final = GetFileName(folder, number, kTextFile, 0);
    // Must follow the video move, because withVideo decides whether the text announces a video.
    aString lines = FormatText(withVideo);
    if (!CItemFile::WriteTemporary(text.final, lines.CStr(), static_cast<size_t>(lines.GetLength()),
                                   &text.temporary)) {
        aLog::Error("Unit %d, Incidence %d can't save file %s", GetUnitId(), GetId(), text.final.CStr());
        undo();
        return false;
    }
    // Staged last so that it is renamed last. Load starts from the text file, so an item becomes
    // readable only once its pictures and video have their final names.
    staged.push_back(text);
    for (size_t i = 0; i < staged.size(); ++i) {
        if (aFileSystem::RenameFile(staged[i].temporary, staged[i].final)) continue;
        aLog::Error("Unit %d, Incidence %d can't save file %s", GetUnitId(), GetId(), staged[i].final.CStr());
        // Takes back the renames already done. If the third of four files fails, the first two
        // final files are removed here, and undo then drops the remaining temporaries and returns
        // the video.
        for (size_t done = 0; done < i; ++done) aFileSystem::RemoveFile(staged[done].final);
        undo();
        return false;
    }
    // Runs only after all renames succeeded. It gets slots, not the number of files written, so a
    // last picture that follows an empty slot is kept.
    RemoveLeftovers(folder, number, slots, withVideo);
    if (withVideo) {
        aScopedLock lock(lock_);
        // The paths switch only once the item is stored. Clearing the download path keeps a later
        // Save from looking for a file that has been moved.
        videoLocation_ = videoName;
        videoDownload_ = aString();
    }
    saved = true;
    A_GUARD_END
    return saved;
}

// Files under the number that the stored item does not have: what an unfinished store of the same
// number left behind (a crash after its pictures or video took their names, before its text file).
// Eviction removes only what the text file names, so they would stay for good.
void CIncidence::RemoveLeftovers(const aString& folder, int32_t number, int32_t pictures, bool withVideo) const
{
    aList<aString> names;
    // Starts one past the last slot: with 1 slot and room for 3 pictures, the names ending in
    // _2.jpg and _3.jpg are checked.
    for (int32_t n = pictures + 1; n <= kMaxPictures; ++n) names.AddTail(GetFileName(folder, number, kPictureFile, n));
    if (!withVideo) names.AddTail(GetFileName(folder, number, kVideoFile, 0));
    for (const aString& name : names) {
        if (!aFileSystem::FileExists(name)) continue;
        aLog::Warning("Unit %d, Incidence %d: removing %s, left by an unfinished store", GetUnitId(), GetId(),
                      name.CStr());
        aFileSystem::RemoveFile(name);
    }
}

// ---- loading ----

bool CIncidence::ReadHeader(CItemFile& file, const aString& path)
{
    int32_t value = 0;
    aString detectorWord;
    aString incidenceWord;
    if (!file.ReadNumber(&value)) return EndsEarly(path);
    // Fields are set as they are read, so a file that fails later leaves the earlier ones changed;
    // IsLoaded tells whether the record is complete. Having the unit id early also lets the later
    // error lines name the unit.
    SetId(value);
    if (!file.ReadNumber(&value)) return EndsEarly(path);
    SetUnitId(value);
    if (!file.ReadNumber(&value)) return EndsEarly(path);
    SetDetectorId(value);
    if (!file.ReadLine(&detectorWord) || !file.ReadLine(&incidenceWord)) return EndsEarly(path);
    int32_t detectorType = CItemFile::DetectorTypeOfWord(detectorWord);
    // The word lookups answer 0 for an unknown word.
    if (detectorType == 0) {
        aLog::Error("Unit %d, Incidence::Load: Invalid detector type %s", GetUnitId(), detectorWord.CStr());
        return false;
    }
    SetDetectorType(detectorType);
    int32_t type = CItemFile::IncidenceTypeOfWord(incidenceWord);
    if (type == 0) {
        aLog::Error("Unit %d, Incidence::Load: Invalid incidence type %s", GetUnitId(), incidenceWord.CStr());
        return false;
    }
    SetType(type);
    if (!(detectorType == 4 && type == kTypeRedLight) && !(detectorType == 5 && type == kTypeStoppedCar)) {
        aLog::Error("Unit %d, Incidence::Load: Invalid incidence (detectorType %d incidenceType %d)", GetUnitId(),
                    detectorType, type);
        return false;
    }
    return true;
}

bool CIncidence::ReadPictureLines(CItemFile& file, const aString& path)
{
    int32_t count = 0;
    if (!file.ReadNumber(&count)) return EndsEarly(path);
    // Checked before the loop, so a garbled count cannot drive SetImageTimestamp past the places
    // the record has.
    if (count < 0 || count > kMaxPictures) {
        aLog::Error("Unit %d, Incidence::Load: Invalid images count %d in %s", GetUnitId(), count, path.CStr());
        return false;
    }
    // GetImage later compares this count with the slots held to decide whether the picture files
    // must be read.
    SetImagesCount(count);
    for (int32_t i = 0; i < count; ++i) {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        if (!file.ReadNumber(&seconds) || !file.ReadNumber(&microseconds)) return EndsEarly(path);
        SetImageTimestamp(i, static_cast<uint32_t>(seconds), static_cast<uint32_t>(microseconds));
    }
    return true;
}

bool CIncidence::ReadTypeLines(CItemFile& file, const aString& path)
{
    int32_t values[4] = {0, 0, 0, 0};
    // Depends on the type set by ReadHeader, which must therefore run first. All lines are read
    // before any field is set, so a file ending here leaves these fields untouched.
    const int32_t lines = GetType() == kTypeRedLight ? 4 : 2;
    for (int32_t i = 0; i < lines; ++i)
        if (!file.ReadNumber(&values[i])) return EndsEarly(path);
    if (GetType() == kTypeRedLight) {
        SetSpeed(values[0]);
        SetElapsedTime(values[1]);
        SetDelayTime(values[2]);
        SetAmberLightTime(values[3]);
    } else {
        SetTotalStoppedTime(values[0]);
        SetMaxStopTime(values[1]);
    }
    return true;
}

// Eight lines when any line follows the type's lines; the record's video stays as new otherwise.
bool CIncidence::ReadVideoLines(CItemFile& file, const aString& path)
{
    aString line;
    // The end of the file here is a valid item without video, so it answers true. Once one line is
    // found, it is the width and the other seven must follow.
    if (!file.ReadLine(&line)) return true;
    int32_t values[8] = {CItemFile::ParseNumber(line.CStr()), 0, 0, 0, 0, 0, 0, 0};
    for (int32_t i = 1; i < 8; ++i)
        if (!file.ReadNumber(&values[i])) return EndsEarly(path);
    // Starts from the record's current video, so members not stored in the file keep their values.
    SVideoInfo video = GetVideoInfo();
    video.Width = static_cast<int16_t>(values[0]);
    video.Height = static_cast<int16_t>(values[1]);
    video.Duration = static_cast<uint32_t>(values[2]);
    video.Framerate = static_cast<uint8_t>(values[3]);
    video.StartSeconds = static_cast<uint32_t>(values[4]);
    video.StartMicroseconds = static_cast<uint32_t>(values[5]);
    video.EndSeconds = static_cast<uint32_t>(values[6]);
    video.EndMicroseconds = static_cast<uint32_t>(values[7]);
    SetVideoInfo(video);
    // The path is built from the folder and number, not read from the file; Load sets both before
    // it calls this.
    SetVideoLocation(GetFileName(GetFolder(), GetNumber(), kVideoFile, 0));
    return true;
}

// Returns false so that the readers can log and fail in one statement.
bool CIncidence::EndsEarly(const aString& path) const
{
    aLog::Error("Unit %d, Incidence::Load: file %s ends early", GetUnitId(), path.CStr());
    return false;
}

void CIncidence::Load(const aString& folder, int32_t number)
{
    A_GUARD_BEGIN
    SetLoaded(false);
    // Folder and number are set before parsing because ReadVideoLines and, later, LoadImages build
    // file names from them.
    SetFolder(folder);
    SetNumber(number);
    const aString path = GetFileName(folder, number, kTextFile, 0);
    CItemFile file;
    if (!file.Open(path)) {
        aLog::Error("Unit %d, Incidence::Load: can't open file %s", GetUnitId(), path.CStr());
        return;
    }
    // The order follows the file, and && stops at the first failure, leaving IsLoaded false as set
    // above. Close runs either way.
    if (ReadHeader(file, path) && ReadPictureLines(file, path) && ReadTypeLines(file, path) &&
        ReadVideoLines(file, path))
        SetLoaded(true);
    file.Close();
    A_GUARD_END
}

// ---- pictures ----

bool CIncidence::AddImage(uint8_t* buffer, int32_t size)
{
    if (buffer == nullptr || size < 1) {
        aLog::Error("Unit %d, Incidence %d AddImage: empty picture refused", GetUnitId(), GetId());
        // Ownership passes to the incidence even on refusal, so the caller must not free or reuse
        // buffer after the call.
        delete[] buffer;
        return false;
    }
    aScopedLock lock(lock_);
    pictures_.AddTail(buffer);
    pictureSizes_.AddTail(size);
    return true;
}

void CIncidence::AddMissingImage()
{
    aScopedLock lock(lock_);
    // Both lists get an entry, as in AddImage; adding to one alone would shift the size of each
    // later picture.
    pictures_.AddTail(nullptr);
    pictureSizes_.AddTail(0);
}

int32_t CIncidence::GetImagesHeld() const
{
    aScopedLock lock(lock_);
    return pictures_.GetCount();
}

int32_t CIncidence::GetImage(int32_t index, char* buffer, int32_t size)
{
    bool load = false;
    {
        aScopedLock lock(lock_);
        // An incidence whose slots already match its image count never touches the files. The
        // decision is taken under lock_, but LoadImages is called after releasing it to keep the
        // lock order.
        load = !imagesLoadTried_ && pictures_.GetCount() != GetImagesCount();
    }
    if (load) LoadImages();
    aScopedLock lock(lock_);
    if (index < 0) return -1;  // no picture has a negative place
    aList<uint8_t*>::Position picture = pictures_.FindIndex(index);
    aList<int32_t>::Position pictureSize = pictureSizes_.FindIndex(index);
    if (picture == nullptr || pictureSize == nullptr || pictures_.GetAt(picture) == nullptr || buffer == nullptr)
        return -1;
    int32_t bytes = pictureSizes_.GetAt(pictureSize);
    // A picture of exactly size bytes still fits. Nothing is copied when it does not, so buffer is
    // never filled in part.
    if (bytes > size) {
        aLog::Warning("Unit %d, Incidence GetImage imgSize %d greater buffer size %d", GetUnitId(), bytes, size);
        return -1;
    }
    std::memcpy(buffer, pictures_.GetAt(picture), static_cast<size_t>(bytes));
    return bytes;
}

uint8_t* CIncidence::ReadPicture(const aString& folder, int32_t number, int32_t n, int32_t* size) const
{
    const aString path = GetFileName(folder, number, kPictureFile, n);
    uint32_t low = 0;
    uint32_t high = 0;
    // A missing or empty file gives null without a log line; too large or unreadable files are
    // logged.
    if (!aFileSystem::GetFileSize(path, &low, &high)) return nullptr;
    // Joins both halves so that huge files are seen as such: high 1 and low 0 is 4294967296 bytes,
    // which low alone would show as 0.
    const int64_t bytes = (static_cast<int64_t>(high) << 32) | low;
    if (bytes == 0) return nullptr;
    // 5242880 bytes still pass and one more is refused. The limit also keeps the later cast to
    // int32_t in range.
    if (bytes > kMaxPictureBytes) {
        aLog::Warning("Unit %d, Incidence image %d too large (%lld bytes), not loaded", GetUnitId(), n,
                      static_cast<long long>(bytes));
        return nullptr;
    }
    std::FILE* file = platform::FileOpen(path.CStr(), "rb");
    if (file == nullptr) {
        aLog::Warning("Unit %d, Incidence Can't load image %d", GetUnitId(), n);
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(bytes)]);
    const size_t read = std::fread(buffer.get(), 1, static_cast<size_t>(bytes), file);
    std::fclose(file);
    // A short read is dropped whole, and buffer frees itself on the return.
    if (read != static_cast<size_t>(bytes)) {
        aLog::Warning("Unit %d, Incidence Can't load image %d", GetUnitId(), n);
        return nullptr;
    }
    *size = static_cast<int32_t>(bytes);
    // Hands the array to the caller, which passes it on to AddImage.
    return buffer.release();
}

// The historic's lock keeps the files from being evicted while they are read, and makes a second caller
// wait for the first one's pictures instead of loading them again.
void CIncidence::LoadImages()
{
    A_GUARD_BEGIN
    std::shared_ptr<aCriticalSection> historicLock;
    {
        aScopedLock lock(lock_);
        // The copy keeps the lock object alive for the whole call, even if SetHistoricLock
        // replaces the member meanwhile.
        historicLock = historicLock_;
    }
    const aString folder = GetFolder();
    if (historicLock == nullptr || folder.IsEmpty()) {
        aScopedLock lock(lock_);
        if (!imagesLoadTried_ && !folder.IsEmpty())
            aLog::Warning("Unit %d, Incidence %d: no historic, images not loaded", GetUnitId(), GetId());
        // Marked as tried even though nothing was read, so later GetImage calls do not come back
        // here.
        imagesLoadTried_ = true;
        return;
    }
    aScopedLock historic(*historicLock);
    {
        aScopedLock lock(lock_);
        // Asked again because another thread may have finished loading while this one waited for
        // the historic's lock.
        if (imagesLoadTried_) return;
    }
    int32_t count = GetImagesCount();
    if (count > kMaxPictures) count = kMaxPictures;
    // Continues after the slots already held: with 1 held and a count of 3, files 2 and 3 are read
    // into indexes 1 and 2. lock_ is not held during the reads, as AddImage and AddMissingImage
    // take it themselves.
    for (int32_t n = GetImagesHeld() + 1; n <= count; ++n) {
        int32_t size = 0;
        uint8_t* picture = ReadPicture(folder, GetNumber(), n, &size);
        if (picture != nullptr)
            AddImage(picture, size);
        else
            AddMissingImage();
    }
    // Marked once every slot is there: a caller that saw it unmarked waits on the historic's lock above.
    aScopedLock lock(lock_);
    imagesLoadTried_ = true;
    A_GUARD_END
}

// ---- paths ----

aString CIncidence::GetVideoLocation() const
{
    aScopedLock lock(lock_);
    return videoLocation_;
}

void CIncidence::SetVideoLocation(const aString& location)
{
    aScopedLock lock(lock_);
    videoLocation_ = location;
}

// Must come before the first GetImage or LoadImages of a loaded incidence; an attempt without the
// lock counts as the single try, and setting it afterwards loads nothing.
void CIncidence::SetHistoricLock(std::shared_ptr<aCriticalSection> lock)
{
    aScopedLock hold(lock_);
    historicLock_ = std::move(lock);
}

CVideo* CIncidence::GetVideo()
{
    const aString location = GetVideoLocation();
    // The file is looked up at each call, so a video deleted since loading gives null although its
    // path is still set.
    if (location.IsEmpty() || !aFileSystem::FileExists(location)) return nullptr;
    return new CVideo(this);
}

aString CIncidence::GetFolder() const
{
    aScopedLock lock(lock_);
    return folder_;
}

void CIncidence::SetFolder(const aString& folder)
{
    aScopedLock lock(lock_);
    folder_ = folder;
}

aString CIncidence::GetVideoDownload() const
{
    aScopedLock lock(lock_);
    return videoDownload_;
}

void CIncidence::SetVideoDownload(const aString& path)
{
    aScopedLock lock(lock_);
    videoDownload_ = path;
}

aString CIncidence::MakeVideoDownloadName(const aString& folder, int32_t incidenceId)
{
    // Shared by all incidences of the process; fetch_add gives concurrent callers different
    // numbers, and the process id separates programs using the same folder. Incidence 7 in process
    // 4120 first gets download-7.4120-0.avi.tmp.
    static std::atomic<uint32_t> sequence(0);
    return aString::Format("%sdownload-%d.%u-%u.avi.tmp", folder.CStr(), incidenceId, platform::ProcessId(),
                           sequence.fetch_add(1));
}
