// CLoop: a virtual detection loop, a quadrilateral of the camera image owned by one detector.
// Every frame the loop turns its entry of the frame's engine result into a sample and keeps the
// latest 100 samples for the vehicle measurement. Loops have no lock: they are updated and read
// under the lock of the detector that owns them.
#pragma once

#include <atomic>
#include <cstdint>

#include "CLoopInfo.h"
#include "CRegion.h"
#include "aList.h"

class CFrame;
class CLogicalDetector;

class CLoop {
public:
    static constexpr int32_t kHistorySize = 100;

    CLoop();
    CLoop(const CLoop&) = delete;
    CLoop& operator=(const CLoop&) = delete;
    // Deletes every sample of the history.
    virtual ~CLoop();

    // Copies the region (coordinates cut to 16 bits), takes the next loop id and logs the loop.
    void Initialize(CLogicalDetector* detector, const CRegion& region, int32_t lengthScale, int32_t offset);
    // Appends the frame's sample to the history and keeps the latest 100.
    void Update(const CFrame& frame);
    // The frame's sample (owned by the caller); updates the loop's latest values.
    virtual CLoopInfo* CreateInfo(const CFrame& frame);
    // A new empty sample of this loop's kind.
    virtual CLoopInfo* NewInfo() const;
    // 0 no change (or fewer than two samples), 1 occupied changed, 2 motion changed, 3 both.
    int32_t GetChange() const;
    // One run of consecutive samples in state (2 front, 3 back) from the history, collected into
    // out; the window is [first, last] (last below 0: the newest sample's frame id), start the frame
    // id to begin at (below 0: the newest sample). Answers the number of samples added.
    int32_t GetPositions(int32_t last, int32_t start, aList<SLoopSample>& out, int32_t state, bool forward,
                         int32_t first) const;

    int32_t GetId() const { return id_; }
    // The loop's place in the engine configuration, -1 when it has none.
    int32_t GetEnginePosition() const { return enginePosition_; }
    void SetEnginePosition(int32_t position) { enginePosition_ = position; }
    int32_t GetLengthScale() const { return lengthScale_; }
    int32_t GetOffset() const { return offset_; }
    bool IsFrontCapture() const { return isFrontCapture_; }
    const CRegion& GetRegion() const { return region_; }
    CLogicalDetector* GetDetector() const { return detector_; }

    bool IsOccupied() const { return occupied_; }
    int32_t GetMotion() const { return motion_; }
    int32_t GetStationary() const { return stationary_; }
    int32_t GetPosition() const { return position_; }
    int32_t GetState() const { return state_; }
    // Samples, oldest first.
    const aList<CLoopInfo*>& GetHistory() const { return history_; }

    // The id the next initialised loop takes; the counter is process-wide and never reset while
    // the unit runs (tests set it).
    static int32_t PeekNextId();
    static void SetNextId(int32_t id);

protected:
    int32_t motion_;
    bool occupied_;
    int32_t stationary_;
    int32_t id_;
    int32_t enginePosition_;
    int32_t lengthScale_;
    int32_t offset_;
    bool isFrontCapture_;
    CRegion region_;
    int32_t position_;
    int32_t state_;
    aList<CLoopInfo*> history_;
    CLogicalDetector* detector_;

private:
    static std::atomic<int32_t> nextId_;
};
