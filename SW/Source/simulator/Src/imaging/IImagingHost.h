// IImagingHost: what the large pictures of incidences need from the unit: its engine, its overlay
// settings and its compression quality. The simulated unit implements it and makes itself the
// process-wide host at start-up; tests use a fake. Read on the incidence task's thread.
#pragma once

#include <cstdint>

class COSD;
class DSP;

class IImagingHost {
public:
    virtual ~IImagingHost() = default;

    // The engine; null when there is none.
    virtual DSP* GetEngine() = 0;
    // The overlay settings; null for a product without an overlay (TenbrookeMR).
    virtual COSD* GetOsd() = 0;
    // "Global/CompressionQuality" (10..90).
    virtual int32_t GetCompressionQuality() const = 0;

    // The process-wide host (borrowed; null until the unit sets it, and again when it goes).
    static void SetCurrent(IImagingHost* host);
    static IImagingHost* GetCurrent();
};
