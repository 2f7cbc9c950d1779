/*
 * Carries an incidence from its reserved frames to its stored files and its replies. Enqueue or
 * SetImage reserve frames, HandleFrames turns them into pictures and gives the frames back, and
 * Save writes the video, the pictures and the XML description under one item number.
 * SetVideoWindow reads the first frame's time, so it has to run while frames are still held.
 * GetData fills a record from frames or pictures, whichever the incidence holds at that point. The
 * id counter and the data folder are shared by all incidences under one lock; an incidence's own
 * members are used here without one.
 */
#include "CIncidence.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "CFrame.h"
#include "CImageMsgQ.h"
#include "CImageMsgR.h"
#include "CImageVersion.h"
#include "CIncidenceData.h"
#include "CLogicalDetectorData.h"
#include "CVideoMsgQ.h"
#include "CVideoMsgR.h"
#include "IDetectorHost.h"
#include "IImagingHost.h"
#include "UnitRoutines.h"
#include "aCriticalSection.h"
#include "aFileSystem.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "aWholeFile.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"

namespace {

// The id counter and the data folder; never destroyed, so late incidences still find them.
struct IncidenceGlobals {
    // Guards both fields below; the accessors hold it for the whole read or write and hand out
    // copies.
    aCriticalSection lock;
    int32_t lastId = 0;
    aString dataFolder = "../../Data/Simulator";
};

IncidenceGlobals& Globals()
{
    static IncidenceGlobals* globals = new IncidenceGlobals();
    return *globals;
}

const int32_t kTenbrookeMR = 0;

// Expects a time in microseconds that is not negative: 5000042 gives 5 seconds and 42
// microseconds. GetData keeps unset video times (-1) away from it.
void SplitTime(int64_t time, uint32_t& seconds, uint32_t& microseconds)
{
    seconds = static_cast<uint32_t>(time / 1000000);
    microseconds = static_cast<uint32_t>(time % 1000000);
}

// Compares just these two types, so a change to another type's number in one class would not stop
// the build.
static_assert(CIncidence::kTypeRedLight == CIncidenceData::kTypeRedLight &&
                  CIncidence::kTypeStoppedCar == CIncidenceData::kTypeStoppedCar,
              "one numbering of incidence types");

// A moment as the description writes it: seconds, microseconds, local date and time of day with
// the microseconds in six digits. An unset moment (-1) keeps -1 for both numbers.
struct SMomentTexts {
    aString seconds;
    aString microseconds;
    aString date;
    aString time;
};

SMomentTexts MomentTexts(int64_t moment)
{
    // For 5000042 the numbers are "5" and "42", while the time of day ends in ".000042" because
    // that text pads to six digits.
    int64_t seconds = moment / 1000000;
    int64_t microseconds = moment % 1000000;
    // Without this, -1 would divide to 0 seconds and leave -1 microseconds, and so look like the
    // start of the epoch.
    if (moment < 0)
        seconds = microseconds = -1;
    platform::LocalTime local = {};
    platform::ToLocalTime(seconds, local);
    SMomentTexts texts;
    texts.seconds = aString::Format("%d", static_cast<int32_t>(seconds));
    texts.microseconds = aString::Format("%d", static_cast<int32_t>(microseconds));
    texts.date = aString::Format("%.4d-%.2d-%.2d", local.year, local.month, local.day);
    // The unset -1 is raised to 0 here, since a minus sign would break the six-digit fraction.
    texts.time = aString::Format("%.2d:%.2d:%.2d.%.6d", local.hour, local.minute, local.second,
                                 static_cast<int32_t>(std::max<int64_t>(microseconds, 0)));
    return texts;
}

// A moment's block of the description under the tag, its lines one tab deeper than indent.
void AppendMomentXml(aString& xml, const char* indent, const char* tag, int64_t moment)
{
    const SMomentTexts texts = MomentTexts(moment);
    xml += aString::Format("%s<%s>\n", indent, tag);
    xml += aString::Format("%s\t<Seconds>%s</Seconds>\n", indent, texts.seconds.CStr());
    xml += aString::Format("%s\t<USeconds>%s</USeconds>\n", indent, texts.microseconds.CStr());
    xml += aString::Format("%s\t<Date>%s</Date>\n", indent, texts.date.CStr());
    xml += aString::Format("%s\t<Time>%s</Time>\n", indent, texts.time.CStr());
    xml += aString::Format("%s</%s>\n", indent, tag);
}

// Copies the file whole to the path (under the hidden temporary name that the historic removes as
// a leftover); false when any step fails.
bool CopyWhole(const aString& source, const aString& path)
{
    std::FILE* in = platform::FileOpen(source.CStr(), "rb");
    if (in == nullptr)
        return false;
    // Reads and writes block by block, so the memory needed stays at one chunk whatever the size
    // of the video.
    const auto copy = [in](std::FILE* out) {
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[CIncidence::kMaxChunk]);
        for (;;) {
            const size_t read = std::fread(buffer.get(), 1, CIncidence::kMaxChunk, in);
            if (read > 0 && std::fwrite(buffer.get(), 1, read, out) != read)
                return false;
            // A short read means end of file or an error, and ferror tells them apart. A file of
            // exactly two chunks takes a third read of 0 bytes, which writes nothing and ends the
            // loop with success.
            if (read < static_cast<size_t>(CIncidence::kMaxChunk))
                return std::ferror(in) == 0;
        }
    };
    const bool copied = aWholeFile::Write(path, copy) == aWholeFile::EResult::kWritten;
    std::fclose(in);
    return copied;
}

// CopyWhole sizes its buffer with one of these constants and other code uses the other, so they
// have to change together.
static_assert(CIncidence::kMaxChunk == static_cast<int32_t>(kMaxChunkLength), "one chunk limit");

}  // namespace

CIncidence::CIncidence(int32_t type)
    : type_(type), id_(-1), unitId_(-1), detectorId_(-1), detectorType_(-1), host_(nullptr), frames_(),
      framesCount_(0), video_(false), videoStart_(-1), videoEnd_(-1), videoDuration_(0), videoFrameRate_(0)
{
}

// Gives back frames that were reserved but never went through HandleFrames.
CIncidence::~CIncidence() { ReleaseImages(); }

// The host is kept as a bare pointer that Enqueue calls later, so it has to outlive those calls.
// The four descriptions are fetched now and do not follow later changes in the host; a null host
// empties them.
void CIncidence::SetDetector(IDetectorHost* host, int32_t unitId, int32_t detectorId, int32_t detectorType)
{
    host_ = host;
    unitId_ = unitId;
    detectorId_ = detectorId;
    detectorType_ = detectorType;
    for (int32_t i = 0; i < 4; ++i)
        descriptions_[i] = host != nullptr ? host->GetDescription(i) : aString();
}

aString CIncidence::GetDescription(int32_t index) const
{
    return index >= 0 && index < 4 ? descriptions_[index] : aString();
}

// On true the incidence holds one reservation on the frame, which ReleaseImages or SetImage gives
// back. On false nothing is held, and the frames queued earlier stay.
bool CIncidence::Enqueue(CFrame* frame)
{
    if (host_ != nullptr && host_->GetProductType() == kTenbrookeMR)
        return false;
    // ReserveImage comes last, so a full list is turned down before a reservation is made that
    // nobody would release.
    if (frame != nullptr && framesCount_ < kMaxFrames && frame->ReserveImage()) {
        frames_[framesCount_++] = frame;
        return true;
    }
    aLog::Verbose("Incidence.Enqueue: Can't reserve image camera, free all frames complete (Frames.Count:%d)",
                  framesCount_);
    return false;
}

// Replaces the frame at a position, or appends when the position equals the count: with 2 frames,
// 0 and 1 replace, 2 appends and 3 is refused. Gaps are therefore impossible, which the loops over
// framesCount_ rely on.
bool CIncidence::SetImage(CFrame* frame, int32_t position)
{
    if (frame == nullptr || position < 0 || position > framesCount_ || position >= kMaxFrames)
        return false;
    // The new frame is reserved before the old one is released, so putting the same frame back in
    // its own place never drops its reservation in between, and a failed reservation leaves the
    // old frame where it was.
    if (!frame->ReserveImage())
        return false;
    if (position < framesCount_) {
        frames_[position]->Release();
        frames_[position] = frame;
    } else {
        frames_[framesCount_++] = frame;
    }
    return true;
}

// Makes one Release for each reservation held. The count goes back to 0, so a second call, such as
// the destructor's after HandleFrames, does nothing.
void CIncidence::ReleaseImages()
{
    for (int32_t i = 0; i < framesCount_; ++i) {
        frames_[i]->Release();
        frames_[i] = nullptr;
    }
    framesCount_ = 0;
}

CFrame* CIncidence::GetFrame(int32_t i) const { return i >= 0 && i < framesCount_ ? frames_[i] : nullptr; }

// Gives -1 for an index without a frame, which is also the result for every index once
// HandleFrames has released them.
int64_t CIncidence::GetFrameTime(int32_t i) const
{
    const CFrame* frame = GetFrame(i);
    return frame != nullptr ? frame->GetTime() : -1;
}

// Increment and read happen under one lock, so two threads cannot get the same id. The first id is
// 1, and after SetLastId(41) the next is 42.
void CIncidence::AssignId()
{
    IncidenceGlobals& globals = Globals();
    aScopedLock lock(globals.lock);
    id_ = ++globals.lastId;
}

int32_t CIncidence::GetLastId()
{
    IncidenceGlobals& globals = Globals();
    aScopedLock lock(globals.lock);
    return globals.lastId;
}

// Ids continue from this value, so setting it below one already given out makes ids repeat.
void CIncidence::SetLastId(int32_t id)
{
    IncidenceGlobals& globals = Globals();
    aScopedLock lock(globals.lock);
    globals.lastId = id;
}

void CIncidence::SetDataFolder(const aString& folder)
{
    IncidenceGlobals& globals = Globals();
    aScopedLock lock(globals.lock);
    globals.dataFolder = folder;
}

aString CIncidence::GetDataFolder()
{
    IncidenceGlobals& globals = Globals();
    aScopedLock lock(globals.lock);
    return globals.dataFolder;
}

// Places the window around the first frame. With that frame at 10000000 us, 2000 ms before and
// 3000 ms after, it runs from 8000000 to 13000000 us and lasts 5000 ms. Without frames the video
// is still enabled, but its times stay unset.
void CIncidence::SetVideoWindow(int32_t beforeMs, int32_t afterMs, int32_t frameRate, const char* sampleFile)
{
    video_ = true;
    videoFrameRate_ = frameRate;
    videoFile_ = aString::Format("%s/Images/%s", GetDataFolder().CStr(), sampleFile);
    if (framesCount_ == 0) {
        videoStart_ = -1;
        videoEnd_ = -1;
        videoDuration_ = 0;
        return;
    }
    const int64_t t0 = frames_[0]->GetTime();
    // Widened before multiplying, because 3000000 ms already gives 3000000000 us, more than 32
    // bits can hold.
    videoStart_ = t0 - static_cast<int64_t>(beforeMs) * 1000;
    videoEnd_ = t0 + static_cast<int64_t>(afterMs) * 1000;
    // Two windows of 2^31 ms do not fit the 32-bit duration: it stops at its largest value.
    videoDuration_ = static_cast<int32_t>(std::min<int64_t>((videoEnd_ - videoStart_) / 1000, INT32_MAX));
}

const CImageVersion* CIncidence::GetPicture(int32_t index) const
{
    return index >= 0 && index < GetPicturesCount() ? pictures_[static_cast<size_t>(index)].get() : nullptr;
}

// The picture belongs to pictures_ from here on. A null is skipped, so the list has no holes, but
// later pictures move up: if the second of three frames gives none, the third frame's picture gets
// index 1.
void CIncidence::AddPicture(CImageVersion* picture)
{
    if (picture != nullptr)
        pictures_.emplace_back(picture);
}

// Uses the current imaging host. When there is none, the frames are released all the same, so they
// do not stay reserved, and the incidence goes on without new pictures.
void CIncidence::HandleFrames()
{
    IImagingHost* host = IImagingHost::GetCurrent();
    if (host != nullptr) {
        HandleFrames(*host);
        return;
    }
    aLog::Error("Incidence::HandleFrames Incidence:%d no unit to make the pictures", id_);
    ReleaseImages();
}

void CIncidence::HandleFrames(IImagingHost& host)
{
    const int32_t count = framesCount_;
    for (int32_t i = 0; i < count; ++i)
        AddPicture(frames_[i]->CreateLargeImage(this, i, count, host));
    // Released only after the loop, so all the frames are still reserved while each picture is
    // made. From here GetData counts pictures instead of frames.
    ReleaseImages();
    aLog::Verbose("Incidence::HandleFrames Incidence:%d images:%d", id_, GetPicturesCount());
}

void CIncidence::GetData(CIncidenceData& record) const
{
    record.SetUnitId(unitId_);
    record.SetDetectorId(detectorId_);
    record.SetDetectorType(detectorType_);
    record.SetId(id_);
    record.SetType(type_);
    // The pictures made; while frames are still reserved, the pictures they are to become.
    const bool reserved = framesCount_ > 0;
    const int32_t count = reserved ? framesCount_ : GetPicturesCount();
    record.SetImagesCount(count);
    // The count recorded above may exceed the record's timestamp places; the images beyond them
    // are counted but get no time.
    for (int32_t i = 0; i < count && i < CIncidenceData::kTimestampPlaces; ++i) {
        uint32_t seconds = 0, microseconds = 0;
        SplitTime(reserved ? frames_[i]->GetTime() : pictures_[static_cast<size_t>(i)]->GetTime(), seconds,
                  microseconds);
        record.SetImageTimestamp(i, seconds, microseconds);
    }
    if (video_) {
        // Starts from the record's present video info, so fields not set below keep their values.
        SVideoInfo info = record.GetVideoInfo();
        info.Width = static_cast<int16_t>(kVideoWidth);
        info.Height = static_cast<int16_t>(kVideoHeight);
        // All bits set is -1 in 32 bits, the mark for an unset time; it stays when the window had
        // no frame to start from.
        uint32_t seconds = 0xFFFFFFFFu, microseconds = 0xFFFFFFFFu;
        if (videoStart_ >= 0)
            SplitTime(videoStart_, seconds, microseconds);
        info.StartSeconds = seconds;
        info.StartMicroseconds = microseconds;
        seconds = microseconds = 0xFFFFFFFFu;
        if (videoEnd_ >= 0)
            SplitTime(videoEnd_, seconds, microseconds);
        info.EndSeconds = seconds;
        info.EndMicroseconds = microseconds;
        info.Duration = static_cast<uint32_t>(videoDuration_);
        info.Framerate = static_cast<uint8_t>(videoFrameRate_);
        record.SetVideoInfo(info);
    }
}

void CIncidence::GetInfoLines(aList<aString>& lines) const
{
    lines.AddTail(aString::Format("Id:%d", id_));
    // A type without a word gets no line, so readers cannot count on a fixed number of lines or on
    // their positions.
    if (const char* word = CIncidenceData::GetTypeWord(type_))
        lines.AddTail(aString::Format("Type:%s", word));
    lines.AddTail(aString::Format("Unit:%d", unitId_));
    lines.AddTail(aString::Format("Detector:%d", detectorId_));
    if (const char* word = CLogicalDetectorData::GetTypeWord(detectorType_))
        lines.AddTail(aString::Format("DetectorType:%s", word));
}

// Writes the description last, once the pictures are stored and the video is either stored or has
// no sample to copy. When it returns false, files written before the failure stay in the folder.
bool CIncidence::Save(const aString& folder, int32_t number)
{
    // Without its sample the video is left out; a copy that could not be written (a full disk)
    // fails the item, and then no description is written to name a file that is not there.
    const bool videoStored = SaveVideo(folder, number) || !aFileSystem::FileExists(videoFile_);
    if (!SavePictures(folder, number))
        return false;
    // Checked after the pictures, so a failed video copy still leaves them written.
    if (!videoStored) {
        aLog::Error("Incidence %d not described: its video could not be stored", id_);
        return false;
    }
    return SaveDescription(folder, number);
}

// An incidence without video counts as success. The source is the sample file chosen in
// SetVideoWindow, which is copied and not moved.
bool CIncidence::SaveVideo(const aString& folder, int32_t number)
{
    if (!video_)
        return true;
    const aString destination = MakeFileName(folder, number, "avi");
    if (!CopyWhole(videoFile_, destination)) {
        aLog::Verbose("Can't rename %s to %s", videoFile_.CStr(), destination.CStr());
        aLog::Error("Can't write %s video file", destination.CStr());
        return false;
    }
    // Passed on only after the copy is complete, so a failed write adds no name; the pictures and
    // the description follow the same rule.
    AddFileName(destination);
    return true;
}

// Files are numbered from 1 and the list from 0, so pictures_[0] becomes picture 1, as in
// AppendPicturesXml. The first failure stops the loop, leaving the earlier pictures and their
// names in place.
bool CIncidence::SavePictures(const aString& folder, int32_t number)
{
    for (int32_t n = 1; n <= GetPicturesCount(); ++n) {
        const CImageVersion& picture = *pictures_[static_cast<size_t>(n - 1)];
        const aString name = MakeFileName(folder, number, "jpg", n);
        const size_t length = static_cast<size_t>(picture.GetLength());
        if (aWholeFile::Write(name, picture.GetBytes(), length) != aWholeFile::EResult::kWritten) {
            aLog::Error("Incidence.Save: Can't create file '%s'", name.CStr());
            return false;
        }
        AddFileName(name);
    }
    return true;
}

// Builds the whole text in memory before writing, so the file is opened once and a write failure
// is handled in one place. The order of the Append calls is the order of the elements.
bool CIncidence::SaveDescription(const aString& folder, int32_t number)
{
    aString xml;
    AppendHeadXml(xml);
    AppendPicturesXml(xml, number);
    AppendVideoXml(xml, number);
    AppendValuesXml(xml);
    xml += "</Incidence>\n";
    const aString name = MakeFileName(folder, number, "xml");
    if (aWholeFile::Write(name, xml.CStr(), static_cast<size_t>(xml.GetLength())) != aWholeFile::EResult::kWritten) {
        aLog::Error("Incidence::Save id:%d CAN'T CREATE FILE %s (fopen return null)", id_, name.CStr());
        return false;
    }
    AddFileName(name);
    aLog::Verbose("Incidence %d Save %.8d.txt  (file images:%d)", id_, number, GetPicturesCount());
    return true;
}

void CIncidence::AppendHeadXml(aString& xml) const
{
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<Incidence>\n";
    xml += aString::Format("\t<Id>%d</Id>\n", id_);
    if (const char* word = CIncidenceData::GetTypeWord(type_))
        xml += aString::Format("\t<Type>%s</Type>\n", word);
    xml += aString::Format("\t<Unit>%d</Unit>\n", unitId_);
    // An empty description is left out without renumbering the rest: if just the third is set, the
    // file has Description3 alone.
    for (int32_t n = 1; n <= 4; ++n) {
        const aString& description = descriptions_[n - 1];
        // Free text has to be escaped, since a description such as "A & B" would make the XML
        // malformed.
        if (!description.IsEmpty())
            xml += aString::Format("\t<Description%d>%s</Description%d>\n", n, EscapeXml(description).CStr(), n);
    }
    xml += aString::Format("\t<Detector>%d</Detector>\n", detectorId_);
    if (const char* word = CLogicalDetectorData::GetTypeWord(detectorType_))
        xml += aString::Format("\t<DetectorType>%s</DetectorType>\n", word);
}

void CIncidence::AppendPicturesXml(aString& xml, int32_t number) const
{
    xml += "\t<Images>\n";
    xml += aString::Format("\t\t<Number>%d</Number>\n", GetPicturesCount());
    for (int32_t n = 1; n <= GetPicturesCount(); ++n) {
        xml += aString::Format("\t\t<Image%d>\n", n);
        // Has to match the name SavePictures gives the file: item 42, picture 2 is 00000042_2.jpg.
        xml += aString::Format("\t\t\t<FileName>%.8d_%d.jpg</FileName>\n", number, n);
        AppendMomentXml(xml, "\t\t\t", "TimeStamp", pictures_[static_cast<size_t>(n - 1)]->GetTime());
        xml += aString::Format("\t\t</Image%d>\n", n);
    }
    xml += "\t</Images>\n";
}

void CIncidence::AppendVideoXml(aString& xml, int32_t number) const
{
    if (!video_)
        return;
    xml += "\t<Video>\n";
    xml += aString::Format("\t\t<FileName>%.8d.avi</FileName>\n", number);
    // Without a window both moments are -1, and AppendMomentXml then writes -1 for seconds and
    // microseconds.
    AppendMomentXml(xml, "\t\t", "IniTimeStamp", videoStart_);
    AppendMomentXml(xml, "\t\t", "EndTimeStamp", videoEnd_);
    xml += aString::Format("\t\t<Duration>%d</Duration>\n", videoDuration_);
    xml += aString::Format("\t\t<Width>%d</Width>\n", kVideoWidth);
    xml += aString::Format("\t\t<Height>%d</Height>\n", kVideoHeight);
    xml += aString::Format("\t\t<Framerate>%d</Framerate>\n", videoFrameRate_);
    xml += "\t</Video>\n";
}

// Adds nothing here. SaveDescription calls it just before the closing tag, so anything appended
// would come after the video.
void CIncidence::AppendValuesXml(aString& /*xml*/) const {}

// Answers with one piece of a picture, along with the picture's full size. A missing picture gives
// null, while an offset at or past the end gives a reply with an empty chunk. Nothing here keeps
// the new reply, so freeing it falls to the receiver.
CImageMsgR* CIncidence::GetImageMsg(int32_t maximumLength, const CImageMsgQ& query) const
{
    const int32_t index = query.GetImageIndex();
    const CImageVersion* picture = GetPicture(index);
    if (picture == nullptr) {
        aLog::Warning("Incidence %d image %d not found", id_, index);
        return nullptr;
    }
    // A negative length would turn into a huge unsigned size, so it is raised to 0 first.
    const uint64_t size = static_cast<uint64_t>(std::max(picture->GetLength(), 0));
    const uint32_t offset = query.GetOffset();
    const uint32_t length = ChunkLength(size, offset, query.GetChunkLength(), maximumLength);
    if (offset >= size)
        aLog::Warning("Incidence %d image %d: offset %u at or past its end (%u bytes), empty chunk", id_, index,
                      offset, static_cast<uint32_t>(size));
    // An empty chunk gets a null pointer, so no address past the picture's end is formed.
    const uint8_t* chunk = length > 0 ? picture->GetBytes() + offset : nullptr;
    return new CImageMsgR(query.GetUnitId(), query.GetId(), static_cast<uint32_t>(size), chunk, length);
}

// Reads from the sample file itself and not from the copy Save makes, so it works before the item
// is stored. The file is opened anew for each chunk and no position is kept between calls.
CVideoMsgR* CIncidence::GetVideoMsg(int32_t maximumLength, const CVideoMsgQ& query) const
{
    uint32_t low = 0, high = 0;
    if (!video_ || !aFileSystem::GetFileSize(videoFile_, &low, &high)) {
        aLog::Warning("Incidence %d, video file not found '%s'", id_, videoFile_.CStr());
        return nullptr;
    }
    const uint64_t size = (static_cast<uint64_t>(high) << 32) | low;
    // The reply carries the size in 32 bits. A file with high 1 and low 0 is 4294967296 bytes, one
    // more than fits, and is refused.
    if (size > 0xFFFFFFFFu) {
        aLog::Warning("Incidence %d, video file too large '%s'", id_, videoFile_.CStr());
        return nullptr;
    }
    const uint32_t offset = query.GetOffset();
    const uint32_t length = ChunkLength(size, offset, query.GetChunkLength(), maximumLength);
    std::unique_ptr<uint8_t[]> chunk;
    if (length > 0) {
        chunk.reset(new uint8_t[length]);
        std::FILE* file = platform::FileOpen(videoFile_.CStr(), "rb");
        // All the bytes must arrive: a file that shrank since its size was taken gives null and
        // not a partly filled chunk.
        const bool read = file != nullptr && platform::FileSeek(file, offset, 0) == 0 &&
                          std::fread(chunk.get(), 1, length, file) == length;
        if (file != nullptr)
            std::fclose(file);
        if (!read) {
            aLog::Warning("Incidence %d, can't read video file '%s' at %u", id_, videoFile_.CStr(), offset);
            return nullptr;
        }
    } else if (offset >= size) {
        aLog::Warning("Incidence %d, video offset %u at or past its end (%u bytes), empty chunk", id_, offset,
                      static_cast<uint32_t>(size));
    }
    // The local buffer is freed when this function returns; with length 0 the pointer passed is
    // null.
    return new CVideoMsgR(query.GetUnitId(), query.GetId(), static_cast<uint32_t>(size), chunk.get(), length);
}
