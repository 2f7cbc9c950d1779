// CPathDetector: the base of the detectors that follow vehicles over two overlapping loops, L1
// and L2 (speed and red light). Each frame it reduces the two loops to one of four inputs and
// feeds it to a machine of twelve states; the kinds give each state's handler through a table of
// transitions, which RunTransition plays. It also holds the vehicle measurement: the perspective
// values of the Reserved1 text and the speed and length worked out from the loops' samples.
#pragma once

#include <cstdint>

#include "CLogicalDetector.h"
#include "CLoop.h"
#include "aList.h"

class CDetectorPathEvent;
class CFrame;
class CRegion;

class CPathDetector : public CLogicalDetector {
public:
    enum DetectionType : int32_t { DT_L1 = 0, DT_L1_L2 = 1, DT_L2 = 2, DT_NONE = 3 };
    enum State : int32_t {
        ST_WAITING_CAR = 0,
        ST_L1 = 1,
        ST_L1_L2 = 2,
        ST_L2 = 3,
        ST_WAITING_EMPTY_ROAD = 4,
        ST_OVERLAPPED_CAR = 5,
        ST_LOST = 6,
        ST_L2_REVERSE = 7,
        ST_L2_L1_REVERSE = 8,
        ST_L1_REVERSE = 9,
        ST_WAITING_EMPTY_ROAD_REVERSE = 10,
        ST_OVERLAPPED_CAR_REVERSE = 11,
    };
    static constexpr int32_t kStateCount = 12;
    static constexpr int32_t kInputCount = 4;
    // The eleventh length limit, closing the truck class.
    static constexpr int32_t kLastLengthLimit = 500000;

    // The names as the log shows them; "Unknown" for another code.
    static const char* GetStateName(int32_t state);
    static const char* GetDetectionTypeName(int32_t type);
    // The input of a frame from the occupied flags of L1 and L2.
    static int32_t GetDetectionType(bool l1Occupied, bool l2Occupied);

    // Under the detector lock: the kind's hook, L1 and L2 updated, the state's handler with the input.
    void HandleFrame(const CFrame& frame) override;

    // The configured Distance in millimetres.
    virtual int32_t GetDistance() const = 0;
    virtual void HandleSpecificFrameInfo(const CFrame& frame) = 0;
    virtual void HandleWaitingCar(const CFrame& frame, int32_t input) = 0;
    virtual void HandleL1(const CFrame& frame, int32_t input) = 0;
    virtual void HandleL1L2(const CFrame& frame, int32_t input) = 0;
    virtual void HandleL2(const CFrame& frame, int32_t input) = 0;
    virtual void HandleOverlappedCar(const CFrame& frame, int32_t input) = 0;
    virtual void HandleWaitingEmptyRoad(const CFrame& frame, int32_t input) = 0;
    virtual void HandleLost(const CFrame& frame, int32_t input);
    virtual void HandleL2Reverse(const CFrame& frame, int32_t input) = 0;
    virtual void HandleL2L1Reverse(const CFrame& frame, int32_t input) = 0;
    virtual void HandleL1Reverse(const CFrame& frame, int32_t input) = 0;
    virtual void HandleOverlappedCarReverse(const CFrame& frame, int32_t input) = 0;
    virtual void HandleWaitingEmptyRoadReverse(const CFrame& frame, int32_t input) = 0;
    // The decision at the end of a passage; the caller deletes the event afterwards.
    virtual void HandleIncDecision(CDetectorPathEvent* event) = 0;
    // Deletes the overlapped and the current event.
    virtual void Abort();
    // Reserves the frame as picture i of the current (or overlapped) event's incidence.
    virtual void ReserveFrame(int32_t imageIndex, const CFrame& frame, bool overlapped, bool replace) = 0;
    virtual bool RequiresMetrics(int32_t kind) const = 0;

    // Places L1 (rows 42-100 of the region, length scale = length) and L2 (rows 0-58, scale
    // length x 58 / 100, offset length - that), L1 first.
    void CalculateLoopsRegion(const CRegion& region, int32_t length);

    // The ten perspective values of the text "CBH,CFH,CH,VH,TH,CFL,CBL,VMnL,CMxL,VMxL" and the three
    // class lists; false, with "Invalid values Reserved1", unless there are exactly ten values.
    bool ParseReserved1(const char* text);
    // The event's speed (km/h) and length (mm) from the loops' samples.
    void CalculateVehicleValues(CDetectorPathEvent* event);
    // Speed samples (mm/s) from each pair of samples of one loop.
    void CalculateLoopSpeeds(aList<int32_t>& out, const aList<SLoopSample>& samples, bool forward) const;
    // Speed (speedMode) or length samples from pairs of one sample of A and one of B.
    void CalculateCrossLoopValues(aList<int32_t>& out, const aList<SLoopSample>& a, const aList<SLoopSample>& b,
                                  bool speedMode, int32_t speed, int32_t height, int32_t extraLength,
                                  bool forward) const;
    // The length estimate over the three vehicle classes, or -1; error: the estimate's standard error.
    int32_t CalculateLengthVehicleLimits(const aList<SLoopSample>& frontL1, const aList<SLoopSample>& frontL2,
                                         const aList<SLoopSample>& backL1, const aList<SLoopSample>& backL2,
                                         int32_t speed, int32_t& error) const;

    // The transition tables of the kinds are made of these.
    // One step of a transition.
    enum Action : int32_t {
        A_END = 0,
        A_NEW_E,
        A_NEW_O,
        A_L1ON_E,
        A_L2ON_E,
        A_L1OFF_E,
        A_L2OFF_E,
        A_L1ON_O,
        A_L2ON_O,
        A_L2OFF_O,
        A_COMPLETE,          // the kind's completion, its answer ignored
        A_COMPLETE_OR_LOST,  // the kind's completion; when it drops the passage: ST_LOST, no more steps
        A_PROMOTE,
        A_ABORT,
        A_DECIDE,            // HandleIncDecision(E), then E deleted
        A_RESERVE0_IF_FLAG_CLEAR,
        A_RESERVE0_REPLACE_IF_FLAG_SET,
        A_RESERVE1,
        A_RESERVE2,
        A_RESERVE0_O,
        A_RESERVE1_O,
        A_L2ON_FROM_L1ON_E,  // E's L2-on from its L1-on, when its L1-on frame is above 0
        A_LOG_L2_REVERSE_UNEXPECTED,
        A_LOG_LOST_TERMINATE,
        A_AS_WAITING_CAR,    // the ST_WAITING_CAR handler at once with the transition's input
    };
    static constexpr int32_t kStay = -1;
    static constexpr int32_t kMaxActions = 7;
    struct STransition {
        Action actions[kMaxActions];
        int32_t next;     // the new state, or kStay
        int32_t asInput;  // the input of A_AS_WAITING_CAR
    };

    int32_t GetState() const { return state_; }
    int32_t GetPreviousState() const { return previousState_; }
    int32_t GetOverlapLength() const { return overlapLength_; }
    CLoop& GetL1() { return l1_; }
    CLoop& GetL2() { return l2_; }
    CDetectorPathEvent* GetCurrentEvent() const;
    CDetectorPathEvent* GetOverlappedEvent() const { return overlappedEvent_; }
    // The engine loops are L1 then L2.
    void GetEngineLoops(aList<CLoop*>& loops) const override;

    // Perspective values (-1 until parsed) and the class lists.
    int32_t GetPerspective(int32_t index) const { return index >= 0 && index < 10 ? perspective_[index] : -1; }
    const aList<int32_t>& GetHeights() const { return heights_; }
    const aList<int32_t>& GetLengthLimits() const { return lengthLimits_; }
    const aList<int32_t>& GetExtraLengths() const { return extraLengths_; }

protected:
    CPathDetector();
    // Deletes the remaining events.
    ~CPathDetector() override;

    // Plays one transition of the kind's table on this frame.
    void RunTransition(const STransition& transition, const CFrame& frame);
    // A new event of the kind for this frame (owned by the caller).
    virtual CDetectorPathEvent* NewEvent(const CFrame& frame) = 0;
    // Ends the current passage at the time; false when the passage was dropped instead.
    virtual bool CompleteCurrent(int64_t time) = 0;
    // Drops the overlapped event (with a log line) when the machine has let go of it.
    void DropOverlapped(const char* why);
    void SetCurrentEvent(CDetectorPathEvent* event);

    CLoop l2_;
    CLoop l1_;
    CDetectorPathEvent* overlappedEvent_;
    int32_t state_;
    int32_t previousState_;
    int32_t overlapLength_;
    int32_t perspective_[10];
    aList<int32_t> heights_;
    aList<int32_t> lengthLimits_;
    aList<int32_t> extraLengths_;
    // False until the kind's initialisation has completed; frames are then ignored.
    bool initialized_;

private:
    void RunAction(Action action, const STransition& transition, const CFrame& frame, bool& stop);
    void DispatchState(const CFrame& frame, int32_t input);
    // Step 4 of ParseReserved1: the first class's height and extra length.
    void FirstClassValues(double c, double partHeight, double partLength, int32_t dP, int32_t end,
                          int32_t& height, int32_t& extra) const;
    // The four sample lists of a passage (against the way for a wrong-way event).
    void CollectSamples(const CDetectorPathEvent* event, aList<SLoopSample>& frontL1, aList<SLoopSample>& frontL2,
                        aList<SLoopSample>& backL1, aList<SLoopSample>& backL2);
    void CollectSpeedSamples(const aList<SLoopSample>& l1, const aList<SLoopSample>& l2, const char* pairLabel,
                             const char* l1Label, const char* l2Label, bool forward, aList<int32_t>& samples,
                             aString& label) const;
};
