#pragma once
// The chief figures of every benchmark program, gathered by scripts/bench into one table: each
// program appends its rows to the file that the environment variable ZSL_BENCH_SUMMARY names, one
// row a line, the cells separated by tabs (figure, what, median, lowest round, highest round,
// target). Without the variable nothing is written; every program prints its own tables anyway.
#include "Samples.h"

#include <string>

namespace Bench {

struct SummaryRow
{
    std::string figure; // its number in the table ("1"), so that rows of one figure stay together
    std::string what;   // what is measured, with its unit
    std::string median;
    std::string lowest = "";
    std::string highest = "";
    std::string target = "";
};

void addSummaryRow(const SummaryRow &row);

/// A figure measured over rounds: its median, lowest and highest round, with `decimals` decimals.
void addSummaryRow(const std::string &figure, const std::string &what, const Samples &samples, int decimals,
                   const std::string &target = "");

} // namespace Bench
