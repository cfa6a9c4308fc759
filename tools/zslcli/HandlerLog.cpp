#include "HandlerLog.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Everything here but file() runs before the C library has finished its own
// start: the environment is read from the array the program was started with (getenv does not
// see it yet, and setenv would be undone), texts are put together by hand into plain buffers
// (a static object with a constructor would be set up only later), and nothing is allocated.
namespace {

constexpr std::size_t PathSize = 4096;
constexpr std::size_t MaxEnvironment = 8192;

char s_file[PathSize];
char s_problem[PathSize];
char s_variable[PathSize + 16]; // "ZSL_LOG_FILE=<file>"
char *s_environment[MaxEnvironment + 2];

bool is(const char *argument, const char *name)
{
    return std::strcmp(argument, name) == 0;
}

// The value of `name` in `environment`, or null.
const char *lookUp(char **environment, const char *name)
{
    const std::size_t length = std::strlen(name);
    for (char **entry = environment; entry && *entry; ++entry) {
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            return *entry + length + 1;
    }
    return nullptr;
}

// Appends the texts to `buffer`; false when they do not fit.
bool append(char *buffer, std::size_t size, std::initializer_list<const char *> texts)
{
    std::size_t used = std::strlen(buffer);
    for (const char *text : texts) {
        const std::size_t length = std::strlen(text);
        if (used + length >= size)
            return false;
        std::memcpy(buffer + used, text, length + 1);
        used += length;
    }
    return true;
}

// The program's folder in the user's state folder: $XDG_STATE_HOME when it is an absolute path
// (a relative one is to be ignored), else ~/.local/state; made if missing, for the user alone.
bool stateFolder(char **environment, char *buffer, std::size_t size)
{
    buffer[0] = '\0';
    const char *state = lookUp(environment, "XDG_STATE_HOME");
    bool fits;
    if (state && state[0] == '/') {
        fits = append(buffer, size, {state, "/zslcli"});
    } else {
        const char *home = lookUp(environment, "HOME");
        if (!home || !*home) {
            const passwd *user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : nullptr;
        }
        fits = home && append(buffer, size, {home, "/.local/state/zslcli"});
    }
    if (!fits)
        return false;
    for (char *slash = std::strchr(buffer + 1, '/');; slash = std::strchr(slash + 1, '/')) {
        if (slash)
            *slash = '\0';
        ::mkdir(buffer, 0700);
        if (!slash)
            return true;
        *slash = '/';
    }
}

// Chooses the file; true when it is the one that ZSL_LOG_FILE names already.
bool choose(int argc, char **argv, char **environment)
{
    const char *named = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (is(argv[i], "--log"))
            named = argv[i + 1];
        if (is(argv[i], "--log") || is(argv[i], "--answer") || is(argv[i], "--language"))
            ++i; // a value, whatever it looks like
    }
    const char *configured = lookUp(environment, "ZSL_LOG_FILE");
    if ((!named || !*named) && configured && *configured) {
        append(s_file, sizeof s_file, {configured});
        return true;
    }
    bool fits;
    if (named && *named && named[0] != '/') {
        char here[PathSize];
        fits = ::getcwd(here, sizeof here) && append(s_file, sizeof s_file, {here, "/", named});
    } else if (named && *named) {
        fits = append(s_file, sizeof s_file, {named});
    } else {
        char folder[PathSize];
        fits = stateFolder(environment, folder, sizeof folder) && append(s_file, sizeof s_file, {folder, "/handler.log"});
    }
    if (!fits) {
        s_file[0] = '\0';
        append(s_file, sizeof s_file, {named && *named ? "the file named with --log" : "the state folder"});
        append(s_problem, sizeof s_problem, {"the name is too long"});
        return false;
    }
    return configured && std::strcmp(configured, s_file) == 0;
}

// The program runs again with ZSL_LOG_FILE naming the chosen file, before any library has
// started: so the handler's every line goes there, and programs the handler starts inherit it.
void runAgainWithTheLog(char **argv, char **environment)
{
    std::size_t count = 0;
    for (char **entry = environment; entry && *entry; ++entry) {
        if (std::strncmp(*entry, "ZSL_LOG_FILE=", 13) == 0)
            continue;
        if (count == MaxEnvironment)
            return;
        s_environment[count++] = *entry;
    }
    if (!append(s_variable, sizeof s_variable, {"ZSL_LOG_FILE=", s_file}))
        return;
    s_environment[count++] = s_variable;
    s_environment[count] = nullptr;
    ::execve("/proc/self/exe", argv, s_environment);
    // Not run again: the library's default applies, the terminal.
}

// A log that cannot be written: said on the terminal, and the program ends before the handler
// has written a line there.
[[noreturn]] void cannotLog()
{
    char message[3 * PathSize];
    message[0] = '\0';
    append(message, sizeof message, {"zslcli: cannot write the handler's log to ", s_file, ": ", s_problem,
                                     " (name another with --log FILE)\n"});
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, std::strlen(message));
    ::_exit(HandlerLog::CannotLog);
}

void chooseBeforeStart(int argc, char **argv, char **environment)
{
    const bool inPlace = choose(argc, argv, environment);
    if (s_problem[0])
        cannotLog();
    const int fd = ::open(s_file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        append(s_problem, sizeof s_problem, {std::strerror(errno)});
        cannotLog();
    }
    ::close(fd);
    if (!inPlace)
        runAgainWithTheLog(argv, environment);
}

// Run before every library's start-up code; only an executable has these.
__attribute__((section(".preinit_array"), used)) void (*const s_chooseBeforeStart)(int, char **, char **) =
    chooseBeforeStart;

} // namespace

const char *HandlerLog::file()
{
    return s_file;
}
