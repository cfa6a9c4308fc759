#include "PortLeases.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Tries for a system-picked port that is not leased already before giving up.
constexpr int SystemPickAttempts = 32;

} // namespace

PortLeases::PortLeases(int first, int last)
    : first_(first)
    , last_(last)
    , next_(first)
{
}

int PortLeases::probe(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    int bound = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        bound = ntohs(address.sin_port);
    ::close(fd);
    return bound;
}

int PortLeases::lease()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (first_ <= 0) {
        for (int attempt = 0; attempt < SystemPickAttempts; ++attempt) {
            const int port = probe(0);
            if (port > 0 && leased_.insert(port).second)
                return port;
        }
        return -1;
    }
    // Round robin through the range, so that a port just freed is not handed out again at once.
    const int count = last_ - first_ + 1;
    for (int i = 0; i < count; ++i) {
        const int port = first_ + (next_ - first_ + i) % count;
        if (leased_.count(port) == 0 && probe(port) == port) {
            leased_.insert(port);
            next_ = port + 1 > last_ ? first_ : port + 1;
            return port;
        }
    }
    return -1;
}

int PortLeases::release(int port)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return leased_.erase(port) == 1 ? 0 : -1;
}

int PortLeases::reserve(int port)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (port <= 0 || port > 65535 || leased_.count(port) != 0)
        return -1;
    if (first_ > 0 && (port < first_ || port > last_))
        return -1;
    if (probe(port) != port)
        return -1;
    leased_.insert(port);
    return 0;
}

bool PortLeases::isLeased(int port) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return leased_.count(port) != 0;
}
