#pragma once
// What a benchmark does when a measured operation fails: it says so and ends with status 1, for
// a figure of an operation that did not do its work means nothing.
#include <string>

namespace Bench {

/// Prints "<program>: <what>" to standard error and ends the program with status 1.
[[noreturn]] void fail(const std::string &what);

/// fail("<what> failed") unless `ok`.
void expect(bool ok, const char *what);

} // namespace Bench
