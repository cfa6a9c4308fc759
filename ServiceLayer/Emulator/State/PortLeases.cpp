#include "PortLeases.h"

#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Tries for a free port that is not leased already before giving up.
constexpr int PickAttempts = 32;

// Where leases come from without a range: below the ports the system gives outgoing connections
// (and port 0 binds). A port leased from among those could be taken as the source port of any
// connection on the machine between the lease and the handler's bind, which fails the bind; on
// a busy machine with many loopback connections that happens.
constexpr int PickFirst = 20000;

// The first port the system hands out on its own (net.ipv4.ip_local_port_range).
int firstSystemPort()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    return range >> low ? low : 0;
}

} // namespace

PortLeases::PortLeases(int first, int last)
    : first_(first)
    , last_(last)
    , next_(first)
    , random_(std::random_device{}())
{
    if (first_ <= 0) {
        const int systemFirst = firstSystemPort();
        if (systemFirst > PickFirst + 1000)
            pickRange_ = std::uniform_int_distribution<int>(PickFirst, systemFirst - 1);
    }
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
        for (int attempt = 0; attempt < PickAttempts; ++attempt) {
            const int candidate = pickRange_ ? (*pickRange_)(random_) : 0;
            const int port = probe(candidate);
            if (port > 0 && (candidate == 0 || port == candidate) && leased_.insert(port).second)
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
