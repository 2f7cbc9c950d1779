// CUnit's snapshot query, its one-second timer with the minute summaries, and its input changes.
#include "CUnit.h"

#include <cstring>

#include "CFrame.h"
#include "CFrameProcessorTask.h"
#include "CIO.h"
#include "CImageMsgQ.h"
#include "CImageMsgR.h"
#include "CImageVersion.h"
#include "CImagingToolsProxy.h"
#include "CIncidence.h"
#include "CInputChangedMsgE.h"
#include "CLogicalDetector.h"
#include "CMsg.h"
#include "CNakMsg.h"
#include "CSnapshotMsgQ.h"
#include "CSnapshotMsgR.h"
#include "CSummary.h"
#include "CSummaryData.h"
#include "CSummaryInfoMsgE.h"
#include "CTrafficLight.h"
#include "CVideoMsgQ.h"
#include "CVideoMsgR.h"
#include "DSP.h"
#include "UnitRoutines.h"
#include "aGuard.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "aThread.h"
#include "platform/Clock.h"

namespace {

// SendSnapshot cuts its chunk with the first limit and hands it to a message that has the second.
// Changing just one of them stops the build.
static_assert(kMaxChunkLength == CSnapshotMsgR::kMaxChunk, "one chunk limit");

constexpr uint8_t kNakBadParameters = 3;
// Answers a query for which no picture could be produced or none is kept; the code above is for a
// zoom without a usable region.
constexpr uint8_t kNakCantComplete = 4;
// Query coordinates are divided by this and the remainder is dropped: an X of 1283 becomes 320.
constexpr int32_t kRoiScale = 4;

// The region of a snapshot query at the picture's scale.
struct SSnapshotRegion {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;

    explicit SSnapshotRegion(const CSnapshotMsgQ& query)
        : left(query.GetRoiX1() / kRoiScale),
          top(query.GetRoiY1() / kRoiScale),
          right(query.GetRoiX2() / kRoiScale),
          bottom(query.GetRoiY2() / kRoiScale)
    {
    }

    // Negative values compare as huge ones and make the region invalid.
    bool IsValid() const
    {
        // Right and bottom may equal the picture's width and height, while the strict comparisons
        // at the end refuse an empty or reversed region.
        return static_cast<uint32_t>(left) <= DSP::kImageWidth && static_cast<uint32_t>(right) <= DSP::kImageWidth &&
               static_cast<uint32_t>(top) <= DSP::kImageHeight && static_cast<uint32_t>(bottom) <= DSP::kImageHeight &&
               left < right && top < bottom;
    }
};

}  // namespace

// A query at offset 0 takes a new picture and sends its first chunk; later offsets are served from
// the picture kept in lastSnapshot_. A client thus fetches one consistent JPEG by repeating the
// query with growing offsets.
void CUnit::OnSnapshotQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    const CSnapshotMsgQ* query = static_cast<const CSnapshotMsgQ*>(msg);
    PaceSnapshot();
    // On failure TakeSnapshot has already sent the NAK, so a second answer must not be sent here.
    if (query->GetOffset() == 0 && !TakeSnapshot(*msg))
        return;
    // Reached when a later chunk is asked for before a picture was taken, or after the last
    // attempt to take one failed.
    if (lastSnapshot_ == nullptr) {
        SendNak(*msg, kNakCantComplete);
        return;
    }
    SendSnapshot(*msg);
    A_GUARD_END
}

// Keeps successive snapshot queries at least kSnapshotPacing apart by sleeping in the calling
// thread. Each query is paced, including those that only fetch a further chunk.
void CUnit::PaceSnapshot()
{
    // The first query has no earlier tick to measure from. A separate flag is needed because 0 is
    // a valid tick count.
    if (hasPreviousSnapshot_) {
        // Tick differences, so a wrap of the counter does not matter; the wait is at most 80 ms.
        const uint32_t elapsed = platform::TickCount() - previousSnapshotTick_;
        if (elapsed < static_cast<uint32_t>(kSnapshotPacing))
            aSleep(kSnapshotPacing - static_cast<int32_t>(elapsed));
    }
    // Read again after the sleep, so that the next interval starts when this query is let through
    // and not when it arrived.
    previousSnapshotTick_ = platform::TickCount();
    hasPreviousSnapshot_ = true;
}

bool CUnit::TakeSnapshot(const CMsg& msg)
{
    const CSnapshotMsgQ& query = static_cast<const CSnapshotMsgQ&>(msg);
    liveImage_.assign(kLiveImageSize, 0);
    // The old picture is dropped before anything can fail. Otherwise, after a failed query, later
    // offsets would return bytes of an outdated picture.
    lastSnapshot_.reset();
    const SSnapshotRegion region(query);
    const bool valid = region.IsValid();
    const bool zoom = query.GetZoom() == 1;
    // Only a zoom depends on the region. Without zoom an invalid region is tolerated and the whole
    // query still succeeds, with the focus reported as 0.
    if (zoom && !valid) {
        aLog::Verbose("Snapshot query, not avaliable zoom image without valid roi (%d,%d,%d,%d)", region.left,
                      region.top, region.right, region.bottom);
        SendNak(msg, kNakBadParameters);
        return false;
    }
    simu_.SetZoomRequest(query.GetCapture() >= 0);
    int32_t focus = 0;
    // A negative capture value skips the engine pass: no frame is fetched, the focus stays 0 and
    // the JPEG below is made without a new live image.
    if (query.GetCapture() >= 0) {
        CFrame* frame = frameProcessor_ != nullptr ? frameProcessor_->GetLastFrame() : nullptr;
        if (frame == nullptr) {
            aLog::Verbose("Snapshot query: not avaliable camera frame");
            SendNak(msg, kNakCantComplete);
            return false;
        }
        // The engine takes left, right, top, bottom, which is not the order in which the region
        // stores them.
        const bool ran = engineProxy_.LiveImage(frame->GetId(), region.left, region.right, region.top, region.bottom,
                                                zoom, &focus, liveImage_.data());
        // Released before the result is looked at, so that the failure return below does not leak
        // the frame's reference.
        frame->Release();
        if (!ran) {
            SendNak(msg, kNakCantComplete);
            return false;
        }
        // A focus measured without a valid region is discarded.
        if (!valid)
            focus = 0;
    }
    if (liveImage_.empty()) {
        aLog::Verbose("Snapshot query: not avaliable frame");
        SendNak(msg, kNakCantComplete);
        return false;
    }
    std::unique_ptr<uint8_t[]> jpeg;
    int32_t size = 0;
    if (engine_ != nullptr && imaging_ != nullptr) {
        // The engine's picture is repainted by every processed frame: held still while encoded.
        aScopedLock lock(engine_->GetLock());
        // The lock's scope ends with this block, so it is held for the encoding but not while a
        // NAK is sent. If the engine or the imaging is missing, size stays 0 and the check below
        // answers.
        size = imaging_->GetJpegImage(kSnapshotQuality, jpeg);
    }
    if (size <= 0 || jpeg == nullptr) {
        aLog::Verbose("Snapshot query, imgSize 0");
        SendNak(msg, kNakCantComplete);
        return false;
    }
    lastSnapshot_.reset(new CImageVersion(jpeg.get(), size, platform::NowMicroseconds()));
    lastSnapshotFocus_ = focus;
    return true;
}

// Needs a non-null lastSnapshot_, which OnSnapshotQuery checks. Loop states, lamps, inputs and
// outputs are read anew for each chunk, so they can change between chunks of the same picture.
void CUnit::SendSnapshot(const CMsg& msg)
{
    const CSnapshotMsgQ& query = static_cast<const CSnapshotMsgQ&>(msg);
    std::vector<uint32_t> states;
    for (ICollectionItem* item = detectors_.First(); item != nullptr; item = detectors_.Next(item))
        states.push_back(static_cast<CLogicalDetector*>(item)->GetLoopsState());
    std::vector<uint8_t> reds;
    for (ICollectionItem* item = trafficLights_.First(); item != nullptr; item = trafficLights_.Next(item))
        reds.push_back(static_cast<CTrafficLight*>(item)->IsRed() ? 1 : 0);
    const uint32_t inputs = io_ != nullptr ? static_cast<uint32_t>(io_->GetInputBits()) : 0;
    const uint32_t outputs = io_ != nullptr ? static_cast<uint32_t>(io_->GetOutputBits()) : 0;

    // The chunk: from Offset, at most Length, the packet's share and what is left of the image.
    const uint32_t size = static_cast<uint32_t>(lastSnapshot_->GetLength());
    const uint32_t offset = query.GetOffset();
    // Added in 64 bits so that a large packet size cannot overflow the sum.
    const int64_t packetShare = static_cast<int64_t>(GetMaxPacketSize()) + kSnapshotChunkExtra;
    // With an image of 150000 bytes, offset 128000, a request of 64000 and a large enough packet
    // share, the length is the remaining 22000. At offset 150000 it is 0: the response is still
    // sent, with the full size and a null chunk.
    const uint32_t length = ChunkLength(size, offset, query.GetChunkLength(), packetShare);
    const uint8_t* chunk = length > 0 ? lastSnapshot_->GetBytes() + offset : nullptr;
    SendMessage(new CSnapshotMsgR(static_cast<uint32_t>(unitId_), msg.GetId(), msg.GetVersion(),
                                  static_cast<uint32_t>(lastSnapshotFocus_), static_cast<uint32_t>(states.size()),
                                  states.data(), static_cast<uint32_t>(reds.size()), reds.data(), inputs, outputs, size,
                                  chunk, length));
}

// The query must really be a CImageMsgQ, since the cast is unchecked. The incidence is given the
// packet limit less kImageChunkReserve; the video builder below does the same with its own query
// type.
CMsg* CUnit::BuildImageResponse(CIncidence& incidence, const CMsg& query)
{
    return incidence.GetImageMsg(GetMaxPacketSize() - kImageChunkReserve, static_cast<const CImageMsgQ&>(query));
}

CMsg* CUnit::BuildVideoResponse(CIncidence& incidence, const CMsg& query)
{
    return incidence.GetVideoMsg(GetMaxPacketSize() - kImageChunkReserve, static_cast<const CVideoMsgQ&>(query));
}

void CUnit::Timer(int32_t /*param*/)
{
    A_GUARD_BEGIN
    platform::LocalTime now{};
    // When the conversion fails, timerMinute_ is untouched and the next tick tries again.
    if (!platform::ToLocalTime(platform::NowSeconds(), now))
        return;
    // Work is done only on a tick that finds a new minute. The first call, marked by a negative
    // timerMinute_, just records it: started at 10:07:30 it stores 7, and summaries are first
    // considered at 10:08. Comparing for difference also handles the step from 59 to 0.
    if (timerMinute_ < 0 || timerMinute_ == now.minute) {
        timerMinute_ = now.minute;
        return;
    }
    timerMinute_ = now.minute;
    for (ICollectionItem* item = detectors_.First(); item != nullptr; item = detectors_.Next(item)) {
        CLogicalDetector* detector = static_cast<CLogicalDetector*>(item);
        if (detector->HasNoSummaries() || detector->GetSummariesPeriod() <= 0)
            continue;
        if (detector->IsSummaryDue() && detector->AreSummariesEnabled())
            HandleSummary(detector);
    }
    A_GUARD_END
}

// Closes the detector's current summary, sends it if the detector wants that, and stores it in the
// history in either case.
void CUnit::HandleSummary(CLogicalDetector* detector)
{
    const int32_t id = detector->GetId();
    aLog::Verbose("Unit::Timer Handle summary (Detector:%d)", id);
    CSummary* summary = detector->ConcludeSummary();
    if (summary == nullptr)
        return;
    if (detector->SendsSummaries()) {
        CSummaryData record;
        summary->FillData(record);
        aLog::Verbose("Unit::Timer Send summary (Detector:%d)", id);
        SendMessage(new CSummaryInfoMsgE(record, static_cast<uint32_t>(unitId_)));
    }
    summariesHistoric_.Save(summary);
    // ConcludeSummary handed over a reference, which is given back only after the message was
    // filled and the history has saved the summary.
    summary->Release();
}

void CUnit::OnInputChange(int32_t input, int32_t state)
{
    A_GUARD_BEGIN
    aLog::Verbose("Unit: OnInputChange(%d,%d)", input, state);
    if (sendInputChanges_.load()) {
        aLog::Verbose("Unit: OnInputChange(%d,%d) SEND MSG", input, state);
        // Each nonzero state is reported as on.
        SendMessage(new CInputChangedMsgE(static_cast<uint32_t>(unitId_), static_cast<uint8_t>(input), state != 0));
    } else {
        aLog::Verbose("Unit: OnInputChange(%d,%d) NO SEND MSG!!!!!!!!!!!!!!!", input, state);
    }
    A_GUARD_END
}
