// Ends the process when a test is not done within its bound, for a test whose failure would be to run on
// for minutes or hours (a walk over a number range where the stored items take milliseconds).
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class Deadline {
public:
    explicit Deadline(std::chrono::seconds bound)
        : watcher_([this, bound] {
              std::unique_lock<std::mutex> hold(mutex_);
              if (!condition_.wait_for(hold, bound, [this] { return done_; })) {
                  std::fprintf(stderr, "not done within %lld s\n", static_cast<long long>(bound.count()));
                  std::abort();
              }
          })
    {
    }
    ~Deadline()
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            done_ = true;
        }
        condition_.notify_all();
        watcher_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool done_ = false;
    std::thread watcher_;
};
