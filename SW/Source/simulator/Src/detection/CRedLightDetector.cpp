/*
 * Turns the loop input of each frame into a row and column of one transition table, and keeps
 * pictures of the passing vehicle in its event's incidence. The state handlers go through Run to
 * the base class's RunTransition; NewEvent, ReserveFrame and HandleIncDecision supply what is
 * special to red light. The light is bound before Initialize, and its changes are written into the
 * events in progress. The picture counts of the running detectors are process-wide atomics, from
 * which each detector works out how many frames to leave for those ahead of it.
 */
#include "CRedLightDetector.h"

#include <atomic>

#include "CDetectorRedLightEvent.h"
#include "CFrame.h"
#include "CIncidenceRedLight.h"
#include "CRealTimeInfoRedLight.h"
#include "CSummaryRedLight.h"
#include "CTrafficLight.h"
#include "CTrafficLightIO.h"
#include "IDetectorHost.h"
#include "UnitRoutines.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/Clock.h"

namespace {

typedef CPathDetector P;

// Only these two product types get a decision; HandleIncDecision returns at once for the rest.
const int32_t kDunmarrowPX = 2;
const int32_t kDunmarrowPXPlus = 3;

// Running detectors and their picture counts; touched at start-up and on the frame thread.
struct RedLightSlots {
    // Grows with each runtime Initialize and goes back only in ResetRunning, so its value before
    // the increment serves as the new detector's index.
    std::atomic<int32_t> running{0};
    std::atomic<int32_t> pictures[CRedLightDetector::kMaxRunning];
};

// The object is created on first use and not deleted, so it stays usable while other statics are
// being destroyed.
RedLightSlots& Slots()
{
    static RedLightSlots* slots = new RedLightSlots();
    return *slots;
}

// The red-light detector's transitions: [state][input], inputs DT_L1, DT_L1_L2, DT_L2, DT_NONE.
// clang-format off
const P::STransition kRedLightTable[P::ST_LOST][P::kInputCount] = {
    // ST_WAITING_CAR
    {{{P::A_NEW_E, P::A_L1ON_E, P::A_RESERVE0_IF_FLAG_CLEAR}, P::ST_L1, -1},
     {{P::A_NEW_E, P::A_RESERVE0_IF_FLAG_CLEAR, P::A_L1ON_E, P::A_L2ON_E}, P::ST_L1_L2, -1},
     {{P::A_END}, P::ST_LOST, -1},
     {{P::A_END}, P::kStay, -1}},
    // ST_L1
    {{{P::A_END}, P::kStay, -1},
     {{P::A_L2ON_E, P::A_RESERVE0_REPLACE_IF_FLAG_SET}, P::ST_L1_L2, -1},
     {{P::A_ABORT}, P::ST_LOST, -1},
     {{P::A_ABORT}, P::ST_WAITING_CAR, -1}},
    // ST_L1_L2
    {{{P::A_ABORT, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L1},
     {{P::A_END}, P::kStay, -1},
     {{P::A_L1OFF_E, P::A_RESERVE1}, P::ST_L2, -1},
     {{P::A_ABORT}, P::ST_LOST, -1}},
    // ST_L2
    {{{P::A_RESERVE2, P::A_L2OFF_E, P::A_DECIDE, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L1},
     {{P::A_NEW_O, P::A_RESERVE0_O, P::A_L1ON_O}, P::ST_OVERLAPPED_CAR, -1},
     {{P::A_END}, P::kStay, -1},
     {{P::A_RESERVE2, P::A_L2OFF_E}, P::ST_WAITING_EMPTY_ROAD, -1}},
    // ST_WAITING_EMPTY_ROAD
    {{{P::A_DECIDE, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L1},
     {{P::A_DECIDE, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L1_L2},
     {{P::A_DECIDE, P::A_AS_WAITING_CAR}, P::kStay, P::DT_L2},
     {{P::A_DECIDE}, P::ST_WAITING_CAR, -1}},
    // ST_OVERLAPPED_CAR
    {{{P::A_RESERVE2, P::A_L2OFF_E, P::A_DECIDE, P::A_PROMOTE}, P::ST_L1, -1},
     {{P::A_END}, P::kStay, -1},
     {{P::A_RESERVE2, P::A_RESERVE1_O, P::A_DECIDE, P::A_PROMOTE, P::A_L1OFF_E, P::A_L2ON_E}, P::ST_L2, -1},
     {{P::A_ABORT}, P::ST_WAITING_CAR, -1}},
};
// clang-format on

}  // namespace

CRedLightDetector::CRedLightDetector() : light_(nullptr), index_(-1) {}

CRedLightDetector::~CRedLightDetector()
{
    // AddDetector gave the light a pointer to this object, so the light has to drop it before the
    // object is gone.
    if (light_ != nullptr)
        light_->RemoveDetector(this);
}

int32_t CRedLightDetector::GetRunningCount() { return Slots().running.load(); }

// An index outside 0 to 2, such as the -1 of a configuration copy, counts as no pictures.
int32_t CRedLightDetector::GetPictureCount(int32_t index)
{
    return index >= 0 && index < kMaxRunning ? Slots().pictures[index].load() : 0;
}

void CRedLightDetector::ResetRunning()
{
    RedLightSlots& slots = Slots();
    slots.running.store(0);
    for (std::atomic<int32_t>& count : slots.pictures)
        count.store(0);
}

// A null light leaves the detector unbound: IsLightRed then answers false and
// HandleSpecificFrameInfo does nothing.
void CRedLightDetector::SetTrafficLight(CTrafficLight* light, CRedLightDetector* detector)
{
    if (detector == nullptr)
        return;
    detector->light_ = light;
    if (light != nullptr)
        light->AddDetector(detector);
}

bool CRedLightDetector::Initialize(IDetectorHost* host, const uint8_t* record, size_t size, const char* reserved1,
                                   bool configurationCopy)
{
    // The detector is already bound to its light at this point, so OnTrafficLightChange, which
    // takes the same lock, has to wait until the setup is done.
    aScopedLock lock(lock_);
    // Only running detectors count against the limit; a copy answers queries and gets no frames.
    if (!configurationCopy && GetRunningCount() >= kMaxRunning) {
        aLog::Error("CRedLightDetector::Initialize: %d red-light detectors already run", kMaxRunning);
        return false;
    }
    host_ = host;
    const int32_t unitId = host != nullptr ? host->GetUnitId() : -1;
    // A longer buffer is accepted, but only its first kWireSizeV3 bytes are read.
    if (record == nullptr || size < CRedLightDetectorData::kWireSizeV3 ||
        !data_.FromWire(record, CRedLightDetectorData::kWireSizeV3, unitId)) {
        aLog::Error("CRedLightDetector::Initialize: not a red-light detector record (%d bytes)",
                    static_cast<int32_t>(size));
        return false;
    }
    // The loop regions are worked out first and copied back into data_, because the base
    // Initialize below is given data_.
    CalculateLoopsRegion(data_.GetCoordinates(), data_.GetLength());
    data_.GetFirstLoop().SetRegion(l1_.GetRegion());
    data_.GetSecondLoop().SetRegion(l2_.GetRegion());
    // Emptying the list keeps a repeated Initialize from entering the two loops twice.
    loops_.RemoveAll();
    loops_.AddTail(&l2_);
    loops_.AddTail(&l1_);
    name_ = aString::Format("Dect %d Trf (%d,%d):", data_.GetId(), l1_.GetId(), l2_.GetId());
    CLogicalDetector::Initialize(&data_);
    // A refusal here comes before a running slot is taken, so the failed detector doesn't use up
    // one of the three.
    if (!ParseReserved1(reserved1))
        return false;
    CRealTimeInfoRedLight* info = new CRealTimeInfoRedLight();
    // The start time is cut to whole milliseconds: 1234567 microseconds become 1234000.
    info->SetInfo(unitId, data_.GetId(), data_.GetType(), platform::NowMicroseconds() / 1000 * 1000);
    info->SetVehicleValues(true, -1, -1);
    // The old value is released rather than deleted, since a query may still hold a reference of
    // its own.
    if (currentInfo_ != nullptr)
        currentInfo_->Release();
    currentInfo_ = info;
    // A summary that already exists is kept. A new one takes its first light state from light_,
    // which is why the binding has to come before this call.
    if (data_.GetSummariesPeriod() > 0 && summary_ == nullptr) {
        summary_ = CreateSummary(unitId, data_.GetId(), data_.GetType());
        if (summary_ != nullptr)
            InitializeSummary(summary_);
    }
    if (!configurationCopy) {
        RedLightSlots& slots = Slots();
        // fetch_add returns the count before the increment, so the first detector gets index 0 and
        // the third gets 2. A copy keeps index -1 and doesn't set initialized_.
        index_ = slots.running.fetch_add(1);
        slots.pictures[index_].store(0);
        aLog::Message("%s Loops(%d,%d) TrafficLightId %d UseIOInput %s Initialized", name_.CStr(), l1_.GetId(),
                      l2_.GetId(), data_.GetTrafficLightId(), data_.GetTrafficLightId() < 0 ? "YES" : "NO");
        initialized_ = true;
    }
    return true;
}

void CRedLightDetector::InitializeSummary(CSummary* summary)
{
    CSummaryRedLight* redLight = static_cast<CSummaryRedLight*>(summary);
    if (redLight != nullptr && light_ != nullptr)
        redLight->Update(*light_);
}

// Only the summary learns of the change here. The events in progress are updated later by
// HandleSpecificFrameInfo, while a frame is being handled.
void CRedLightDetector::OnTrafficLightChange(CTrafficLight* light)
{
    aScopedLock lock(lock_);
    if (summary_ != nullptr && light != nullptr)
        static_cast<CSummaryRedLight*>(summary_)->Update(*light);
}

CRealTimeInfo* CRedLightDetector::CreateRTInfo(CDetectorEvent* detectorEvent, int64_t time)
{
    CDetectorPathEvent* event = static_cast<CDetectorPathEvent*>(detectorEvent);
    if (event == nullptr)
        return nullptr;
    // Has to run before the event's speed and length are read below.
    if (data_.GetCalculateMetrics())
        CalculateVehicleValues(event);
    CRealTimeInfoRedLight* info = new CRealTimeInfoRedLight();
    info->SetInfo(host_ != nullptr ? host_->GetUnitId() : -1, data_.GetId(), data_.GetType(), time);
    info->SetVehicleValues(event->IsWrongWay(), event->GetSpeed(), event->GetLength());
    return info;
}

// Kinds 0 and 1 need metrics only when the setting is on; another kind, for example 2, needs them
// even when it is off.
bool CRedLightDetector::RequiresMetrics(int32_t kind) const
{
    return data_.GetCalculateMetrics() || (kind != 0 && kind != 1);
}

// Without a bound light the answer is false, so pictures 0 and 1 are not taken.
bool CRedLightDetector::IsLightRed() const { return light_ != nullptr && light_->IsRed(); }

bool CRedLightDetector::ReadInput(int32_t index) const
{
    // -1 means "not used": never an input index.
    return index >= 0 && host_ != nullptr && host_->GetInput(index);
}

// The event starts with the light's present colour and last change time, or not red and -1 without
// a light. ApplyLightChange refreshes both if the light changes during the passage.
CDetectorPathEvent* CRedLightDetector::NewEvent(const CFrame& frame)
{
    CDetectorRedLightEvent* event = new CDetectorRedLightEvent(this);
    event->SetEngineFlag(frame.GetEngineResult().IsOccupancyComputed());
    event->SetRedLightValues(IsLightRed(), light_ != nullptr ? light_->GetLastChangeTime() : -1);
    return event;
}

// Two vehicles can be on the loops at once, so the current and the overlapped event both get the
// new colour. The caller must have checked that light_ is not null.
void CRedLightDetector::ApplyLightChange()
{
    CDetectorRedLightEvent* events[2] = {static_cast<CDetectorRedLightEvent*>(GetCurrentEvent()),
                                         static_cast<CDetectorRedLightEvent*>(overlappedEvent_)};
    for (CDetectorRedLightEvent* event : events) {
        if (event == nullptr)
            continue;
        event->SetRedLightValues(IsLightRed(), light_->GetLastChangeTime());
        // A vehicle already on the loops when red starts cannot make three pictures.
        if (IsLightRed() && event->GetIncidence()->GetFramesCount() > 0)
            event->GetIncidence()->ReleaseImages();
    }
}

void CRedLightDetector::HandleSpecificFrameInfo(const CFrame& frame)
{
    if (light_ == nullptr)
        return;
    if (light_->IsIO()) {
        CTrafficLightIO* io = static_cast<CTrafficLightIO*>(light_);
        // The detector itself feeds an IO light: it passes in the red and amber inputs on each
        // frame, and touches the events only when Update reports a change.
        if (io->Update(ReadInput(data_.GetRedInput()), ReadInput(data_.GetAmberInput()), frame.GetTime()))
            ApplyLightChange();
        return;
    }
    // Other lights are changed outside this class and carry the id of the frame of their last
    // change; the events are refreshed on that frame and left alone on others.
    if (frame.GetId() != light_->GetLastChangeFrame())
        return;
    if (currentEvent_ != nullptr)
        aLog::Message("CRedLightDetector::HandleSpecificFrameInfo frame:%d red:%d %lld", frame.GetId(),
                      IsLightRed() ? 1 : 0, static_cast<long long>(light_->GetLastChangeTime()));
    ApplyLightChange();
}

// Adds up the pictures still missing from the detectors that hold more than this one. With 0 here
// and 1 and 2 in the others, the sum is 2 + 1 = 3. An equal count isn't ahead, and a full set of
// three adds 0.
int32_t CRedLightDetector::FramesAhead() const
{
    RedLightSlots& slots = Slots();
    const int32_t mine = GetPictureCount(index_);
    const int32_t running = slots.running.load();
    int32_t sum = 0;
    for (int32_t i = 0; i < running && i < kMaxRunning; ++i) {
        const int32_t count = slots.pictures[i].load();
        if (count > mine)
            sum += kPicturesPerIncidence - count;
    }
    return sum;
}

void CRedLightDetector::ReserveFrame(int32_t imageIndex, const CFrame& constFrame, bool overlapped, bool replace)
{
    CDetectorRedLightEvent* event = static_cast<CDetectorRedLightEvent*>(overlapped ? overlappedEvent_ : currentEvent_);
    if (event == nullptr)
        return;
    // Reserving a picture takes a reference to the shared frame; its content is not changed.
    CFrame& frame = const_cast<CFrame&>(constFrame);
    CIncidenceRedLight* incidence = event->GetIncidence();
    const int32_t n = incidence->GetFramesCount();
    // A picture must be the next one in line: index 1 needs exactly one held. A replacement is
    // allowed only for picture 0, while nothing after it has been taken.
    const bool inOrder = replace ? (imageIndex == 0 && (n == 0 || n == 1)) : imageIndex == n;
    // Pictures 0 and 1 need a red light. Picture 2 is taken even if red has ended by then, and
    // HandleIncDecision checks the event's colour afterwards.
    if (imageIndex <= 2 && inOrder && (IsLightRed() || imageIndex >= 2)) {
        // A frame that is already reserved skips the budget check. A new one must leave room for
        // the frames held now and those the detectors ahead still need.
        if (!frame.IsReserved()) {
            const int32_t held = host_ != nullptr ? host_->GetReservedFrameCount() : CFrame::GetReservedCount();
            if (FramesAhead() + held >= CFrame::kMaxReservedFrames) {
                aLog::Message("%s : can't reserve frame too many requests", name_.CStr());
                // The pictures held so far stay. If picture 1 is refused, the count remains 1, so
                // picture 2 arrives out of order and the set is dropped below.
                return;
            }
        }
        if (replace)
            incidence->SetImage(&frame, imageIndex);
        else
            incidence->Enqueue(&frame);
    } else if (n > 0) {
        // A set with a gap can't become an incidence, so its frames are given back.
        incidence->ReleaseImages();
    }
    // Publishes the count of the incidence just handled, current or overlapped, for FramesAhead in
    // the other detectors. A copy has no slot to write.
    if (index_ >= 0 && index_ < kMaxRunning)
        Slots().pictures[index_].store(incidence->GetFramesCount());
}

void CRedLightDetector::HandleIncDecision(CDetectorPathEvent* pathEvent)
{
    // Without a host the product is -1, which matches neither type, so host_ is known to be set
    // after this check.
    const int32_t product = host_ != nullptr ? host_->GetProductType() : -1;
    if (product != kDunmarrowPX && product != kDunmarrowPXPlus)
        return;
    CDetectorRedLightEvent* event = static_cast<CDetectorRedLightEvent*>(pathEvent);
    if (event == nullptr) {
        aLog::Warning("%s HandleIncDecision NULL PATH_EVENT", name_.CStr());
        return;
    }
    if (!AreIncidencesEnabled()) {
        aLog::Message("%s Incidence detection disabled (AreIncidenceEnabled false)", name_.CStr());
        return;
    }
    CIncidenceRedLight* incidence = event->GetIncidence();
    if (incidence->GetFramesCount() != kPicturesPerIncidence)
        return;
    if (incidence->GetFrame(0) == nullptr) {
        aLog::Warning("%s no evaluate event, can't find first image", name_.CStr());
        return;
    }
    // Milliseconds from the event's red time to the first picture: a difference of 2500000
    // microseconds gives 2500.
    int64_t elapsed64 = (incidence->GetFrameTime(0) - event->GetRedTime()) / 1000;
    // The limit is about 24.8 days; a longer gap is held there so that it fits the 32-bit value.
    if (elapsed64 > 2147483647)
        elapsed64 = 2147483647;
    const int32_t elapsed = static_cast<int32_t>(elapsed64);
    aLog::Message("%s RedLight Incidence (elapsedTime:%d Inc.FramesCount:%d)", name_.CStr(), elapsed,
                  incidence->GetFramesCount());
    aLog::Message("%s RedLight Incidence decision (isRed:%s event(%s) elapsed:%d ms)", name_.CStr(),
                  event->IsRed() ? "YES" : "NO", FormatTimeOfDay(event->GetRedTime()).CStr(), elapsed);
    if (!event->IsRed()) {
        aLog::Message("%s RedLight incidence ignored, last image hasn't red light", name_.CStr());
        return;
    }
    // The delay itself still counts as tolerated: with a delay of 500 ms, 500 is ignored and 501
    // goes on.
    if (static_cast<uint32_t>(data_.GetDelayTime()) >= static_cast<uint32_t>(elapsed)) {
        aLog::Message("%s RedLight incidence ignored, previous to DelayTime", name_.CStr());
        return;
    }
    if (host_->IsVideoEnabled() && data_.GetIsVideoEnabled())
        incidence->SetVideo(data_.GetPreVideoTimeMs(), data_.GetPostVideoTimeMs());
    const int32_t amber = light_ != nullptr && light_->GetAmberDuration() > 0 ? light_->GetAmberDuration() : 0;
    // The speed has to be measured before SetValues copies it into the incidence.
    if (data_.GetCalculateMetrics())
        CalculateVehicleValues(event);
    incidence->SetValues(event->GetSpeed(), data_.GetDelayTime(), elapsed, amber);
    aLog::Message("%s RedLight incidence decision, Validate (RedLight Active, delay:%d elapsed:%d amber:%d)",
                  name_.CStr(), data_.GetDelayTime(), elapsed, amber);
    host_->EnqueueIncidence(incidence);
}

// Picks the table entry and ignores an input outside the four columns. In ST_L1_L2, for example,
// DT_L2 selects A_L1OFF_E and A_RESERVE1 and leads to ST_L2. The table ends before ST_LOST, so
// state must be one of the six rows above it.
void CRedLightDetector::Run(int32_t state, const CFrame& frame, int32_t input)
{
    if (input >= 0 && input < kInputCount)
        RunTransition(kRedLightTable[state][input], frame);
}

// Each handler only names its row, so a change of behaviour belongs in the table.
void CRedLightDetector::HandleWaitingCar(const CFrame& f, int32_t i) { Run(ST_WAITING_CAR, f, i); }
void CRedLightDetector::HandleL1(const CFrame& f, int32_t i) { Run(ST_L1, f, i); }
void CRedLightDetector::HandleL1L2(const CFrame& f, int32_t i) { Run(ST_L1_L2, f, i); }
void CRedLightDetector::HandleL2(const CFrame& f, int32_t i) { Run(ST_L2, f, i); }
void CRedLightDetector::HandleOverlappedCar(const CFrame& f, int32_t i) { Run(ST_OVERLAPPED_CAR, f, i); }
void CRedLightDetector::HandleWaitingEmptyRoad(const CFrame& f, int32_t i) { Run(ST_WAITING_EMPTY_ROAD, f, i); }
