/*
 * Reports a source position as an error, both to the current log and to standard error, without
 * printing it there twice. The path is shortened first, so that reports don't depend on the folder
 * the program was built in.
 */
#include "aGuard.h"

#include <cstdio>
#include <cstring>

#include "aLog.h"
#include "platform/Process.h"

const char* aGuardRelativePath(const char* file) noexcept
{
    if (file == nullptr)
        return "";
    static const char kRoot[] = "SW/Source/";
    const char* found = std::strstr(file, kRoot);
    // "/build/SW/Source/src/a.cpp" becomes "src/a.cpp"; sizeof counts the terminator, hence the -
    // 1.
    if (found != nullptr)
        return found + sizeof(kRoot) - 1;
    return file;
}

namespace {

// True when the current log will itself put the report on standard error.
bool LogEchoesReport(aLog* log, const char* report)
{
    // Repeats the tests the log makes before it echoes: echo setting, level, then filter.
    if (log == nullptr || !log->EchoesToStdErr() || log->GetLevel() > aLog::LevelError)
        return false;
    aString filter = log->GetFilter();
    return filter.IsEmpty() || aString(report).Match(filter.CStr());
}

}  // namespace

void aGuardReport(const char* file, int line) noexcept
{
    // An exception leaving a noexcept function would end the process, so a failed report is
    // dropped instead.
    try {
        char text[512];
        std::snprintf(text, sizeof(text), "%s(%d)", aGuardRelativePath(file), line);
        char report[520];
        std::snprintf(report, sizeof(report), "Error: %s", text);
        if (!LogEchoesReport(aLog::GetCurrent(), report)) {
            char echo[600];
            int length = std::snprintf(echo, sizeof(echo), "Error: %s\n", text);
            if (length > 0)
                platform::WriteStderr(echo, static_cast<size_t>(length) < sizeof(echo)
                                                ? static_cast<size_t>(length)
                                                : sizeof(echo) - 1);
        }
        aLog::Error("%s", report);
    } catch (...) {
    }
}
