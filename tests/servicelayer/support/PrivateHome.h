#pragma once
// A mount namespace of the test's own in which an empty folder (a tmpfs, mode 0700) covers the
// home folder that the user database names: processes started in it find that folder where their
// home is, and nothing they make there reaches the real one. Needs the right to mount (root);
// start() says why when it cannot be had. The destructor ends every process of the namespace.
#include "HostProcesses.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

class PrivateHome
{
public:
    PrivateHome() = default;
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

    ~PrivateHome()
    {
        if (namespace_.isEmpty())
            return;
        const QList<pid_t> members = processes();
        for (const pid_t pid : members) {
            if (pid != pid_t(holder_.processId()))
                HostProcesses::end(pid);
        }
        holder_.kill();
        holder_.waitForFinished(10000);
    }

    /// Covers `home` in a new namespace; false, with the reason in `error`, when that cannot be done.
    bool start(const QString &home, QString *error)
    {
        const QByteArray folder = home.toLocal8Bit();
        holder_.setChildProcessModifier([folder] {
            // Mounts made here stay here, and the home is an empty folder of this user's alone.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount("zsl-private-home", folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700") != 0)
                ::_exit(77);
        });
        holder_.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo ready; exec sleep 100000")});
        if (!holder_.waitForStarted(10000) || !holder_.waitForReadyRead(10000)) {
            *error = QStringLiteral("no mount namespace of its own with %1 covered here").arg(home);
            holder_.kill();
            holder_.waitForFinished(10000);
            return false;
        }
        namespace_ = namespaceOf(pid_t(holder_.processId()));
        return !namespace_.isEmpty();
    }

    /// Makes `process` start inside the namespace.
    void enter(QProcess &process) const
    {
        const QByteArray path = QStringLiteral("/proc/%1/ns/mnt").arg(holder_.processId()).toLocal8Bit();
        process.setChildProcessModifier([path] {
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNS) != 0)
                ::_exit(78);
            ::close(fd);
        });
    }

    /// Where `path` of the namespace is seen from outside it.
    QString outside(const QString &path) const { return QStringLiteral("/proc/%1/root%2").arg(holder_.processId()).arg(path); }

private:
    static QByteArray namespaceOf(pid_t pid)
    {
        return HostProcesses::linkText(QStringLiteral("/proc/%1/ns/mnt").arg(pid));
    }

    QList<pid_t> processes() const
    {
        QList<pid_t> members;
        for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const pid_t pid = pid_t(name.toInt(&number));
            if (number && namespaceOf(pid) == namespace_)
                members.append(pid);
        }
        return members;
    }

    QProcess holder_;
    QByteArray namespace_;
};
