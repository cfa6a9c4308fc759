#pragma once
// Threads that run one piece of work each and are joined when they are done or when their owner
// stops: finished ones are collected as new ones start, so that none piles up.
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

class ThreadSet
{
public:
    ThreadSet() = default;
    ~ThreadSet();
    ThreadSet(const ThreadSet &) = delete;
    ThreadSet &operator=(const ThreadSet &) = delete;

    /// Runs `work` on a new thread. With a `limit`, waits until fewer threads than that run;
    /// gives up (returning false, nothing started) as soon as `giveUp` holds.
    bool start(std::function<void()> work, int limit = 0, const std::function<bool()> &giveUp = {});

    /// Wakes a start() that waits for a free place, so that it looks at `giveUp` again.
    void wake();

    /// Joins every thread, running or finished.
    void joinAll();

private:
    struct Entry
    {
        std::thread thread;
        bool finished = false;
    };

    void reapLocked();

    std::mutex mutex_;
    std::condition_variable finished_;
    std::list<Entry> entries_;
};
