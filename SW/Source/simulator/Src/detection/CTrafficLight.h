// CTrafficLight: a traffic light as the red-light and stopped-car detectors see it: its colour,
// since when it shows it, how long the amber phase before the current red lasted, and the
// red-light detectors bound to it, which it notifies of every change. The kinds take the colour
// from the camera frame (CTrafficLightOptical) or from two digital inputs (CTrafficLightIO).
// Updated and read on the frame processor's thread only; no lock of its own.
#pragma once

#include <cstdint>

#include "CTrafficLightData.h"
#include "ICollectionItem.h"
#include "aList.h"

class CRedLightDetector;
class IDetectorHost;

class CTrafficLight : public CTrafficLightData, public ICollectionItem {
public:
    static constexpr int32_t kColourNone = 0;
    static constexpr int32_t kColourRed = 1;
    static constexpr int32_t kColourGreen = 2;
    static constexpr int32_t kColourAmber = 3;

    // The light's key in the unit's light collection (its StaticId); the record's Id is
    // CTrafficLightData::GetId.
    int32_t GetId() const override { return staticId_; }
    int32_t GetStaticId() const { return staticId_; }
    virtual bool IsIO() const = 0;

    int32_t GetColour() const { return colour_; }
    bool IsRed() const { return colour_ == kColourRed; }
    int64_t GetLastChangeTime() const { return lastChangeTime_; }  // microseconds, -1 before any
    int32_t GetLastChangeFrame() const { return lastChangeFrame_; }  // optical lights; -1 before any
    // While red: the length of the amber phase before this red in ms (0 when red came without one).
    int32_t GetAmberDuration() const { return amberDuration_; }

    // Appends the detector (borrowed) to the bound detectors; a detector released first unbinds
    // itself, a light released first unbinds its detectors.
    void AddDetector(CRedLightDetector* detector);
    void RemoveDetector(CRedLightDetector* detector);
    const aList<CRedLightDetector*>& GetDetectors() const { return detectors_; }

protected:
    CTrafficLight();
    ~CTrafficLight() override;

    // The common first steps of an update: false (nothing changes) when c is the stored colour and
    // a change was already recorded; otherwise records the change time and answers true.
    bool BeginChange(int32_t colour, int64_t time);
    // Notifies the bound detectors in bind order.
    void NotifyDetectors();

    IDetectorHost* host_;
    int32_t staticId_;
    int32_t colour_;
    int64_t lastChangeTime_;
    int32_t lastChangeFrame_;
    int64_t amberStart_;
    int32_t amberDuration_;
    aList<CRedLightDetector*> detectors_;
};
