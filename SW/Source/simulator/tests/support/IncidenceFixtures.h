// Test support for incidences: an imaging host with a real engine over four painted 640 x 480
// camera buffers, frames on those buffers, red-light and stopped-car incidences filled as the
// detectors fill them, and a reader of little-endian fields in datagrams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DSP.h"
#include "EngineFixtures.h"
#include "IFrameBufferOwner.h"
#include "IImagingHost.h"

class CFrame;
class CIncidenceRedLight;
class CIncidenceStoppedCar;
class IDetectorHost;

class IncidenceImagingRig : public IImagingHost, public IFrameBufferOwner {
public:
    IncidenceImagingRig();
    bool IsReady() const { return ready_; }

    DSP* GetEngine() override { return &engine_; }
    COSD* GetOsd() override { return nullptr; }
    int32_t GetCompressionQuality() const override { return 75; }
    void ReleaseBuffer(SFrameBuffer* buffer) override;

    // A frame on camera buffer index (0..3) taken at time (microseconds); the caller releases it.
    CFrame* Frame(int32_t index, int64_t time);

private:
    FakeEngineHost engineHost_;
    DSP engine_;
    bool ready_;
};

// Incidences of detector 21 (red light) or 22 (stopped car) of unit 7 with frames reserved on
// buffers 0, 1, ... taken 76 ms apart from t0, the values set (which gives the id). The caller
// releases the incidence; the frames are the incidence's.
CIncidenceRedLight* MakeRedLightIncidence(IDetectorHost& host, IncidenceImagingRig& rig, int32_t frames, int64_t t0);
CIncidenceStoppedCar* MakeStoppedCarIncidence(IDetectorHost& host, IncidenceImagingRig& rig, int32_t frames,
                                              int64_t t0);

// Little-endian fields of a datagram.
uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at);
uint16_t ReadU16(const std::vector<uint8_t>& bytes, size_t at);

