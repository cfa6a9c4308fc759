/*
 * Appends benchmark figures as lines of text to the file named in the environment. The overload
 * for Samples formats the median, lowest and highest and hands them to the other, which does the
 * writing.
 */
#include "Summary.h"

#include "FigureTable.h"

#include <cstdio>
#include <cstdlib>

namespace Bench {

namespace {

// Tabs and line feeds would split a cell.
std::string cell(std::string text)
{
    for (char &c : text) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

} // namespace

void addSummaryRow(const SummaryRow &row)
{
    const char *path = std::getenv("ZSL_BENCH_SUMMARY");
    // Unset and empty both mean that no summary is wanted.
    if (!path || !*path)
        return;
    // Append mode keeps the rows already there.
    std::FILE *file = std::fopen(path, "a");
    // Costs only this row: the program goes on.
    if (!file) {
        std::fprintf(stderr, "summary file %s cannot be opened\n", path);
        return;
    }
    // Empty cells are written too, so each column keeps its place.
    std::fprintf(file, "%s\t%s\t%s\t%s\t%s\t%s\n", cell(row.figure).c_str(), cell(row.what).c_str(),
                 cell(row.median).c_str(), cell(row.lowest).c_str(), cell(row.highest).c_str(),
                 cell(row.target).c_str());
    std::fclose(file);
}

void addSummaryRow(const std::string &figure, const std::string &what, const Samples &samples, int decimals,
                   const std::string &target)
{
    addSummaryRow({figure, what, FigureTable::number(samples.median(), decimals),
                   FigureTable::number(samples.lowest(), decimals), FigureTable::number(samples.highest(), decimals),
                   target});
}

} // namespace Bench
