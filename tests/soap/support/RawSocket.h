#pragma once
// Plain TCP on the loopback interface for tests that must write or read bytes that no gSOAP
// context would: broken requests, odd answers, stalls, resets. Every read is bounded by a time-out
// so that a test facing a silent peer ends instead of hanging.
#include <QByteArray>

namespace RawSocket {

/// How long a read waits for the next bytes before it gives up, in milliseconds.
inline constexpr int ReadTimeoutMs = 10000;

/// Connects to host (a numeric IPv4 or IPv6 address) and port. Returns the socket, or -1 with
/// errno set.
int connectTo(const char *host, int port);

/// Starts a connection to 127.0.0.1 at port without waiting for it: the socket is non-blocking,
/// and writable once the connection is established. Returns the socket, or -1 with errno set.
int connectStarted(int port);

/// Writes all of data; false if the peer went away (no SIGPIPE).
bool sendAll(int fd, const QByteArray &data);

/// Reads one HTTP message: the head up to the empty line, then as many body bytes as its
/// Content-Length announces (or, without one, up to the end of the stream). Returns what arrived
/// before the end of the stream or the time-out.
QByteArray readHttpMessage(int fd);

/// Reads until the peer closes the connection (or the time-out); true in *closed if it did.
QByteArray readToEnd(int fd, bool *closed = nullptr);

/// Makes the next close() of fd send a reset instead of an orderly end.
void resetOnClose(int fd);

/// The local port of a bound socket, or -1.
int localPort(int fd);

/// An HTTP/1.1 POST to "/" carrying body as text/xml, with SOAPAction "" and any extra header
/// lines (each ending in "\r\n").
QByteArray httpPost(const QByteArray &body, const QByteArray &extraHeaders = QByteArray());

/// An HTTP/1.1 answer with the given status line tail ("200 OK"), content type and body.
QByteArray httpAnswer(const QByteArray &status, const QByteArray &contentType, const QByteArray &body);

} // namespace RawSocket
