// CSimu: the scenario of the simulated unit. Reads the scenario file once ("Simulation.ini") and
// turns its timed lines into a list of frame statuses, thirteen per scenario second, which the
// camera plays in a loop. Also carries the run-time switches other tasks read: the pause flag,
// the zoom request and the speed factor.
//
// The list is built before any task starts and never changes until Terminate, so frame statuses
// are read without a lock; the flags are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "CFrameStatus.h"
#include "SSimuEvent.h"
#include "aList.h"
#include "aMap.h"
#include "aString.h"

class aTextFile;
class ISimuSnapshotEH;
class ISimuSnapshotSource;

class CSimu {
public:
    static constexpr int32_t kFramesPerSecond = 13;
    // Longest scenario accepted, in milliseconds (one hour: 46,800 frame statuses).
    static constexpr int64_t kMaxScenarioTime = 3600000;
    // Car positions accepted, in 1/25,000 of the image height (40 image heights either way).
    static constexpr int32_t kMaxCarPosition = 1000000;
    static constexpr int32_t kMinCarPosition = -1000000;
    // A zoom request lasts while the current second exceeds its stamp by at most this.
    static constexpr int64_t kZoomRequestSeconds = 2;

    CSimu();
    CSimu(const CSimu&) = delete;
    CSimu& operator=(const CSimu&) = delete;
    ~CSimu();

    // The process-wide scenario file path, set once by the program entry before the unit starts.
    static void SetSimulationFile(const aString& path);
    static aString GetSimulationFile();

    // Checks and reads the scenario file and builds the frame statuses; false (logged) on any
    // fault of the file, with no frame status kept.
    bool Initialize();
    // The validation pass: car ids, their kinds and that each car has two lines at least.
    bool CheckSimulation();
    // Deletes every frame status.
    void Terminate();

    // Null when the index is negative or not below the count.
    const CFrameStatus* GetFrameStatus(int32_t index) const;
    int32_t GetFrameStatusCount() const { return static_cast<int32_t>(index_.size()); }
    // False only when the frame status at that index (the camera's current one) exists and has
    // communication switched off; the message sender then sends nothing.
    bool IsCommunicationOn(int32_t frameIndex) const;

    bool IsPaused() const { return pause_.load(); }
    void SetPause(bool pause) { pause_.store(pause); }

    // Sets the zoom-request flag and stamps the current second.
    void SetZoomRequest(bool request);
    bool GetZoomRequest() const { return zoomRequest_.load(); }
    // Clears the zoom request once the current second exceeds its stamp by more than 2.
    void CheckZoomRequest();
    int64_t GetZoomStamp() const { return zoomStamp_.load(); }

    double GetSpeedFactor() const { return speedFactor_; }

    // Both or neither; the caller keeps them alive while installed. The unit installs none.
    void SetSnapshotSink(ISimuSnapshotEH* sink, ISimuSnapshotSource* source);
    // Hands a new snapshot, with one reference, to the sink; nothing without one.
    void SendSnapshot();

private:
    struct SeenCar {
        aString keyword;
        int32_t lines = 0;
    };

    bool CheckLine(const aString& line, int32_t lineIndex, aMap<int32_t, SeenCar>& seen);
    bool ReadEvents(const aTextFile& file, std::vector<SSimuEvent>& events);
    // 1 event made, 0 line skipped, -1 refused (logged).
    int ReadEvent(const aString& line, int32_t lineIndex, int64_t& runningTime, SSimuEvent& event);
    bool CheckEventTime(int64_t delay, int64_t runningTime, int32_t lineIndex, const aString& line);
    void BuildFrameStatuses(const std::vector<SSimuEvent>& events);
    void ApplyEvent(SSimuEvent& event, int32_t frameIndex, CFrameStatus& status);
    void AddVehicleKeyframe(SSimuEvent& event, int32_t frameIndex, CFrameStatus& status);
    void Interpolate(SSimuEvent& event, int32_t previousIndex, int32_t frameIndex);
    void AddFrameStatus(CFrameStatus* status);

    std::atomic<int64_t> zoomStamp_;
    const double speedFactor_;
    std::atomic<bool> pause_;
    std::atomic<bool> zoomRequest_;
    ISimuSnapshotEH* snapshotSink_;
    ISimuSnapshotSource* snapshotSource_;
    aList<CFrameStatus*> frameStatuses_;   // owned
    std::vector<CFrameStatus*> index_;     // the same frame statuses, by index
    aMap<int32_t, int32_t> keyframes_;     // car id -> index of its latest keyframe, while building
};
