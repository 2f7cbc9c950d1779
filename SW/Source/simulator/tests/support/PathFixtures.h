// Test support for the path, red-light and stopped-car detectors: a host that keeps the incidences
// handed to it, version-3 wire records of the three kinds, and a road that feeds a detector frames
// with chosen loop results (L1 at engine position 0, L2 at 1).
#pragma once

#include <cstdint>
#include <vector>

#include "CIncidence.h"
#include "CRegion.h"
#include "DetectionFixtures.h"

class CLogicalDetector;

// Keeps a reference to every incidence enqueued; releases them at the end.
class RecordingHost : public FakeDetectorHost {
public:
    ~RecordingHost() override;
    bool EnqueueIncidence(CIncidence* incidence) override;
    std::vector<CIncidence*> incidences;
};

// The default perspective text the unit passes every path detector.
extern const char* const kDefaultReserved1;

// A region whose L1 (rows 42-100) lies at the top: direction flag set.
CRegion ForwardRegion();
// The same turned upside down: direction flag clear.
CRegion BackwardRegion();

struct PathRecordOptions {
    int32_t id = 21;
    CRegion region = ForwardRegion();
    int32_t summariesPeriod = 0;
    bool calculateMetrics = false;
    int32_t distance = 5000;
    int32_t length = 10000;
    bool areIncidencesEnabled = true;
    bool sendIncidences = true;
    bool sendRealTimeInformation = true;
    int32_t delayTime = 500;
    int32_t trafficLightId = -1;
    int32_t redInput = 0;
    int32_t amberInput = 1;
    bool isVideoEnabled = false;
    int32_t preVideoTimeMs = 3000;
    int32_t postVideoTimeMs = 2000;
    int32_t maxStopTime = 5000;
};
std::vector<uint8_t> SpeedRecord(const PathRecordOptions& options = {});
std::vector<uint8_t> RedLightRecord(const PathRecordOptions& options = {});
std::vector<uint8_t> StoppedCarRecord(const PathRecordOptions& options = {});

// Loop percentages for each input of the path machine.
struct LoopPair {
    int32_t l1;
    int32_t l2;
};
LoopPair ForInput(int32_t input);

// Feeds frames 100 ms apart to a detector and releases each one at once, as the frame processor
// does, so only the pictures reserved by incidences keep frames alive.
class Road {
public:
    Road(CLogicalDetector* detector, int64_t startTime, int64_t stepMicroseconds = 100000);
    ~Road();
    // One frame with these percentages (L2's stationary word as given); returns its id.
    int32_t Feed(int32_t l1, int32_t l2, int32_t l2Stationary = 0);
    int32_t FeedInput(int32_t input, int32_t l2Stationary = 0);
    // Time of the last frame fed.
    int64_t LastTime() const { return time_ - step_; }
    // Time of the next frame.
    int64_t Now() const { return time_; }
    void Skip(int64_t microseconds) { time_ += microseconds; }

private:
    CLogicalDetector* detector_;
    int64_t time_;
    int64_t step_;
};
