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
    if (found != nullptr)
        return found + sizeof(kRoot) - 1;
    return file;
}

void aGuardReport(const char* file, int line) noexcept
{
    try {
        char text[512];
        std::snprintf(text, sizeof(text), "%s(%d)", aGuardRelativePath(file), line);
        aLog* log = aLog::GetCurrent();
        if (log == nullptr || !log->EchoesToStdErr()) {
            char echo[600];
            int length = std::snprintf(echo, sizeof(echo), "Error: %s\n", text);
            if (length > 0)
                platform::WriteStderr(echo, static_cast<size_t>(length) < sizeof(echo)
                                                ? static_cast<size_t>(length)
                                                : sizeof(echo) - 1);
        }
        aLog::Error("Error: %s", text);
    } catch (...) {
    }
}
