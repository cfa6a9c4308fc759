#pragma once
// The port manager's leases: ports handed out to the handler for its callback servers. A port is
// leased only once it has been proven free (it could be bound on 127.0.0.1 just now) and while it
// is not leased already; with no range given it is picked at random below the ports the system
// gives outgoing connections (or by the system, where that leaves too few).
#include <mutex>
#include <optional>
#include <random>
#include <set>

class PortLeases
{
public:
    /// Leases from first..last; both 0 for ports picked as above.
    PortLeases(int first, int last);

    /// A newly leased port, or -1 when none is free.
    int lease();
    /// Ends a lease: 0, or -1 when the port was not leased.
    int release(int port);
    /// Leases a port chosen by the caller: 0, or -1 when it is leased already, out of range or
    /// not free.
    int reserve(int port);

    bool isLeased(int port) const;

    /// Whether `port` can be bound on 127.0.0.1 now (as the handler's servers bind it, with
    /// SO_REUSEADDR). For port 0 the system picks one; the port bound is returned.
    static int probe(int port);

private:
    const int first_;
    const int last_;
    mutable std::mutex mutex_;
    std::set<int> leased_;
    int next_;
    std::mt19937 random_;                                      // under mutex_
    std::optional<std::uniform_int_distribution<int>> pickRange_; // without a range; none: port 0
};
