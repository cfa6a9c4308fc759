#pragma once
// Timings of one measured operation over several rounds: every round times many single runs and
// keeps their median; the figure is the median of the round medians, with the lowest and highest
// round median as its spread. Medians keep a stray slow run (a page fault, another process taking
// the core) from moving the figure.
#include <cstdint>
#include <functional>
#include <vector>

namespace Bench {

/// The monotonic clock, in nanoseconds.
std::int64_t nowNanoseconds();

/// The CPU time of the whole process, all its threads together, in nanoseconds.
std::int64_t processCpuNanoseconds();

/// What one run of an operation took, in microseconds: on the clock, and in CPU time of the whole
/// process (which takes in the work of other threads that serve the run, and leaves out the time
/// spent waiting for the machine).
struct RunTime
{
    double wall = 0;
    double cpu = 0;
};
RunTime timeOnce(const std::function<void()> &once);

/// Runs `once` `runs` times and returns the time of each run, in microseconds.
std::vector<double> timeEach(int runs, const std::function<void()> &once);

/// Runs `once` `runs` times and returns the mean time of one run, in microseconds: for operations
/// too short to time one by one.
double timeMean(int runs, const std::function<void()> &once);

/// The median of some values (the mean of the middle two for an even count); 0 for none.
double median(std::vector<double> values);

class Samples
{
public:
    /// One round: the times of its single runs (its median is kept), or one figure for the round.
    void addRound(std::vector<double> microseconds);
    void addRound(double microseconds);

    int rounds() const { return int(roundFigures_.size()); }
    double median() const;
    double lowest() const;
    double highest() const;

private:
    std::vector<double> roundFigures_;
};

} // namespace Bench
