#pragma once
// A plain text table for benchmark output: one heading line, then one line per row, the columns
// separated by at least two blanks and aligned, the first column left-aligned and the others
// right-aligned. Simple to read and to pick apart with a script (split on two or more blanks).
#include <cstdio>
#include <string>
#include <vector>

namespace Bench {

class FigureTable
{
public:
    explicit FigureTable(std::vector<std::string> headings);

    void addRow(std::vector<std::string> cells);
    void print(std::FILE *out = stdout) const;

    /// A number with a fixed count of decimals.
    static std::string number(double value, int decimals = 1);

private:
    std::vector<std::vector<std::string>> rows_; // the headings first
};

} // namespace Bench
