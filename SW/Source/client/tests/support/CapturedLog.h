// A log for the client's tests: becomes the current log at Debug level and keeps every line (level, text)
// in memory, under a lock for writes from several threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "aLog.h"

namespace fake {

class CapturedLog : public aLog {
public:
    CapturedLog() : aLog("", 0, false, false) { SetLevel(LevelDebug); }
    void Write(int32_t level, const char* text) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.emplace_back(level, text);
    }
    std::vector<std::pair<int32_t, std::string>> Lines()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return lines_;
    }
    // The texts written at the level, in order.
    std::vector<std::string> AtLevel(int32_t level)
    {
        std::vector<std::string> texts;
        for (const auto& line : Lines())
            if (line.first == level) texts.push_back(line.second);
        return texts;
    }
    // How many lines were written.
    size_t Count()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return lines_.size();
    }
    // How many lines at the level are the text to the letter.
    size_t Count(int32_t level, const std::string& text)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        size_t n = 0;
        for (const auto& line : lines_) n += line.first == level && line.second == text;
        return n;
    }
    bool Has(int32_t level, const std::string& text) { return Count(level, text) > 0; }
    // A line at the level holds the part.
    bool HasPart(int32_t level, const std::string& part)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (const auto& line : lines_)
            if (line.first == level && line.second.find(part) != std::string::npos) return true;
        return false;
    }
    // A line at any level holds the part.
    bool Contains(const std::string& part)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (const auto& line : lines_)
            if (line.second.find(part) != std::string::npos) return true;
        return false;
    }
    // Every line as "level text", one a line.
    std::string All()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        std::string text;
        for (const auto& line : lines_) text += std::to_string(line.first) + " " + line.second + "\n";
        return text;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<int32_t, std::string>> lines_;
};

}  // namespace fake
