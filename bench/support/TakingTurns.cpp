#include "TakingTurns.h"

#include <algorithm>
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
            figures[i].wall.addRound(std::move(wall));
            figures[i].cpu.addRound(std::move(cpu));
            figures[i].addedWall.addRound(std::move(addedWall));
            figures[i].addedCpu.addRound(std::move(addedCpu));
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const double compared = figures[operations[i].comparedWith].wall.median();
        figures[i].ratio = compared > 0 ? (compared + figures[i].addedWall.median()) / compared : 0;
    }
    return figures;
}

} // namespace Bench
