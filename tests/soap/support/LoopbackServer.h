#pragma once
// Runs one generated SOAP server object for a test: binds it as the handler's callback threads do
// (no host, so the loopback address; here at a port the system assigns), then accepts and serves
// one connection at a time in a thread of its own, releasing each call's data afterwards, until
// stopped. The loop also ends by itself after MaxLifetimeMs, so a test that forgets to stop it
// cannot hang. It accepts with gSOAP's own accept, or, given a token, through the callback
// servers' admission, as the handler's callback threads do.
#include "CallbackGate.h"
#include "stdsoap2.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer
{
public:
    static constexpr int Backlog = 16;
    /// Behind the admission, the listen queue is as deep as the system allows, as the handler's.
    static constexpr int AdmissionBacklog = std::numeric_limits<int>::max();
    static constexpr int MaxLifetimeMs = 120000;

    template <class Service>
    explicit LoopbackServer(Service &service)
        : LoopbackServer(
              static_cast<struct soap &>(service), [&service] { return service.bind(nullptr, 0, Backlog); },
              [&service] { return service.accept(); }, [&service] { return service.serve(); })
    {}
    /// The same behind the callback servers' admission: only a connection whose head carries
    /// `token` reaches `service`, and the admission reports its refusals to `report` (in the
    /// serving thread, before the refused peer hears of it).
    template <class Service>
    LoopbackServer(Service &service, const std::string &token, ZslSoap::RefusalReport report)
        : LoopbackServer(
              static_cast<struct soap &>(service), [&service] { return service.bind(nullptr, 0, AdmissionBacklog); },
              [&service] { return service.accept(); }, [&service] { return service.serve(); },
              Admission {token, std::move(report)})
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
    struct Admission
    {
        std::string token;
        ZslSoap::RefusalReport report;
    };

    LoopbackServer(struct soap &ctx, std::function<SOAP_SOCKET()> bind, std::function<SOAP_SOCKET()> accept,
                   std::function<int()> serve, std::optional<Admission> admission = std::nullopt);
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
    int wakeRead_ = -1; // the admission's stop descriptor
    int wakeWrite_ = -1;
    std::thread thread_;
};
