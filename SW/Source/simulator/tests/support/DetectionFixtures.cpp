#include "DetectionFixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "CMsg.h"
#include "CPresenceDetectorData.h"
#include "CQueueDetectorData.h"

namespace {
// Local times in these tests are UTC; set before anything reads the zone.
const int kUtc = setenv("TZ", "UTC", 1);
}  // namespace

TestClock::TestClock(int64_t nowMicroseconds) : now_(nowMicroseconds)
{
    (void)kUtc;
    // Installs a process-wide pointer to this object, and the destructor passes nullptr whichever
    // clock is current, so the lifetimes of two test clocks must not overlap.
    platform::SetClockSource(this);
}

TestClock::~TestClock() { platform::SetClockSource(nullptr); }

int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second)
{
    // Days from civil (proleptic Gregorian), independent of the system's time functions.
    const int y = month <= 2 ? year - 1 : year;
    // Subtracting 399 first makes the division round down for negative years: -1 gives era -1, not
    // 0, which keeps yoe within 0..399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Counts months from March = 0, so the leap day comes last in the shifted year and needs no
    // special case.
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Shifts the count so that 1970-01-01 is day 0: y 1969 gives era 4, yoe 369, doy 306 and doe
    // 135080, and 584388 + 135080 - 719468 = 0.
    const int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

FakeDetectorHost::FakeDetectorHost()
{
    for (int32_t& length : vehicleLengths)
        length = -1;
}

FakeDetectorHost::~FakeDetectorHost() = default;

aString FakeDetectorHost::GetDescription(int32_t index) const
{
    return index >= 0 && index < 4 ? aString(descriptions[index].c_str()) : aString();
}

// Takes ownership of the message: its bytes are copied before the delete. A null message or one
// without a frame still counts as sent and is stored as an empty datagram, so both tallies stay in
// step.
bool FakeDetectorHost::SendMessage(CMsg* message)
{
    std::vector<uint8_t> datagram;
    if (message != nullptr && message->GetFrame() != nullptr)
        datagram.assign(message->GetFrame(), message->GetFrame() + message->GetLength());
    delete message;
    std::lock_guard<std::mutex> hold(mutex_);
    ++messagesSent;
    datagrams_.push_back(datagram);
    return true;
}

bool FakeDetectorHost::EnqueueIncidence(CIncidence* /*incidence*/) { return false; }

int32_t FakeDetectorHost::GetVehicleLength(int32_t position) const
{
    return position >= 0 && position < 15 ? vehicleLengths[position] : -1;
}

std::vector<std::vector<uint8_t>> FakeDetectorHost::Datagrams() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return datagrams_;
}

std::vector<std::vector<uint8_t>> FakeDetectorHost::RealTimeRecords() const
{
    // Real-time information events: type 4 at offset 9, 46 bytes, the record from offset 17.
    std::vector<std::vector<uint8_t>> records;
    for (const std::vector<uint8_t>& d : Datagrams()) {
        // The size test comes first, so the type bytes are read only when they exist. 17 header
        // bytes, 27 record bytes and 2 closing bytes make up the 46.
        if (d.size() == 46 && (d[9] | d[10] << 8) == 4)
            records.emplace_back(d.begin() + 17, d.begin() + 44);
    }
    return records;
}

CFrame* MakeFrame(int64_t time)
{
    CFrame* frame = new CFrame(time);
    SEngineResult& result = frame->GetEngineResult();
    result.flag = 1;
    for (SEngineLoopResult& loop : result.loops)
        loop.stationary = 1;
    return frame;
}

// Occupied follows from percentage: 0 clears it and any other value sets it. Position is not
// checked and must be a valid loop index.
void SetLoop(CFrame* frame, int32_t position, int32_t percentage, int32_t movement, int32_t stationary)
{
    SEngineLoopResult& loop = frame->GetEngineResult().loops[position];
    loop.occupied = percentage != 0 ? 1 : 0;
    loop.percentage = percentage;
    loop.movement = movement;
    loop.stationary = stationary;
}

void MemoryLog::Write(int32_t /*level*/, const char* text)
{
    std::lock_guard<std::mutex> hold(mutex_);
    texts_.emplace_back(text != nullptr ? text : "");
}

bool MemoryLog::Contains(const std::string& text) const { return Count(text) > 0; }

// Counts the lines that contain the text, not its occurrences, so a line holding it twice adds
// one. Contains leaves the locking to this method because the mutex is not recursive.
int MemoryLog::Count(const std::string& text) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    int count = 0;
    for (const std::string& line : texts_)
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

void MemoryLog::Clear()
{
    std::lock_guard<std::mutex> hold(mutex_);
    texts_.clear();
}

TempFolder::TempFolder()
{
    char pattern[] = "/tmp/simdet-test-XXXXXX";
    // mkdtemp fills in the X characters in place, hence the writable array. On failure the path
    // stays empty and the destructor removes nothing.
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "";
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string TempFolder::Read(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string RunCommand(const std::string& command, int* status)
{
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr)
            *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    // The output is drained to its end before this wait. The result is a wait status, not the bare
    // exit code: on Linux, exit 2 arrives as 512.
    const int result = pclose(pipe);
    if (status != nullptr)
        *status = result;
    return output;
}

// A single quote cannot be escaped inside single quotes, so each one closes the word, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellWord(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

namespace {

// Sets what both detector kinds share. A period of 0 or less also turns off computing and sending
// summaries.
void FillBase(CLogicalDetectorData& data, const CRegion& region, const DetectorRecordOptions& options)
{
    data.SetId(options.id);
    data.SetCoordinates(region);
    data.SetSummariesPeriod(options.summariesPeriod);
    data.SetAreSummariesEnabled(options.summariesPeriod > 0);
    data.SetSendSummaries(options.summariesPeriod > 0);
    data.SetSendRealTimeInformation(options.sendRealTimeInformation);
}

}  // namespace

std::vector<uint8_t> PresenceRecord(const CRegion& region, const DetectorRecordOptions& options)
{
    CPresenceDetectorData data;
    FillBase(data, region, options);
    data.GetLoop().SetRegion(region);
    std::vector<uint8_t> wire(CPresenceDetectorData::kWireSizeV3);
    data.ToWire(wire.data(), wire.size());
    return wire;
}

std::vector<uint8_t> QueueRecord(const CRegion& region, const DetectorRecordOptions& options)
{
    CQueueDetectorData data;
    FillBase(data, region, options);
    std::vector<uint8_t> wire(CQueueDetectorData::kWireSizeV3);
    data.ToWire(wire.data(), wire.size());
    return wire;
}
