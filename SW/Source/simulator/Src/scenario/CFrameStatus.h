// CFrameStatus: the simulated world at one frame of the scenario: the cars on the lane, the one
// traffic light's colour, whether the unit communicates and the simulated digital inputs.
// Built once by CSimu and read-only afterwards, so any thread may read it without a lock.
#pragma once

#include <cstdint>

#include "SCarStatus.h"

class CSimu;

class CFrameStatus {
public:
    static constexpr int32_t kMaxCars = 20;
    static constexpr int32_t kInputCount = 4;

    enum LightColour : int32_t {
        LC_RED = 0,
        LC_GREEN = 1,
        LC_AMBER = 2,
        LC_NONE = 3,
    };

    // The owner, when given, is where IsCarMoving finds the frame status of the previous index.
    explicit CFrameStatus(int32_t index, const CSimu* owner = nullptr);
    CFrameStatus(const CFrameStatus&) = delete;
    CFrameStatus& operator=(const CFrameStatus&) = delete;
    virtual ~CFrameStatus();

    // Verbose log lines: the frame's index, light, communication, inputs, car count and first car.
    virtual void Dump() const;

    // Takes the other's cars, light colour, communication status and inputs 0 and 1; the index stays.
    void CopyFrom(const CFrameStatus& other);
    // Replaces position, heading and continued flag of the car with that id (its kind stays), or
    // appends a copy. False, with an Error line, when a new car finds all 20 places taken.
    bool SetCar(const SCarStatus& car);
    // False at index 0; else true unless the previous frame status has the car at the same position.
    bool IsCarMoving(const SCarStatus& car) const;

    int32_t GetIndex() const { return index_; }
    int32_t GetCarCount() const { return carCount_; }
    // Null outside 0..count-1.
    const SCarStatus* GetCar(int32_t position) const;
    SCarStatus* GetCar(int32_t position);
    // The car with that id, or null.
    const SCarStatus* FindCar(int32_t id) const;
    SCarStatus* FindCar(int32_t id);

    bool GetCommunicationStatus() const { return communicationStatus_; }
    void SetCommunicationStatus(bool on) { communicationStatus_ = on; }
    int32_t GetLightColour() const { return lightColour_; }
    void SetLightColour(int32_t colour) { lightColour_ = colour; }
    // 0 or 1; 0 outside 0..3.
    int32_t GetInput(int32_t input) const;
    // Inputs 0 to 3; the state is stored as 0 or 1. Another input is ignored.
    void SetInput(int32_t input, bool state);

    // "Red", "Green", "Amber", "Other".
    static const char* GetLightColourName(int32_t colour);

private:
    void DeleteCars();

    int32_t index_;
    int32_t carCount_;
    bool communicationStatus_;
    int32_t lightColour_;
    uint8_t inputs_[kInputCount];
    SCarStatus* cars_[kMaxCars];
    const CSimu* owner_;
};
