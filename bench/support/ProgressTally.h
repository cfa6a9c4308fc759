#pragma once
// Progress reports as a receiver takes them, each numbered by its activity code (0, 1, 2, ...
// in the order they were sent): how many came, how many were not where they belonged (one lost
// or moved makes its successor out of place), and the times of the first and the last, from which
// the rate of their arrival follows. Thread-safe: a report may come in any thread.
#include <cstdint>
#include <mutex>

namespace Bench {

class ProgressTally
{
public:
    void take(int activityCode);

    long received() const;
    /// Reports whose number was not the one after the number of the report before them (the first: 0).
    long outOfPlace() const;
    /// Reports per second from the first to the last; 0 for fewer than two.
    double perSecond() const;

private:
    mutable std::mutex mutex_;
    long received_ = 0;
    long outOfPlace_ = 0;
    int next_ = 0;
    std::int64_t first_ = 0; // nanoseconds of the monotonic clock
    std::int64_t last_ = 0;
};

} // namespace Bench
