#pragma once
// One process held by its pidfd, with its /proc folder opened while the pidfd shows it is still
// there: whatever is read through the folder and whatever is signalled through the pidfd is that
// process, never another that has taken its pid since (pids are reused, and the tests run as
// root, so a signal to a reused pid may end anything on the machine). Once the process has gone,
// every read fails and every signal with it.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cerrno>
#include <csignal>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares the pidfd functions without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

class PinnedProcess
{
public:
    /// Pins the process that has `pid` now; not valid when there is none.
    explicit PinnedProcess(pid_t pid)
        : pid_(pid)
    {
        pidfd_ = ::pidfd_open(pid, 0);
        if (pidfd_ < 0)
            return;
        proc_ = ::open(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(),
                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The folder is this process's only if the process was still there once it was open:
        // until then its pid cannot have gone to another.
        if (proc_ < 0 || !there()) {
            release();
            return;
        }
        parent_ = readParent();
    }

    PinnedProcess(PinnedProcess &&other) noexcept
        : pid_(other.pid_)
        , pidfd_(std::exchange(other.pidfd_, -1))
        , proc_(std::exchange(other.proc_, -1))
        , parent_(other.parent_)
    {
    }

    PinnedProcess &operator=(PinnedProcess &&other) noexcept
    {
        if (this != &other) {
            release();
            pid_ = other.pid_;
            pidfd_ = std::exchange(other.pidfd_, -1);
            proc_ = std::exchange(other.proc_, -1);
            parent_ = other.parent_;
        }
        return *this;
    }

    PinnedProcess(const PinnedProcess &) = delete;
    PinnedProcess &operator=(const PinnedProcess &) = delete;

    ~PinnedProcess() { release(); }

    bool isValid() const { return pidfd_ >= 0; }
    pid_t pid() const { return pid_; }
    /// Its /proc folder, for reads of one's own (openat, fstatat).
    int procFolder() const { return proc_; }

    /// Whether it has not been reaped yet (it may have ended and wait as a zombie).
    bool there() const { return pidfd_ >= 0 && ::pidfd_send_signal(pidfd_, 0, nullptr, 0) == 0; }

    /// Whether it has ended (a zombie that waits to be reaped has).
    bool ended() const
    {
        pollfd watch{pidfd_, POLLIN, 0};
        return pidfd_ < 0 || ::poll(&watch, 1, 0) != 0;
    }

    /// Its parent when it was pinned, or 0 when it had none that ran (it had ended).
    pid_t parent() const { return parent_; }

    /// What its /proc entry `name` links to ("exe": the program it runs); empty when it cannot
    /// be read, as once it has ended.
    QByteArray link(const char *name) const
    {
        char text[4096];
        const ssize_t length = proc_ >= 0 ? ::readlinkat(proc_, name, text, sizeof text) : -1;
        return length > 0 ? QByteArray(text, length) : QByteArray();
    }

    /// Its arguments, the program's name first; empty once it has ended.
    QList<QByteArray> arguments() const
    {
        QByteArray text = readAll("cmdline");
        if (text.endsWith('\0'))
            text.chop(1);
        return text.isEmpty() ? QList<QByteArray>() : text.split('\0');
    }

    /// Whether its mount namespace is the one that `held` (from fstat of an open namespace
    /// descriptor) describes. An open descriptor keeps its namespace, and so its inode number,
    /// from going to another.
    bool inMountNamespace(const struct stat &held) const
    {
        struct stat its {};
        return proc_ >= 0 && ::fstatat(proc_, "ns/mnt", &its, 0) == 0 && its.st_dev == held.st_dev
               && its.st_ino == held.st_ino;
    }

    /// Kills it and waits until it has ended, then reaps it when it was a child of this
    /// process; false when it still runs after `timeoutMs`.
    bool end(int timeoutMs)
    {
        if (pidfd_ < 0)
            return true;
        ::pidfd_send_signal(pidfd_, SIGKILL, nullptr, 0);
        pollfd watch{pidfd_, POLLIN, 0};
        int rc;
        do {
            rc = ::poll(&watch, 1, timeoutMs);
        } while (rc < 0 && errno == EINTR);
        if (rc <= 0)
            return false;
        if (parent_ == ::getpid()) {
            siginfo_t info{};
            ::waitid(PidfdType, id_t(pidfd_), &info, WEXITED | WNOHANG);
        }
        return true;
    }

private:
    // P_PIDFD of <linux/wait.h>, which glibc 2.36 does not name.
    static constexpr idtype_t PidfdType = idtype_t(3);

    QByteArray readAll(const char *name) const
    {
        QByteArray text;
        const int fd = proc_ >= 0 ? ::openat(proc_, name, O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0)
            return text;
        char buffer[4096];
        ssize_t length;
        while ((length = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, length);
        ::close(fd);
        return text;
    }

    pid_t readParent() const
    {
        const QByteArray text = readAll("stat");
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(0) == "Z" || fields.at(0) == "X")
            return 0;
        return pid_t(fields.at(1).toInt());
    }

    void release()
    {
        if (proc_ >= 0)
            ::close(proc_);
        if (pidfd_ >= 0)
            ::close(pidfd_);
        proc_ = -1;
        pidfd_ = -1;
    }

    pid_t pid_ = 0;
    int pidfd_ = -1;
    int proc_ = -1;
    pid_t parent_ = 0;
};
