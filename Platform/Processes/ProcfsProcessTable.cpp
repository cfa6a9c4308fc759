#include "ProcfsProcessTable.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>

#include <poll.h>
// glibc 2.36 declares the pidfd functions without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/stat.h>
#include <unistd.h>

namespace ZslPlatform {

namespace {

// How long terminate() waits for the process to be gone.
constexpr int TerminationWaitMs = 5000;

const QString DeletedSuffix = QStringLiteral(" (deleted)");

bool ownedByCaller(qint64 pid)
{
    struct stat info {};
    const QByteArray path = QByteArray("/proc/") + QByteArray::number(pid);
    return ::stat(path.constData(), &info) == 0 && info.st_uid == ::geteuid();
}

} // namespace

std::optional<QString> ProcfsProcessTable::moduleNameOf(qint64 pid)
{
    const std::optional<QString> path = executableOf(pid);
    if (!path)
        return std::nullopt;
    const QString name = QFileInfo(*path).fileName();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> ProcfsProcessTable::executableOf(qint64 pid)
{
    if (pid <= 0 || !ownedByCaller(pid))
        return std::nullopt;
    const QByteArray link = QByteArray("/proc/") + QByteArray::number(pid) + "/exe";
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof target))
        return std::nullopt;
    QString path = QFile::decodeName(QByteArray(target, static_cast<int>(length)));
    // The kernel marks an executable that was removed after the start; the module keeps its name.
    if (path.endsWith(DeletedSuffix) && !QFileInfo::exists(path))
        path.chop(DeletedSuffix.size());
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return path;
}

QList<ProcessTable::Entry> ProcfsProcessTable::list() const
{
    QList<Entry> entries;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric || pid <= 0)
            continue;
        // A process that ended meanwhile, or whose executable cannot be read, is skipped.
        if (const std::optional<QString> path = executableOf(pid)) {
            const QString module = QFileInfo(*path).fileName();
            if (!module.isEmpty())
                entries.append(Entry{pid, module, *path});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.pid < b.pid; });
    return entries;
}

QStringList ProcfsProcessTable::arguments(const Entry &entry) const
{
    if (entry.pid <= 0 || entry.pid > INT_MAX)
        return {};
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(entry.pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    // Read before the check, so that the text cannot come from a process that took the id after it.
    if (moduleNameOf(entry.pid) != std::optional<QString>(entry.moduleName)
        || (!entry.executablePath.isEmpty() && executableOf(entry.pid) != std::optional<QString>(entry.executablePath)))
        return {};
    QStringList arguments;
    for (const QByteArray &argument : text.split('\0'))
        arguments.append(QFile::decodeName(argument));
    if (text.endsWith('\0'))
        arguments.removeLast();
    return arguments;
}

bool ProcfsProcessTable::terminate(const Entry &entry)
{
    if (entry.pid <= 0 || entry.pid > INT_MAX || entry.pid == ::getpid())
        return false;
    const int pidfd = ::pidfd_open(static_cast<pid_t>(entry.pid), 0);
    if (pidfd < 0)
        return false;
    bool ended = false;
    if (moduleNameOf(entry.pid) == std::optional<QString>(entry.moduleName)
        && (entry.executablePath.isEmpty() || executableOf(entry.pid) == std::optional<QString>(entry.executablePath))
        && ::pidfd_send_signal(pidfd, SIGKILL, nullptr, 0) == 0) {
        // The pidfd becomes readable once the process has ended (reaped or not).
        pollfd waiter{pidfd, POLLIN, 0};
        int rc;
        do {
            rc = ::poll(&waiter, 1, TerminationWaitMs);
        } while (rc < 0 && errno == EINTR);
        ended = rc > 0;
    }
    ::close(pidfd);
    return ended;
}

} // namespace ZslPlatform
