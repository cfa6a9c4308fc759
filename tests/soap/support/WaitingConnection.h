#pragma once
// Connections of a test to a server that runs in the test's own process, seen from both ends: a
// connection is taken in once the server holds its other end as a descriptor (accept() has
// returned it). The server's end is found among this process's descriptors by its addresses, so
// the answer holds while other connections come and go.
#include <QByteArray>

#include <vector>

namespace WaitingConnection {

/// How long the waits below wait unless told.
inline constexpr int DefaultWaitMs = 10000;

/// True if a descriptor of this process other than `fd` is the server's end of connection `fd`.
bool takenIn(int fd);

/// Waits (bounded) until the server has taken `fd` in.
bool waitTakenIn(int fd, int timeoutMs = DefaultWaitMs);

/// A connection to `port` on 127.0.0.1 that has sent `start` and that the server has taken in to
/// wait for the rest of its head; -1 if it was not (the socket is then closed).
int open(int port, const QByteArray &start);

/// `count` such connections, opened one after another before the first wait, so that they are
/// taken in moments apart; empty if any of them was not (none is left open then).
std::vector<int> openMany(int port, const QByteArray &start, int count);

/// True while nothing has come on `fd`: the peer has neither answered nor closed it.
bool quiet(int fd);

/// Waits (bounded) until everything sent on `fd` has reached the peer's receive buffer (the peer's
/// system has acknowledged it), whether or not the peer has read it yet.
bool waitDelivered(int fd, int timeoutMs = DefaultWaitMs);

} // namespace WaitingConnection
