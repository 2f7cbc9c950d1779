// Small helpers shared by the protocol tests: a message's Dump text captured from standard output,
// logs that keep or count what is written, and a datagram socket bound to a free port.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CMsg.h"
#include "Comm.h"
#include "aLog.h"

namespace testsupport {

const uint8_t kLoopback[4] = {127, 0, 0, 1};

// What the message's Dump prints on standard output.
inline std::string DumpOf(const CMsg& m)
{
    testing::internal::CaptureStdout();
    m.Dump();
    return testing::internal::GetCapturedStdout();
}

// Becomes the current log at Debug level and keeps every line written.
class CapturedLog : public aLog {
public:
    CapturedLog() : aLog("", 0, false, false) { SetLevel(LevelDebug); }
    void Write(int32_t level, const char* text) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        lines.emplace_back(level, text);
    }
    std::vector<std::pair<int32_t, std::string>> lines;

private:
    std::mutex mutex_;
};

// Becomes the current log and keeps log lines away from standard error, counting them.
class QuietLog : public aLog {
public:
    QuietLog() : aLog("", 0, false, false) {}
    void Write(int32_t, const char*) override { ++count; }
    int count = 0;
};

// A datagram socket of the layer bound to a free port (port stays 0 when binding failed).
struct Socket {
    int fd = CommSocket();
    uint16_t port = 0;
    Socket()
    {
        if (CommBind(fd, 0)) CommLocalPort(fd, &port);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { CommCloseSocket(fd); }
};

}  // namespace testsupport
