// CIOOutputActuator: the thread of one timed output pulse. CIO makes one per pulse; the thread
// waits out the pulse (or until woken), hands the end to its CIO and deletes itself.
#pragma once

#include <cstdint>

#include "aCondition.h"
#include "aThread.h"

class CIO;

class CIOOutputActuator : public aThread {
public:
    explicit CIOOutputActuator(CIO* owner);
    ~CIOOutputActuator() override;

    // Called by CIO under its lock: stores the output, the duration (ms) and the start tick and
    // starts the detached thread at priority level 0. False when the thread cannot be created; the
    // object is then still the caller's. Once started the object belongs to its thread.
    bool Start(int32_t output, int32_t duration);
    // Ends the pulse at once. Called by CIO under its lock, while the pulse is in its pulse map.
    void Wake() { wake_.Set(); }

    int32_t GetOutput() const { return output_; }
    int32_t GetDuration() const { return duration_; }

protected:
    void Body() override;
    // Creates the thread; tests replace it to see a failed creation.
    virtual bool StartThread();

private:
    // Milliseconds still to wait, from the tick difference (valid across the tick's wrap).
    int64_t Remaining() const;

    int32_t duration_;
    CIO* owner_;
    int32_t output_;
    uint32_t startTime_;
    aCondition wake_;
};
