/*
 * Follows one vehicle at a time over two overlapping loops and turns a too long stop into an
 * incidence. HandleFrame drives it under the lock: it refreshes the light, then both loops,
 * reduces their occupancy to one input and gives that to the handler of the current state. An
 * event is created once the vehicle stands still on both loops, collects its pictures in the next
 * states, is judged by HandleIncDecision when the road clears and is deleted by ResetTracking. The
 * light must be set and Initialize must succeed before frames have any effect.
 */
#include "CStoppedCarDetector.h"

#include <atomic>

#include "CDetectorStoppedCarEvent.h"
#include "CFrame.h"
#include "CIncidenceStoppedCar.h"
#include "CPathDetector.h"
#include "CRegion.h"
#include "CTrafficLight.h"
#include "CTrafficLightIO.h"
#include "DetectionMath.h"
#include "IDetectorHost.h"
#include "aLog.h"
#include "aScopedLock.h"

namespace {

// One count for the whole process, shared by the detectors of this class. A function-local static
// is constructed at first use, so it does not depend on the order in which other statics are set
// up.
std::atomic<int32_t>& Running()
{
    static std::atomic<int32_t> running(0);
    return running;
}

// Indexed by the state value, so the order must follow the State enum. A state added there without
// a name here would leave a null pointer at the end of the table.
const char* const kStateNames[CStoppedCarDetector::kStateCount] = {
    "ST_SC_WAITING_CAR", "ST_SC_L1",      "ST_SC_L1_L2",      "ST_SC_STOPPED",           "ST_SC_STOPPED_RED",
    "ST_SC_STOP_EXCEEDED", "ST_SC_LEAVING", "ST_SC_LEAVING_L2", "ST_SC_WAITING_EMPTY_ROAD",
};

// Short names for the path detector's inputs; they must stay compile-time constants because the
// handlers use them as case labels.
const int32_t DT_L1 = CPathDetector::DT_L1;
const int32_t DT_L1_L2 = CPathDetector::DT_L1_L2;
const int32_t DT_L2 = CPathDetector::DT_L2;
const int32_t DT_NONE = CPathDetector::DT_NONE;

// The format must hold exactly eight %d, for the x and y of corners 1 to 4 in that order.
void LogRegion(const char* format, const CRegion& r)
{
    aLog::Message(format, r.GetX1(), r.GetY1(), r.GetX2(), r.GetY2(), r.GetX3(), r.GetY3(), r.GetX4(), r.GetY4());
}

}  // namespace

const char* CStoppedCarDetector::GetStateName(int32_t state)
{
    return state >= 0 && state < kStateCount ? kStateNames[state] : "Unknown";
}

CStoppedCarDetector::CStoppedCarDetector() : light_(nullptr), state_(ST_SC_WAITING_CAR), initialized_(false) {}

// loops_ belongs to the base class but points at the member combined_, which is destroyed before
// the base part. Emptying the list here keeps the base destructor from meeting a dangling pointer.
CStoppedCarDetector::~CStoppedCarDetector()
{
    delete currentEvent_;
    currentEvent_ = nullptr;
    loops_.RemoveAll();
}

int32_t CStoppedCarDetector::GetRunningCount() { return Running().load(); }

void CStoppedCarDetector::ResetRunning() { Running().store(0); }

// The cast holds because CreateEvent, the one place here that stores an event, makes this type.
// Null while no stop is being followed.
CDetectorStoppedCarEvent* CStoppedCarDetector::GetEvent() const
{
    return static_cast<CDetectorStoppedCarEvent*>(currentEvent_);
}

// A false return leaves initialized_ unset and the running count unchanged, so HandleFrame goes on
// ignoring frames even where data and loops were already filled in.
bool CStoppedCarDetector::Initialize(IDetectorHost* host, const uint8_t* record, size_t size, bool configurationCopy)
{
    aScopedLock lock(lock_);
    // Only running detectors count against the limit; a copy answers queries and gets no frames.
    if (!configurationCopy && GetRunningCount() >= kMaxRunning) {
        aLog::Error("CStoppedCarDetector::Initialize: %d stopped-car detectors already run", kMaxRunning);
        return false;
    }
    // Without a host the record is read with unit id -1.
    host_ = host;
    const int32_t unitId = host != nullptr ? host->GetUnitId() : -1;
    // A longer buffer is accepted, but just the first kWireSizeV3 bytes are handed to the parser.
    if (record == nullptr || size < CStoppedCarDetectorData::kWireSizeV3 ||
        !data_.FromWire(record, CStoppedCarDetectorData::kWireSizeV3, unitId)) {
        aLog::Error("CStoppedCarDetector::Initialize: not a stopped-car detector record (%d bytes)",
                    static_cast<int32_t>(size));
        return false;
    }
    // Needs the coordinates just read from the record, and must come before the next statement,
    // which copies the region that L1 gets here.
    CalculateLoopsRegion(data_.GetCoordinates());
    // The record has one loop region: L1's, and nothing past it.
    data_.GetLoop().SetRegion(l1_.GetRegion());
    combined_.Initialize(this, data_.GetCoordinates(), 0, 0);
    loops_.RemoveAll();
    loops_.AddTail(&combined_);
    name_ = aString::Format("Dect %d Trf (%d,%d):", data_.GetId(), l1_.GetId(), l2_.GetId());
    CLogicalDetector::Initialize(&data_);
    // A period of 1 or more asks for summaries, which this kind cannot make, so the whole detector
    // is refused.
    if (data_.GetSummariesPeriod() >= 1) {
        aLog::Error("CStoppedCarDetector::Initialize(): StoppedCarDetector can't create summaries. (value:%d)",
                    data_.GetSummariesPeriod());
        return false;
    }
    // A configuration copy succeeds too, but initialized_ stays false for it and HandleFrame
    // returns at once.
    if (!configurationCopy) {
        Running().fetch_add(1);
        aLog::Message("%s Loops(%d,%d) TrafficLight %d Initialized", name_.CStr(), l1_.GetId(), l2_.GetId(),
                      light_ != nullptr ? light_->GetStaticId() : -1);
        initialized_ = true;
    }
    return true;
}

// Places both loops on a square of 100 units laid over the region: L1 takes rows 13 to 100 and L2
// rows 0 to 87. They share rows 13 to 87, 74 of the 100, so a vehicle standing in the middle
// occupies both.
void CStoppedCarDetector::CalculateLoopsRegion(const CRegion& region)
{
    LogRegion("CStoppedCarDetector::CalculateLoopsRegion REGION:(%d,%d  %d,%d  %d,%d  %d,%d)", region);
    aLog::Message("FIRST  LoopEndPos:%d LoopSize:%d LoopIniPos:%d", 100, 87, 13);
    aLog::Message("SECND  LoopEndPos:%d LoopSize:%d LoopIniPos:%d", 0, 87, 87);
    const SWarpRect square = {0, 0, 100, 100};
    const SWarpRect l1Rows = {0, 13, 100, 100};
    const SWarpRect l2Rows = {0, 0, 100, 87};
    CRegion l1Region, l2Region;
    if (WarpRegion(region, square, l1Rows, l1Region))
        LogRegion("CStoppedCarDetector::CalculateLoopsRegion Warp SubREGION1:(%d,%d  %d,%d  %d,%d  %d,%d)", l1Region);
    if (WarpRegion(region, square, l2Rows, l2Region))
        LogRegion("CStoppedCarDetector::CalculateLoopsRegion Warp SubREGION2:(%d,%d  %d,%d  %d,%d  %d,%d)", l2Region);
    l1_.Initialize(this, l1Region, 0, 0);
    l2_.Initialize(this, l2Region, 0, 0);
}

// The list receives pointers to members: they are valid as long as the detector and must not be
// deleted by the receiver. The const_cast is needed because the method is const while the list
// wants writable loops.
void CStoppedCarDetector::GetEngineLoops(aList<CLoop*>& loops) const
{
    loops.AddTail(const_cast<CLoop*>(&l1_));
    loops.AddTail(const_cast<CLoop*>(&l2_));
}

void CStoppedCarDetector::InitializeSummary(CSummary* /*summary*/)
{
    aLog::Error("CStoppedCarDetector::InitializeSummary(...): summaries are not allowed with this type of detector.");
}

CRealTimeInfo* CStoppedCarDetector::CreateRTInfo(CDetectorEvent* /*event*/, int64_t /*time*/) { return nullptr; }

// A negative index stands for no input and reads as false, as does a detector without a host.
bool CStoppedCarDetector::ReadInput(int32_t index) const
{
    return index >= 0 && host_ != nullptr && host_->GetInput(index);
}

// Without a light this is false, not red. Handlers that let a stop count without a light therefore
// test light_ for null themselves.
bool CStoppedCarDetector::IsRed() const { return light_ != nullptr && light_->IsRed(); }

// The detector feeds the light itself just when the record names no light (negative id) and the
// light is of the IO kind, which is also what makes the cast valid. It runs before the handlers so
// that they judge this frame by its own red signal.
void CStoppedCarDetector::HandleSpecificFrameInfo(const CFrame& frame)
{
    if (light_ != nullptr && data_.GetTrafficLightId() < 0 && light_->IsIO())
        static_cast<CTrafficLightIO*>(light_)->Update(ReadInput(data_.GetRedInput()), false, frame.GetTime());
}

// The order matters: light and loops are brought up to this frame before the input is derived from
// them, and the state handler comes last.
void CStoppedCarDetector::HandleFrame(const CFrame& frame)
{
    aScopedLock lock(lock_);
    if (!initialized_)
        return;
    HandleSpecificFrameInfo(frame);
    l1_.Update(frame);
    l2_.Update(frame);
    combined_.SetOccupied(l1_.IsOccupied() || l2_.IsOccupied());
    // The loops keep updating while incidences are off, but tracking is dropped. If a vehicle
    // covers both loops when they are switched on again, HandleWaitingCar sees it without an entry
    // over L1 and waits for the road to clear.
    if (!AreIncidencesEnabled()) {
        delete currentEvent_;
        currentEvent_ = nullptr;
        state_ = ST_SC_WAITING_CAR;
        return;
    }
    const int32_t input = CPathDetector::GetDetectionType(l1_.IsOccupied(), l2_.IsOccupied());
    const int32_t previous = state_;
    // Checks the state left by the previous frame, before the handler can change it; it logs and
    // corrects nothing.
    CheckEvent();
    Dispatch(frame, input);
    if (state_ != previous)
        aLog::Message("%s HandledFrame %d Occ(%d%d) State(Prev:%s Curr:%s)", name_.CStr(), frame.GetId(),
                      l1_.IsOccupied() ? 1 : 0, l2_.IsOccupied() ? 1 : 0, GetStateName(previous),
                      GetStateName(state_));
}

// One handler runs per frame, so a state set now is first acted on with the next frame. An unknown
// state value falls back to ResetTracking.
void CStoppedCarDetector::Dispatch(const CFrame& frame, int32_t input)
{
    switch (state_) {
    case ST_SC_WAITING_CAR: HandleWaitingCar(frame, input); break;
    case ST_SC_L1: HandleL1(frame, input); break;
    case ST_SC_L1_L2: HandleL1L2(frame, input); break;
    case ST_SC_STOPPED: HandleStopped(frame, input); break;
    case ST_SC_STOPPED_RED: HandleStoppedRed(frame, input); break;
    case ST_SC_STOP_EXCEEDED: HandleStopExceeded(frame, input); break;
    case ST_SC_LEAVING: HandleLeaving(frame, input); break;
    case ST_SC_LEAVING_L2: HandleLeavingL2(frame, input); break;
    case ST_SC_WAITING_EMPTY_ROAD: HandleWaitingEmptyRoad(frame, input); break;
    default: ResetTracking(frame, input); break;
    }
}

// The range test relies on the enum order from ST_SC_STOPPED (3) to ST_SC_LEAVING_L2 (7).
// ST_SC_L1_L2 is in neither group: it has no event on first entry, but keeps one when
// HandleStopped returns to it.
void CStoppedCarDetector::CheckEvent() const
{
    const bool expected = state_ >= ST_SC_STOPPED && state_ <= ST_SC_LEAVING_L2;
    const bool none = state_ == ST_SC_WAITING_CAR || state_ == ST_SC_L1 || state_ == ST_SC_WAITING_EMPTY_ROAD;
    if (expected && currentEvent_ == nullptr)
        aLog::Debug("ASSERT: %s %s without STOPPED_CAR_EVENT", name_.CStr(), GetStateName(state_));
    if (none && currentEvent_ != nullptr)
        aLog::Debug("ASSERT: %s %s with a STOPPED_CAR_EVENT", name_.CStr(), GetStateName(state_));
}

// A vehicle given up while still on a loop must leave before tracking restarts; otherwise its
// remaining passage would be taken for a new arrival.
void CStoppedCarDetector::ResetTracking(const CFrame& /*frame*/, int32_t input)
{
    delete currentEvent_;
    currentEvent_ = nullptr;
    state_ = input == DT_NONE ? ST_SC_WAITING_CAR : ST_SC_WAITING_EMPTY_ROAD;
}

// Replaces any earlier event, so at most one exists. The stop starts at this frame's time.
void CStoppedCarDetector::CreateEvent(const CFrame& frame)
{
    delete currentEvent_;
    CDetectorStoppedCarEvent* event = new CDetectorStoppedCarEvent(this);
    event->SetEngineFlag(frame.GetEngineResult().IsOccupancyComputed());
    event->SetStopStart(frame.GetTime());
    currentEvent_ = event;
}

// Appending demands that index equals the present count, so pictures arrive as 0, 1, 2 without
// gaps: asking for picture 2 with one stored gives false. Replacing leaves the count as it is.
bool CStoppedCarDetector::TakeImage(bool replace, int32_t index, const CFrame& constFrame)
{
    CDetectorStoppedCarEvent* event = GetEvent();
    if (event == nullptr || !AreIncidencesEnabled())
        return false;
    CIncidenceStoppedCar* incidence = event->GetIncidence();
    const int32_t n = incidence->GetFramesCount();
    // Reserving a picture takes a reference to the shared frame; its content is not changed.
    CFrame* frame = const_cast<CFrame*>(&constFrame);
    if (replace && index < n)
        return incidence->SetImage(frame, index);
    if (!replace && index == n)
        return incidence->Enqueue(frame);
    return false;
}

// Must run before ResetTracking, which deletes the event it reads. True means that the decision
// was completed, which includes the case of disabled incidences where nothing is sent.
bool CStoppedCarDetector::HandleIncDecision()
{
    CDetectorStoppedCarEvent* event = GetEvent();
    if (event == nullptr) {
        aLog::Error("%s HandleIncDecision NULL STOPPED_CAR__EVENT", name_.CStr());
        return false;
    }
    if (!AreIncidencesEnabled()) {
        aLog::Message("%s Incidence detection disabled (AreIncidenceEnabled false)", name_.CStr());
        return true;
    }
    if (event->GetTotalStoppedTime() < 0) {
        aLog::Message("%s Is not stopped car violation (invalid totalStoppedTime %d)", name_.CStr(),
                      event->GetTotalStoppedTime());
        return false;
    }
    CIncidenceStoppedCar* incidence = event->GetIncidence();
    // Picture 0 marks the start of the counted stop, 1 and 2 the moment the limit was passed; with
    // fewer the violation cannot be shown.
    if (incidence->GetFramesCount() != 3) {
        aLog::Message("%s Is not stopped car violation (stopped car images %d/3)", name_.CStr(),
                      incidence->GetFramesCount());
        return false;
    }
    // Frame times are in µs and the limit in ms. Pictures 0 and 2 at 10000000 and 75000000 give
    // 65000, which passes a limit of 60000; a stop exactly equal to the limit does not.
    const int64_t stop = (incidence->GetFrameTime(2) - incidence->GetFrameTime(0)) / 1000;
    if (stop <= data_.GetMaxStopTime())
        return false;
    if (host_ != nullptr && host_->IsVideoEnabled() && data_.GetIsVideoEnabled())
        incidence->SetVideo(data_.GetPreVideoTimeMs(), data_.GetPostVideoTimeMs());
    // Video and values are filled in before the incidence is handed to the host.
    incidence->SetValues(data_.GetMaxStopTime(), event->GetTotalStoppedTime());
    aLog::Message("%s Stopped car Incidence, Validate (maxStopTime:%d totalStoppedTime:%d)", name_.CStr(),
                  data_.GetMaxStopTime(), event->GetTotalStoppedTime());
    if (host_ != nullptr)
        host_->EnqueueIncidence(incidence);
    return true;
}

// A vehicle is followed only if it first appears on L1 alone while the light is not red. One
// arriving on red, or first seen on L2 or on both loops, is ignored until the road is empty.
void CStoppedCarDetector::HandleWaitingCar(const CFrame& frame, int32_t input)
{
    if (IsRed()) {
        if (input != DT_NONE)
            ResetTracking(frame, input);
        return;
    }
    if (input == DT_L1)
        state_ = ST_SC_L1;
    else if (input == DT_L1_L2 || input == DT_L2)
        ResetTracking(frame, input);
}

void CStoppedCarDetector::HandleL1(const CFrame& frame, int32_t input)
{
    // On red the machine lets go and does nothing more in this frame.
    if (IsRed()) {
        ResetTracking(frame, input);
        return;
    }
    // L1 alone keeps the state; the vehicle has to reach both loops next, and any other input ends
    // the tracking.
    if (input == DT_L1_L2)
        state_ = ST_SC_L1_L2;
    else if (input == DT_L2 || input == DT_NONE)
        ResetTracking(frame, input);
}

void CStoppedCarDetector::HandleL1L2(const CFrame& frame, int32_t input)
{
    // A vehicle still in this state when red begins is dropped as well; with a light, the stop
    // must have been noticed before.
    if (IsRed() || input != DT_L1_L2) {
        ResetTracking(frame, input);
        return;
    }
    if (!IsStill())
        return;
    // An event is already here when the vehicle stood, moved and stood again before red; its start
    // is moved to the new stop.
    if (currentEvent_ == nullptr)
        CreateEvent(frame);
    else
        GetEvent()->SetStopStart(frame.GetTime());
    // With a light no picture is taken yet: HandleStopped waits for red and takes the first one
    // then.
    if (light_ != nullptr) {
        state_ = ST_SC_STOPPED;
        return;
    }
    // Without a light the stop counts at once and is measured from this first picture.
    if (TakeImage(false, 0, frame))
        state_ = ST_SC_STOPPED_RED;
    else
        ResetTracking(frame, DT_L1_L2);
}

void CStoppedCarDetector::HandleStopped(const CFrame& frame, int32_t input)
{
    if (light_ == nullptr || input != DT_L1_L2) {
        ResetTracking(frame, input);
        return;
    }
    // Moving on before red returns to ST_SC_L1_L2 with the event kept, ready for another stop.
    // Moving on red ends the tracking.
    if (!IsStanding()) {
        if (IsRed())
            ResetTracking(frame, DT_L1_L2);
        else
            state_ = ST_SC_L1_L2;
        return;
    }
    if (!IsRed())
        return;
    // The first frame on red gives picture 0, and its time is the zero point for the limit, so
    // standing before red does not count.
    if (TakeImage(false, 0, frame))
        state_ = ST_SC_STOPPED_RED;
    else
        ResetTracking(frame, DT_L1_L2);
}

// The stop must last without a break: the light leaving red, the vehicle moving or either loop
// clearing discards it. A detector without a light skips the light test.
void CStoppedCarDetector::HandleStoppedRed(const CFrame& frame, int32_t input)
{
    const CDetectorStoppedCarEvent* event = GetEvent();
    const int64_t firstPicture = event != nullptr ? event->GetIncidence()->GetFrameTime(0) : -1;
    // A stop without its first picture cannot be measured.
    if ((light_ != nullptr && !IsRed()) || !IsStanding() || input != DT_L1_L2 || firstPicture < 0) {
        ResetTracking(frame, input);
        return;
    }
    // µs to ms: 5000000 µs after picture 0 gives 5000. The stop must be longer than the limit, not
    // equal to it.
    const uint32_t stoppedMs = static_cast<uint32_t>((frame.GetTime() - firstPicture) / 1000);
    if (stoppedMs <= static_cast<uint32_t>(data_.GetMaxStopTime()))
        return;
    // Both pictures come from this one frame, so the event has its three pictures even if the
    // vehicle leaves at once. HandleStopExceeded later replaces the last one.
    if (TakeImage(false, 1, frame) && TakeImage(false, 2, frame))
        state_ = ST_SC_STOP_EXCEEDED;
    else
        ResetTracking(frame, DT_L1_L2);
}

// The limit is already exceeded; what remains is to fix the end of the stop and see how the
// vehicle leaves. Falling back to L1 alone discards the violation.
void CStoppedCarDetector::HandleStopExceeded(const CFrame& frame, int32_t input)
{
    CDetectorStoppedCarEvent* event = GetEvent();
    switch (input) {
    case DT_L1:
        ResetTracking(frame, DT_L1);
        break;
    case DT_L1_L2:
        // While the stop lasts, picture 2 is renewed in frames where L2's stationary value is
        // exactly 1. Once the vehicle moves or the light is no longer red, the stop time is fixed
        // and leaving begins.
        if (IsStanding() && (light_ == nullptr || IsRed())) {
            if (IsStill())
                TakeImage(true, 2, frame);
            break;
        }
        if (event != nullptr)
            event->SetStopTime(frame.GetTime());
        state_ = ST_SC_LEAVING;
        break;
    case DT_L2:
        if (event != nullptr)
            event->SetStopTime(frame.GetTime());
        state_ = ST_SC_LEAVING_L2;
        break;
    default:
        // Both loops cleared between two frames, so L2 alone was not seen; direction_ then settles
        // whether the passage is judged. The stop time must be set first because HandleIncDecision
        // reads the total.
        if (direction_) {
            if (event != nullptr)
                event->SetStopTime(frame.GetTime());
            HandleIncDecision();
        }
        ResetTracking(frame, DT_NONE);
        break;
    }
}

// The stop time was fixed on entry, so standing again on both loops here adds nothing to it.
void CStoppedCarDetector::HandleLeaving(const CFrame& frame, int32_t input)
{
    switch (input) {
    case DT_L1: ResetTracking(frame, DT_L1); break;
    case DT_L1_L2: break;
    case DT_L2: state_ = ST_SC_LEAVING_L2; break;
    default:
        if (direction_)
            HandleIncDecision();
        ResetTracking(frame, DT_NONE);
        break;
    }
}

// Leaving over L2 and then clearing it is the full exit, so direction_ is not consulted. L1
// becoming occupied again, alone or with L2, drops the violation.
void CStoppedCarDetector::HandleLeavingL2(const CFrame& frame, int32_t input)
{
    if (input == DT_L2)
        return;
    if (input == DT_NONE)
        HandleIncDecision();
    ResetTracking(frame, input);
}

// One frame with both loops empty is enough to accept the next vehicle.
void CStoppedCarDetector::HandleWaitingEmptyRoad(const CFrame& /*frame*/, int32_t input)
{
    if (input == DT_NONE)
        state_ = ST_SC_WAITING_CAR;
}
