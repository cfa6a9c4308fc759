#include "ProcessIdentity.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

enum class Lookup { Found, Gone, Unknown };

// What /proc says of `pid` now. Unknown when it cannot be looked at (out of descriptors or
// memory, say), which is not the same as the process being gone. Reads into a fixed buffer, so
// that a look allocates nothing.
Lookup lookUp(pid_t pid, unsigned long long *startTime)
{
    if (pid <= 0)
        return Lookup::Gone;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ESRCH ? Lookup::Gone : Lookup::Unknown;
    char text[2048];
    std::size_t length = 0;
    for (;;) {
        const ssize_t n = ::read(fd, text + length, sizeof text - 1 - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return error == ESRCH ? Lookup::Gone : Lookup::Unknown;
        }
        if (n == 0 || (length += std::size_t(n)) == sizeof text - 1)
            break;
    }
    ::close(fd);
    text[length] = '\0';
    // The command name in parentheses may hold blanks and parentheses; the fields follow the last ")".
    const char *field = std::strrchr(text, ')');
    if (!field)
        return Lookup::Gone;
    // Field 3 is the state, field 22 the start time.
    for (int number = 2; number < 22 && field; ++number) {
        field = std::strchr(field, ' ');
        if (field)
            ++field;
        if (number == 2 && field && (*field == 'Z' || *field == 'X' || *field == 'x'))
            return Lookup::Gone; // only a zombie is left
    }
    if (!field)
        return Lookup::Gone;
    char *end = nullptr;
    *startTime = std::strtoull(field, &end, 10);
    return end != field ? Lookup::Found : Lookup::Gone;
}

} // namespace

ProcessIdentity::ProcessIdentity(pid_t pid, unsigned long long startTime)
    : pid_(pid)
    , startTime_(startTime)
{
}

ProcessIdentity ProcessIdentity::self()
{
    return of(::getpid()).value_or(ProcessIdentity(::getpid(), 0));
}

std::optional<ProcessIdentity> ProcessIdentity::of(pid_t pid)
{
    unsigned long long startTime = 0;
    if (lookUp(pid, &startTime) != Lookup::Found)
        return std::nullopt;
    return ProcessIdentity(pid, startTime);
}

bool ProcessIdentity::alive() const
{
    unsigned long long startTime = 0;
    switch (lookUp(pid_, &startTime)) {
    case Lookup::Found:
        return startTime == startTime_;
    case Lookup::Gone:
        return false;
    case Lookup::Unknown:
        break;
    }
    return true;
}

std::string ProcessIdentity::toString() const
{
    return std::to_string(pid_) + ":" + std::to_string(startTime_);
}

std::optional<ProcessIdentity> ProcessIdentity::fromString(const std::string &text)
{
    const std::string::size_type colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
        return std::nullopt;
    char *end = nullptr;
    const long long pid = std::strtoll(text.c_str(), &end, 10);
    if (end != text.c_str() + colon || pid <= 0 || pid > 0x7fffffff)
        return std::nullopt;
    const unsigned long long start = std::strtoull(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0')
        return std::nullopt;
    return ProcessIdentity(pid_t(pid), start);
}
