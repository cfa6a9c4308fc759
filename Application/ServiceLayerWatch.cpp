#include "ServiceLayerWatch.h"

#include "LoopbackHttpUrl.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One connection attempt to `address`, closed again at once.
ServiceLayerWatch::Seen connectOnce(const addrinfo &address, int timeoutMs)
{
    const int fd = ::socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return ServiceLayerWatch::Unknown;
    int error = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS || error == EINTR) {
            pollfd waiter{fd, POLLOUT, 0};
            int ready = 0;
            do {
                ready = ::poll(&waiter, 1, timeoutMs);
            } while (ready < 0 && errno == EINTR);
            socklen_t length = sizeof error;
            if (ready != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = ETIMEDOUT;
        }
    }
    ::close(fd);
    if (error == 0)
        return ServiceLayerWatch::Serving;
    return error == ECONNREFUSED ? ServiceLayerWatch::Gone : ServiceLayerWatch::Unknown;
}

bool isLoopback(const addrinfo &address)
{
    if (address.ai_family == AF_INET) {
        const auto *ip = reinterpret_cast<const sockaddr_in *>(address.ai_addr);
        return (ntohl(ip->sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ai_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6 *>(address.ai_addr)->sin6_addr);
    return false;
}

} // namespace

ServiceLayerWatch::ServiceLayerWatch(const QString &url)
{
    const std::optional<LoopbackHttpUrl> parts = LoopbackHttpUrl::parse(url);
    if (!parts)
        return;
    QString host = parts->host;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    host_ = host.toLatin1();
    port_ = parts->port != 0 ? parts->port : 80;
}

ServiceLayerWatch::Seen ServiceLayerWatch::look() const
{
    if (!canWatch())
        return Unknown;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *addresses = nullptr;
    if (::getaddrinfo(host_.constData(), QByteArray::number(port_).constData(), &hints, &addresses) != 0)
        return Unknown;
    // "localhost" may stand for more than one address: gone only when every one refuses.
    Seen seen = Unknown;
    bool allRefused = addresses != nullptr;
    for (const addrinfo *address = addresses; address && seen != Serving; address = address->ai_next) {
        // What a name resolves to is looked at only on the loopback interface.
        if (!isLoopback(*address)) {
            allRefused = false;
            continue;
        }
        const Seen one = connectOnce(*address, LookTimeoutMs);
        if (one == Serving)
            seen = Serving;
        allRefused = allRefused && one == Gone;
    }
    ::freeaddrinfo(addresses);
    if (seen == Serving)
        return Serving;
    return allRefused ? Gone : Unknown;
}
