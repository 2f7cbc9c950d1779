// CIO: the simulated unit's two digital inputs and six digital outputs. The inputs follow the
// scenario's current frame status, polled every 50 ms on a timer; a change of an input the
// settings mark as used goes to the change handler (the unit). The outputs are switched by the
// output query, for good or as a timed pulse that a CIOOutputActuator thread ends. Outputs drive
// nothing: their levels are stored, logged and reported.
//
// Levels, not the active or inactive meaning, are what GetOutput and GetOutputBits report: with
// the output type NORMAL an active output has level 1, with INVERSE level 0.
//
// Threads: construction, Initialize and destruction on one thread; Timer on the timer thread;
// GetInput from the frame processor; SetBit and the bit sets from the message receiver; EndPulse
// from the pulse threads. Every operation is safe from any thread once Initialize has returned.
#pragma once

#include <atomic>
#include <cstdint>

#include "ITimerEH.h"
#include "aCondition.h"
#include "aCriticalSection.h"
#include "aMap.h"
#include "aString.h"
#include "aTimer.h"

class Config;
class CIOOutputActuator;
class IFrameStatusSource;
class IIOManagerEH;

class CIO : public ITimerEH {
public:
    static constexpr int32_t kInputCount = 2;
    static constexpr int32_t kOutputCount = 6;
    static constexpr int32_t kPollPeriod = 50;  // ms
    // Pulses running at once; a pulse asked for beyond this is refused.
    static constexpr int32_t kMaxActivePulses = 32;

    enum OutputType : int32_t {
        OT_NORMAL = 0,
        OT_INVERSE = 1,
    };

    // frames (borrowed, may be null: the inputs then never change) is read by every poll.
    explicit CIO(IFrameStatusSource* frames = nullptr);
    CIO(const CIO&) = delete;
    CIO& operator=(const CIO&) = delete;
    // Stops the timer, ends every running pulse and waits until their threads have left.
    ~CIO() override;

    // Reads the settings, sets the outputs to their start levels, reads the inputs once and starts
    // the 50 ms poll. handler (borrowed, may be null) hears of changes of used inputs. False, with
    // an Error line, on a bad setting: nothing is set up then and no polling runs.
    bool Initialize(const char* globalsFile, IIOManagerEH* handler);
    bool Initialize(const Config& globals, IIOManagerEH* handler);

    // The 50 ms poll (timer thread).
    void Timer(int32_t param) override;

    // Switches output 0..5 active: duration -1 for good, 0 to end its pulses (or switch it
    // inactive when none runs), any other value as a timed pulse of that many ms (below 0 ends at
    // once). False, with an Error line and nothing changed, for another output, or for a pulse
    // while kMaxActivePulses run or the object is being destroyed, or when its thread cannot start.
    bool SetBit(int32_t output, int32_t duration);
    // Switches output 0..5 inactive; pulses of it still running end without writing. False for
    // another output.
    bool ResetBit(int32_t output);

    // The stored state (0 or 1) of input 0 or 1; 0 for any other index.
    uint8_t GetInput(int32_t input);
    // The level (0 or 1) of output 0..5; 0 for any other index.
    uint8_t GetOutput(int32_t output);
    // Bit i set when input i's state is not 0.
    int32_t GetInputBits();
    // Bit i set when output i's level is not 0.
    int32_t GetOutputBits();

    // One look at the current frame status: the first input (0 before 1) whose state differs from
    // the stored one takes the new state, and is the result. False when nothing changed or there is
    // no frame status.
    bool PollInputs(int32_t& input, uint8_t& state);
    // The debounced read of the raw input channels (bit i = channel i, 1 = inactive): the next
    // channel whose bit changed and that is not inside its filter time after its last deactivation.
    bool GetChannelChanged(int32_t& channel, uint8_t& state);
    // The raw byte the next channel read sees.
    void SetCurrentChannels(uint8_t channels);

    // Called by a pulse's thread when its pulse ends; the actuator leaves the pulse map.
    void EndPulse(CIOOutputActuator* actuator);

    bool IsInputUsed(int32_t input) const;
    int32_t GetOutputType() const { return outputType_; }
    int32_t GetInputFilterTime() const { return inputFilterTime_; }
    bool GetDefaultInactive() const { return defaultInactive_ != 0; }
    int32_t GetActivePulseCount();

protected:
    // Makes the actuator of a new pulse; tests replace it.
    virtual CIOOutputActuator* NewActuator();

private:
    bool ReadConfig(const Config& globals);
    bool ReadDefaultValues(const Config& globals);
    bool ReadOutputType(const Config& globals);
    void ReadInputFilterTime(const Config& globals);
    bool ReadUsedInputs(const Config& globals);
    bool MarkUsedInput(const aString& item, const aString& value, bool* used);

    void SetStartLevels();
    void ReadStartChannels();
    void ReportChange(int32_t input, uint8_t state);
    // Sets the level of an output and logs the write; under the lock.
    void Write(bool inactive, int32_t output);
    uint8_t ActiveLevel() const { return outputType_ == OT_NORMAL ? 1 : 0; }
    uint8_t InactiveLevel() const { return outputType_ == OT_NORMAL ? 0 : 1; }
    bool StartPulse(int32_t output, int32_t duration);
    // Ends every running pulse of output (all outputs for -1): true when one was running.
    bool WakePulses(int32_t output);
    static bool IsValidOutput(int32_t output) { return output >= 0 && output < kOutputCount; }

    IFrameStatusSource* frames_;
    IIOManagerEH* handler_;
    uint8_t previousChannels_;
    uint8_t currentChannels_;
    aTimer timer_;
    aCriticalSection lock_;
    aCondition idle_;
    int32_t activePulses_;
    int32_t inputFilterTime_;
    int32_t pulseCounters_[kOutputCount];
    uint32_t lastDeactivation_[kInputCount];
    bool deactivationStamped_[kInputCount];
    bool usedInputs_[kInputCount];
    uint8_t inputStates_[kInputCount];
    uint8_t outputLevels_[kOutputCount];
    int32_t outputType_;
    int32_t defaultInactive_;
    aMap<CIOOutputActuator*, CIOOutputActuator*> pulses_;  // running pulses, keyed by themselves
    bool initialized_;
    bool terminating_;
};
