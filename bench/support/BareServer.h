#pragma once
// A generated SOAP server with nothing of the handler around it, as the other side of a measured
// exchange: it listens on 127.0.0.1 at a port the system chooses and serves one call at a time in a
// thread of its own, releasing each call's data, until it is destroyed. It keeps nothing per call,
// so it adds nothing to the memory of a long run.
#include "stdsoap2.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace Bench {

class BareServer
{
public:
    template <class Service>
    explicit BareServer(Service &service)
        : BareServer(static_cast<struct soap &>(service),
                     [&service](const char *host, int port, int backlog) { return service.bind(host, port, backlog); },
                     [&service] { return service.serve(); })
    {}
    ~BareServer();
    BareServer(const BareServer &) = delete;
    BareServer &operator=(const BareServer &) = delete;

    /// True if it listens.
    bool isListening() const { return port_ > 0; }
    int port() const { return port_; }
    /// "http://127.0.0.1:<port>/".
    const std::string &url() const { return url_; }

private:
    BareServer(struct soap &ctx, const std::function<SOAP_SOCKET(const char *, int, int)> &bind,
               std::function<int()> serve);

    struct soap &ctx_;
    std::function<int()> serve_;
    int port_ = -1;
    std::string url_;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

} // namespace Bench
