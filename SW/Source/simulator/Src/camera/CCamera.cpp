/*
 * Builds simulated camera frames: a capture copies a background into one of a fixed set of
 * buffers, draws the traffic light and the cars of the current frame status over it, and returns a
 * CFrame whose record names the buffer by index. Initialize must succeed first, as it loads the
 * bitmaps and fills the free list. Buffers circulate: Capture takes an index from the free list,
 * ReleaseBuffer queues the record under the lock, and the next Capture puts its index back. The
 * position in the scenario and the count of live frames are atomic.
 */
#include "CCamera.h"

#include <cstring>

#include "CFrameStatus.h"
#include "CLogicalDetectorData.h"
#include "CSimu.h"
#include "ICameraHost.h"
#include "SCarStatus.h"
#include "SFrameBuffer.h"
#include "UnitRoutines.h"
#include "aDiskFile.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "aThread.h"
#include "platform/Clock.h"

namespace {

// Where the geometry of a 640 x 480 background puts the traffic light and the lane's centre.
constexpr int32_t kLightColumn = 590;
constexpr int32_t kLightRow = 19;
constexpr int32_t kLaneCentre = 515;
constexpr int32_t kReferenceWidth = 640;
constexpr int32_t kReferenceHeight = 480;

// A car's kind is the index here, so the order decides which picture it gets. A name left out
// would be a null pointer, which LoadCars passes to Format.
const char* const kCarFiles[CCamera::kCarKinds] = {"Car1", "Car2", "Van1", "Van2", "Truck1", "Truck2"};
// The order must be that of the kLight indexes with which DrawTrafficLight picks a bitmap.
const char* const kLightFiles[] = {"TrafficLight.bmp", "TrafficLightRed.bmp", "TrafficLightGreen.bmp",
                                   "TrafficLightAmber.bmp"};

}  // namespace

CCamera::CCamera(ICameraHost* host)
    : host_(host),
      frameStatusCount_(0),
      currentIndex_(-1),
      hasLastCapture_(false),
      lastCapture_(0),
      trafficLightX_(0),
      trafficLightY_(0),
      backgroundWidth_(0),
      backgroundHeight_(0),
      backgroundChosen_(false),
      streetBackground_(false),
      initialized_(false),
      showsTrafficLight_(false),
      stampSeconds_(-1),
      stampMilliseconds_(-1),
      liveFrames_(0)
{
}

CCamera::~CCamera()
{
    // Frames are built with a pointer to this camera and give their buffers back through it, so
    // they have to be released before it goes.
    int32_t live = liveFrames_.load();
    if (live > 0)
        aLog::Error("Camera: %d frames still hold a buffer as the camera goes", live);
    aScopedLock hold(lock_);
    for (SFrameBuffer* record : released_)
        delete record;
    released_.RemoveAll();
}

bool CCamera::Initialize()
{
    aLog::Verbose("Camera.Initialize()");
    FreeBitmaps();
    const CSimu* simu = host_ != nullptr ? host_->GetSimu() : nullptr;
    frameStatusCount_ = simu != nullptr ? simu->GetFrameStatusCount() : 0;
    currentIndex_.store(-1);
    // A missing host or scenario counts as zero frame statuses and ends here, so the steps below
    // can use host_ unchecked.
    if (frameStatusCount_ <= 0) {
        aLog::Error("Camera: The scenario has no frame status to show");
        return false;
    }

    // The buffers are made once and outlast Terminate. Filling the free list again on a later
    // Initialize would offer indexes that earlier frames may still hold.
    if (buffers_ == nullptr) {
        buffers_.reset(new SCameraBuffer[kBufferCount]);
        for (int32_t i = 0; i < kBufferCount; ++i) {
            if (!buffers_[i].image.Create(kBackgroundHeight, kBackgroundWidth, 24))
                return false;
            freeBuffers_.AddTail(i);
        }
    }

    if (!LoadBackground("Road.bmp", road_) || !LoadBackground("Street.bmp", street_))
        return false;
    // ChooseBackground may drop road_ later, so the size is copied while the bitmap is sure to be
    // there.
    backgroundWidth_ = road_->GetWidth();
    backgroundHeight_ = road_->GetHeight();
    int32_t product = host_->GetProductType();
    showsTrafficLight_ = product == ICameraHost::kDunmarrowPX || product == ICameraHost::kDunmarrowPXPlus;
    if (showsTrafficLight_ && !LoadTrafficLights())
        return false;
    if (!LoadCars())
        return false;

    hasLastCapture_ = false;
    stampSeconds_ = -1;
    stampMilliseconds_ = -1;
    // This is set last: FreeBitmaps cleared it at the start, so after a failure in any step above
    // Capture returns no frame.
    initialized_ = true;
    return true;
}

void CCamera::Terminate() { FreeBitmaps(); }

void CCamera::FreeBitmaps()
{
    initialized_ = false;
    road_.reset();
    street_.reset();
    for (std::unique_ptr<CDib>& light : trafficLights_)
        light.reset();
    for (int32_t kind = 0; kind < kCarKinds; ++kind) {
        cars_[kind].reset();
        mirroredCars_[kind].reset();
    }
}

aString CCamera::ImagePath(const char* name) const
{
    aString folder = host_->GetDataFolder();
    // The data folder is given with its trailing separator; do not double it.
    if (folder.GetLength() > 0 && folder.CStr()[folder.GetLength() - 1] == '/')
        return aString::Format("%sImages/%s", folder.CStr(), name);
    return aString::Format("%s/Images/%s", folder.CStr(), name);
}

// Clears the caller's pointer first and fills it only after a complete load, so a failure leaves
// it null. The result tells a file that did not open from one that could not be read, which
// LoadCar logs differently.
CCamera::LoadResult CCamera::LoadBitmap(const aString& path, std::unique_ptr<CDib>& bitmap)
{
    bitmap.reset();
    aDiskFile file;
    if (!file.Open(path, "rb"))
        return kNotOpened;
    std::unique_ptr<CDib> loaded(new CDib());
    if (!loaded->Load(file))
        return kNotRead;
    bitmap = std::move(loaded);
    return kLoaded;
}

bool CCamera::HasDepth(const CDib& bitmap, const aString& path, const char* what)
{
    if (bitmap.GetBitCount() == 24)
        return true;
    aLog::Error("Camera: '%s' has %d bits per pixel; %s must have 24", path.CStr(), bitmap.GetBitCount(), what);
    return false;
}

bool CCamera::LoadBackground(const char* name, std::unique_ptr<CDib>& bitmap)
{
    aString path = ImagePath(name);
    if (LoadBitmap(path, bitmap) != kLoaded) {
        aLog::Error("Can't load '%s'", path.CStr());
        return false;
    }
    // The lane, the light and the engine's loops are placed for this size.
    if (bitmap->GetWidth() != kBackgroundWidth || bitmap->GetHeight() != kBackgroundHeight ||
        bitmap->GetBitCount() != 24) {
        aLog::Error("Camera: '%s' is %d x %d pixels of %d bits; a background must be %d x %d pixels of 24 bits",
                    path.CStr(), bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetBitCount(),
                    kBackgroundWidth, kBackgroundHeight);
        bitmap.reset();
        return false;
    }
    return true;
}

bool CCamera::LoadTrafficLights()
{
    // Multiplying before dividing keeps the integer result: 640 * 590 / 640 is 590, while 590 /
    // 640 taken first would give 0.
    trafficLightX_ = road_->GetWidth() * kLightColumn / kReferenceWidth;
    trafficLightY_ = road_->GetHeight() * kLightRow / kReferenceHeight;
    for (int32_t light = 0; light < kLightBitmaps; ++light) {
        aString path = ImagePath(kLightFiles[light]);
        if (LoadBitmap(path, trafficLights_[light]) != kLoaded ||
            !HasDepth(*trafficLights_[light], path, "a traffic-light bitmap")) {
            trafficLights_[light].reset();
            aLog::Error("Can't load %s", kLightFiles[light]);
            return false;
        }
    }
    return true;
}

bool CCamera::LoadCars()
{
    for (int32_t kind = 0; kind < kCarKinds; ++kind) {
        aString path = ImagePath(aString::Format("%s.bmp", kCarFiles[kind]).CStr());
        if (!LoadCar(path, cars_[kind], mirroredCars_[kind])) {
            aLog::Error("Can't initialize %s", kCarFiles[kind]);
            return false;
        }
    }
    return true;
}

bool CCamera::LoadCar(const aString& path, std::unique_ptr<CDib>& loaded, std::unique_ptr<CDib>& mirrored)
{
    mirrored.reset();
    LoadResult result = LoadBitmap(path, loaded);
    if (result == kNotOpened) {
        aLog::Error("Can't open file:%s", path.CStr());
        return false;
    }
    if (result == kNotRead) {
        aLog::Verbose("CCamera::LoadCar DIB CAN'T LOAD FILE 2.1");
        return false;
    }
    // The mirrored copy moves three bytes per pixel.
    if (!HasDepth(*loaded, path, "a vehicle bitmap")) {
        loaded.reset();
        return false;
    }
    int32_t width = loaded->GetWidth();
    int32_t height = loaded->GetHeight();
    std::unique_ptr<CDib> copy(new CDib());
    if (!copy->Create(height, width, 24)) {
        loaded.reset();
        return false;
    }
    // Only the order of the rows is reversed; with 50 rows, row 0 receives row 49. DrawCar uses
    // this copy for cars whose heading is set.
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(copy->GetRow(row), loaded->GetRow(height - 1 - row), static_cast<size_t>(width) * 3);
    mirrored = std::move(copy);
    return true;
}

CFrame* CCamera::Capture()
{
    // Reclaiming first lets a buffer released since the last call serve this one. Pacing before
    // the checks also holds a caller that polls without getting a frame to the capture period.
    ReclaimReleasedBuffers();
    Pace();
    if (!initialized_ || freeBuffers_.IsEmpty())
        return nullptr;
    const CDib* background = ChooseBackground();
    const CFrameStatus* status = NextFrameStatus();
    if (background == nullptr || status == nullptr)
        return nullptr;

    // The index is taken only once background and status are known, since the early returns above
    // put nothing back on the free list.
    int32_t index = freeBuffers_.RemoveHead();
    SCameraBuffer& buffer = buffers_[index];
    background->Clone(buffer.image);
    buffer.frameStatusIndex = currentIndex_.load();
    if (showsTrafficLight_)
        DrawTrafficLight(*status, buffer.image);
    for (int32_t i = 0; i < status->GetCarCount(); ++i)
        DrawCar(*status->GetCar(i), buffer.image);

    SFrameBuffer* record = new SFrameBuffer();
    record->index = index;
    StampTime(*status, *record);
    liveFrames_.fetch_add(1);
    return new CFrame(MakeTime64(record->seconds, record->microseconds), this, record);
}

void CCamera::ReclaimReleasedBuffers()
{
    aScopedLock hold(lock_);
    while (!released_.IsEmpty()) {
        SFrameBuffer* record = released_.RemoveHead();
        freeBuffers_.AddTail(record->index);
        delete record;
    }
}

void CCamera::Pace()
{
    const CSimu* simu = host_ != nullptr ? host_->GetSimu() : nullptr;
    // A factor of 2 halves the period and 0.5 doubles it. Zero is never divided by, and NaN fails
    // the comparisons and so gets the normal period.
    double speed = simu != nullptr ? simu->GetSpeedFactor() : 1.0;
    // A speed factor that is not a sensible positive number keeps the normal pace.
    int32_t period = speed >= 0.01 && speed <= 100.0 ? static_cast<int32_t>(kCapturePeriod / speed) : kCapturePeriod;
    if (hasLastCapture_) {
        int32_t elapsed = static_cast<int32_t>(platform::TickCount() - lastCapture_);
        int32_t wait = period - elapsed;
        if (wait > 0)
            aSleep(wait);
    }
    // The clock is read again after the sleep, so the next period runs from the end of this wait.
    lastCapture_ = platform::TickCount();
    hasLastCapture_ = true;
}

const CDib* CCamera::ChooseBackground()
{
    // The choice is made at the first capture and kept, and the background not chosen is freed.
    // Only a speed detector as the first one gives the road.
    if (!backgroundChosen_) {
        bool road = host_->GetFirstDetectorType() == CLogicalDetectorData::kTypeSpeed;
        if (road)
            street_.reset();
        else
            road_.reset();
        streetBackground_ = !road;
        backgroundChosen_ = true;
    }
    return streetBackground_ ? street_.get() : road_.get();
}

const CFrameStatus* CCamera::NextFrameStatus()
{
    const CSimu* simu = host_->GetSimu();
    if (simu == nullptr)
        return nullptr;
    // With three frame statuses the index runs 0, 1, 2, 0. While paused it stays, and the same
    // scene is drawn again. It is stored only when the status exists, so a failed capture tries
    // the same one next time.
    int32_t index = currentIndex_.load();
    // The first capture shows the first frame status even when the scenario starts paused.
    if (index < 0 || !simu->IsPaused()) {
        ++index;
        if (index >= frameStatusCount_)
            index = 0;
    }
    const CFrameStatus* status = simu->GetFrameStatus(index);
    if (status == nullptr) {
        aLog::Error("Camera: The scenario has no frame status %d", index);
        return nullptr;
    }
    currentIndex_.store(index);
    return status;
}

void CCamera::DrawTrafficLight(const CFrameStatus& status, CDib& image) const
{
    int32_t light = kLightNone;
    switch (status.GetLightColour()) {
    case CFrameStatus::LC_RED: light = kLightRed; break;
    case CFrameStatus::LC_GREEN: light = kLightGreen; break;
    case CFrameStatus::LC_AMBER: light = kLightAmber; break;
    default: break;
    }
    const CDib& bitmap = *trafficLights_[light];
    bitmap.Blit(&image, trafficLightX_, trafficLightY_, 0, bitmap.GetWidth(), bitmap.GetHeight());
}

void CCamera::DrawCar(const SCarStatus& car, CDib& image) const
{
    if (car.kind < 0 || car.kind >= kCarKinds) {
        aLog::Warning("Undefined CarType %d", car.kind);
        return;
    }
    const CDib& bitmap = car.heading ? *mirroredCars_[car.kind] : *cars_[car.kind];
    // The 64-bit values keep position times image height from overflowing before the division.
    int64_t imageHeight = image.GetHeight();
    int64_t height = bitmap.GetHeight();
    int64_t width = bitmap.GetWidth();
    // The leading edge's row; a car moving down lies above it, a car moving up below it.
    int64_t y = imageHeight - static_cast<int64_t>(car.position) * imageHeight / SCarStatus::kTopPosition;
    // In an image of 480 rows, a car 60 rows high and halfway to kTopPosition has y = 240; with
    // heading set it covers rows 180 to 239 instead.
    if (car.heading)
        y -= height;
    int64_t sourceRow = 0;
    int64_t rows = height;
    // Clips the car to the image. For 60 rows, y = 450 keeps the first 30; y = -20 skips 20 source
    // rows and draws the other 40 from row 0.
    if (y + height > imageHeight) {
        rows = imageHeight - y;
    } else if (y < 0) {
        sourceRow = -y;
        rows = height + y;
        y = 0;
    }
    // A car wholly below or above the picture leaves nothing to draw.
    if (rows <= 0 || y >= imageHeight)
        return;
    // Half the car's width is taken off the scaled lane centre: an image 640 wide and a car 100
    // wide give 515 - 50 = 465.
    int64_t x = static_cast<int64_t>(image.GetWidth()) * kLaneCentre / kReferenceWidth - width / 2;
    bitmap.Blit(&image, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(sourceRow),
                static_cast<int32_t>(width), static_cast<int32_t>(rows));
}

void CCamera::StampTime(const CFrameStatus& status, SFrameBuffer& record)
{
    // While cars are on the scene frames are exactly one period apart in their own time.
    if (stampSeconds_ >= 0 && status.GetCarCount() > 0 && currentIndex_.load() != 0) {
        // The step is the unscaled period, whatever the speed factor or the real delay. Whole
        // seconds are carried over: from 12 s 980 ms, a period of 40 ms would give 1020, hence 13
        // s 20 ms.
        stampMilliseconds_ += kCapturePeriod;
        stampSeconds_ += stampMilliseconds_ / 1000;
        stampMilliseconds_ %= 1000;
    } else {
        // The clock sets the stamp at the first capture, on a scene without cars, and when the
        // scenario is at index 0.
        int64_t now = platform::NowMicroseconds();
        stampSeconds_ = now / 1000000;
        stampMilliseconds_ = now / 1000 % 1000;
    }
    record.seconds = stampSeconds_;
    record.microseconds = stampMilliseconds_ * 1000;
}

void CCamera::NotifyFrame(CFrame*, int32_t) {}

void CCamera::NotifyFrameDone(CFrame*) {}

// Only queues the record and leaves the free list to the capturing side, which therefore uses it
// without the lock. The caller must not touch the record afterwards, as the next Capture deletes
// it. Null is ignored.
void CCamera::ReleaseBuffer(SFrameBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    {
        aScopedLock hold(lock_);
        released_.AddTail(buffer);
    }
    liveFrames_.fetch_sub(1);
}

SCameraBuffer* CCamera::GetBuffer(int32_t index)
{
    aScopedLock hold(lock_);
    if (buffers_ == nullptr || index < 0 || index >= kBufferCount)
        return nullptr;
    return &buffers_[index];
}

int32_t CCamera::GetCarWidth(int32_t kind) const
{
    if (kind < 0 || kind >= kCarKinds) {
        aLog::Warning("Undefined CarType %d", kind);
        kind = 0;
    }
    // LoadCar sets the mirrored copy last and with the same size as the original, so its presence
    // shows that the kind loaded completely; -1 means it is not loaded.
    return mirroredCars_[kind] != nullptr ? mirroredCars_[kind]->GetWidth() : -1;
}

int32_t CCamera::GetCarHeight(int32_t kind) const
{
    if (kind < 0 || kind >= kCarKinds) {
        aLog::Warning("Undefined CarType %d", kind);
        return -1;
    }
    return mirroredCars_[kind] != nullptr ? mirroredCars_[kind]->GetHeight() : -1;
}
