#pragma once
// Runs one generated SOAP server object for a test: binds it as the handler's callback threads do
// (no host, so the loopback address; here at a port the system assigns), then accepts and serves
// one connection at a time in a thread of its own, releasing each call's data afterwards, until
// stopped. The loop also ends by itself after MaxLifetimeMs, so a test that forgets to stop it
// cannot hang.
#include "stdsoap2.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class LoopbackServer
{
public:
    static constexpr int Backlog = 16;
    static constexpr int MaxLifetimeMs = 120000;

    template <class Service>
    explicit LoopbackServer(Service &service)
        : LoopbackServer(
              static_cast<struct soap &>(service), [&service] { return service.bind(nullptr, 0, Backlog); },
              [&service] { return service.accept(); }, [&service] { return service.serve(); })
    {}
    ~LoopbackServer();

    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    /// True if the bind succeeded and the serving thread runs.
    bool isListening() const { return port_ > 0; }
    int port() const { return port_; }
    /// "http://127.0.0.1:<port>/", kept alive as long as the server (a proxy's soap_endpoint may
    /// point into it).
    const char *url() const { return url_.constData(); }
    /// A callback URL in the handler's own form, "http://localhost:<port>/<token>/".
    QString callbackUrl(const QString &token = QStringLiteral("t0ken")) const
    {
        return QStringLiteral("http://localhost:%1/%2/").arg(port_).arg(token);
    }

    /// Waits (bounded) until count connections have been served in all; false if they were not.
    bool waitForServed(int count);
    /// The results of serve() so far, one per connection, in order.
    std::vector<int> results() const;

    /// Ends the loop after the connection being served and waits for the thread.
    void stop();

private:
    LoopbackServer(struct soap &ctx, std::function<SOAP_SOCKET()> bind, std::function<SOAP_SOCKET()> accept,
                   std::function<int()> serve);
    void run();

    struct soap &ctx_;
    std::function<SOAP_SOCKET()> accept_;
    std::function<int()> serve_;
    int port_ = -1;
    QByteArray url_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> results_;
    bool stopRequested_ = false;
    std::thread thread_;
};
