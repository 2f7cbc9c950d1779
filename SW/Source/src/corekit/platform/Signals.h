// Process signals: the last-resort report of a fatal fault and the orderly end on SIGINT/SIGTERM.
// The fatal handler runs on an alternate stack (so a stack overflow is caught too), does only
// async-signal-safe work and ends the process; the end signals are never handled in a handler but
// taken by a thread that waits for them.
#pragma once

namespace platform {

// Installs the handler of SIGSEGV, SIGBUS and SIGILL. On a fault it writes one log line
// "YYYY-MM-DD HH:MM:SS.mmm | <levelName> | <thread id> | <text>" to standard error and appends it
// to logPath (when not empty), then ends the process with exitCode. The texts are copied (cut at
// a few hundred characters); calling it again replaces them. False when a handler or the
// alternate stack cannot be installed.
bool InstallFatalSignalHandler(const char* levelName, const char* text, const char* logPath, int exitCode);

// Gives the calling thread an alternate signal stack of its own, so a stack overflow on it still
// reaches the fatal handler; the object removes and frees it when the thread is done with it.
class ThreadSignalStack {
public:
    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

private:
    void* memory_;
};

// Blocks SIGINT, SIGTERM and the wake-up signal in the calling thread and in every thread it
// creates afterwards: call it first in main, before any thread exists.
bool BlockTerminationSignals();
// Waits without limit for SIGINT or SIGTERM; returns its number, or 0 once WakeTerminationWait
// was called. Only a thread created after BlockTerminationSignals may call it.
int WaitForTerminationSignal();
// Ends a wait of WaitForTerminationSignal (now or the next one) with 0.
void WakeTerminationWait();

}  // namespace platform
