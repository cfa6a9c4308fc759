#include "WaitingConnection.h"

#include "RawSocket.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace WaitingConnection {

namespace {

bool sameAddress(const sockaddr_storage &a, const sockaddr_storage &b)
{
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET) {
        const auto &x = reinterpret_cast<const sockaddr_in &>(a);
        const auto &y = reinterpret_cast<const sockaddr_in &>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto &x = reinterpret_cast<const sockaddr_in6 &>(a);
        const auto &y = reinterpret_cast<const sockaddr_in6 &>(b);
        return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    return false;
}

bool addresses(int fd, sockaddr_storage &local, sockaddr_storage &peer)
{
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return false;
    length = sizeof peer;
    return ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) == 0;
}

template <class Condition> bool waitUntil(int timeoutMs, Condition condition)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

void closeAll(std::vector<int> &fds)
{
    for (const int fd : fds)
        ::close(fd);
    fds.clear();
}

} // namespace

bool takenIn(int fd)
{
    sockaddr_storage mine {};
    sockaddr_storage theirs {};
    if (!addresses(fd, mine, theirs))
        return false;
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    for (const QString &entry : entries) {
        bool number = false;
        const int other = entry.toInt(&number);
        if (!number || other == fd)
            continue;
        sockaddr_storage local {};
        sockaddr_storage peer {};
        // The server may close and reuse the number meanwhile; a stale look finds nothing.
        if (addresses(other, local, peer) && sameAddress(local, theirs) && sameAddress(peer, mine))
            return true;
    }
    return false;
}

bool waitTakenIn(int fd, int timeoutMs)
{
    return waitUntil(timeoutMs, [fd] { return takenIn(fd); });
}

int open(int port, const QByteArray &start)
{
    std::vector<int> one = openMany(port, start, 1);
    return one.empty() ? -1 : one.front();
}

std::vector<int> openMany(int port, const QByteArray &start, int count)
{
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        const int fd = RawSocket::connectTo("127.0.0.1", port);
        if (fd < 0) {
            closeAll(fds);
            return fds;
        }
        fds.push_back(fd);
        if (!RawSocket::sendAll(fd, start)) {
            closeAll(fds);
            return fds;
        }
    }
    for (const int fd : fds) {
        if (!waitTakenIn(fd)) {
            closeAll(fds);
            return fds;
        }
    }
    return fds;
}

bool quiet(int fd)
{
    pollfd p {fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 0;
}

bool waitDelivered(int fd, int timeoutMs)
{
    return waitUntil(timeoutMs, [fd] {
        int unacknowledged = 0;
        return ::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
    });
}

} // namespace WaitingConnection
