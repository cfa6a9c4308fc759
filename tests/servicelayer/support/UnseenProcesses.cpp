// Preloaded into a process by a test (LD_PRELOAD): opening /proc/<pid>/stat fails with EMFILE,
// as for a process out of descriptors, for every pid listed in the file that ZSL_TEST_UNSEEN_PIDS
// names ("self" standing for the process itself), or yields text in no form the kernel writes
// (an empty file) for a pid listed as "<pid>:garbled"; every other open goes through. The list is
// read again at each such open, so that a test may change it while the process runs, and each
// refused open adds the pid to "<list>.refused". The setting and the preload are taken out of
// the environment as the process starts, so that nothing it starts inherits them.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

char listPath[4096];

__attribute__((constructor)) void takeSetting()
{
    const char *path = std::getenv("ZSL_TEST_UNSEEN_PIDS");
    if (path && std::strlen(path) < sizeof listPath - 16)
        std::strcpy(listPath, path);
    ::unsetenv("ZSL_TEST_UNSEEN_PIDS");
    ::unsetenv("LD_PRELOAD");
}

// Opened past this library, so that its own reads do not come back to it.
int rawOpen(const char *path, int flags, mode_t mode = 0)
{
    return int(::syscall(SYS_openat, AT_FDCWD, path, flags | O_CLOEXEC, mode));
}

// The pid of "/proc/<pid>/stat", 0 for any other path.
long statOf(const char *path)
{
    if (std::strncmp(path, "/proc/", 6) != 0)
        return 0;
    char *end = nullptr;
    const long pid = std::strtol(path + 6, &end, 10);
    return end != path + 6 && std::strcmp(end, "/stat") == 0 ? pid : 0;
}

enum class Listed { No, Failing, Garbled };

Listed listed(long pid)
{
    const int fd = rawOpen(listPath, O_RDONLY);
    if (fd < 0)
        return Listed::No;
    char text[4096];
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (length <= 0)
        return Listed::No;
    text[length] = '\0';
    for (char *save = nullptr, *word = ::strtok_r(text, " \t\n", &save); word; word = ::strtok_r(nullptr, " \t\n", &save)) {
        char *end = nullptr;
        const bool self = std::strncmp(word, "self", 4) == 0;
        const long listedPid = self ? long(::getpid()) : std::strtol(word, &end, 10);
        if (listedPid == pid)
            return std::strcmp(self ? word + 4 : end, ":garbled") == 0 ? Listed::Garbled : Listed::Failing;
    }
    return Listed::No;
}

// What stands in for opening `path`: -2 when the open goes through, -1 (errno set) when it fails,
// else the descriptor it gives instead.
int standIn(const char *path)
{
    const long pid = listPath[0] ? statOf(path) : 0;
    const Listed how = pid > 0 ? listed(pid) : Listed::No;
    if (how == Listed::No)
        return -2;
    char record[4096 + 16];
    std::snprintf(record, sizeof record, "%s.refused", listPath);
    const int fd = rawOpen(record, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd >= 0) {
        char line[32];
        const int length = std::snprintf(line, sizeof line, "%ld\n", pid);
        const ssize_t written = ::write(fd, line, size_t(length));
        static_cast<void>(written); // the record is the test's concern, not the open's
        ::close(fd);
    }
    if (how == Listed::Garbled)
        return rawOpen("/dev/null", O_RDONLY);
    errno = EMFILE;
    return -1;
}

template <class Open> int openThrough(const char *name, const char *path, int flags, va_list arguments)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        mode = mode_t(va_arg(arguments, int));
    if (const int fd = standIn(path); fd != -2)
        return fd;
    static const auto next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, name));
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(path, flags, mode);
}

using OpenFunction = int (*)(const char *, int, ...);

} // namespace

extern "C" int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openThrough<OpenFunction>("open", path, flags, arguments);
    va_end(arguments);
    return fd;
}

extern "C" int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int fd = openThrough<OpenFunction>("open64", path, flags, arguments);
    va_end(arguments);
    return fd;
}
