/*
 * Collects rows of text cells and prints them aligned; print() goes over the rows twice, first for
 * the widths, then for the lines.
 */
#include "FigureTable.h"

#include <algorithm>

namespace Bench {

FigureTable::FigureTable(std::vector<std::string> headings)
{
    rows_.push_back(std::move(headings));
}

void FigureTable::addRow(std::vector<std::string> cells)
{
    rows_.push_back(std::move(cells));
}

void FigureTable::print(std::FILE *out) const
{
    std::vector<std::size_t> widths;
    for (const auto &row : rows_) {
        // Rows may differ in length: the widths grow to the longest row, and a shorter one just
        // ends early.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    for (const auto &row : rows_) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            // In a column 6 wide, "12.5" gets two blanks of padding, besides the two that separate
            // the columns.
            const std::string padding(widths[i] - row[i].size(), ' ');
            if (i == 0)
                line += row[i] + padding;
            else
                line += "  " + padding + row[i];
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
    std::fflush(out);
}

std::string FigureTable::number(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

} // namespace Bench
