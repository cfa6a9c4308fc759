#include "ProcessIdentity.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Look = ProcessIdentity::Look;

// What /proc says of `pid` now, with its start time when Found. Reads into a fixed buffer, so
// that a look allocates nothing.
Look lookUp(pid_t pid, unsigned long long *startTime)
{
    if (pid <= 0)
        return Look::Gone;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ESRCH ? Look::Gone : Look::CannotTell;
    char text[2048];
    std::size_t length = 0;
    for (;;) {
        const ssize_t n = ::read(fd, text + length, sizeof text - 1 - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return error == ESRCH ? Look::Gone : Look::CannotTell;
        }
        if (n == 0 || (length += std::size_t(n)) == sizeof text - 1)
            break;
    }
    ::close(fd);
    text[length] = '\0';
    // The command name in parentheses may hold blanks and parentheses; the fields follow the last ")".
    // Text not in the kernel's form tells nothing of the process.
    const char *field = std::strrchr(text, ')');
    if (!field)
        return Look::CannotTell;
    // Field 3 is the state, field 22 the start time.
    for (int number = 2; number < 22 && field; ++number) {
        field = std::strchr(field, ' ');
        if (field)
            ++field;
        if (number == 2 && field && (*field == 'Z' || *field == 'X' || *field == 'x'))
            return Look::Gone; // only a zombie is left
    }
    if (!field)
        return Look::CannotTell;
    char *end = nullptr;
    *startTime = std::strtoull(field, &end, 10);
    return end != field ? Look::Found : Look::CannotTell;
}

} // namespace

ProcessIdentity::ProcessIdentity(pid_t pid, unsigned long long startTime)
    : pid_(pid)
    , startTime_(startTime)
{
}

ProcessIdentity::Look ProcessIdentity::self(ProcessIdentity *identity)
{
    return of(::getpid(), identity);
}

ProcessIdentity::Look ProcessIdentity::of(pid_t pid, ProcessIdentity *identity)
{
    unsigned long long startTime = 0;
    const Look look = lookUp(pid, &startTime);
    if (look == Look::Found)
        *identity = ProcessIdentity(pid, startTime);
    return look;
}

ProcessIdentity::Look ProcessIdentity::look() const
{
    unsigned long long startTime = 0;
    const Look look = lookUp(pid_, &startTime);
    if (look == Look::Found && startTime != startTime_)
        return Look::Gone; // the id is another process's now
    return look;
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
