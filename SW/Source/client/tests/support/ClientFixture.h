// A running client system in this process, started through System_Initialize with two fake units
// (1 on 127.0.0.2, 2 on 127.0.0.3) whose configured ports are the fake units' own sockets, and callbacks
// that record what they receive.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ClientConfig.h"
#include "FakeUnit.h"

namespace fake {

struct SeenNotification {
    int code;
    int unitId;  // -1 when the notification named no unit
};

struct SeenRealTime {
    int unitId;
    int detectorId;
    int detectorType;
    int speed;
};

// What the callbacks saw; the callbacks run on the library's threads.
struct CallbackLog {
    std::mutex mutex;
    std::vector<SeenNotification> notifications;
    std::vector<std::pair<int, int>> inputs;  // input, value
    std::vector<SeenRealTime> realTimes;
    // Runs inside the notification callback when set.
    void SetOnNotification(std::function<void(int code)> action)
    {
        std::lock_guard<std::mutex> lock(mutex);
        onNotification = std::move(action);
    }
    std::function<void(int code)> GetOnNotification()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return onNotification;
    }
    std::vector<SeenNotification> Notifications()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return notifications;
    }
    std::function<void(int code)> onNotification;  // guarded by mutex
    size_t CountCode(int code)
    {
        size_t n = 0;
        for (const SeenNotification& s : Notifications()) n += s.code == code;
        return n;
    }
};

CallbackLog& Callbacks();

class ClientFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the configuration (after Adjust) and starts the system.
    bool Start();
    virtual void Adjust(ClientConfig&) {}
    void Stop();

    std::string Log() const { return ReadFile(logPath_); }

    TempDir dir_;
    std::string configPath_ = dir_.File("client.ini");
    std::string logPath_ = dir_.File("client.log");
    uint16_t listeningPort_ = 0;
    // The units' configured sockets (their "Unit%d/Port").
    std::unique_ptr<UdpPeer> unit1_;
    std::unique_ptr<UdpPeer> unit2_;
    bool running_ = false;
};

}  // namespace fake
