#include "TakingTurns.h"

#include "LogSinkChoice.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>

namespace Bench {

std::vector<OperationFigures> measureInTurns(const std::vector<Operation> &operations, int rounds, int runs,
                                             int warmUp)
{
    const std::size_t count = operations.size();
    for (const Operation &operation : operations)
        timeEach(warmUp, operation.once);

    std::vector<OperationFigures> figures(count);
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::mt19937 random(17); // the same orders in every run of the program
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::vector<RunTime>> times(count);
        for (int run = 0; run < runs; ++run) {
            // A new order every turn: what runs just before another one (a server thread still
            // warm, say) favours no operation over the others.
            std::shuffle(order.begin(), order.end(), random);
            for (const std::size_t k : order)
                times[k].push_back(timeOnce(operations[k].once));
        }
        std::vector<double> wallMedians(count), addedMedians(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::vector<RunTime> &own = times[i];
            const std::vector<RunTime> &other = times[operations[i].comparedWith];
            std::vector<double> wall, cpu, addedWall, addedCpu;
            for (std::size_t k = 0; k < own.size(); ++k) {
                wall.push_back(own[k].wall);
                cpu.push_back(own[k].cpu);
                addedWall.push_back(own[k].wall - other[k].wall);
                addedCpu.push_back(own[k].cpu - other[k].cpu);
            }
            wallMedians[i] = median(wall);
            addedMedians[i] = median(addedWall);
            figures[i].wall.addRound(std::move(wall));
            figures[i].cpu.addRound(std::move(cpu));
            figures[i].addedWall.addRound(std::move(addedWall));
            figures[i].addedCpu.addRound(std::move(addedCpu));
        }
        for (std::size_t i = 0; i < count; ++i) {
            const double compared = wallMedians[operations[i].comparedWith];
            figures[i].ratios.addRound(compared > 0 ? (compared + addedMedians[i]) / compared : 0);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double compared = figures[operations[i].comparedWith].wall.median();
        figures[i].ratio = compared > 0 ? (compared + figures[i].addedWall.median()) / compared : 0;
    }
    return figures;
}

FigureTable tableOfTurns(const std::string &heading, const std::vector<Operation> &operations,
                         const std::vector<OperationFigures> &figures)
{
    FigureTable table({heading, "median us", "lowest round", "highest round", "x", "+ us", "CPU us", "+ CPU us"});
    for (std::size_t i = 0; i < operations.size() && i < figures.size(); ++i) {
        const OperationFigures &f = figures[i];
        table.addRow({operations[i].name, FigureTable::number(f.wall.median()), FigureTable::number(f.wall.lowest()),
                      FigureTable::number(f.wall.highest()), FigureTable::number(f.ratio, 3),
                      FigureTable::number(f.addedWall.median()), FigureTable::number(f.cpu.median()),
                      FigureTable::number(f.addedCpu.median())});
    }
    return table;
}

std::vector<SinkFigures> measureInTurnsWithEachSink(const std::vector<Operation> &operations, int rounds, int runs,
                                                    int warmUp, const QString &logFile)
{
    std::vector<SinkFigures> bySink;
    for (const auto &[sinkName, sinkPath] : {std::pair {"trace lines to a file", logFile},
                                             std::pair {"sink discards", DiscardingSink}}) {
        useLogSink(sinkPath);
        bySink.push_back({sinkName, measureInTurns(operations, rounds, runs, warmUp)});
        std::printf("\n");
        tableOfTurns(sinkName, operations, bySink.back().figures).print();
    }
    return bySink;
}

} // namespace Bench
