/*
 * Turns each camera frame's engine result into a sample of one detection loop. Update asks the
 * virtual CreateInfo for the sample, which also refreshes the loop's latest values, and stores it
 * in the history that GetChange compares. Initialize has to run first, because positions and
 * partial states depend on its scale, offset and capture side.
 */
#include "CLoop.h"

#include "CFrame.h"
#include "aLog.h"

std::atomic<int32_t> CLoop::nextId_(0);

CLoop::CLoop()
    : motion_(0), occupied_(false), stationary_(0), id_(-1), enginePosition_(-1), lengthScale_(0),
      offset_(0), isFrontCapture_(false), position_(0), state_(0), detector_(nullptr)
{
}

CLoop::~CLoop()
{
    for (CLoopInfo* sample : history_)
        delete sample;
    history_.RemoveAll();
}

int32_t CLoop::PeekNextId() { return nextId_.load(); }

void CLoop::SetNextId(int32_t id) { nextId_.store(id); }

void CLoop::Initialize(CLogicalDetector* detector, const CRegion& region, int32_t lengthScale, int32_t offset)
{
    detector_ = detector;
    region_.SetX1(static_cast<uint16_t>(region.GetX1()));
    region_.SetY1(static_cast<uint16_t>(region.GetY1()));
    region_.SetX2(static_cast<uint16_t>(region.GetX2()));
    region_.SetY2(static_cast<uint16_t>(region.GetY2()));
    region_.SetX3(static_cast<uint16_t>(region.GetX3()));
    region_.SetY3(static_cast<uint16_t>(region.GetY3()));
    region_.SetX4(static_cast<uint16_t>(region.GetX4()));
    region_.SetY4(static_cast<uint16_t>(region.GetY4()));
    lengthScale_ = lengthScale;
    offset_ = offset;
    id_ = nextId_.fetch_add(1);
    // Taken from the stored 16-bit coordinates: corner Y values of 400, 400, 100, 100 give 100 <
    // 400, so front capture.
    isFrontCapture_ = (region_.GetY3() + region_.GetY4()) / 2 < (region_.GetY1() + region_.GetY2()) / 2;
    aLog::Message("Loop %d (%d,%d,%d,%d,%d,%d,%d,%d) IsFrontCapture:%s Initialized", id_, region_.GetX1(),
                  region_.GetY1(), region_.GetX2(), region_.GetY2(), region_.GetX3(), region_.GetY3(),
                  region_.GetX4(), region_.GetY4(), isFrontCapture_ ? "YES" : "NO");
}

void CLoop::Update(const CFrame& frame)
{
    // The history owns the sample from here on, so whatever is trimmed below has to be deleted as
    // well as removed.
    history_.AddTail(CreateInfo(frame));
    while (history_.GetCount() > kHistorySize)
        delete history_.RemoveHead();
}

CLoopInfo* CLoop::CreateInfo(const CFrame& frame)
{
    const SEngineResult& result = frame.GetEngineResult();
    // A loop without a place in the engine (or beyond its 15 entries) reads as empty.
    const SEngineLoopResult* entry = result.GetLoop(enginePosition_);
    const int32_t p = entry != nullptr ? entry->percentage : 0;
    // 0 and 100 are settled first. For a partial cover the sign picks the edge only when the
    // result says occupancy was computed; otherwise the capture side does.
    if (p == 0)
        state_ = 0;
    else if (p == 100)
        state_ = 1;
    else if (result.IsOccupancyComputed())
        state_ = p > 0 ? 2 : 3;
    else
        state_ = isFrontCapture_ ? 2 : 3;
    // A negative percentage counts from the other end: -30 becomes 70, and with scale 5800 and
    // offset 4200 the position is 4060 + 4200 = 8260.
    const int64_t covered = p < 0 ? p + 100 : p;
    position_ = static_cast<int32_t>(covered * lengthScale_ / 100 + offset_);
    occupied_ = state_ != 0;
    motion_ = entry != nullptr ? entry->movement : 0;
    stationary_ = entry != nullptr ? entry->stationary : 1;

    // The virtual call lets a derived loop get its own sample class filled here.
    CLoopInfo* sample = NewInfo();
    sample->frameId = frame.GetId();
    sample->time = frame.GetTime();
    sample->motion = motion_;
    sample->position = position_;
    sample->state = state_;
    sample->occupied = occupied_;
    return sample;
}

CLoopInfo* CLoop::NewInfo() const { return new CLoopInfo(); }

int32_t CLoop::GetChange() const
{
    const aListNode<CLoopInfo*>* newest = history_.GetTailPosition();
    if (newest == nullptr || newest->GetPrev() == nullptr)
        return 0;
    const CLoopInfo* current = newest->GetValue();
    const CLoopInfo* previous = newest->GetPrev()->GetValue();
    const bool occupiedChanged = current->occupied != previous->occupied;
    // Only the step between zero and non-zero counts, so motion going from 3 to 7 is no change.
    const bool motionChanged = (current->motion != 0) != (previous->motion != 0);
    return (occupiedChanged ? 1 : 0) + (motionChanged ? 2 : 0);
}
