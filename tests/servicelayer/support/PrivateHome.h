#pragma once
// A mount namespace of the test's own in which an empty folder (a tmpfs, mode 0700) covers the
// home folder that the user database names: processes started in it find that folder where their
// home is, and nothing they make there reaches the real one. Needs the right to mount (root);
// start() says why when it cannot be had. The destructor ends every process of the namespace.
//
// The namespace is held by an open descriptor from the start, taken from the process that made
// it while that process was known to be the one: processes enter it through that descriptor, and
// the destructor takes a process for one of it only when the process's namespace is the very one
// the descriptor holds (by device and inode), never by a number or a pid read earlier, which
// another process or namespace may have by then.
#include "PinnedProcess.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class PrivateHome
{
public:
    PrivateHome() = default;
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

    ~PrivateHome()
    {
        if (namespace_ >= 0) {
            endMembers();
            holder_.kill();
            holder_.waitForFinished(10000);
        }
        for (const int fd : {namespace_, root_}) {
            if (fd >= 0)
                ::close(fd);
        }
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
        // It said it is ready, so it has its namespace; as long as it has not ended, its /proc
        // folder leads there.
        const PinnedProcess holder(pid_t(holder_.processId()));
        if (holder.isValid()) {
            namespace_ = ::openat(holder.procFolder(), "ns/mnt", O_RDONLY | O_CLOEXEC);
            root_ = ::openat(holder.procFolder(), "root", O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        struct stat ours {};
        if (namespace_ < 0 || root_ < 0 || !holder.there() || ::fstat(namespace_, &held_) != 0
            || ::stat("/proc/self/ns/mnt", &ours) != 0 || (ours.st_dev == held_.st_dev && ours.st_ino == held_.st_ino)) {
            *error = QStringLiteral("the mount namespace that covers %1 cannot be held").arg(home);
            holder_.kill();
            holder_.waitForFinished(10000);
            for (int *fd : {&namespace_, &root_}) {
                if (*fd >= 0)
                    ::close(*fd);
                *fd = -1;
            }
            return false;
        }
        return true;
    }

    /// Makes `process` start inside the namespace.
    void enter(QProcess &process) const
    {
        const int held = namespace_;
        process.setChildProcessModifier([held] {
            if (::setns(held, CLONE_NEWNS) != 0)
                ::_exit(78);
        });
    }

    /// Where `path` of the namespace is seen from outside it (through the root held open).
    QString outside(const QString &path) const
    {
        return QStringLiteral("/proc/%1/fd/%2%3").arg(::getpid()).arg(root_).arg(path);
    }

private:
    // Processes may start others as they go (a loader client its host), so the look is made
    // again until one finds none.
    void endMembers() const
    {
        const pid_t holder = pid_t(holder_.processId());
        for (int round = 0; round < 20; ++round) {
            bool found = false;
            for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                bool number = false;
                const pid_t pid = pid_t(name.toInt(&number));
                if (!number || pid == holder || pid == ::getpid())
                    continue;
                PinnedProcess process(pid);
                if (process.isValid() && process.parent() != 0 && process.inMountNamespace(held_)) {
                    found = true;
                    process.end(10000);
                }
            }
            if (!found)
                return;
        }
    }

    QProcess holder_;
    int namespace_ = -1; // the namespace, held
    int root_ = -1;      // its root folder, held
    struct stat held_ {};
};
