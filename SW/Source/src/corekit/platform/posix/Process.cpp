/*
 * Gives thread and process ids, an immediate exit, and unbuffered output straight to descriptors 1
 * and 2.
 */
#include "platform/Process.h"

#include <cstring>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {
void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        // write may take only part of the text, so the loop moves on by the count taken; an error
        // drops the rest.
        ssize_t n = ::write(fd, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}
}  // namespace

uint32_t CurrentThreadId() {
    // Initialised once per thread, so later calls skip the system call.
    static thread_local uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return id;
}

void WriteStderr(const char* text, size_t length) { WriteAll(2, text, length); }
void WriteStderr(const char* text) { WriteAll(2, text, std::strlen(text)); }
void WriteStdout(const char* text, size_t length) { WriteAll(1, text, length); }
void ExitNow(int code) { ::_exit(code); }
uint32_t ProcessId() { return static_cast<uint32_t>(::getpid()); }

}  // namespace platform
