/*
 * Runs each piece of work on its own thread, whose list entry is marked finished under the lock
 * when the work returns. start() joins and erases marked entries before counting the rest against
 * the limit.
 */
#include "ThreadSet.h"

ThreadSet::~ThreadSet()
{
    joinAll();
}

void ThreadSet::reapLocked()
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->finished) {
            // Joining under the lock cannot deadlock, as setting the flag is the thread's last use
            // of the mutex.
            it->thread.join();
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

bool ThreadSet::start(std::function<void()> work, int limit, const std::function<bool()> &giveUp)
{
    std::unique_lock<std::mutex> lock(mutex_);
    reapLocked();
    if (limit > 0) {
        finished_.wait(lock, [&] {
            reapLocked();
            return (giveUp && giveUp()) || int(entries_.size()) < limit;
        });
    }
    if (giveUp && giveUp())
        return false;
    entries_.emplace_back();
    Entry &entry = entries_.back();
    entry.thread = std::thread([this, work = std::move(work), &entry] {
        work();
        {
            std::lock_guard<std::mutex> finishedLock(mutex_);
            entry.finished = true;
        }
        finished_.notify_all();
    });
    return true;
}

void ThreadSet::wake()
{
    {
        // Taking the lock lets a start() that has just checked giveUp begin waiting first, so the
        // notification is not lost.
        std::lock_guard<std::mutex> lock(mutex_);
    }
    finished_.notify_all();
}

void ThreadSet::joinAll()
{
    std::list<Entry> entries;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Moved out so that the joins run unlocked, because the threads need the mutex to finish;
        // splice keeps the addresses of the entries they refer to.
        entries.splice(entries.end(), entries_);
    }
    for (Entry &entry : entries)
        entry.thread.join();
}
