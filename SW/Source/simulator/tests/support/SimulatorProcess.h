// Test support for the real MRSimu process: a working folder laid out like a user's (two levels
// below a folder whose Data/Simulator/Images holds the assets), the process started in it with its
// standard output and error in files, and a central system played over UDP by a test peer with its
// own frame encoder. The process is always killed and reaped when the object goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace processtest {

typedef std::vector<uint8_t> Bytes;

// Milliseconds the tests wait for anything a running unit does.
constexpr int32_t kStartMs = 20000;
constexpr int32_t kExitMs = 15000;

// <temp>/Data/Simulator/Images -> the repository's assets; <temp>/run/<product>/ the working folder
// with cfg/ (the product's samples, ports rewritten to free ones) and log/. Removed at the end.
class SimulatorLayout {
public:
    explicit SimulatorLayout(const std::string& product);
    ~SimulatorLayout();
    SimulatorLayout(const SimulatorLayout&) = delete;
    SimulatorLayout& operator=(const SimulatorLayout&) = delete;

    bool IsReady() const { return ready_; }
    const std::string& Product() const { return product_; }
    const std::string& Root() const { return root_; }
    const std::string& WorkFolder() const { return work_; }
    std::string Config(const std::string& name) const { return work_ + "/cfg/" + name; }
    std::string LogPath() const { return work_ + "/log/MRSimu.log"; }
    std::string PersistFolder() const { return work_ + "/persist"; }
    uint16_t ListeningPort() const { return listeningPort_; }
    uint16_t CentralSystemPort() const { return centralPort_; }
    uint16_t ConfigurationPort() const { return configurationPort_; }
    // The eight arguments of a normal run, relative to the working folder.
    std::vector<std::string> Arguments() const;
    std::string ReadLog() const;

private:
    std::string product_;
    std::string root_;
    std::string work_;
    uint16_t listeningPort_ = 0;
    uint16_t centralPort_ = 0;
    uint16_t configurationPort_ = 0;
    bool ready_ = false;
};

class SimulatorProcess {
public:
    SimulatorProcess() = default;
    // Kills (SIGKILL) and reaps a process still running.
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts MRSimu with the arguments in folder; output goes to files in outputFolder.
    bool Start(const std::string& folder, const std::vector<std::string>& arguments, const std::string& outputFolder);
    // A variable of the environment of the processes started after it (the rest is this process's).
    void SetEnvironment(const std::string& name, const std::string& value);
    // The exit code as the shell sees it (0..255, 128 + n for a death by signal n); false on time-out.
    bool WaitForExit(int32_t timeoutMs, int* exitCode);
    bool Signal(int signal);
    // Kills and reaps; nothing when not running.
    void Kill();
    bool IsRunning() const { return pid_ > 0; }
    // The child's process id while it runs, else -1.
    pid_t Pid() const { return pid_; }
    std::string Stdout() const;
    std::string Stderr() const;
    // Waits until the file holds the text; false after timeoutMs or once the process ended without it.
    bool WaitForText(const std::string& path, const std::string& text, int32_t timeoutMs);

private:
    std::vector<std::string> Environment() const;

    pid_t pid_ = -1;
    std::vector<std::pair<std::string, std::string>> environment_;
    std::string stdoutPath_;
    std::string stderrPath_;
};

// Runs MRSimu to its end (at most kExitMs) in folder; the exit code and the outputs.
struct RunResult {
    bool ended = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};
RunResult RunToEnd(const std::string& folder, const std::vector<std::string>& arguments);

// A frame of the unit protocol: header, payload (placed at byte 17), check byte and ETX.
Bytes Frame(uint32_t unit, uint16_t type, uint16_t version, uint32_t id, const Bytes& payload);
uint16_t TypeOf(const Bytes& frame);
uint32_t IdOf(const Bytes& frame);
uint32_t UnitOf(const Bytes& frame);
uint32_t U32At(const Bytes& frame, size_t at);
// True for a well-formed frame: STX, length field equal to the size, check byte, ETX.
bool IsWellFormed(const Bytes& frame);

// The central system: a socket bound to the unit's CentralSystemPort. Queries go from it to the
// unit's listening port; responses and events arrive on it. Events (types 0 to 4) are acknowledged
// as they arrive and kept.
class CentralPeer {
public:
    CentralPeer(uint16_t port, uint16_t unitPort, uint32_t unitId);
    ~CentralPeer();
    CentralPeer(const CentralPeer&) = delete;
    CentralPeer& operator=(const CentralPeer&) = delete;

    bool IsReady() const { return fd_ >= 0; }
    // Sends a query with a fresh id; returns the id.
    uint32_t Send(uint16_t type, const Bytes& payload = Bytes());
    // The first arrival that matches within timeoutMs, acknowledging events on the way.
    bool WaitFor(const std::function<bool(const Bytes&)>& match, int32_t timeoutMs, Bytes& found);
    // Sends a query and waits for the frame that answers its id.
    bool Query(uint16_t type, const Bytes& payload, Bytes& response, int32_t timeoutMs = 5000);
    const std::vector<Bytes>& Events() const { return events_; }

private:
    bool ReceiveOne(Bytes& frame, int32_t timeoutMs);
    void Acknowledge(const Bytes& event);

    int fd_ = -1;
    uint16_t unitPort_;
    uint32_t unitId_;
    uint32_t nextId_;
    std::vector<Bytes> events_;
};

}  // namespace processtest
