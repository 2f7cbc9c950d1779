// Test support for the detection engine: a fake host that records what detectors send, a clock
// the test sets, frames with a chosen engine result, a temporary folder and a log kept in memory.
// Every simulator test process runs with TZ=UTC.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CFrame.h"
#include "CRegion.h"
#include "CRealTimeInfoData.h"
#include "IDetectorHost.h"
#include "aList.h"
#include "aLog.h"
#include "platform/Clock.h"

// A clock the test sets; installed for the lifetime of the object.
class TestClock : public platform::ClockSource {
public:
    explicit TestClock(int64_t nowMicroseconds = 0);
    ~TestClock() override;
    int64_t NowMicroseconds() override { return now_; }
    uint32_t TickCount() override { return static_cast<uint32_t>(now_ / 1000); }
    void SleepMs(int32_t ms) override { now_ += static_cast<int64_t>(ms > 0 ? ms : 0) * 1000; }
    void Set(int64_t nowMicroseconds) { now_ = nowMicroseconds; }
    void Advance(int64_t microseconds) { now_ += microseconds; }

private:
    int64_t now_;
};

// Seconds since the epoch of a UTC date and time.
int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second);

class FakeDetectorHost : public IDetectorHost {
public:
    FakeDetectorHost();
    ~FakeDetectorHost() override;

    int32_t GetUnitId() const override { return unitId; }
    int32_t GetProductType() const override { return productType; }
    int32_t GetCameraHeight() const override { return cameraHeight; }
    const aList<int32_t>& GetDistributionSpeeds() const override { return speeds; }
    const aList<int32_t>& GetDistributionLengths() const override { return lengths; }
    aString GetDescription(int32_t index) const override;
    bool IsVideoEnabled() const override { return videoEnabled; }
    bool SendMessage(CMsg* message) override;
    bool EnqueueIncidence(CIncidence* incidence) override;
    bool GetInput(int32_t index) const override { return index >= 0 && index < 4 && inputs[index]; }
    int32_t GetVehicleLength(int32_t position) const override;
    int32_t GetReservedFrameCount() const override { return CFrame::GetReservedCount(); }

    // The datagrams of the messages sent so far, and the 27-byte records of the real-time events
    // among them (read from the datagram bytes).
    std::vector<std::vector<uint8_t>> Datagrams() const;
    std::vector<std::vector<uint8_t>> RealTimeRecords() const;

    int32_t unitId = 7;
    int32_t productType = 3;
    int32_t cameraHeight = 6000;
    aList<int32_t> speeds;
    aList<int32_t> lengths;
    bool videoEnabled = false;
    bool inputs[4] = {false, false, false, false};
    int32_t vehicleLengths[15];
    int32_t messagesSent = 0;
    std::string descriptions[4] = {"Description 1", "Description 2", "Description 3", "Description 4"};

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> datagrams_;
};

// A frame taken at time (microseconds) whose engine computed occupancy (flag word 1); loop results
// are set with SetLoop. The caller releases it.
CFrame* MakeFrame(int64_t time);
void SetLoop(CFrame* frame, int32_t position, int32_t percentage, int32_t movement, int32_t stationary = 1);

// A log kept in memory, current while it lives.
class MemoryLog : public aLog {
public:
    explicit MemoryLog(int32_t level = LevelDebug) : aLog("", 0, false, false) { SetLevel(level); }
    void Write(int32_t level, const char* text) override;
    bool Contains(const std::string& text) const;
    int Count(const std::string& text) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// A folder under /tmp removed with its contents at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    static std::string Read(const std::string& file);

private:
    std::string path_;
};

// Version-3 wire records of a presence (46 bytes) and a queue (110 bytes) detector.
struct DetectorRecordOptions {
    int32_t id = 11;
    int32_t summariesPeriod = 15;
    bool sendRealTimeInformation = true;
};
std::vector<uint8_t> PresenceRecord(const CRegion& region, const DetectorRecordOptions& options = {});
std::vector<uint8_t> QueueRecord(const CRegion& region, const DetectorRecordOptions& options = {});

// Runs a shell command; its standard output, and its exit status in status.
std::string RunCommand(const std::string& command, int* status = nullptr);

// The text as one shell word, quoted for the command line of RunCommand.
std::string ShellWord(const std::string& text);
