#pragma once
// How often a callback server reports the requests it refuses. Any local process can send them
// as fast as the server refuses them (thousands a second); a line for each would flood the log.
// The first few of each second are reported one by one; the rest are counted, and the count is
// reported once per interval. Times are milliseconds of a monotonic clock, given by the caller.
#include <cstdint>

namespace ZslSoap {

class RefusalThrottle
{
public:
    /// Refusals reported one by one in each second.
    static constexpr int SinglesPerSecond = 3;
    /// How long the refusals past those are counted before their count is reported.
    static constexpr std::int64_t SummaryIntervalMs = 10000;

    /// A refusal at `now`: true if it is to be reported on its own, false if it was counted.
    bool take(std::int64_t now)
    {
        if (singles_ == 0 || now - secondStart_ >= 1000) {
            secondStart_ = now;
            singles_ = 0;
        }
        if (singles_ < SinglesPerSecond) {
            ++singles_;
            return true;
        }
        if (counted_ == 0)
            countingSince_ = now;
        ++counted_;
        return false;
    }

    /// The count to report at `now` (and forget), if its interval is over or `always`; else 0.
    /// `seconds` is then the time it was counted over, rounded up.
    unsigned long due(std::int64_t now, bool always, int &seconds)
    {
        if (counted_ == 0 || (!always && now - countingSince_ < SummaryIntervalMs))
            return 0;
        const std::int64_t elapsed = now > countingSince_ ? now - countingSince_ : 0;
        seconds = static_cast<int>((elapsed + 999) / 1000);
        if (seconds == 0)
            seconds = 1;
        const unsigned long count = counted_;
        counted_ = 0;
        return count;
    }

    /// When due() will next have a count to report, or -1 if nothing is counted.
    std::int64_t nextDue() const { return counted_ ? countingSince_ + SummaryIntervalMs : -1; }

private:
    std::int64_t secondStart_ = 0;
    int singles_ = 0;
    std::int64_t countingSince_ = 0;
    unsigned long counted_ = 0;
};

} // namespace ZslSoap
