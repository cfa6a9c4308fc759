#include "HostLauncher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares the pidfd functions without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

extern char **environ;

namespace {

// The fds the host finds its end of the ready pipe and the checked state folder on; it gets no
// other descriptor of the client but its standard ones.
constexpr int ReadyFd = 3;
constexpr int StateFd = 4;

std::mutex childrenMutex;
std::vector<pid_t> children; // hosts started by this process and not yet collected

void remember(pid_t pid)
{
    std::lock_guard<std::mutex> lock(childrenMutex);
    children.push_back(pid);
}

// Collects `pid` if it is a child of this process that has ended (or waits for it).
void collect(pid_t pid, bool wait)
{
    std::lock_guard<std::mutex> lock(childrenMutex);
    const auto it = std::find(children.begin(), children.end(), pid);
    if (it == children.end())
        return;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == pid || (done < 0 && errno == ECHILD))
        children.erase(it);
}

// Waits until the process behind `pidfd` ended, at most `timeoutMs`.
bool waitEnded(int pidfd, int timeoutMs)
{
    pollfd waiter{pidfd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&waiter, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

int aboveStandardFds(int fd)
{
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

// The host's log, "host.log" in the state folder (through its checked descriptor), emptied for
// the new host; -1 if it cannot be made (the host's output then goes to the null device).
int openHostLog(int stateFd)
{
    const int fd = ::openat(stateFd, HostLauncher::LogName,
                            O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    return fd < 0 ? -1 : aboveStandardFds(fd);
}

} // namespace

void HostLauncher::reapEnded()
{
    std::vector<pid_t> pids;
    {
        std::lock_guard<std::mutex> lock(childrenMutex);
        pids = children;
    }
    for (const pid_t pid : pids)
        collect(pid, false);
}

HostLauncher::StartResult HostLauncher::start(const std::string &program, const std::string &stateDirectory, int stateFd,
                                              const ProcessIdentity &client, int timeoutMs)
{
    if (::access(program.c_str(), X_OK) != 0)
        return StartResult::NotFound;

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return StartResult::Failed;
    // Both ends and the folder's copy away from 0..4, so that putting them on fds 3 and 4 cannot
    // clash.
    const int readEnd = aboveStandardFds(pipeFds[0]);
    const int writeEnd = aboveStandardFds(pipeFds[1]);
    const int stateCopy = ::fcntl(stateFd, F_DUPFD_CLOEXEC, 10);
    if (readEnd < 0 || writeEnd < 0 || stateCopy < 0) {
        for (const int fd : {readEnd, writeEnd, stateCopy}) {
            if (fd >= 0)
                ::close(fd);
        }
        return StartResult::Failed;
    }

    // The host serves every client of the user, so nothing of the first client's terminal may
    // reach it: it reads nothing, writes into a log of its own in the state folder (one per
    // host, made afresh at each start), and runs in a session of its own, without a controlling
    // terminal, so that neither Ctrl-C nor a closing terminal's hang-up reaches it. Nor does any
    // descriptor that the client left open across exec (a file, a listening socket): the host
    // would hold it for as long as it serves.
    const int logFd = openHostLog(stateFd);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (logFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, logFd, 1);
        posix_spawn_file_actions_adddup2(&actions, logFd, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    posix_spawn_file_actions_adddup2(&actions, writeEnd, ReadyFd);
    posix_spawn_file_actions_adddup2(&actions, stateCopy, StateFd);
    const bool clean = posix_spawn_file_actions_addclosefrom_np(&actions, StateFd + 1) == 0;
    // It starts as a fresh program would: no signal blocked (the calling thread's mask is
    // inherited otherwise), and the signals it stops on at their default.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (const int stopSignal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
        sigaddset(&signals, stopSignal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The folder's path names it in the host's messages and tells the host whether it is still
    // there; the host works in it through the descriptor only.
    std::vector<std::string> arguments = {program,    "--ready-fd",   std::to_string(ReadyFd),
                                          "--state-fd", std::to_string(StateFd), "--state-dir",
                                          stateDirectory, "--client", client.toString()};
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = clean ? ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ) : -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (logFd >= 0)
        ::close(logFd);
    ::close(writeEnd);
    ::close(stateCopy);
    if (spawned != 0) {
        ::close(readEnd);
        return StartResult::Failed;
    }
    remember(pid);

    // Read "READY <port>\n"; the pipe ends early if the host ends.
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    while (answer.find('\n') == std::string::npos && answer.size() < 64) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd waiter{readEnd, POLLIN, 0};
        const int rc = ::poll(&waiter, 1, int(left.count()));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            break;
        char buffer[64];
        const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ended = true;
            break;
        }
        answer.append(buffer, size_t(n));
    }
    ::close(readEnd);

    int port = 0;
    bool unidentified = false;
    if (std::sscanf(answer.c_str(), "READY %d", &port) == 1 && port > 0 && port <= 65535) {
        switch (ProcessIdentity::of(pid, &process_)) {
        case ProcessIdentity::Look::Found:
            rootPort_ = port;
            return StartResult::Started;
        case ProcessIdentity::Look::CannotTell:
            // A host that cannot be recorded could be neither counted nor stopped by anyone.
            unidentified = true;
            break;
        case ProcessIdentity::Look::Gone:
            ended = true;
            break;
        }
    }
    // Not serving, or not to be recorded: make sure it is gone, and collect it. It is a child not
    // collected yet, so its id cannot have passed to another process.
    const bool stillThere = ::waitpid(pid, nullptr, WNOHANG) == 0;
    if (stillThere) {
        ::kill(pid, SIGKILL);
        collect(pid, true);
        return unidentified ? StartResult::Unidentified : ended ? StartResult::Failed : StartResult::NotResponding;
    }
    collect(pid, true);
    return StartResult::Failed;
}

bool HostLauncher::stop(const ProcessIdentity &host, int timeoutMs)
{
    const int pidfd = ::pidfd_open(host.pid(), 0);
    if (pidfd < 0) {
        if (errno != ESRCH)
            return false; // cannot tell (out of descriptors, say): nothing is signalled
        collect(host.pid(), false);
        return true; // already gone
    }
    bool stopped = true;
    bool ended = true;
    // Looked at after the pidfd pins the process, so that a reused id is never signalled.
    switch (host.look()) {
    case ProcessIdentity::Look::Found:
        ::pidfd_send_signal(pidfd, SIGTERM, nullptr, 0);
        if (!waitEnded(pidfd, timeoutMs)) {
            stopped = false;
            ::pidfd_send_signal(pidfd, SIGKILL, nullptr, 0);
            ended = waitEnded(pidfd, 5000);
        }
        break;
    case ProcessIdentity::Look::Gone:
        break;
    case ProcessIdentity::Look::CannotTell:
        stopped = false;
        ended = false;
        break;
    }
    ::close(pidfd);
    collect(host.pid(), ended);
    return stopped;
}
