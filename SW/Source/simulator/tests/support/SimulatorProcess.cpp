/*
 * Runs the real simulator as a child process and talks to it as its central system.
 * SimulatorLayout prepares a temporary folder tree with sample settings and free ports;
 * SimulatorProcess forks the program there, with its output going to files, and tracks it through
 * pid_, which is positive only while a child remains to be reaped. CentralPeer exchanges UDP
 * frames with the unit on the layout's ports. Waiting is done by polling against a deadline, so a
 * silent unit ends in a false result rather than a hang. A layout or peer has to be checked with
 * IsReady first, since its constructor reports failure only that way.
 */
#include "SimulatorProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "NetworkFixtures.h"
#include "SampleFixtures.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/Socket.h"

namespace processtest {
namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int64_t NowMs() { return platform::SystemClock().TickCount(); }

void Pause(int32_t ms) { platform::SystemClock().SleepMs(ms); }

// Asks again until the port differs from those already chosen, because FreePort knows nothing of
// them. If 40001 is taken and comes up again, it is rejected and another is requested.
uint16_t DistinctFreePort(const std::vector<uint16_t>& taken)
{
    for (;;) {
        const uint16_t port = static_cast<uint16_t>(nettest::FreePort());
        bool clash = false;
        for (uint16_t other : taken)
            clash = clash || other == port;
        if (!clash)
            return port;
    }
}

uint8_t CheckByte(const Bytes& frame)
{
    uint8_t check = 0;
    // The XOR leaves out the last two bytes, the check byte itself and the ETX, so a 19-byte frame
    // is summed over bytes 0 to 16. Writing i + 2 on the left avoids the unsigned underflow that
    // size() - 2 would have on a very short frame.
    for (size_t i = 0; i + 2 < frame.size(); ++i)
        check ^= frame[i];
    return check;
}

}  // namespace

// ---- layout ----

SimulatorLayout::SimulatorLayout(const std::string& product) : product_(product)
{
    // mkdtemp replaces the X characters in place, so this must be a writable array. Each early
    // return below leaves ready_ false, and the destructor still removes whatever was created once
    // root_ is set.
    char pattern[] = "/tmp/mrsimu-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return;
    root_ = pattern;
    work_ = root_ + "/run/" + product;
    const std::string images = std::string(KIT_SOURCE_DIR) + "/Data/Simulator/Images";
    // Parents come before children in this list because mkdir creates only one level. The persist
    // folder named in the arguments is not created here.
    for (const std::string& folder : {root_ + "/Data", root_ + "/Data/Simulator", root_ + "/run", work_,
                                      work_ + "/cfg", work_ + "/log"})
        if (::mkdir(folder.c_str(), 0700) != 0)
            return;
    if (::symlink(images.c_str(), (root_ + "/Data/Simulator/Images").c_str()) != 0)
        return;
    if (!sampletest::CopySamples(product, work_ + "/cfg"))
        return;
    listeningPort_ = DistinctFreePort({});
    centralPort_ = DistinctFreePort({listeningPort_});
    configurationPort_ = DistinctFreePort({listeningPort_, centralPort_});
    const std::string globals = Config("Globals.ini");
    // ready_ becomes true only after all three ports are written into the copied Globals.ini, so
    // the file and the port getters agree.
    ready_ = sampletest::SetKey(globals, "Communications", "ListeningPort", std::to_string(listeningPort_)) &&
             sampletest::SetKey(globals, "Communications", "CentralSystemPort", std::to_string(centralPort_)) &&
             sampletest::SetKey(globals, "Communications", "ConfigurationServerPort",
                                std::to_string(configurationPort_));
}

SimulatorLayout::~SimulatorLayout()
{
    // Setting KIT_KEEP_TEMP to any value keeps the tree for inspection. rm removes the Images link
    // itself and does not follow it, so the repository's assets stay.
    if (!root_.empty() && std::getenv("KIT_KEEP_TEMP") == nullptr)
        std::system(("rm -rf '" + root_ + "'").c_str());
}

std::vector<std::string> SimulatorLayout::Arguments() const
{
    // The paths are relative, so the process has to be started with WorkFolder() as its folder.
    return {product_,           "cfg/Globals.ini",  "cfg/Detectors.ini", "log/MRSimu.log",
            "persist",          "cfg/Defaults.ini", "cfg/Password.ini",  "cfg/Simulation.ini"};
}

std::string SimulatorLayout::ReadLog() const { return ReadFile(LogPath()); }

// ---- process ----

SimulatorProcess::~SimulatorProcess() { Kill(); }

// True means only that the fork succeeded. A failure in the child shows up later as exit code 120
// when redirection or chdir failed, or 121 when execve failed. A build without KIT_MRSIMU_PATH
// returns false before forking.
bool SimulatorProcess::Start(const std::string& folder, const std::vector<std::string>& arguments,
                             const std::string& outputFolder)
{
    if (pid_ > 0)
        return false;
    static int runs = 0;
    // The process id and the run counter keep output files of parallel test programs and of
    // successive runs apart.
    const std::string stem = outputFolder + "/mrsimu-" + std::to_string(platform::ProcessId()) + "-" + std::to_string(++runs);
    stdoutPath_ = stem + ".out";
    stderrPath_ = stem + ".err";
#ifdef KIT_MRSIMU_PATH
    std::vector<std::string> words = {KIT_MRSIMU_PATH};
#else
    std::vector<std::string> words = {"MRSimu"};
    return false;
#endif
    words.insert(words.end(), arguments.begin(), arguments.end());
    // argv and envp point into the strings of words and variables, so those vectors must stay
    // alive and unchanged until execve. Both arrays are built before the fork, which leaves only
    // system calls for the child, and each needs its closing null pointer.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    std::vector<std::string> variables = Environment();
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(&variable[0]);
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // The files are opened before chdir, so a relative outputFolder means the same place here
        // as when the parent reads them back.
        const int out = ::open(stdoutPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(120);
        // The test runner may block signals; the program must start with the defaults.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(121);
    }
    pid_ = pid;
    return true;
}

void SimulatorProcess::SetEnvironment(const std::string& name, const std::string& value)
{
    for (auto& variable : environment_)
        if (variable.first == name) {
            variable.second = value;
            return;
        }
    environment_.emplace_back(name, value);
}

std::vector<std::string> SimulatorProcess::Environment() const
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        bool replaced = false;
        // The equals sign is part of the comparison, so an override of TZ replaces "TZ=..." but
        // leaves "TZDIR=..." alone.
        for (const auto& own : environment_)
            replaced = replaced || variable.compare(0, own.first.size() + 1, own.first + "=") == 0;
        if (!replaced)
            variables.push_back(variable);
    }
    for (const auto& own : environment_)
        variables.push_back(own.first + "=" + own.second);
    return variables;
}

// On time-out the child keeps running and pid_ is kept, so the caller can wait again or call Kill.
// The status is polled before the time is checked, so even a zero time-out looks once.
bool SimulatorProcess::WaitForExit(int32_t timeoutMs, int* exitCode)
{
    if (pid_ <= 0)
        return false;
    const int64_t start = NowMs();
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Once reaped, the id may be given to another process, so it is forgotten at once and
            // Signal and Kill can no longer hit a stranger.
            pid_ = -1;
            // A child that returned 3 gives 3; one killed by SIGKILL, signal 9, gives 128 + 9 =
            // 137.
            if (exitCode != nullptr)
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (done < 0) {
            pid_ = -1;
            return false;
        }
        if (NowMs() - start > timeoutMs)
            return false;
        Pause(10);
    }
}

bool SimulatorProcess::Signal(int signal) { return pid_ > 0 && ::kill(pid_, signal) == 0; }

void SimulatorProcess::Kill()
{
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait ends, and it leaves no zombie behind.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string SimulatorProcess::Stdout() const { return ReadFile(stdoutPath_); }
std::string SimulatorProcess::Stderr() const { return ReadFile(stderrPath_); }

bool SimulatorProcess::WaitForText(const std::string& path, const std::string& text, int32_t timeoutMs)
{
    const int64_t start = NowMs();
    for (;;) {
        if (ReadFile(path).find(text) != std::string::npos)
            return true;
        // The file is read before this check, so text left by a process that has already ended is
        // still found.
        if (pid_ <= 0 || NowMs() - start > timeoutMs)
            return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is reaped here and its status dropped, so a later WaitForExit returns
            // false. The file is read once more because the text may have been written between the
            // last read and the exit.
            pid_ = -1;
            return ReadFile(path).find(text) != std::string::npos;
        }
        Pause(20);
    }
}

RunResult RunToEnd(const std::string& folder, const std::vector<std::string>& arguments)
{
    RunResult result;
    SimulatorProcess process;
    // A failed start returns the defaults: ended false, exitCode -1 and empty outputs.
    if (!process.Start(folder, arguments, folder))
        return result;
    result.ended = process.WaitForExit(kExitMs, &result.exitCode);
    // This stops a run that timed out, so the output files are complete before they are read;
    // after a normal exit it does nothing.
    process.Kill();
    result.out = process.Stdout();
    result.err = process.Stderr();
    return result;
}

// ---- frames ----

Bytes Frame(uint32_t unit, uint16_t type, uint16_t version, uint32_t id, const Bytes& payload)
{
    // The size is 17 header bytes, the payload, the check byte and the ETX, so a 5-byte payload
    // makes 24. The payload is copied in after the frame is built, so Reseal has to follow.
    Bytes frame = nettest::Frame(unit, type, version, id, static_cast<int32_t>(17 + payload.size() + 2));
    std::copy(payload.begin(), payload.end(), frame.begin() + 17);
    nettest::Reseal(frame);
    return frame;
}

uint16_t TypeOf(const Bytes& frame) { return nettest::TypeOf(frame); }
uint32_t U32At(const Bytes& frame, size_t at)
{
    // Too short a frame yields 0, which a caller cannot tell from a stored 0. The bytes are
    // little-endian: 18 01 00 00 in hex reads as 0x118, or 280.
    if (frame.size() < at + 4)
        return 0;
    return static_cast<uint32_t>(frame[at]) | (static_cast<uint32_t>(frame[at + 1]) << 8) |
           (static_cast<uint32_t>(frame[at + 2]) << 16) | (static_cast<uint32_t>(frame[at + 3]) << 24);
}
uint32_t IdOf(const Bytes& frame) { return nettest::IdOf(frame); }
uint32_t UnitOf(const Bytes& frame) { return U32At(frame, 1); }

bool IsWellFormed(const Bytes& frame)
{
    // The minimum of 19 is a frame with no payload. It is tested first because the later terms
    // index into the frame.
    return frame.size() >= 19 && frame[0] == 0x02 && frame.back() == 0x03 && U32At(frame, 5) == frame.size() &&
           frame[frame.size() - 2] == CheckByte(frame);
}

// ---- central system ----

CentralPeer::CentralPeer(uint16_t port, uint16_t unitPort, uint32_t unitId)
    : unitPort_(unitPort), unitId_(unitId), nextId_(0)
{
    std::random_device random;
    // Starts at a random odd number below 2^30; Send adds 2, so ids stay odd and do not repeat
    // within a peer in practice.
    nextId_ = (random() | 1u) & 0x3FFFFFFFu;
    const int fd = platform::UdpSocketCreate();
    if (fd < 0)
        return;
    if (!platform::UdpSocketBind(fd, port)) {
        platform::SocketClose(fd);
        return;
    }
    fd_ = fd;
}

CentralPeer::~CentralPeer()
{
    if (fd_ >= 0)
        platform::SocketClose(fd_);
}

uint32_t CentralPeer::Send(uint16_t type, const Bytes& payload)
{
    static const uint8_t loopback[4] = {127, 0, 0, 1};
    const uint32_t id = nextId_;
    nextId_ += 2;
    const Bytes frame = Frame(unitId_, type, 0, id, payload);
    platform::UdpSendTo(fd_, frame.data(), frame.size(), loopback, unitPort_);
    return id;
}

bool CentralPeer::ReceiveOne(Bytes& frame, int32_t timeoutMs)
{
    if (fd_ < 0 || platform::SocketWaitReadable(fd_, timeoutMs) != platform::WaitResult::Ready)
        return false;
    // The buffer exceeds the largest possible UDP datagram, so nothing is cut off; it is then
    // shrunk to the bytes received.
    frame.assign(70000, 0);
    platform::DatagramInfo info{};
    const int64_t got = platform::UdpReceiveFrom(fd_, frame.data(), frame.size(), &info);
    if (got < 0)
        return false;
    frame.resize(static_cast<size_t>(got));
    return true;
}

void CentralPeer::Acknowledge(const Bytes& event)
{
    static const uint8_t loopback[4] = {127, 0, 0, 1};
    // The acknowledgement carries the event's own id and no payload.
    const Bytes ack = Frame(unitId_, 192, 0, IdOf(event), Bytes());
    platform::UdpSendTo(fd_, ack.data(), ack.size(), loopback, unitPort_);
}

// The socket is read only in here, so events are acknowledged only while a test waits. A frame
// that is neither an event nor a match is dropped, so a response to an earlier query is lost if
// something else is awaited first.
bool CentralPeer::WaitFor(const std::function<bool(const Bytes&)>& match, int32_t timeoutMs, Bytes& found)
{
    const int64_t start = NowMs();
    for (;;) {
        const int64_t left = timeoutMs - (NowMs() - start);
        if (left <= 0)
            return false;
        Bytes frame;
        // Waits in slices of at most 200 ms, with the remaining time worked out anew each round,
        // so a stream of unrelated frames cannot extend the deadline.
        if (!ReceiveOne(frame, static_cast<int32_t>(left < 200 ? left : 200)))
            continue;
        if (!IsWellFormed(frame))
            continue;
        if (TypeOf(frame) <= 4) {
            Acknowledge(frame);
            // Events are stored before matching, so one returned in found is in Events() as well.
            // Those taken in by earlier waits are not offered to match again.
            events_.push_back(frame);
        }
        if (match(frame)) {
            found = frame;
            return true;
        }
    }
}

bool CentralPeer::Query(uint16_t type, const Bytes& payload, Bytes& response, int32_t timeoutMs)
{
    const uint32_t id = Send(type, payload);
    // Types up to 4 are excluded because an event could happen to carry the same id as the query.
    return WaitFor([id](const Bytes& frame) { return TypeOf(frame) > 4 && IdOf(frame) == id; }, timeoutMs, response);
}

}  // namespace processtest
