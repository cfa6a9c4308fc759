#pragma once
// Several operations measured side by side: one run of each in turn (in a new order every turn),
// so that a change in the machine's load falls on all of them alike, round after round. Besides each operation's own
// times, the figures give what it adds to the operation it is compared with, from the pairs of
// runs made in the same turn (the median of those differences, which load touches less than the
// difference of two medians).
#include "Samples.h"

#include <functional>
#include <string>
#include <vector>

namespace Bench {

struct Operation
{
    std::string name;
    std::function<void()> once;
    std::size_t comparedWith; // the index of the operation it is compared with (its own: none)
};

struct OperationFigures
{
    Samples wall;      // microseconds on the clock
    Samples cpu;       // microseconds of CPU time of the whole process
    Samples addedWall; // over the operation it is compared with, from pairs of runs
    Samples addedCpu;
    /// How many times the compared operation's time this one takes: its median with the added
    /// time, over its median.
    double ratio = 1;
};

/// Runs every operation warmUp times, then `rounds` rounds of `runs` turns.
std::vector<OperationFigures> measureInTurns(const std::vector<Operation> &operations, int rounds, int runs,
                                             int warmUp);

} // namespace Bench
