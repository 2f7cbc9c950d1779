/*
 * Holds one frame's state and owns its cars as heap copies, packed without gaps in the first
 * carCount_ places of cars_. SetCar and CopyFrom fill those places, lookups scan only them, and
 * DeleteCars empties them. IsCarMoving alone looks beyond the frame, asking the owner for the
 * previous one.
 */
#include "CFrameStatus.h"

#include "CSimu.h"
#include "aLog.h"

namespace {

// Indexed by LightColour, so the order has to follow its values 0 to 3.
const char* const kLightColourNames[] = {"Red", "Green", "Amber", "Other"};

}  // namespace

CFrameStatus::CFrameStatus(int32_t index, const CSimu* owner)
    : index_(index), carCount_(0), communicationStatus_(true), lightColour_(LC_NONE), inputs_(),
      cars_(), owner_(owner)
{
}

CFrameStatus::~CFrameStatus() { DeleteCars(); }

void CFrameStatus::DeleteCars()
{
    // Covers all the places, not just the used ones; unused places are null, which delete accepts.
    for (int32_t i = 0; i < kMaxCars; ++i) {
        delete cars_[i];
        cars_[i] = nullptr;
    }
    carCount_ = 0;
}

const char* CFrameStatus::GetLightColourName(int32_t colour)
{
    // Values outside 0 to 3 would index past the table and are named "Other" instead.
    if (colour < LC_RED || colour > LC_NONE)
        return kLightColourNames[LC_NONE];
    return kLightColourNames[colour];
}

void CFrameStatus::Dump() const
{
    aLog::Verbose("FrameId = %d ---------------------------", index_);
    aLog::Verbose("TrafficLightStatus = %s", GetLightColourName(lightColour_));
    aLog::Verbose("CommunicationStatus = %s", communicationStatus_ ? "true" : "false");
    aLog::Verbose("Inputs = %d,%d,%d,%d", inputs_[0], inputs_[1], inputs_[2], inputs_[3]);
    aLog::Verbose("NumCars = %d", carCount_);
    if (carCount_ > 0) {
        const SCarStatus& car = *cars_[0];
        aLog::Verbose("Car[%d]=%d,'%s',%d, %s (%s)", 0, car.id, GetCarTypeName(car.kind), car.position,
                      car.heading ? "F" : "R", car.continued ? "*" : " ");
    }
}

void CFrameStatus::CopyFrom(const CFrameStatus& other)
{
    if (&other == this)
        return;
    // The old cars are freed before their places are overwritten. The self-copy test above is
    // needed because this would delete the source.
    DeleteCars();
    lightColour_ = other.lightColour_;
    communicationStatus_ = other.communicationStatus_;
    // Nonzero becomes 1. Inputs 2 and 3 keep the values they had here.
    inputs_[0] = other.inputs_[0] != 0 ? 1 : 0;
    inputs_[1] = other.inputs_[1] != 0 ? 1 : 0;
    for (int32_t i = 0; i < other.carCount_; ++i)
        cars_[i] = new SCarStatus(*other.cars_[i]);
    carCount_ = other.carCount_;
}

bool CFrameStatus::SetCar(const SCarStatus& car)
{
    // Looked up before the limit is tested, so a full frame still accepts updates of the cars it
    // has.
    SCarStatus* present = FindCar(car.id);
    if (present != nullptr) {
        present->position = car.position;
        present->heading = car.heading;
        present->continued = car.continued;
        return true;
    }
    if (carCount_ >= kMaxCars) {
        aLog::Error("Simulation: Frame %d holds %d cars already, car with id = %d left out.", index_,
                    kMaxCars, car.id);
        return false;
    }
    cars_[carCount_++] = new SCarStatus(car);
    return true;
}

bool CFrameStatus::IsCarMoving(const SCarStatus& car) const
{
    if (index_ == 0)
        return false;
    // Without an owner or a previous frame the car counts as moving. A car at position 40 in
    // frames 4 and 5 is not moving in frame 5; at 40 and then 42 it is.
    const CFrameStatus* previous = owner_ != nullptr ? owner_->GetFrameStatus(index_ - 1) : nullptr;
    const SCarStatus* before = previous != nullptr ? previous->FindCar(car.id) : nullptr;
    return before == nullptr || before->position != car.position;
}

const SCarStatus* CFrameStatus::GetCar(int32_t position) const
{
    // Here position is the place in the list, not the car's position on the lane.
    return position >= 0 && position < carCount_ ? cars_[position] : nullptr;
}

SCarStatus* CFrameStatus::GetCar(int32_t position)
{
    return position >= 0 && position < carCount_ ? cars_[position] : nullptr;
}

const SCarStatus* CFrameStatus::FindCar(int32_t id) const
{
    for (int32_t i = 0; i < carCount_; ++i) {
        if (cars_[i]->id == id)
            return cars_[i];
    }
    return nullptr;
}

SCarStatus* CFrameStatus::FindCar(int32_t id)
{
    for (int32_t i = 0; i < carCount_; ++i) {
        if (cars_[i]->id == id)
            return cars_[i];
    }
    return nullptr;
}

int32_t CFrameStatus::GetInput(int32_t input) const
{
    // An input outside the range reads as 0, the same as one that is off.
    return input >= 0 && input < kInputCount ? inputs_[input] : 0;
}

void CFrameStatus::SetInput(int32_t input, bool state)
{
    if (input >= 0 && input < kInputCount)
        inputs_[input] = state ? 1 : 0;
}
