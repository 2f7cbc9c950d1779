/*
 * Follows vehicles across two loops by reducing each frame to one input and letting the current
 * state's handler play a transition. A transition is a list of actions on two owned event slots,
 * the current vehicle and the overlapped one behind it, followed by a state change. Frames, events
 * and states are handled under the detector lock that HandleFrame takes. The loops must be laid
 * out by CalculateLoopsRegion before frames can give useful input.
 */
#include "CPathDetector.h"

#include "CDetectorPathEvent.h"
#include "CFrame.h"
#include "CRegion.h"
#include "DetectionMath.h"
#include "aLog.h"
#include "aScopedLock.h"

namespace {

// Indexed by the State value, so the order here must match the enum.
const char* const kStateNames[CPathDetector::kStateCount] = {
    "ST_WAITING_CAR",       "ST_L1",          "ST_L1_L2",           "ST_L2",
    "ST_WAITING_EMPTY_ROAD", "ST_OVERLAPPED_CAR", "ST_LOST",        "ST_L2_REVERSE",
    "ST_L2_L1_REVERSE",     "ST_L1_REVERSE",  "ST_WAITING_EMPTY_ROAD_REVERSE", "ST_OVERLAPPED_CAR_REVERSE",
};

const char* const kDetectionTypeNames[CPathDetector::kInputCount] = {"DT_L1", "DT_L1_L2", "DT_L2", "DT_NONE"};

}  // namespace

const char* CPathDetector::GetStateName(int32_t state)
{
    return state >= 0 && state < kStateCount ? kStateNames[state] : "Unknown";
}

const char* CPathDetector::GetDetectionTypeName(int32_t type)
{
    return type >= 0 && type < kInputCount ? kDetectionTypeNames[type] : "Unknown";
}

// The answer is also the row index into a transition table such as kLost, so the codes must stay 0
// to 3.
int32_t CPathDetector::GetDetectionType(bool l1Occupied, bool l2Occupied)
{
    if (l1Occupied)
        return l2Occupied ? DT_L1_L2 : DT_L1;
    return l2Occupied ? DT_L2 : DT_NONE;
}

CPathDetector::CPathDetector()
    : overlappedEvent_(nullptr), state_(ST_WAITING_CAR), previousState_(ST_WAITING_CAR), overlapLength_(-1),
      initialized_(false)
{
    for (int32_t& value : perspective_)
        value = -1;
}

CPathDetector::~CPathDetector()
{
    delete overlappedEvent_;
    overlappedEvent_ = nullptr;
    delete currentEvent_;
    currentEvent_ = nullptr;
    // The loops are members: the base must not reach them after they are gone.
    loops_.RemoveAll();
}

CDetectorPathEvent* CPathDetector::GetCurrentEvent() const { return static_cast<CDetectorPathEvent*>(currentEvent_); }

// Only stores the pointer; an event already in the slot is not deleted here.
void CPathDetector::SetCurrentEvent(CDetectorPathEvent* event) { currentEvent_ = event; }

void CPathDetector::GetEngineLoops(aList<CLoop*>& loops) const
{
    // The casts are needed because a const method hands out loops that the receiver may change.
    loops.AddTail(const_cast<CLoop*>(&l1_));
    loops.AddTail(const_cast<CLoop*>(&l2_));
}

// For a length of 10000, L1 gets scale 10000 and offset 0, L2 gets scale 5800 and offset 4200, and
// the overlap length is 10000 + 5800 - 10000 = 5800. L2 positions therefore run from 4200 to 10000
// on the same axis as L1.
void CPathDetector::CalculateLoopsRegion(const CRegion& region, int32_t length)
{
    aLog::Message("CPathDetector::CalculateLoopsRegion (length:%d)", length);
    const int32_t first = static_cast<int32_t>(static_cast<int64_t>(length) * 100 / 100);
    const int32_t second = static_cast<int32_t>(static_cast<int64_t>(length) * 58 / 100);
    // 64-bit: a huge configured length must not overflow on the way (the result fits).
    overlapLength_ = static_cast<int32_t>(static_cast<int64_t>(first) + second - length);
    aLog::Message("OverlappedLength:%d=(FirstRegionLength:%d+SecondRegionLength:%d)-length:%d", overlapLength_, first,
                  second, length);
    const SWarpRect square = {0, 0, 100, 100};
    const SWarpRect l1Rows = {0, 42, 100, 100};
    const SWarpRect l2Rows = {0, 0, 100, 58};
    CRegion l1Region, l2Region;
    // A degenerate region leaves the loop empty (logged by the warp).
    if (!WarpRegion(region, square, l1Rows, l1Region))
        l1Region = CRegion();
    if (!WarpRegion(region, square, l2Rows, l2Region))
        l2Region = CRegion();
    // Both loops are initialised even when a warp failed, and L1 goes first, so it draws its id
    // before L2.
    l1_.Initialize(this, l1Region, first, 0);
    l2_.Initialize(this, l2Region, second, length - second);
}

void CPathDetector::HandleFrame(const CFrame& frame)
{
    aScopedLock lock(lock_);
    if (!initialized_)
        return;
    // The hook runs before the loops are updated, so the loop values it can read are still those
    // of the previous frame.
    HandleSpecificFrameInfo(frame);
    l1_.Update(frame);
    l2_.Update(frame);
    const int32_t input = GetDetectionType(l1_.IsOccupied(), l2_.IsOccupied());
    DispatchState(frame, input);
    // A machine that has let go of its vehicles keeps no overlapped one.
    if (state_ == ST_LOST || state_ == ST_WAITING_CAR)
        DropOverlapped("passage lost");
    // Compares the state at the end of successive frames; a state passed through within one frame
    // does not show in this line.
    if (state_ != previousState_) {
        aLog::Message("%s HandledFrame %d Occ(%d%d) State(Prev:%s Curr:%s)", name_.CStr(), frame.GetId(),
                      l1_.IsOccupied() ? 1 : 0, l2_.IsOccupied() ? 1 : 0, GetStateName(previousState_),
                      GetStateName(state_));
        previousState_ = state_;
    }
}

void CPathDetector::DispatchState(const CFrame& frame, int32_t input)
{
    switch (state_) {
    case ST_WAITING_CAR: HandleWaitingCar(frame, input); break;
    case ST_L1: HandleL1(frame, input); break;
    case ST_L1_L2: HandleL1L2(frame, input); break;
    case ST_L2: HandleL2(frame, input); break;
    case ST_WAITING_EMPTY_ROAD: HandleWaitingEmptyRoad(frame, input); break;
    case ST_OVERLAPPED_CAR: HandleOverlappedCar(frame, input); break;
    case ST_LOST: HandleLost(frame, input); break;
    case ST_L2_REVERSE: HandleL2Reverse(frame, input); break;
    case ST_L2_L1_REVERSE: HandleL2L1Reverse(frame, input); break;
    case ST_L1_REVERSE: HandleL1Reverse(frame, input); break;
    case ST_WAITING_EMPTY_ROAD_REVERSE: HandleWaitingEmptyRoadReverse(frame, input); break;
    case ST_OVERLAPPED_CAR_REVERSE: HandleOverlappedCarReverse(frame, input); break;
    default:
        aLog::Error("%s HandleFrame unknown state %d, return to ST_WAITING_CAR", name_.CStr(), state_);
        Abort();
        state_ = ST_WAITING_CAR;
        break;
    }
}

void CPathDetector::HandleLost(const CFrame& frame, int32_t input)
{
    // Rows follow the input order L1, both, L2, none. Only a frame with both loops empty leaves
    // ST_LOST, so the rest of a lost vehicle is not taken for a new one.
    static const STransition kLost[kInputCount] = {
        {{A_END}, kStay, -1},
        {{A_END}, kStay, -1},
        {{A_END}, kStay, -1},
        {{A_LOG_LOST_TERMINATE, A_END}, ST_WAITING_CAR, -1},
    };
    if (input >= 0 && input < kInputCount)
        RunTransition(kLost[input], frame);
}

// Leaves state_ alone; the caller or the transition has to choose the next state.
void CPathDetector::Abort()
{
    aLog::Message("%s ABORT !!!!!", name_.CStr());
    delete overlappedEvent_;
    overlappedEvent_ = nullptr;
    delete currentEvent_;
    currentEvent_ = nullptr;
}

void CPathDetector::DropOverlapped(const char* why)
{
    if (overlappedEvent_ == nullptr)
        return;
    aLog::Message("%s overlapped vehicle dropped (%s)", name_.CStr(), why);
    delete overlappedEvent_;
    overlappedEvent_ = nullptr;
}

// The new state is set after the actions and overrides any state they set. A row using
// A_AS_WAITING_CAR therefore needs kStay to keep what that handler decided. When an action stops
// the row, ST_LOST is already set and next is ignored.
void CPathDetector::RunTransition(const STransition& transition, const CFrame& frame)
{
    bool stop = false;
    for (int32_t i = 0; i < kMaxActions && transition.actions[i] != A_END && !stop; ++i)
        RunAction(transition.actions[i], transition, frame, stop);
    if (!stop && transition.next != kStay)
        state_ = transition.next;
}

void CPathDetector::RunAction(Action action, const STransition& transition, const CFrame& frame, bool& stop)
{
    // Read afresh for each action, so a step after A_NEW_E or A_PROMOTE works on the new current
    // event.
    CDetectorPathEvent* e = GetCurrentEvent();
    switch (action) {
    case A_NEW_E:
        // A new event always replaces what its slot held.
        delete currentEvent_;
        currentEvent_ = NewEvent(frame);
        break;
    case A_NEW_O:
        delete overlappedEvent_;
        overlappedEvent_ = NewEvent(frame);
        break;
    case A_L1ON_E: if (e != nullptr) e->HandleL1On(frame); break;
    case A_L2ON_E: if (e != nullptr) e->HandleL2On(frame); break;
    case A_L1OFF_E: if (e != nullptr) e->HandleL1Off(frame.GetId(), frame.GetTime()); break;
    case A_L2OFF_E: if (e != nullptr) e->HandleL2Off(frame.GetId(), frame.GetTime()); break;
    case A_L1ON_O: if (overlappedEvent_ != nullptr) overlappedEvent_->HandleL1On(frame); break;
    case A_L2ON_O: if (overlappedEvent_ != nullptr) overlappedEvent_->HandleL2On(frame); break;
    case A_L2OFF_O:
        if (overlappedEvent_ != nullptr)
            overlappedEvent_->HandleL2Off(frame.GetId(), frame.GetTime());
        break;
    case A_COMPLETE:
        if (e != nullptr)
            CompleteCurrent(frame.GetTime());
        break;
    case A_COMPLETE_OR_LOST:
        // A dropped passage ends the row, so later steps such as a promotion do not run.
        if (e != nullptr && !CompleteCurrent(frame.GetTime())) {
            state_ = ST_LOST;
            stop = true;
        }
        break;
    case A_PROMOTE:
        // Ownership moves from one slot to the other, and clearing the overlapped slot prevents a
        // double delete. With no overlapped event the current slot ends up null.
        delete currentEvent_;
        currentEvent_ = overlappedEvent_;
        overlappedEvent_ = nullptr;
        break;
    case A_ABORT: Abort(); break;
    case A_DECIDE:
        // Unlike the steps above, this passes the event on without a null check, so an
        // implementation can receive null.
        HandleIncDecision(e);
        delete currentEvent_;
        currentEvent_ = nullptr;
        break;
    // This action and the next test opposite values of the same flag: clear reserves picture 0
    // without replacing, set reserves it with replacement.
    case A_RESERVE0_IF_FLAG_CLEAR:
        if (e != nullptr && !e->GetEngineFlag())
            ReserveFrame(0, frame, false, false);
        break;
    case A_RESERVE0_REPLACE_IF_FLAG_SET:
        if (e != nullptr && e->GetEngineFlag())
            ReserveFrame(0, frame, false, true);
        break;
    case A_RESERVE1: ReserveFrame(1, frame, false, false); break;
    case A_RESERVE2: ReserveFrame(2, frame, false, false); break;
    case A_RESERVE0_O: ReserveFrame(0, frame, true, false); break;
    case A_RESERVE1_O: ReserveFrame(1, frame, true, false); break;
    case A_L2ON_FROM_L1ON_E:
        // L2 takes over L1's moment: an L1-on at frame 120 gives an L2-on at frame 120 with the
        // same time, not the present frame's.
        if (e != nullptr && e->GetL1OnFrame() > 0)
            e->HandleL2On(e->GetL1OnFrame(), e->GetL1OnTime());
        break;
    case A_LOG_L2_REVERSE_UNEXPECTED:
        aLog::Message("%s dt(%s) fr:%d ST_L2_REV  >> Unexpected detectors value state=ST_LOST", name_.CStr(),
                      GetDetectionTypeName(DT_L1), frame.GetId());
        break;
    case A_LOG_LOST_TERMINATE:
        aLog::Message("%s dt(%s) fr:%d ST_LOST Terminate, return to ST_WAITING_CAR", name_.CStr(),
                      GetDetectionTypeName(DT_NONE), frame.GetId());
        break;
    case A_AS_WAITING_CAR:
        // Set before the call because the handler may move the state on at once. It gets the row's
        // asInput, not the input measured for this frame.
        state_ = ST_WAITING_CAR;
        HandleWaitingCar(frame, transition.asInput);
        break;
    case A_END: break;
    }
}
