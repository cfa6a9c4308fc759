#pragma once
// Tells whether the service layer is still there, by the endpoint of one of its services: a
// service that serves accepts a TCP connection on its port, and once the service layer's process
// has ended (killed, crashed or stopped) the system refuses every connection to that port at
// once. A look is cheap (one connection on the loopback interface, closed again without a byte
// sent) and needs nothing of the service layer but the URL the handler calls it at.
//
// A look that gets no clear answer in time (a full backlog, no descriptor left) tells nothing;
// only a refusal counts as gone. A URL off the loopback interface is never looked at: the
// handler calls no such URL anyway.
#include <QByteArray>
#include <QString>

class ServiceLayerWatch
{
public:
    enum Seen {
        Serving, ///< the endpoint accepted a connection
        Gone,    ///< the endpoint refused it: nothing listens there any more
        Unknown  ///< no clear answer within the look's time, or the endpoint cannot be looked at
    };

    /// How long one look waits for the connection to be accepted or refused (milliseconds).
    static constexpr int LookTimeoutMs = 1000;

    /// Watches the endpoint of `url`, a plain http URL on the loopback interface.
    explicit ServiceLayerWatch(const QString &url);

    /// Whether `url` names an endpoint that can be looked at.
    bool canWatch() const { return port_ != 0; }
    /// One look at the endpoint.
    Seen look() const;

private:
    QByteArray host_; // the host as the system resolves it ("127.0.0.1", "localhost", "::1")
    int port_ = 0;
};
