/*
 * Builds incidences that hold frames backed by a simulated engine's camera buffers, and reads
 * fields from datagrams. The rig is both imaging host and owner of the frame buffers, and each
 * frame carries a pointer to it, so it must outlive them. Both makers set the detector, reserve
 * the frames, and then set the video times and values.
 */
#include "IncidenceFixtures.h"

#include "CFrame.h"
#include "CIncidenceRedLight.h"
#include "CIncidenceStoppedCar.h"
#include "SCameraBuffer.h"
#include "SFrameBuffer.h"

IncidenceImagingRig::IncidenceImagingRig() : engineHost_(), engine_(&engineHost_), ready_(false)
{
    // Must precede Initialize so that the engine finds no scenario and works only from the painted
    // buffers.
    engineHost_.SetHasSimu(false);
    ready_ = engine_.Initialize(0);
    // Paints tiles of 32 x 24 pixels, shifted by 40 per buffer, so the pictures can be told apart:
    // the top left tile is 0 in buffer 0 and 40 in buffer 1.
    for (int32_t i = 0; i < FakeEngineHost::kBuffers; ++i)
        engineHost_.Paint(i, [i](int32_t x, int32_t y) { return (x / 32 * 29 + y / 24 * 13 + i * 40) % 256; });
}

void IncidenceImagingRig::ReleaseBuffer(SFrameBuffer* buffer) { delete buffer; }

CFrame* IncidenceImagingRig::Frame(int32_t index, int64_t time)
{
    SFrameBuffer* buffer = new SFrameBuffer();
    buffer->index = index;
    buffer->seconds = time / 1000000;
    buffer->microseconds = time % 1000000;
    return new CFrame(time, this, buffer);
}

namespace {

template <class Incidence>
void ReserveFrames(Incidence* incidence, IncidenceImagingRig& rig, int32_t frames, int64_t t0)
{
    for (int32_t i = 0; i < frames; ++i) {
        // Buffers are reused after four frames: frame 4 is on buffer 0 again, 304 ms after t0.
        CFrame* frame = rig.Frame(i % FakeEngineHost::kBuffers, t0 + i * 76000LL);
        incidence->Enqueue(frame);
        // Drops the reference from creation, which leaves the frame to the incidence.
        frame->Release();
    }
}

}  // namespace

CIncidenceRedLight* MakeRedLightIncidence(IDetectorHost& host, IncidenceImagingRig& rig, int32_t frames, int64_t t0)
{
    CIncidenceRedLight* incidence = new CIncidenceRedLight();
    incidence->SetDetector(&host, 7, 21, 4);
    ReserveFrames(incidence, rig, frames, t0);
    incidence->SetVideo(3000, 2000);
    incidence->SetValues(55, 300, 1200, 3000);
    return incidence;
}

CIncidenceStoppedCar* MakeStoppedCarIncidence(IDetectorHost& host, IncidenceImagingRig& rig, int32_t frames,
                                              int64_t t0)
{
    CIncidenceStoppedCar* incidence = new CIncidenceStoppedCar();
    incidence->SetDetector(&host, 7, 22, 5);
    ReserveFrames(incidence, rig, frames, t0);
    incidence->SetVideo(10000, 5000);
    incidence->SetValues(60000, 75000);
    return incidence;
}

uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint32_t>(ReadU16(bytes, at)) | static_cast<uint32_t>(ReadU16(bytes, at + 2)) << 16;
}

uint16_t ReadU16(const std::vector<uint8_t>& bytes, size_t at)
{
    // A field past the end reads as 0. ReadU32 checks each half separately, so a field cut after
    // two bytes keeps its low half.
    if (at + 2 > bytes.size())
        return 0;
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
