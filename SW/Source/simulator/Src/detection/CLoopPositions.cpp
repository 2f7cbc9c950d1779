// CLoop::GetPositions: the run of samples of one edge of a vehicle (front or back) inside a window.
#include <vector>

#include "CLoop.h"
#include "aLog.h"

namespace {

struct PositionWalk {
    std::vector<const CLoopInfo*> samples;  // oldest first
    int32_t first;
    int32_t last;
    int32_t loopId;

    int32_t Count() const { return static_cast<int32_t>(samples.size()); }
    bool Inside(int32_t i) const { return i >= 0 && i < Count(); }
    // An occupied sample outside [first, last] belongs to another vehicle.
    bool OutOfWindow(int32_t i) const
    {
        const CLoopInfo* s = samples[i];
        if (!s->occupied || (s->frameId >= first && s->frameId <= last))
            return false;
        aLog::Debug("CLoop::IsOccupiedOutsideLimits Dt:%d IS_OCCUPIED (idFirst:%d, idLast:%d, idCurrentFrame:%d)",
                    loopId, first, last, s->frameId);
        return true;
    }
    // Step 2: from a sample in state, walk in direction while the run stays in state and inside the
    // window; the run's far end.
    int32_t FarEndOfRun(int32_t from, int32_t direction, int32_t state) const
    {
        int32_t end = from;
        for (int32_t i = from + direction; Inside(i) && samples[i]->state == state && !OutOfWindow(i); i += direction)
            end = i;
        return end;
    }
};

}  // namespace

int32_t CLoop::GetPositions(int32_t last, int32_t start, aList<SLoopSample>& out, int32_t state, bool forward,
                            int32_t first) const
{
    PositionWalk walk;
    for (const CLoopInfo* sample : history_)
        walk.samples.push_back(sample);
    if (walk.samples.empty())
        return 0;
    walk.first = first;
    walk.last = last < 0 ? walk.samples.back()->frameId : last;
    walk.loopId = id_;
    const bool front = state == 2;
    // R: the direction of the run from the start; samples are collected the other way.
    const int32_t run = (front == forward) ? 1 : -1;
    const int32_t collect = -run;

    // Step 1: the start sample.
    int32_t startIndex = walk.Count() - 1;
    if (start >= 0) {
        while (startIndex >= 0 && walk.samples[startIndex]->frameId != start)
            --startIndex;
        if (startIndex < 0) {
            aLog::Message("GetPositions, Detector %d , not found info from frame %d", id_, start);
            return 0;
        }
    }

    const int32_t startState = walk.samples[startIndex]->state;
    int32_t farEnd = -1;
    if (startState == state) {
        farEnd = walk.FarEndOfRun(startIndex, run, state);
    } else if (startState == 0 || (startState == 2 && state == 3 && forward)) {
        // Step 3: past empty samples (and front samples for a back run) to the run.
        const bool skipFront = startState == 2;
        int32_t i = startIndex + run;
        for (; walk.Inside(i); i += run) {
            const int32_t s = walk.samples[i]->state;
            if (s == 0)
                continue;
            if (walk.OutOfWindow(i))
                return 0;
            if (s == 2 && skipFront)
                continue;
            break;
        }
        if (!walk.Inside(i) || walk.samples[i]->state != state)
            return 0;
        farEnd = walk.FarEndOfRun(i, run, state);
    } else {
        // Step 4: the run lies the other way; a sample of another vehicle met first ends the search
        // with nothing (it is not this vehicle's run).
        if (state == 3 && !forward && startState == 2)
            return 0;
        int32_t i = startIndex + collect;
        for (; walk.Inside(i); i += collect) {
            if (walk.OutOfWindow(i))
                return 0;
            if (walk.samples[i]->state == state)
                break;
        }
        if (!walk.Inside(i))
            return 0;
        farEnd = i;
    }

    // Step 5: from the far end, the samples in state, walking the collect direction.
    int32_t added = 0;
    for (int32_t i = farEnd; walk.Inside(i) && walk.samples[i]->state == state; i += collect) {
        out.AddTail(*walk.samples[i]);
        ++added;
    }
    return added;
}
