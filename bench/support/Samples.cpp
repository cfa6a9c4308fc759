/*
 * Times operations and reduces the times to medians. Clock readings stay integer nanoseconds until
 * their difference is taken, and only that becomes microseconds. The times of one timeEach() call
 * can go to Samples::addRound() as a round.
 */
#include "Samples.h"

#include <algorithm>
#include <ctime>

namespace Bench {

std::int64_t nowNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t processCpuNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

RunTime timeOnce(const std::function<void()> &once)
{
    // The CPU clock is read outside the two wall clock readings, so its own cost stays out of the
    // wall time.
    const std::int64_t cpu = processCpuNanoseconds();
    const std::int64_t start = nowNanoseconds();
    once();
    const std::int64_t end = nowNanoseconds();
    return {double(end - start) / 1e3, double(processCpuNanoseconds() - cpu) / 1e3};
}

std::vector<double> timeEach(int runs, const std::function<void()> &once)
{
    std::vector<double> times;
    // Reserved up front so that no reallocation falls between the runs; max() keeps a negative
    // count from turning into a huge size.
    times.reserve(std::size_t(std::max(runs, 0)));
    for (int i = 0; i < runs; ++i) {
        const std::int64_t start = nowNanoseconds();
        once();
        times.push_back(double(nowNanoseconds() - start) / 1e3);
    }
    return times;
}

double timeMean(int runs, const std::function<void()> &once)
{
    if (runs <= 0)
        return 0;
    // Two clock readings serve the whole batch: 1000 runs in 5 ms give 5 microseconds each.
    const std::int64_t start = nowNanoseconds();
    for (int i = 0; i < runs; ++i)
        once();
    return double(nowNanoseconds() - start) / 1e3 / runs;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(middle), values.end());
    const double upper = values[middle];
    if (values.size() % 2 != 0)
        return upper;
    // nth_element() left nothing larger than the upper middle value before it, so the lower one is
    // the maximum there. For 4, 1, 3, 2 these are 3 and 2, and the median is 2.5.
    const double lower = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(middle));
    return (lower + upper) / 2;
}

void Samples::addRound(std::vector<double> microseconds)
{
    // A round without runs is left out, as its median of 0 would distort the figures.
    if (!microseconds.empty())
        roundFigures_.push_back(Bench::median(std::move(microseconds)));
}

void Samples::addRound(double microseconds)
{
    roundFigures_.push_back(microseconds);
}

double Samples::median() const
{
    return Bench::median(roundFigures_);
}

double Samples::lowest() const
{
    return roundFigures_.empty() ? 0 : *std::min_element(roundFigures_.begin(), roundFigures_.end());
}

double Samples::highest() const
{
    return roundFigures_.empty() ? 0 : *std::max_element(roundFigures_.begin(), roundFigures_.end());
}

} // namespace Bench
