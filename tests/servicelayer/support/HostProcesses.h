#pragma once
// Host processes as a test sees them in /proc, by pid: those a test function left running (its
// own children, and the hosts of its state folders, whoever started them), and a way to end one
// at once, so that what a failed function left behind costs no later function anything.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <cerrno>
#include <csignal>

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares the pidfd functions without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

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
inline pid_t parentOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 2 || fields.at(0) == "Z" || fields.at(0) == "X")
        return 0;
    return pid_t(fields.at(1).toInt());
}

/// The hosts that run as children of `parent` or for a state folder below `stateUnder` (as
/// their --state-dir says), of any user.
inline QList<pid_t> leftBy(pid_t parent, const QString &stateUnder)
{
    QList<pid_t> hosts;
    const QString below = QDir(stateUnder).absolutePath() + QLatin1Char('/');
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        if (!number || !linkText(QStringLiteral("/proc/%1/exe").arg(pid)).endsWith(QByteArray("/") + ProgramName))
            continue;
        const pid_t itsParent = parentOf(pid);
        if (itsParent == 0)
            continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const QList<QByteArray> arguments = commandLine.open(QIODevice::ReadOnly) ? commandLine.readAll().split('\0')
                                                                                  : QList<QByteArray>();
        const qsizetype option = arguments.indexOf("--state-dir");
        const bool ofTheFolder = option >= 0 && option + 1 < arguments.size()
                                 && QString::fromLocal8Bit(arguments.at(option + 1)).startsWith(below);
        if (itsParent == parent || ofTheFolder)
            hosts.append(pid);
    }
    return hosts;
}

/// Kills `pid` and waits until it is gone (collecting it when it is a child of this process);
/// false when it is still there after `timeoutMs`.
inline bool end(pid_t pid, int timeoutMs = 10000)
{
    const int pidfd = ::pidfd_open(pid, 0);
    if (pidfd < 0)
        return errno == ESRCH;
    ::pidfd_send_signal(pidfd, SIGKILL, nullptr, 0);
    pollfd ended{pidfd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&ended, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    ::close(pidfd);
    ::waitpid(pid, nullptr, WNOHANG);
    return rc > 0;
}

} // namespace HostProcesses
