#pragma once
// Host processes as a test sees them in /proc, by pid: those a test function left running (its
// own children, and the hosts of its state folders, whoever started them), and a way to end one
// at once, so that what a failed function left behind costs no later function anything.
//
// A pid is only a name for a moment: the hosts that leftBy() finds are pinned by their pidfds
// there and then, before they are looked at, and end() signals the pinned process, so that a host
// that ended in between and whose pid went to another process costs that process nothing.
#include "PinnedProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <map>
#include <mutex>

#include <sys/types.h>
#include <unistd.h>

namespace HostProcesses {

inline const char *const ProgramName = "zsl_host_process.exe";

/// What the link at `path` says, as it says it ("socket:[123]", "mnt:[456]", a path); empty when
/// it cannot be read.
inline QByteArray linkText(const QString &path)
{
    char text[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    return length > 0 ? QByteArray(text, length) : QByteArray();
}

/// The parent of `pid`, or 0 when it has none that runs (it ended, or only a zombie is left).
/// A look only: the answer may be of another process by the time it is used.
inline pid_t parentOf(pid_t pid)
{
    return PinnedProcess(pid).parent();
}

namespace Detail {

/// The hosts that leftBy() found, pinned, by pid, until end() takes them.
struct Found
{
    std::mutex mutex;
    std::map<pid_t, PinnedProcess> hosts;
};

inline Found &found()
{
    static Found all;
    return all;
}

inline bool isHost(const PinnedProcess &process)
{
    return process.link("exe").endsWith(QByteArray("/") + ProgramName);
}

} // namespace Detail

/// The hosts that run as children of `parent` or for a state folder below `stateUnder` (as
/// their --state-dir says), of any user. Each is pinned until end() ends it.
inline QList<pid_t> leftBy(pid_t parent, const QString &stateUnder)
{
    QList<pid_t> hosts;
    const QString below = QDir(stateUnder).absolutePath() + QLatin1Char('/');
    Detail::Found &found = Detail::found();
    const std::lock_guard<std::mutex> lock(found.mutex);
    // Those pinned before that have gone are of no use any more.
    for (auto it = found.hosts.begin(); it != found.hosts.end();)
        it = it->second.there() ? std::next(it) : found.hosts.erase(it);
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        if (!number)
            continue;
        PinnedProcess process(pid);
        if (!process.isValid() || !Detail::isHost(process) || process.parent() == 0)
            continue;
        const QList<QByteArray> arguments = process.arguments();
        const qsizetype option = arguments.indexOf("--state-dir");
        const bool ofTheFolder = option >= 0 && option + 1 < arguments.size()
                                 && QString::fromLocal8Bit(arguments.at(option + 1)).startsWith(below);
        if (process.parent() != parent && !ofTheFolder)
            continue;
        hosts.append(pid);
        found.hosts.insert_or_assign(pid, std::move(process));
    }
    return hosts;
}

/// Kills the host that leftBy() found under `pid` (or, when it found none there, a host that is
/// a child of this process) and waits until it is gone, reaping it when it is a child of this
/// process. True when that host is gone, also when it had ended before and its pid is another
/// process's now, which is left alone; false when it is still there after `timeoutMs`, or when
/// `pid` is no host that this helper may end.
inline bool end(pid_t pid, int timeoutMs = 10000)
{
    Detail::Found &found = Detail::found();
    std::unique_lock<std::mutex> lock(found.mutex);
    const auto pinned = found.hosts.find(pid);
    if (pinned != found.hosts.end()) {
        PinnedProcess host = std::move(pinned->second);
        found.hosts.erase(pinned);
        lock.unlock();
        return host.end(timeoutMs);
    }
    lock.unlock();
    PinnedProcess host(pid);
    if (!host.isValid() || host.parent() == 0)
        return true; // no process, or one that has ended already
    if (!Detail::isHost(host) || host.parent() != ::getpid())
        return false;
    return host.end(timeoutMs);
}

} // namespace HostProcesses
