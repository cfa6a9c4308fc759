/*
 * Counts reports and checks their order under one mutex, which the readers take too.
 */
#include "ProgressTally.h"

#include "Samples.h"

namespace Bench {

void ProgressTally::take(int activityCode)
{
    const std::int64_t now = nowNanoseconds();
    std::lock_guard<std::mutex> lock(mutex_);
    if (received_ == 0)
        first_ = now;
    last_ = now;
    ++received_;
    // For 0, 1, 3, 4 only the 3 is out of place, as next_ follows the number just received.
    if (activityCode != next_)
        ++outOfPlace_;
    next_ = activityCode + 1;
}

long ProgressTally::received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

long ProgressTally::outOfPlace() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return outOfPlace_;
}

double ProgressTally::perSecond() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (received_ < 2 || last_ <= first_)
        return 0;
    // Counts intervals, not reports: five reports over 2 s give 4 / 2 = 2 per second.
    return double(received_ - 1) / (double(last_ - first_) / 1e9);
}

} // namespace Bench
