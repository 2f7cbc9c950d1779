/*
 * Writes levelled log lines to standard error, standard output and a file, as each log is set up.
 * The static writers pass through WriteV, which finds the current log, drops messages below its
 * level and formats the rest. Write then applies the filter and sends the finished line to its
 * targets under the log's lock. The log built last is the current one, and a default log that
 * echoes to standard error stands in when there is none.
 */
#include "aLog.h"

#include <cstdio>

#include "Config.h"
#include "aTime.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace {

// The log built last; null means the default log.
std::atomic<aLog*>& CurrentLogSlot()
{
    static std::atomic<aLog*> slot{nullptr};
    return slot;
}

// Indexed by level, starting with LevelDebug, and padded to eight characters so the columns line
// up.
const char* const kLevelNames[] = {
    "Debug   ",
    "Verbose ",
    "Message ",
    "Warning ",
    "Error   ",
};
const char kUnknownLevelName[] = "Unknown ";
const char kCantOpen[] = "Can't open log file\n";

}  // namespace

aLog::aLog(const char* fileName, int32_t maximumSize, bool echoToStdErr, bool echoToStdOut)
    : level_(LevelMessage), fileName_(fileName), maximumSize_(maximumSize),
      echoToStdErr_(echoToStdErr), echoToStdOut_(echoToStdOut)
{
    // From here the static writers use this log, so it must outlive its time as the current one.
    CurrentLogSlot().store(this, std::memory_order_release);
}

aLog::aLog(DefaultTag)
    : level_(LevelMessage), fileName_(), maximumSize_(0), echoToStdErr_(true), echoToStdOut_(false)
{
}

aLog::~aLog()
{
    aLog* self = this;
    // Clears the slot only if it still holds this log, so destroying an older log leaves a newer
    // one current. After the current log goes, the default takes over, not the log before it.
    CurrentLogSlot().compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

aLog& aLog::GetDefault()
{
    // Never deleted, so messages written while the process shuts down still have a log.
    static aLog* defaultLog = new aLog(DefaultTag{});
    return *defaultLog;
}

aLog* aLog::GetCurrent()
{
    aLog* current = CurrentLogSlot().load(std::memory_order_acquire);
    return current != nullptr ? current : &GetDefault();
}

const char* aLog::LevelName(int32_t level)
{
    if (level < LevelDebug || level > LevelError)
        return kUnknownLevelName;
    return kLevelNames[level];
}

void aLog::SetLevel(int32_t level)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    level_.store(level, std::memory_order_relaxed);
}

void aLog::SetFilter(const char* filter)
{
    std::lock_guard<std::recursive_mutex> hold(lock_);
    filter_ = filter;
}

aString aLog::GetFilter() const
{
    // The filter is copied out under the lock, as another thread may be replacing it.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return filter_;
}

// Both settings are checked before either is applied, so a refused configuration changes nothing.
bool aLog::Configure(const Config& config)
{
    aString filter;
    bool hasFilter = config.GetString("Global/LogFilter", filter);
    int32_t value = 0;
    // Without a readable level the filter from the configuration is not applied either.
    if (!config.GetInt("Global/LogLevel", value))
        return false;
    if (value < -1 || value > 3) {
        Error("Log: Invalid configuration parameter (Global/LogLevel=%d)", value);
        return false;
    }
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (hasFilter)
        filter_ = filter;
    // The configuration counts from -1 and the levels from 0: -1 becomes LevelDebug and 3 becomes
    // LevelError.
    level_.store(value + 1, std::memory_order_relaxed);
    return true;
}

aString aLog::FormatLine(int32_t level, const char* text)
{
    // Taken once, so date, time and milliseconds belong to the same moment.
    aTime now = aTime::Now();
    return aString::Format("%s %s.%.3d | %s | %.5lu | %s\n", now.DateText().CStr(),
                           now.TimeText().CStr(), now.milliseconds, LevelName(level),
                           static_cast<unsigned long>(platform::CurrentThreadId()),
                           text != nullptr ? text : "");
}

void aLog::Write(int32_t level, const char* text)
{
    if (text == nullptr)
        text = "";
    // Held until the line has reached every target, so lines of different threads don't mix and no
    // other thread writes through this log during a rotation.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // The filter sees the bare message, not the date, level or thread id added below.
    if (!filter_.IsEmpty() && !aString(text).Match(filter_.CStr()))
        return;
    aString line = FormatLine(level, text);
    if (EchoesToStdErr())
        platform::WriteStderr(line.CStr(), static_cast<size_t>(line.GetLength()));
    if (echoToStdOut_)
        platform::WriteStdout(line.CStr(), static_cast<size_t>(line.GetLength()));
    if (!fileName_.IsEmpty())
        WriteToFile(line);
}

// A file past its maximum becomes "<name>.old" (replacing an older one); failures are ignored and
// the line then goes to the current file.
void aLog::RotateIfNeeded()
{
    if (maximumSize_ <= 0)
        return;
    uint64_t size = 0;
    // Measured before the new line is added, so a file may pass the maximum by one line: with a
    // maximum of 1000, a file of 990 takes a line of 60 and is renamed at the next write.
    if (!platform::FileSize(fileName_.CStr(), &size) || size <= static_cast<uint64_t>(maximumSize_))
        return;
    aString oldName = fileName_ + ".old";
    // The older copy goes first, because renaming onto an existing file fails on some platforms.
    platform::RemoveFile(oldName.CStr());
    platform::RenamePath(fileName_.CStr(), oldName.CStr());
}

void aLog::WriteToFile(const aString& line)
{
    RotateIfNeeded();
    // Opened and closed for each line, so the text leaves the stream's buffer at once and this log
    // holds no open file when it renames. Append mode creates the file again after a rotation.
    std::FILE* file = platform::FileOpen(fileName_.CStr(), "ab");
    if (file == nullptr) {
        // Written straight to the echoes; going through Error() could come back here and fail
        // again without end.
        if (EchoesToStdErr())
            platform::WriteStderr(kCantOpen, sizeof(kCantOpen) - 1);
        if (echoToStdOut_)
            platform::WriteStdout(kCantOpen, sizeof(kCantOpen) - 1);
        return;
    }
    std::fwrite(line.CStr(), 1, static_cast<size_t>(line.GetLength()), file);
    std::fclose(file);
}

void aLog::WriteV(int32_t level, const char* format, va_list arguments)
{
    aLog* log = GetCurrent();
    // Tested before formatting, so a suppressed message costs little.
    if (log == nullptr || level < log->GetLevel() || format == nullptr)
        return;
    char text[kMaxTextLength + 1];
    va_list attempt;
    // vsnprintf uses up the list it is given, so it works on a copy and the caller's list stays
    // valid for its va_end.
    va_copy(attempt, arguments);
    int written = std::vsnprintf(text, sizeof(text), format, attempt);
    va_end(attempt);
    // A formatting failure still logs a line, with empty text. A message that is too long is cut
    // to kMaxTextLength characters.
    if (written < 0)
        text[0] = '\0';
    text[kMaxTextLength] = '\0';
    log->Write(level, text);
}

// va_start works only inside the variadic function itself, so each level needs a body of its own
// that passes the list on.
#define A_LOG_WRITER(name, level)                      \
    void aLog::name(const char* format, ...)           \
    {                                                  \
        va_list arguments;                             \
        va_start(arguments, format);                   \
        WriteV(level, format, arguments);              \
        va_end(arguments);                             \
    }

A_LOG_WRITER(Debug, LevelDebug)
A_LOG_WRITER(Verbose, LevelVerbose)
A_LOG_WRITER(Message, LevelMessage)
A_LOG_WRITER(Warning, LevelWarning)
A_LOG_WRITER(Error, LevelError)

#undef A_LOG_WRITER
