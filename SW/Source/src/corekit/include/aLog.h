// aLog: the one current log of a process. Every subsystem writes through the static writers
// aLog::Debug .. aLog::Error; a line reads
// "YYYY-MM-DD HH:MM:SS.mmm | <level name> | <thread id> | <text>". The file is opened, appended and
// closed for every line and moved aside to "<name>.old" once it has grown past its maximum size.
// Before a log is built (and after it is destroyed) the default log writes to standard error, unless
// its echo is switched off (a library, which writes nothing there on its own behalf).
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>

#include "aString.h"

class Config;

class aLog {
public:
    enum Level : int32_t {
        LevelDebug = 0,
        LevelVerbose = 1,
        LevelMessage = 2,
        LevelWarning = 3,
        LevelError = 4,
    };

    static constexpr int32_t kMaxTextLength = 1023;        // longer texts are cut
    static constexpr int32_t kSimulatorMaxSize = 1048576;  // the simulator's log file
    static constexpr int32_t kClientMaxSize = 5242880;     // the client library's log file

    // Becomes the current log; opens nothing. An empty file name writes no file; a maximum of 0
    // or less never moves the file aside.
    aLog(const char* fileName, int32_t maximumSize, bool echoToStdErr, bool echoToStdOut);
    aLog(const aLog&) = delete;
    aLog& operator=(const aLog&) = delete;
    // The default log becomes current again.
    virtual ~aLog();

    // Filters, formats and writes one line (the text without its line break).
    virtual void Write(int32_t level, const char* text);

    void SetLevel(int32_t level);
    int32_t GetLevel() const { return level_.load(std::memory_order_relaxed); }
    void SetFilter(const char* filter);
    aString GetFilter() const;
    const aString& GetFileName() const { return fileName_; }
    bool EchoesToStdErr() const { return echoToStdErr_.load(std::memory_order_relaxed); }
    void SetEchoToStdErr(bool echo) { echoToStdErr_.store(echo, std::memory_order_relaxed); }

    // "Global/LogFilter" (optional) and "Global/LogLevel" (-1..3 for Debug..Error). False, with the
    // level and filter unchanged, when the level is missing, not a number or out of range.
    bool Configure(const Config& config);

    static void Debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Verbose(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The common writer behind the five above.
    static void WriteV(int32_t level, const char* format, va_list arguments)
        __attribute__((format(printf, 2, 0)));

    // The current log, or null once the default log itself is gone.
    static aLog* GetCurrent();
    // The process's default log (no file, standard error only); never destroyed.
    static aLog& GetDefault();
    // Eight characters: "Debug   " .. "Error   ", "Unknown " for any other level.
    static const char* LevelName(int32_t level);
    // The whole line as Write puts it in the file, with its line break.
    static aString FormatLine(int32_t level, const char* text);

private:
    struct DefaultTag {};
    explicit aLog(DefaultTag);

    void WriteToFile(const aString& line);
    void RotateIfNeeded();

    std::atomic<int32_t> level_;
    aString fileName_;
    int32_t maximumSize_;
    std::atomic<bool> echoToStdErr_;
    bool echoToStdOut_;
    aString filter_;
    mutable std::recursive_mutex lock_;
};
