/*
 * Handles fatal signals and termination requests in two separate ways. For fatal ones, a static
 * report is filled in advance, and the handler turns it into one log line on stderr and, if a path
 * was given, in a file, then ends the process. Termination signals are blocked instead and
 * collected by a thread that sits in sigwait. Blocking has to happen before other threads start,
 * because they inherit the mask.
 */
#include "platform/Signals.h"

#include <csignal>
#include <cstring>
#include <ctime>
#include <new>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kWakeSignal = SIGUSR1;
constexpr size_t kTextSize = 512;
constexpr size_t kAlternateStackSize = 64 * 1024;
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL};

// Everything the handler reads is set up before it is installed.
struct FatalReport {
    char levelName[32];
    char text[kTextSize];
    char logPath[kTextSize];
    long utcOffsetSeconds;
    int exitCode;
};
FatalReport fatalReport;
alignas(16) char alternateStack[kAlternateStackSize];

// Cuts the text to size - 1 characters and terminates it; null becomes an empty string, which for
// the log path means that no file is written. The size must be at least 1.
void CopyText(char* to, const char* from, size_t size) {
    size_t length = from != nullptr ? std::strlen(from) : 0;
    if (length >= size) length = size - 1;
    if (length > 0) std::memcpy(to, from, length);
    to[length] = '\0';
}

// Async-signal-safe text building into a fixed buffer.
struct LineBuilder {
    char buffer[2 * kTextSize];
    size_t length = 0;
    void Append(const char* text) {
        while (*text != '\0' && length < sizeof buffer - 1) buffer[length++] = *text++;
    }
    // Collects the digits last first, pads with zeros up to the width and copies them out
    // backwards, so 7 with width 2 gives "07". The value must not be negative, since its
    // remainders would fall below '0'.
    void AppendNumber(long value, int width) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 23);
        while (count < width && count < 23) digits[count++] = '0';
        while (count > 0 && length < sizeof buffer - 1) buffer[length++] = digits[--count];
    }
};

// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(long days, long& year, long& month, long& day) {
    // Moves day zero to 1 March of year 0, which puts the leap day at the end of the counted year.
    // Day 0 becomes 719468: era 4, day 135080 of it, year 369, day 306, month index 10, which
    // comes out as 1970-01-01.
    days += 719468;
    // Division truncates toward zero, so negative days are shifted first to round down and keep
    // dayOfEra within 0 to 146096.
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Months count from March as 0, so 10 and 11 are January and February, which belong to the
    // next calendar year.
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

void AppendTimeStamp(LineBuilder& line) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Uses the offset saved at installation, because localtime_r is not async-signal-safe.
    const long local = static_cast<long>(now.tv_sec) + fatalReport.utcOffsetSeconds;
    long days = local / 86400;
    long seconds = local % 86400;
    // A local time of -3600 gives day 0 and -3600 seconds, corrected to day -1 and 82800 seconds,
    // 23:00 on the day before.
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    long year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    line.AppendNumber(year, 4);
    line.Append("-");
    line.AppendNumber(month, 2);
    line.Append("-");
    line.AppendNumber(day, 2);
    line.Append(" ");
    line.AppendNumber(seconds / 3600, 2);
    line.Append(":");
    line.AppendNumber(seconds / 60 % 60, 2);
    line.Append(":");
    line.AppendNumber(seconds % 60, 2);
    line.Append(".");
    line.AppendNumber(now.tv_nsec / 1000000, 3);
}

void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t written = ::write(fd, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

// Works on its own stack buffer and the static report, without heap or stdio, whose locks the
// interrupted code might hold. Stderr comes first, so the line is out even if the file cannot be
// opened.
void OnFatalSignal(int) {
    LineBuilder line;
    AppendTimeStamp(line);
    line.Append(" | ");
    line.Append(fatalReport.levelName);
    line.Append(" | ");
    line.AppendNumber(static_cast<long>(::syscall(SYS_gettid)), 5);
    line.Append(" | ");
    line.Append(fatalReport.text);
    line.Append("\n");
    WriteAll(2, line.buffer, line.length);
    if (fatalReport.logPath[0] != '\0') {
        int fd = ::open(fatalReport.logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            WriteAll(fd, line.buffer, line.length);
            ::close(fd);
        }
    }
    ::_exit(fatalReport.exitCode);
}

long CurrentUtcOffset() {
    time_t now = ::time(nullptr);
    struct tm local;
    if (::localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

sigset_t TerminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, kWakeSignal);
    return set;
}

}  // namespace

bool InstallFatalSignalHandler(const char* levelName, const char* text, const char* logPath, int exitCode) {
    CopyText(fatalReport.levelName, levelName, sizeof fatalReport.levelName);
    CopyText(fatalReport.text, text, sizeof fatalReport.text);
    CopyText(fatalReport.logPath, logPath, sizeof fatalReport.logPath);
    fatalReport.utcOffsetSeconds = CurrentUtcOffset();
    fatalReport.exitCode = exitCode;

    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    // After a stack overflow the normal stack has no room for a handler. The registration covers
    // the calling thread only; others need a ThreadSignalStack.
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    if (::sigaltstack(&stack, nullptr) != 0) return false;

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnFatalSignal;
    // SA_RESETHAND restores the default action on entry, so the same fault inside the handler ends
    // the process instead of entering it again.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals)
        if (::sigaction(signal, &action, nullptr) != 0) return false;
    return true;
}

ThreadSignalStack::ThreadSignalStack() : memory_(::operator new(kAlternateStackSize, std::nothrow)) {
    if (memory_ == nullptr) return;
    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    stack.ss_sp = memory_;
    stack.ss_size = kAlternateStackSize;
    // On failure the thread goes on without an alternate stack, and the null pointer tells the
    // destructor to do nothing.
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::operator delete(memory_);
        memory_ = nullptr;
    }
}

ThreadSignalStack::~ThreadSignalStack() {
    if (memory_ == nullptr) return;
    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    // The stack must be disabled before its memory is freed, or a later signal would run on freed
    // memory. This has to happen on the thread that constructed the object.
    stack.ss_flags = SS_DISABLE;
    ::sigaltstack(&stack, nullptr);
    ::operator delete(memory_);
}

bool BlockTerminationSignals() {
    sigset_t set = TerminationSet();
    return ::pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

// The signals must already be blocked in every thread, or their default action could end the
// process. Returns SIGINT or SIGTERM, and 0 for a wake or a failed wait.
int WaitForTerminationSignal() {
    sigset_t set = TerminationSet();
    int received = 0;
    if (::sigwait(&set, &received) != 0) return 0;
    return received == kWakeSignal ? 0 : received;
}

// Goes to the whole process, so any thread waiting in sigwait can take it; while blocked it stays
// pending, so a wake sent before the wait is not lost.
void WakeTerminationWait() { ::kill(::getpid(), kWakeSignal); }

}  // namespace platform
