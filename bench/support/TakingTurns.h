#pragma once
// Several operations measured side by side: one run of each in turn (in a new order every turn),
// so that a change in the machine's load falls on all of them alike, round after round. Besides each operation's own
// times, the figures give what it adds to the operation it is compared with, from the pairs of
// runs made in the same turn (the median of those differences, which load touches less than the
// difference of two medians).
#include "FigureTable.h"
#include "Samples.h"

#include <QString>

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
    /// The same, round by round (for its spread).
    Samples ratios;
};

/// Runs every operation warmUp times, then `rounds` rounds of `runs` turns.
std::vector<OperationFigures> measureInTurns(const std::vector<Operation> &operations, int rounds, int runs,
                                             int warmUp);

/// measureInTurns() once with every trace line written to `logFile`, then once with a sink that
/// discards them (LogSinkChoice.h), each table printed (tableOfTurns) headed by the sink's name.
struct SinkFigures
{
    std::string sinkName;
    std::vector<OperationFigures> figures;
};
std::vector<SinkFigures> measureInTurnsWithEachSink(const std::vector<Operation> &operations, int rounds, int runs,
                                                    int warmUp, const QString &logFile);

/// The figures as a table, one row per operation, headed by `heading`: median, lowest and
/// highest round, "x" (ratio), "+ us" (added time), CPU and added CPU time.
FigureTable tableOfTurns(const std::string &heading, const std::vector<Operation> &operations,
                         const std::vector<OperationFigures> &figures);

} // namespace Bench
