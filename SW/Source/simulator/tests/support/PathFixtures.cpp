/*
 * Builds inputs for path detectors and records what they emit. The record builders copy one set of
 * options into a data object and serialise it to bytes, sharing FillBase for the common fields. A
 * Road then drives a detector with synthetic frames, advancing its own time by one step per frame,
 * while RecordingHost keeps the incidences it is given for later inspection.
 */
#include "PathFixtures.h"

#include "CLogicalDetector.h"
#include "CPathDetector.h"
#include "CRedLightDetectorData.h"
#include "CSpeedDetectorData.h"
#include "CStoppedCarDetectorData.h"

const char* const kDefaultReserved1 = "900,1150,1500,2000,3000,1800,650,1000,6000,11000";

RecordingHost::~RecordingHost()
{
    for (CIncidence* incidence : incidences)
        incidence->Release();
}

bool RecordingHost::EnqueueIncidence(CIncidence* incidence)
{
    // This reference belongs to the vector entry and is given back in the destructor, so a test
    // must not release the entries itself.
    incidence->AddRef();
    incidences.push_back(incidence);
    return true;
}

// Both regions span 100 to 500 by 100 to 400; only the corner order differs, and here the corners
// at 400 come first.
CRegion ForwardRegion() { return CRegion(100, 400, 500, 400, 500, 100, 100, 100); }

CRegion BackwardRegion() { return CRegion(100, 100, 500, 100, 500, 400, 100, 400); }

namespace {

void FillBase(CLogicalDetectorData& data, const PathRecordOptions& o)
{
    data.SetId(o.id);
    data.SetCoordinates(o.region);
    data.SetSummariesPeriod(o.summariesPeriod);
    // A period of 0 turns summaries off altogether; any positive period both enables and sends
    // them.
    data.SetAreSummariesEnabled(o.summariesPeriod > 0);
    data.SetSendSummaries(o.summariesPeriod > 0);
    data.SetAreIncidencesEnabled(o.areIncidencesEnabled);
    data.SetSendIncidences(o.sendIncidences);
    data.SetSendRealTimeInformation(o.sendRealTimeInformation);
}

}  // namespace

std::vector<uint8_t> SpeedRecord(const PathRecordOptions& o)
{
    CSpeedDetectorData data;
    FillBase(data, o);
    data.SetCalculateMetrics(o.calculateMetrics);
    data.SetDistance(o.distance);
    data.SetLength(o.length);
    // ToWire writes into existing storage, so the vector must have its full size beforehand.
    std::vector<uint8_t> wire(CSpeedDetectorData::kWireSizeV3);
    data.ToWire(wire.data(), wire.size());
    return wire;
}

std::vector<uint8_t> RedLightRecord(const PathRecordOptions& o)
{
    CRedLightDetectorData data;
    FillBase(data, o);
    data.SetCalculateMetrics(o.calculateMetrics);
    data.SetDistance(o.distance);
    data.SetLength(o.length);
    data.SetDelayTime(o.delayTime);
    data.SetTrafficLightId(o.trafficLightId);
    data.SetRedInput(o.redInput);
    data.SetAmberInput(o.amberInput);
    data.SetIsVideoEnabled(o.isVideoEnabled);
    data.SetPreVideoTimeMs(o.preVideoTimeMs);
    data.SetPostVideoTimeMs(o.postVideoTimeMs);
    std::vector<uint8_t> wire(CRedLightDetectorData::kWireSizeV3);
    data.ToWire(wire.data(), wire.size());
    return wire;
}

std::vector<uint8_t> StoppedCarRecord(const PathRecordOptions& o)
{
    // The metrics, distance, length, delay and amber options have no effect on this record.
    CStoppedCarDetectorData data;
    FillBase(data, o);
    data.SetMaxStopTime(o.maxStopTime);
    data.SetTrafficLightId(o.trafficLightId);
    data.SetRedInput(o.redInput);
    data.SetIsVideoEnabled(o.isVideoEnabled);
    data.SetPreVideoTimeMs(o.preVideoTimeMs);
    data.SetPostVideoTimeMs(o.postVideoTimeMs);
    std::vector<uint8_t> wire(CStoppedCarDetectorData::kWireSizeV3);
    data.ToWire(wire.data(), wire.size());
    return wire;
}

LoopPair ForInput(int32_t input)
{
    switch (input) {
    case CPathDetector::DT_L1: return {50, 0};
    case CPathDetector::DT_L1_L2: return {50, 50};
    case CPathDetector::DT_L2: return {0, 50};
    default: return {0, 0};
    }
}

Road::Road(CLogicalDetector* detector, int64_t startTime, int64_t stepMicroseconds)
    : detector_(detector), time_(startTime), step_(stepMicroseconds)
{
}

Road::~Road() = default;

int32_t Road::Feed(int32_t l1, int32_t l2, int32_t l2Stationary)
{
    CFrame* frame = MakeFrame(time_);
    SetLoop(frame, 0, l1, l1 != 0 ? 2 : 0, l1 != 0 ? 0 : 1);
    // Feed(0, 50, 3) gives L2 the values 50, 0, 3, while a stationary word of 0 gives 50, 2, 0. An
    // empty L2 ignores the word and gets 0, 0, 1.
    SetLoop(frame, 1, l2, l2 != 0 && l2Stationary == 0 ? 2 : 0, l2 != 0 ? l2Stationary : 1);
    detector_->HandleFrame(*frame);
    // The id is read before Release, after which this method no longer holds the frame.
    const int32_t id = frame->GetId();
    frame->Release();
    time_ += step_;
    return id;
}

int32_t Road::FeedInput(int32_t input, int32_t l2Stationary)
{
    const LoopPair p = ForInput(input);
    return Feed(p.l1, p.l2, l2Stationary);
}
