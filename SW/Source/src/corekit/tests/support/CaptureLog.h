// A log for tests: becomes the current log and keeps every written text (level, text) in memory
// instead of writing a file. Writes from several threads are kept under a lock.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "aLog.h"

class CaptureLog : public aLog {
public:
    explicit CaptureLog(int32_t level = LevelDebug) : aLog("", 0, false, false) { SetLevel(level); }

    void Write(int32_t level, const char* text) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        entries_.emplace_back(level, text != nullptr ? text : "");
    }

    std::vector<std::pair<int32_t, std::string>> Entries() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return entries_;
    }

    std::vector<std::string> Texts() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        std::vector<std::string> texts;
        for (const auto& entry : entries_)
            texts.push_back(entry.second);
        return texts;
    }

    bool Contains(const std::string& text) const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (const auto& entry : entries_) {
            if (entry.second.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int32_t, std::string>> entries_;
};
