/*
 * Builds the whole playback in advance, so that playing a scenario is only a matter of reading a
 * list by index. Initialize drives it: CheckSimulation validates the cars, ReadEvents parses a
 * second load of the file into events in time order, and BuildFrameStatuses replays those events
 * second by second. The frames between two lines of a car are filled in backwards, once the later
 * line is reached. GetFrameStatus and IsCommunicationOn read the finished list; the zoom, pause
 * and snapshot calls work apart from it.
 */
#include "CSimu.h"

#include <climits>
#include <mutex>

#include "CSimuSnapshot.h"
#include "ISimuSnapshotEH.h"
#include "ISimuSnapshotSource.h"
#include "aLog.h"
#include "aTextFile.h"
#include "platform/Clock.h"

namespace {

constexpr int32_t kMillisecondsPerSecond = 1000;
// Lies outside the CarType values 0 to 5, so CheckLine can tell a car line by carKind alone.
constexpr int32_t kNotCar = -1;

// The scenario's keywords; car keywords carry their car kind.
struct KeywordEntry {
    const char* keyword;
    int32_t eventKind;
    int32_t carKind;
};

const KeywordEntry kKeywords[] = {
    {"CAR1", SSimuEvent::SE_CAR, CT_CAR_1},
    {"CAR2", SSimuEvent::SE_CAR, CT_CAR_2},
    {"VAN1", SSimuEvent::SE_CAR, CT_VAN_1},
    {"VAN2", SSimuEvent::SE_CAR, CT_VAN_2},
    {"TRUCK1", SSimuEvent::SE_CAR, CT_TRUCK_1},
    {"TRUCK2", SSimuEvent::SE_CAR, CT_TRUCK_2},
    {"TRAFFICLIGHT", SSimuEvent::SE_TRAFFICLIGHT, kNotCar},
    {"STATUS", SSimuEvent::SE_STATUS, kNotCar},
    {"INPUT", SSimuEvent::SE_INPUT, kNotCar},
};

struct LightEntry {
    const char* word;
    int32_t colour;
};

const LightEntry kLights[] = {
    {"RED", CFrameStatus::LC_RED},
    {"AMBER", CFrameStatus::LC_AMBER},
    {"GREEN", CFrameStatus::LC_GREEN},
    {"NONE", CFrameStatus::LC_NONE},
};

const KeywordEntry* FindKeyword(const aString& keyword)
{
    for (const KeywordEntry& entry : kKeywords) {
        if (keyword == entry.keyword)
            return &entry;
    }
    return nullptr;
}

// The non-empty comma-separated fields, each without white space on its left.
std::vector<aString> SplitFields(const aString& text)
{
    std::vector<aString> fields;
    aStringTokenizer tokenizer(text.CStr(), ",");
    while (tokenizer.HasMore()) {
        aString field = tokenizer.Next();
        field.Trim(false);
        fields.push_back(field);
    }
    return fields;
}

// A missing field reads as "".
aString Field(const std::vector<aString>& fields, size_t position)
{
    // Spares the callers a bounds check: a car line without a position gets "" here, which
    // ReadNumber turns into 0.
    return position < fields.size() ? fields[position] : aString();
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Decimal integer read the way atoi reads it (leading digits only, 0 for no number), but held to
// the 32-bit range instead of overflowing.
int32_t ReadNumber(const aString& field)
{
    const char* text = field.CStr();
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // The cap sits one above INT32_MAX so that -2147483648 still comes out exact. It is
        // applied at each digit, so a long run of digits cannot overflow the 64-bit value either.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// The keyword field trimmed on both sides and upper-cased.
aString ReadKeyword(const std::vector<aString>& fields)
{
    aString keyword = Field(fields, 1);
    keyword.TrimBoth();
    return keyword.ToUpper();
}

bool IsComment(const aString& line)
{
    const char first = line.CStr()[0];
    return first == '#' || first == '/';
}

std::mutex& SimulationFileLock()
{
    // Allocated once and never deleted, as is the path below, so both can still be used while
    // other static objects are destroyed at exit.
    static std::mutex* lock = new std::mutex();
    return *lock;
}

aString& SimulationFile()
{
    static aString* path = new aString();
    return *path;
}

}  // namespace

CSimu::CSimu()
    : zoomStamp_(0), speedFactor_(1.0), pause_(false), zoomRequest_(false), snapshotSink_(nullptr),
      snapshotSource_(nullptr)
{
}

CSimu::~CSimu() { Terminate(); }

void CSimu::SetSimulationFile(const aString& path)
{
    std::lock_guard<std::mutex> hold(SimulationFileLock());
    SimulationFile() = path;
}

aString CSimu::GetSimulationFile()
{
    std::lock_guard<std::mutex> hold(SimulationFileLock());
    return SimulationFile();
}

// Fills seen from all lines first, then looks for cars left with one line: a single keyframe gives
// Interpolate no second point to move the car to.
bool CSimu::CheckSimulation()
{
    const aString path = GetSimulationFile();
    aTextFile file;
    if (!file.Load(path)) {
        aLog::Error("Simulation: Initialize Not found '%s'", path.CStr());
        return false;
    }
    aMap<int32_t, SeenCar> seen;
    for (int32_t i = 0; i < file.GetCount(); ++i) {
        if (!CheckLine(file.GetLine(i), i, seen))
            return false;
    }
    for (aMap<int32_t, SeenCar>::Iterator car = seen.Begin(); !car.IsEnd(); car.Next()) {
        if (car.GetValue().lines == 1) {
            aLog::Error("Simulation: Car with id = %d not initialized correctly.", car.GetKey());
            return false;
        }
    }
    return true;
}

bool CSimu::CheckLine(const aString& line, int32_t lineIndex, aMap<int32_t, SeenCar>& seen)
{
    if (line.GetLength() <= 3 || IsComment(line))
        return true;
    aString text = line;
    text.Trim(false);
    const std::vector<aString> fields = SplitFields(text);
    const aString keyword = ReadKeyword(fields);
    const KeywordEntry* entry = FindKeyword(keyword);
    // Logged only: ReadEvent meets the same line again and decides whether to refuse it or to skip
    // it as too short.
    if (entry == nullptr) {
        aLog::Error("Simulation: No valid line:%d strType:%s '%s'.", lineIndex, keyword.CStr(), line.CStr());
        return true;
    }
    if (entry->carKind == kNotCar)
        return true;
    const int32_t id = ReadNumber(Field(fields, 2));
    aMap<int32_t, SeenCar>::Iterator found = seen.Find(id);
    if (!found.IsEnd()) {
        SeenCar& car = found.GetValueRef();
        if (car.keyword != keyword) {
            aLog::Error("Simulation: Car with id = %d has a different type (file line:%d) '%s'.", id, lineIndex,
                        line.CStr());
            return false;
        }
        car.lines = 2;
        return true;
    }
    // Tested before seen[id] adds an entry, so the map never grows beyond kMaxCars. Further lines
    // of a known id have returned above and do not count.
    if (seen.GetCount() >= CFrameStatus::kMaxCars) {
        aLog::Error("Simulation: Car with id = %d is one car too many, at most %d (file line:%d) '%s'.", id,
                    CFrameStatus::kMaxCars, lineIndex, line.CStr());
        return false;
    }
    SeenCar& car = seen[id];
    car.keyword = keyword;
    car.lines = 1;
    return true;
}

// Drops the old list first, so a repeated call builds from scratch and a failed one leaves the
// list empty. Frame statuses are made only after every line has been accepted, so no half-read
// scenario can be played.
bool CSimu::Initialize()
{
    Terminate();
    const aString path = GetSimulationFile();
    aLog::Verbose("CSimu::Initialize CheckSimulation...");
    if (!CheckSimulation()) {
        aLog::Error("Simulation: Initialize, invalid simulation check '%s'", path.CStr());
        return false;
    }
    aTextFile file;
    if (!file.Load(path)) {
        aLog::Error("Simulation: Initialize not found '%s'", path.CStr());
        return false;
    }
    aLog::Verbose("CSimu::Initialize read Simulation.ini  ...");
    std::vector<SSimuEvent> events;
    if (!ReadEvents(file, events))
        return false;
    // BuildFrameStatuses asks for the last event's time, which an empty vector does not have; a
    // file of comments alone ends here.
    if (events.empty()) {
        aLog::Error("Simulation: Simulation.ini hasn't any simulation event.");
        return false;
    }
    aLog::Verbose("CSimu::Initialize build simulation info  ...");
    BuildFrameStatuses(events);
    aLog::Verbose("CSimu::Initialize completed");
    return true;
}

bool CSimu::ReadEvents(const aTextFile& file, std::vector<SSimuEvent>& events)
{
    // Delays count from the line before, so they are summed: delays of 0, 2000 and 1000 give
    // events at 0, 2000 and 3000 ms.
    int64_t runningTime = 0;
    for (int32_t i = 0; i < file.GetCount(); ++i) {
        SSimuEvent event;
        const int result = ReadEvent(file.GetLine(i), i, runningTime, event);
        if (result < 0)
            return false;
        if (result == 0)
            continue;
        // Equal times are fine. BuildFrameStatuses walks the events with a cursor that moves
        // forward only; an event earlier than the second it has reached would hold it there and
        // silence all later ones.
        if (!events.empty() && event.time < events.back().time) {
            aLog::Error("Simulation: Time %d ms comes before the previous line's %d ms (file line:%d) '%s'.",
                        event.time, events.back().time, i, file.GetLine(i).CStr());
            return false;
        }
        events.push_back(event);
    }
    return true;
}

// Works in a fixed order: delay, keyword, time check, then the fields the kind needs. runningTime
// is carried from call to call in 64 bits, so the sum of int32 delays cannot wrap before
// CheckEventTime limits it.
int CSimu::ReadEvent(const aString& line, int32_t lineIndex, int64_t& runningTime, SSimuEvent& event)
{
    aString text = line;
    text.Trim(true);
    if (text.IsEmpty() || IsComment(text))
        return 0;
    const std::vector<aString> fields = SplitFields(text);
    const int64_t delay = ReadNumber(Field(fields, 0));
    // Counted before the keyword is known, so a line such as "900", skipped below as too short,
    // still moves the later lines.
    runningTime += delay;
    const aString keyword = ReadKeyword(fields);
    const KeywordEntry* entry = FindKeyword(keyword);
    if (entry == nullptr) {
        if (text.GetLength() < 4)
            return 0;
        aLog::Error("Simulation: Can't create (file line:%d) '%s'", lineIndex, text.CStr());
        return -1;
    }
    if (!CheckEventTime(delay, runningTime, lineIndex, text))
        return -1;
    event = SSimuEvent();
    event.kind = entry->eventKind;
    event.time = static_cast<int32_t>(runningTime);
    switch (entry->eventKind) {
    case SSimuEvent::SE_CAR:
        event.value = ReadNumber(Field(fields, 2));
        event.kindOrState = entry->carKind;
        event.position = ReadNumber(Field(fields, 3));
        if (event.position < kMinCarPosition || event.position > kMaxCarPosition) {
            aLog::Error("Simulation: Car position %d outside %d..%d (file line:%d) '%s'", event.position,
                        kMinCarPosition, kMaxCarPosition, lineIndex, text.CStr());
            return -1;
        }
        break;
    case SSimuEvent::SE_TRAFFICLIGHT: {
        const aString word = Field(fields, 2).ToUpper();
        const LightEntry* light = nullptr;
        for (const LightEntry& candidate : kLights) {
            if (word == candidate.word)
                light = &candidate;
        }
        if (light == nullptr) {
            aLog::Error("Simulation: Can't create (file line:%d) '%s' unrecognized light '%s'", lineIndex,
                        text.CStr(), Field(fields, 2).CStr());
            return -1;
        }
        event.value = light->colour;
        break;
    }
    case SSimuEvent::SE_STATUS:
        // Just the number 1 switches communication on; 0, 2 or a missing field switch it off. The
        // state of an INPUT line is read the same way.
        event.value = ReadNumber(Field(fields, 2)) == 1 ? 1 : 0;
        break;
    case SSimuEvent::SE_INPUT:
        event.value = ReadNumber(Field(fields, 2));
        event.kindOrState = ReadNumber(Field(fields, 3)) == 1 ? 1 : 0;
        break;
    default:
        break;
    }
    return 1;
}

// The scenario advances in whole seconds: a line at another time, a negative delay or a time past
// the longest scenario would leave that line and every later one without effect.
bool CSimu::CheckEventTime(int64_t delay, int64_t runningTime, int32_t lineIndex, const aString& line)
{
    // Both are tested because a skipped short line adds its delay unchecked: after "-9", a delay
    // of 5 is itself valid but gives a running time of -4.
    if (delay < 0 || runningTime < 0) {
        aLog::Error("Simulation: Negative delay %lld (file line:%d) '%s'", static_cast<long long>(delay),
                    lineIndex, line.CStr());
        return false;
    }
    if (runningTime > kMaxScenarioTime) {
        aLog::Error("Simulation: Time %lld ms is past the longest scenario of %lld ms (file line:%d) '%s'",
                    static_cast<long long>(runningTime), static_cast<long long>(kMaxScenarioTime), lineIndex,
                    line.CStr());
        return false;
    }
    // Judged on the sum, not on the delay: a skipped "500" followed by a line with delay 500 lands
    // on 1000 and passes.
    if (runningTime % kMillisecondsPerSecond != 0) {
        aLog::Error("Simulation: Time %lld ms is not a whole second (file line:%d) '%s'",
                    static_cast<long long>(runningTime), lineIndex, line.CStr());
        return false;
    }
    return true;
}

// Needs a non-empty list in time order. Each second gives 13 frame statuses: the first takes the
// second's events, the other 12 copy it. With a last time of 2000 ms, seconds 0, 1 and 2 fill the
// indexes 0 to 38, and n is both the frame number and its place in index_.
void CSimu::BuildFrameStatuses(const std::vector<SSimuEvent>& source)
{
    std::vector<SSimuEvent> events = source;
    keyframes_.RemoveAll();
    const int32_t lastTime = events.back().time;
    size_t cursor = 0;
    int32_t n = 0;
    for (int32_t t = 0; t <= lastTime; t += kMillisecondsPerSecond) {
        CFrameStatus* status = new CFrameStatus(n, this);
        if (!index_.empty())
            status->CopyFrom(*index_.back());
        // Events run before the status is added, so index_ ends just before frame n and
        // Interpolate touches only frames already stored. Lines of the same second apply in file
        // order.
        for (; cursor < events.size() && events[cursor].time == t; ++cursor)
            ApplyEvent(events[cursor], n, *status);
        AddFrameStatus(status);
        for (int32_t copy = 1; copy < kFramesPerSecond; ++copy) {
            CFrameStatus* next = new CFrameStatus(n + copy, this);
            next->CopyFrom(*status);
            AddFrameStatus(next);
        }
        n += kFramesPerSecond;
    }
    keyframes_.RemoveAll();
}

void CSimu::AddFrameStatus(CFrameStatus* status)
{
    frameStatuses_.AddTail(status);
    index_.push_back(status);
}

void CSimu::ApplyEvent(SSimuEvent& event, int32_t frameIndex, CFrameStatus& status)
{
    switch (event.kind) {
    case SSimuEvent::SE_STATUS:
        status.SetCommunicationStatus(event.value == 1);
        break;
    case SSimuEvent::SE_TRAFFICLIGHT:
        status.SetLightColour(event.value);
        break;
    case SSimuEvent::SE_INPUT:
        if (event.value == 0 || event.value == 1)
            status.SetInput(event.value, event.kindOrState == 1);
        break;
    case SSimuEvent::SE_CAR:
        AddVehicleKeyframe(event, frameIndex, status);
        break;
    default:
        break;
    }
}

// Interpolates the leg that ends at this line, then puts the car at the line's exact position. The
// lookup must come before keyframes_ is overwritten, or the start of the leg would be lost.
void CSimu::AddVehicleKeyframe(SSimuEvent& event, int32_t frameIndex, CFrameStatus& status)
{
    int32_t previousIndex = 0;
    if (keyframes_.Lookup(event.value, previousIndex)) {
        event.continued = true;
        // Both lines share one frame, and Interpolate would divide by a frame distance of zero.
        if (previousIndex == frameIndex)
            aLog::Warning("Simulation: Car with id = %d has two lines at %d ms; the later position stands.",
                          event.value, event.time);
        else
            Interpolate(event, previousIndex, frameIndex);
    } else {
        event.continued = false;
    }
    keyframes_[event.value] = frameIndex;

    SCarStatus car;
    car.id = event.value;
    car.kind = event.kindOrState;
    car.position = event.position;
    car.heading = event.heading;
    car.continued = event.continued;
    status.SetCar(car);
}

// Moves the car linearly over the frame statuses from its previous keyframe up to this one.
void CSimu::Interpolate(SSimuEvent& event, int32_t previousIndex, int32_t frameIndex)
{
    CFrameStatus* previous = index_[static_cast<size_t>(previousIndex)];
    const SCarStatus* before = previous->FindCar(event.value);
    if (before == nullptr) {
        aLog::Error("Simulation: Car with id = %d missing from frame %d, not moved.", event.value, previousIndex);
        return;
    }
    const int64_t start = before->position;
    // Decided on the car's first leg: going from 25000 to 0 counts as moving down, and so does
    // standing still. On later legs the frames are already marked continued, so the loop leaves
    // their heading alone.
    const bool heading = !before->continued && start >= event.position;
    // Whole-number division: from 0 to 25000 over 26 frames the step is 961, so the 26th frame of
    // the leg holds 24025. The keyframe itself gets the exact 25000 from AddVehicleKeyframe, so
    // rounding does not add up across legs.
    const int64_t step = (static_cast<int64_t>(event.position) - start) / (frameIndex - previousIndex);
    int64_t position = start;
    for (int32_t j = previousIndex; j < frameIndex; ++j, position += step) {
        SCarStatus* car = index_[static_cast<size_t>(j)]->FindCar(event.value);
        if (car == nullptr)
            continue;
        car->position = static_cast<int32_t>(position);
        if (!car->continued)
            car->heading = heading;
    }
}

// Deletes through frameStatuses_ alone, as index_ holds the same pointers. Those handed out by
// GetFrameStatus dangle afterwards, so readers must have stopped; a second call finds an empty
// list.
void CSimu::Terminate()
{
    for (CFrameStatus* status : frameStatuses_)
        delete status;
    frameStatuses_.RemoveAll();
    index_.clear();
    keyframes_.RemoveAll();
}

const CFrameStatus* CSimu::GetFrameStatus(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= index_.size())
        return nullptr;
    return index_[static_cast<size_t>(index)];
}

bool CSimu::IsCommunicationOn(int32_t frameIndex) const
{
    const CFrameStatus* status = GetFrameStatus(frameIndex);
    return status == nullptr || status->GetCommunicationStatus();
}

// The stamp is stored before the flag, so a task that sees the new request in CheckZoomRequest
// also finds its stamp. The other way round, it could pair the flag with an old stamp and clear
// the request at once.
void CSimu::SetZoomRequest(bool request)
{
    zoomStamp_.store(platform::NowSeconds());
    zoomRequest_.store(request);
}

void CSimu::CheckZoomRequest()
{
    // With a stamp of 100 the request survives second 102, as 2 is not more than 2, and is cleared
    // at 103.
    if (zoomRequest_.load() && platform::NowSeconds() - zoomStamp_.load() > kZoomRequestSeconds)
        zoomRequest_.store(false);
}

void CSimu::SetSnapshotSink(ISimuSnapshotEH* sink, ISimuSnapshotSource* source)
{
    // SendSnapshot tests the sink alone before it uses the source, which relies on both being set
    // or both null.
    if ((sink == nullptr) != (source == nullptr)) {
        aLog::Error("Simulation: A snapshot sink needs a snapshot source; none installed.");
        sink = nullptr;
        source = nullptr;
    }
    snapshotSink_ = sink;
    snapshotSource_ = source;
}

// The first reference belongs to this method and is given back at the end on both paths, so a
// snapshot that could not be filled goes away there.
void CSimu::SendSnapshot()
{
    if (snapshotSink_ == nullptr)
        return;
    CSimuSnapshot* snapshot = new CSimuSnapshot();
    // The sink's reference is taken before the call, since OnSnapshot may release it before
    // returning.
    if (snapshotSource_->FillSnapshot(*snapshot)) {
        snapshot->AddRef();  // the sink's
        snapshotSink_->OnSnapshot(snapshot);
    }
    snapshot->Release();
}
