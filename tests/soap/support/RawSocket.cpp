#include "RawSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace RawSocket {

namespace {

// Waits for fd to become readable; false on time-out or error.
bool waitReadable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, ReadTimeoutMs);
    } while (n < 0 && errno == EINTR);
    return n > 0;
}

// Reads what is available into out; 0 at the end of the stream, -1 on time-out or error.
ssize_t readSome(int fd, QByteArray &out)
{
    if (!waitReadable(fd))
        return -1;
    char buffer[65536];
    ssize_t n;
    do {
        n = ::recv(fd, buffer, sizeof buffer, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0)
        out.append(buffer, int(n));
    return n;
}

} // namespace

int connectTo(const char *host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const QByteArray service = QByteArray::number(port);
    if (::getaddrinfo(host, service.constData(), &hints, &found) != 0 || !found) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
        const int saved = errno;
        ::close(fd);
        ::freeaddrinfo(found);
        errno = saved;
        return -1;
    }
    ::freeaddrinfo(found);
    return fd;
}

int connectStarted(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray &data)
{
    const char *next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::send(fd, next, size_t(left), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        next += n;
        left -= n;
    }
    return true;
}

QByteArray readHttpMessage(int fd)
{
    QByteArray message;
    qsizetype headEnd = -1;
    while ((headEnd = message.indexOf("\r\n\r\n")) < 0) {
        if (readSome(fd, message) <= 0)
            return message;
    }
    const QByteArray head = message.left(headEnd).toLower();
    const qsizetype at = head.indexOf("\r\ncontent-length:");
    if (at < 0) {
        while (readSome(fd, message) > 0) {
        }
        return message;
    }
    const qsizetype lineEnd = head.indexOf("\r\n", at + 2);
    const qsizetype length = head.mid(at + 17, lineEnd < 0 ? -1 : lineEnd - at - 17).trimmed().toLongLong();
    while (message.size() - (headEnd + 4) < length) {
        if (readSome(fd, message) <= 0)
            break;
    }
    return message;
}

QByteArray readToEnd(int fd, bool *closed)
{
    QByteArray data;
    ssize_t n;
    while ((n = readSome(fd, data)) > 0) {
    }
    if (closed)
        *closed = n == 0 || (n < 0 && errno == ECONNRESET);
    return data;
}

void resetOnClose(int fd)
{
    linger option{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
}

int localPort(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
    return -1;
}

QByteArray httpPost(const QByteArray &body, const QByteArray &extraHeaders)
{
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nSOAPAction: \"\"\r\n" + extraHeaders + "\r\n" + body;
}

QByteArray httpAnswer(const QByteArray &status, const QByteArray &contentType, const QByteArray &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace RawSocket
