/*
 * Simulates digital inputs and outputs: input states come from the current frame status and
 * changes go to a handler, while outputs are levels in memory that can be held or pulsed. Each
 * poll passes on at most one change. A pulse has its own actuator, registered under the lock and
 * removed by EndPulse, which signals idle after the last one. Levels, input states, channel bytes
 * and pulse counts share one lock; nested calls take it again, so it has to be recursive. The
 * settings must be read before any level is set, because they decide which level means inactive.
 */
#include "CIO.h"

#include "CFrameStatus.h"
#include "CIOOutputActuator.h"
#include "Config.h"
#include "IFrameStatusSource.h"
#include "IIOManagerEH.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/Clock.h"

namespace {

// Raw channel byte with channels 0 and 1 inactive, as the inputs read at start-up.
constexpr uint8_t kInactiveChannels = 0x63;
// Input numbers the settings accept; only 0 and 1 exist.
constexpr int32_t kHighestAcceptedInput = 3;

// The channel the channel read last reported, shared by every CIO of the process.
std::atomic<int32_t> lastReportedChannel{0};

}  // namespace

CIO::CIO(IFrameStatusSource* frames)
    : frames_(frames), handler_(nullptr), previousChannels_(0), currentChannels_(0), activePulses_(0),
      inputFilterTime_(0), outputType_(OT_NORMAL), defaultInactive_(0), initialized_(false),
      terminating_(false)
{
    for (int32_t i = 0; i < kInputCount; ++i) {
        lastDeactivation_[i] = 0;
        deactivationStamped_[i] = false;
        usedInputs_[i] = false;
        inputStates_[i] = 0;
    }
    for (int32_t i = 0; i < kOutputCount; ++i) {
        pulseCounters_[i] = 0;
        outputLevels_[i] = 0;
    }
    // Idle from the start, so that destruction never waits for pulses that were never started.
    idle_.Set();
}

CIO::~CIO()
{
    // The timer goes first, before the state its polls use is torn down.
    timer_.Terminate();
    {
        aScopedLock hold(lock_);
        // Set under the lock, so a concurrent SetBit has either registered its pulse already and
        // gets it woken below, or sees the flag and is refused.
        terminating_ = true;
        WakePulses(-1);
    }
    // The lock is released before this wait, because EndPulse needs it to count the pulses down;
    // holding it here would block both sides for good.
    idle_.Wait(-1);
    // The last pulse sets idle while it still holds the lock: once the lock is ours again it has
    // left this object for good.
    aScopedLock hold(lock_);
}

bool CIO::Initialize(const char* globalsFile, IIOManagerEH* handler)
{
    // This Config lives only for the call, so whatever is needed later has to be copied into
    // members.
    Config globals(globalsFile != nullptr ? globalsFile : "");
    return Initialize(globals, handler);
}

bool CIO::Initialize(const Config& globals, IIOManagerEH* handler)
{
    aLog::Verbose("IO.Initialize()");
    if (initialized_) {
        aLog::Error("IO: Initialize() refused, already initialized");
        return false;
    }
    handler_ = handler;
    // A wrong setting leaves initialized_ false, so the call can be repeated.
    if (!ReadConfig(globals))
        return false;
    initialized_ = true;
    {
        aScopedLock hold(lock_);
        previousChannels_ = 0;
        currentChannels_ = 0;
        for (int32_t i = 0; i < kInputCount; ++i) {
            lastDeactivation_[i] = 0;
            deactivationStamped_[i] = false;
        }
    }
    SetStartLevels();
    // Polls once on the caller's thread before the timer runs, so the handler can be called from
    // inside Initialize and must be ready by then.
    Timer(0);
    ReadStartChannels();
    if (!timer_.Create(this, 0)) {
        aLog::Error("IO: Can't create the input timer");
        return false;
    }
    timer_.Start(kPollPeriod);
    return true;
}

void CIO::SetStartLevels()
{
    for (int32_t output = 0; output < kOutputCount; ++output) {
        {
            aScopedLock hold(lock_);
            outputLevels_[output] = InactiveLevel();
            pulseCounters_[output] = 0;
            Write(true, output);
        }
        // A duration of -1 starts no pulse, so the output stays active until another call changes
        // it.
        if (defaultInactive_ == 0)
            SetBit(output, -1);
    }
    aScopedLock hold(lock_);
    for (int32_t input = 0; input < kInputCount; ++input)
        inputStates_[input] = 0;
}

// Settles both channels, one per pass. From previous 0 and current 0x63 the two low bits differ.
// If channel 0 was reported last, the first pass takes channel 1 and leaves previous at 2, and the
// second takes channel 0 and leaves 3. Both end in state 0 with their filter times started.
void CIO::ReadStartChannels()
{
    for (int32_t pass = 0; pass < 2; ++pass) {
        SetCurrentChannels(kInactiveChannels);
        int32_t channel = 0;
        uint8_t state = 0;
        GetChannelChanged(channel, state);
    }
}

// ---------------------------------------------------------------------------------------------
// Settings

bool CIO::ReadConfig(const Config& globals)
{
    // These two settings are required. A missing filter time or list of used inputs is tolerated,
    // but a malformed list still fails.
    if (!ReadDefaultValues(globals) || !ReadOutputType(globals))
        return false;
    ReadInputFilterTime(globals);
    return ReadUsedInputs(globals);
}

bool CIO::ReadDefaultValues(const Config& globals)
{
    aString value;
    if (!globals.GetString("IO/DefaultValues", value)) {
        aLog::Error("IO: Missing or wrong configuration parameter (IO/DefaultValues)");
        return false;
    }
    aString word = value.ToUpper();
    if (word.Compare("ACTIVE") == 0) {
        defaultInactive_ = 0;
    } else if (word.Compare("INACTIVE") == 0) {
        defaultInactive_ = 1;
    } else {
        aLog::Error("IO: Wrong configuration parameter (IO/DefaultValues) '%s', allowed ( 'ACTIVE' / 'INACTIVE')",
                    word.CStr());
        return false;
    }
    return true;
}

bool CIO::ReadOutputType(const Config& globals)
{
    aString value;
    if (!globals.GetString("IO/OutputType", value)) {
        aLog::Error("IO: Missing or wrong configuration parameter (IO/OutputType)");
        return false;
    }
    aString word = value.ToUpper();
    if (word.Compare("NORMAL") == 0) {
        outputType_ = OT_NORMAL;
    } else if (word.Compare("INVERSE") == 0) {
        outputType_ = OT_INVERSE;
    } else {
        aLog::Error("IO: Wrong configuration parameter (IO/OutputType) '%s', allowed ( 'NORMAL' / 'INVERSE')",
                    word.CStr());
        return false;
    }
    return true;
}

void CIO::ReadInputFilterTime(const Config& globals)
{
    int32_t filter = 0;
    // The filter is later compared as unsigned, where a negative value would turn into a huge one.
    if (!globals.GetInt("IO/InputFilterTime", filter) || filter < 0)
        filter = 0;
    inputFilterTime_ = filter;
}

bool CIO::ReadUsedInputs(const Config& globals)
{
    aString value;
    if (!globals.GetString("IO/UsedInputs", value)) {
        aLog::Error("IO: Missing or wrong configuration parameter (IO/UsedInputs), assuming \"none\"");
        value = "";
    }
    // Items are separated by ","; blanks around an item are dropped and empty items skipped. The
    // inputs are marked only once the whole value is good.
    bool used[kInputCount] = {false, false};
    // Cuts "0, 1" into "0" and " 1" and trims the second. The item that ends at the NUL is the
    // last, so a value without commas is a single item.
    const char* text = value.CStr();
    for (;;) {
        const char* comma = text;
        while (*comma != '\0' && *comma != ',')
            ++comma;
        aString item(text, static_cast<int32_t>(comma - text));
        item.TrimBoth();
        if (!item.IsEmpty() && !MarkUsedInput(item, value, used))
            return false;
        if (*comma == '\0')
            break;
        text = comma + 1;
    }
    for (int32_t input = 0; input < kInputCount; ++input)
        usedInputs_[input] = used[input];
    aLog::Verbose("IO: Used inputs are(%s)", value.CStr());
    return true;
}

bool CIO::MarkUsedInput(const aString& item, const aString& value, bool* used)
{
    int number = 0;
    if (!item.IsNumber() || !item.ToInt(&number, 10)) {
        aLog::Error("IO: Invalid configuration parameter (IO/UsedInputs=%s)", item.CStr());
        return false;
    }
    if (number < 0 || number > kHighestAcceptedInput) {
        aLog::Error("IO: Wrong parameter IO/UsedInputs '%s' invalid value %d '%s'", value.CStr(), number,
                    value.CStr());
        return false;
    }
    // 2 and 3 are accepted but mark nothing, as the array has no entry for them: "0,3" marks input
    // 0 alone, while "4" fails the whole setting.
    if (number < kInputCount)
        used[number] = true;
    return true;
}

bool CIO::IsInputUsed(int32_t input) const
{
    return input >= 0 && input < kInputCount && usedInputs_[input];
}

// ---------------------------------------------------------------------------------------------
// Inputs

void CIO::Timer(int32_t /*param*/)
{
    int32_t input = 0;
    uint8_t state = 0;
    // PollInputs has released the lock by now, so a slow handler doesn't hold up the outputs and
    // pulses.
    if (PollInputs(input, state))
        ReportChange(input, state);
}

void CIO::ReportChange(int32_t input, uint8_t state)
{
    aLog::Verbose("IO PollChanges %d,%d", input, state);
    // A change of an unused input is still stored and logged; just the handler isn't told.
    if (IsInputUsed(input) && handler_ != nullptr)
        handler_->OnInputChange(input, state);
}

// Returns the first input that differs and stores its new state at once, so the same change isn't
// reported again. If inputs 0 and 1 both turn on between two polls, this one returns 0 and the
// next returns 1.
bool CIO::PollInputs(int32_t& input, uint8_t& state)
{
    const CFrameStatus* status = frames_ != nullptr ? frames_->GetCurrentFrameStatus() : nullptr;
    if (status == nullptr)
        return false;
    aScopedLock hold(lock_);
    for (int32_t i = 0; i < kInputCount; ++i) {
        uint8_t wanted = status->GetInput(i) == 1 ? 1 : 0;
        if (wanted != inputStates_[i]) {
            inputStates_[i] = wanted;
            input = i;
            state = wanted;
            return true;
        }
    }
    return false;
}

void CIO::SetCurrentChannels(uint8_t channels)
{
    aScopedLock hold(lock_);
    currentChannels_ = channels;
}

// Reports at most one channel per call and leaves both arguments alone when it returns false. A
// change within the filter time after the channel's last deactivation is held back, not lost:
// previousChannels_ keeps the old bit, so a later call finds the difference if it lasts. With a
// filter of 50 and a deactivation at tick 1000, a change passes from tick 1051 on.
bool CIO::GetChannelChanged(int32_t& channel, uint8_t& state)
{
    aScopedLock hold(lock_);
    if (previousChannels_ == currentChannels_)
        return false;
    const uint32_t now = platform::TickCount();
    for (int32_t step = 1; step <= 2; ++step) {
        // Begins with the channel after the last one reported, so a busy channel can't starve the
        // other: after 0 the order is 1, 0.
        const int32_t c = (lastReportedChannel.load() + step) % kInputCount;
        const uint8_t bit = static_cast<uint8_t>(1u << c);
        if ((previousChannels_ & bit) == (currentChannels_ & bit))
            continue;
        // Compared by difference, so the filter holds across the tick count's wrap.
        if (deactivationStamped_[c] &&
            static_cast<uint32_t>(now - lastDeactivation_[c]) <= static_cast<uint32_t>(inputFilterTime_))
            continue;
        // The channels are active low, so a cleared bit gives state 1. Turning inactive is what
        // starts the filter time.
        state = (currentChannels_ & bit) == 0 ? 1 : 0;
        if (state == 0) {
            lastDeactivation_[c] = now;
            deactivationStamped_[c] = true;
        }
        // Flips this channel's bit alone, so a change on the other stays pending for the next
        // call.
        previousChannels_ = static_cast<uint8_t>(previousChannels_ ^ bit);
        inputStates_[c] = state;
        lastReportedChannel.store(c);
        channel = c;
        aLog::Verbose("IO.GetChannelChanged(%d,%d)", c, state);
        return true;
    }
    return false;
}

uint8_t CIO::GetInput(int32_t input)
{
    if (input < 0 || input >= kInputCount)
        return 0;
    aScopedLock hold(lock_);
    return inputStates_[input];
}

// Input n is bit n, so input 1 alone gives 2. One lock covers the loop, so the bits belong to the
// same moment.
int32_t CIO::GetInputBits()
{
    aScopedLock hold(lock_);
    int32_t bits = 0;
    for (int32_t i = 0; i < kInputCount; ++i) {
        if (inputStates_[i] != 0)
            bits |= 1 << i;
    }
    return bits;
}

// ---------------------------------------------------------------------------------------------
// Outputs

uint8_t CIO::GetOutput(int32_t output)
{
    if (!IsValidOutput(output))
        return 0;
    aScopedLock hold(lock_);
    return outputLevels_[output];
}

// These are levels, not activity: with INVERSE an inactive output has its bit set.
int32_t CIO::GetOutputBits()
{
    aScopedLock hold(lock_);
    int32_t bits = 0;
    for (int32_t i = 0; i < kOutputCount; ++i) {
        if (outputLevels_[i] != 0)
            bits |= 1 << i;
    }
    return bits;
}

int32_t CIO::GetActivePulseCount()
{
    aScopedLock hold(lock_);
    return activePulses_;
}

// Turns activity into a level: NORMAL stores 1 for active, INVERSE 0. The output number isn't
// checked here, so callers must pass a valid one.
void CIO::Write(bool inactive, int32_t output)
{
    aScopedLock hold(lock_);
    int32_t logged = 0;
    if (outputType_ == OT_NORMAL) {
        outputLevels_[output] = inactive ? 0 : 1;
        logged = inactive ? 1 : 0;
    } else {
        outputLevels_[output] = inactive ? 1 : 0;
        logged = inactive ? 0 : 1;
    }
    // Used for the log line alone, where the flag is the opposite of the stored level. Output 1
    // under NORMAL gives 32 + 2 = 34 when inactive and 32 when active.
    const int32_t value = ((1 << (output + 4)) & 0xFF) + (logged == 1 ? (1 << output) : 0);
    aLog::Verbose("IO.Write(%d,%d)=%d OutputType:%s", output, logged, value,
                  outputType_ == OT_NORMAL ? "normal" : "inverse");
}

bool CIO::SetBit(int32_t output, int32_t duration)
{
    if (!IsValidOutput(output)) {
        aLog::Error("IO: SetBit(%d,%d) refused, no such output", output, duration);
        return false;
    }
    // Held to the end, so the limit check and the registration of the pulse are one step for other
    // threads.
    aScopedLock hold(lock_);
    const bool pulse = duration != -1 && duration != 0;
    if (pulse && (terminating_ || activePulses_ >= kMaxActivePulses)) {
        aLog::Error("IO: SetBit(%d,%d) refused, %d pulses running%s", output, duration, activePulses_,
                    terminating_ ? " and terminating" : "");
        return false;
    }
    aLog::Verbose("IO.SetBit(%d,%d)", output, duration);
    Write(false, output);
    outputLevels_[output] = ActiveLevel();
    if (duration == -1)
        return true;
    if (duration == 0) {
        // Woken pulses switch the output off themselves as they end, so it may still be active on
        // return; with none running it is reset here.
        if (!WakePulses(output))
            ResetBit(output);
        return true;
    }
    return StartPulse(output, duration);
}

bool CIO::StartPulse(int32_t output, int32_t duration)
{
    // The pulse is registered before its thread starts, because EndPulse ignores an actuator that
    // isn't in pulses_. Without the reset of idle_ the destructor wouldn't wait for it.
    CIOOutputActuator* actuator = NewActuator();
    ++pulseCounters_[output];
    ++activePulses_;
    idle_.Reset();
    pulses_[actuator] = actuator;
    if (actuator->Start(output, duration))
        return true;
    // The thread never ran: the pulse ends here, as if it had lasted no time at all.
    aLog::Error("IO: SetBit(%d,%d) can't start the pulse thread", output, duration);
    // Takes the registration back; the output goes inactive unless another pulse still holds it.
    EndPulse(actuator);
    delete actuator;
    return false;
}

// Takes no lock itself, so the caller must hold it while the map is walked. An output of -1 wakes
// the pulses of all outputs. Entries stay in the map until EndPulse removes them.
bool CIO::WakePulses(int32_t output)
{
    bool found = false;
    for (auto it = pulses_.Begin(); it != pulses_.End(); it.Next()) {
        CIOOutputActuator* actuator = it.GetKey();
        if (output == -1 || actuator->GetOutput() == output) {
            actuator->Wake();
            found = true;
        }
    }
    return found;
}

void CIO::EndPulse(CIOOutputActuator* actuator)
{
    aScopedLock hold(lock_);
    // A second call for the same actuator stops here, so the counts can't drop twice.
    if (!pulses_.RemoveKey(actuator))
        return;
    const int32_t output = actuator->GetOutput();
    // With two overlapping pulses the first end lowers 2 to 1 and leaves the output active; the
    // second reaches 0 and writes it inactive. After a ResetBit the counter may already be 0, and
    // then the level is left alone.
    if (IsValidOutput(output) && pulseCounters_[output] > 0) {
        --pulseCounters_[output];
        if (pulseCounters_[output] == 0)
            Write(true, output);
    }
    // Idle is the last thing a pulse touches, and the lock is still held (see the destructor).
    if (--activePulses_ == 0)
        idle_.Set();
}

bool CIO::ResetBit(int32_t output)
{
    if (!IsValidOutput(output)) {
        aLog::Error("IO: ResetBit(%d) refused, no such output", output);
        return false;
    }
    aScopedLock hold(lock_);
    aLog::Verbose("IO.ResetBit(%d)", output);
    Write(true, output);
    outputLevels_[output] = InactiveLevel();
    // Running pulses aren't woken; they stay in pulses_ and activePulses_ until they end, so the
    // destructor still waits for them.
    pulseCounters_[output] = 0;
    return true;
}

// The caller gets a raw pointer; StartPulse deletes it itself only when the thread can't be
// started.
CIOOutputActuator* CIO::NewActuator() { return new CIOOutputActuator(this); }
