/*
 * Ends the program on a failed check, flushing standard output first so that figures already
 * printed are not held back behind the message.
 */
#include "Checks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace Bench {

void fail(const std::string &what)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    std::exit(1);
}

void expect(bool ok, const char *what)
{
    if (!ok)
        fail(std::string(what) + " failed");
}

} // namespace Bench
