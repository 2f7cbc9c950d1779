#include "CIncidence.h"


#include "CFrame.h"
#include "CIncidenceData.h"
#include "IDetectorHost.h"
#include "aCriticalSection.h"
#include "aLog.h"
#include "aScopedLock.h"

namespace {

// The id counter and the data folder; never destroyed, so late incidences still find them.
struct IncidenceGlobals {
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

void SplitTime(int64_t time, uint32_t& seconds, uint32_t& microseconds)
{
    seconds = static_cast<uint32_t>(time / 1000000);
    microseconds = static_cast<uint32_t>(time % 1000000);
}

}  // namespace

CIncidence::CIncidence(int32_t type)
    : type_(type), id_(-1), unitId_(-1), detectorId_(-1), detectorType_(-1), host_(nullptr), frames_(),
      framesCount_(0), video_(false), videoStart_(-1), videoEnd_(-1), videoDuration_(0), videoFrameRate_(0)
{
}

CIncidence::~CIncidence() { ReleaseImages(); }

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

bool CIncidence::Enqueue(CFrame* frame)
{
    if (host_ != nullptr && host_->GetProductType() == kTenbrookeMR)
        return false;
    if (frame != nullptr && framesCount_ < kMaxFrames && frame->ReserveImage()) {
        frames_[framesCount_++] = frame;
        return true;
    }
    aLog::Verbose("Incidence.Enqueue: Can't reserve image camera, free all frames complete (Frames.Count:%d)",
                  framesCount_);
    return false;
}

bool CIncidence::SetImage(CFrame* frame, int32_t position)
{
    if (frame == nullptr || position < 0 || position > framesCount_ || position >= kMaxFrames)
        return false;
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

void CIncidence::ReleaseImages()
{
    for (int32_t i = 0; i < framesCount_; ++i) {
        frames_[i]->Release();
        frames_[i] = nullptr;
    }
    framesCount_ = 0;
}

CFrame* CIncidence::GetFrame(int32_t i) const { return i >= 0 && i < framesCount_ ? frames_[i] : nullptr; }

int64_t CIncidence::GetFrameTime(int32_t i) const
{
    const CFrame* frame = GetFrame(i);
    return frame != nullptr ? frame->GetTime() : -1;
}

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
    videoStart_ = t0 - static_cast<int64_t>(beforeMs) * 1000;
    videoEnd_ = t0 + static_cast<int64_t>(afterMs) * 1000;
    videoDuration_ = static_cast<int32_t>((videoEnd_ - videoStart_) / 1000);
}

void CIncidence::GetData(CIncidenceData& record) const
{
    record.SetUnitId(unitId_);
    record.SetDetectorId(detectorId_);
    record.SetDetectorType(detectorType_);
    record.SetId(id_);
    record.SetType(type_);
    record.SetImagesCount(framesCount_);
    for (int32_t i = 0; i < framesCount_ && i < CIncidenceData::kTimestampPlaces; ++i) {
        uint32_t seconds = 0, microseconds = 0;
        SplitTime(frames_[i]->GetTime(), seconds, microseconds);
        record.SetImageTimestamp(i, seconds, microseconds);
    }
    if (video_) {
        SVideoInfo info = record.GetVideoInfo();
        info.Width = static_cast<int16_t>(kVideoWidth);
        info.Height = static_cast<int16_t>(kVideoHeight);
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
    static const char* const kDetectorTypes[5] = {"SPEED", "QUEUE", "PRESENCE", "RED_LIGHT", "STOPPED_CAR"};
    lines.AddTail(aString::Format("Id:%d", id_));
    if (type_ == kTypeRedLight)
        lines.AddTail("Type:RED_LIGHT_VIOLATION");
    else if (type_ == kTypeStoppedCar)
        lines.AddTail("Type:STOPPED_CAR_VIOLATION");
    lines.AddTail(aString::Format("Unit:%d", unitId_));
    lines.AddTail(aString::Format("Detector:%d", detectorId_));
    if (detectorType_ >= 1 && detectorType_ <= 5)
        lines.AddTail(aString::Format("DetectorType:%s", kDetectorTypes[detectorType_ - 1]));
}

bool CIncidence::Save(const aString& folder, int32_t number)
{
    aLog::Error("Incidence::Save id:%d: no pictures made for %s number %d", id_, folder.CStr(), number);
    return false;
}
