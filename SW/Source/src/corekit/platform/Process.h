// Process-level facilities: thread identifiers, standard streams, process exit.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Kernel thread id of the calling thread (gettid), as printed in log lines.
uint32_t CurrentThreadId();
// Writes bytes to standard error / output unbuffered; async-signal-safe.
void WriteStderr(const char* text, size_t length);
void WriteStderr(const char* text);
void WriteStdout(const char* text, size_t length);
// Ends the process at once without running destructors; async-signal-safe.
[[noreturn]] void ExitNow(int code);
// Process id.
uint32_t ProcessId();

}  // namespace platform
