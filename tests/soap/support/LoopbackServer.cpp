#include "LoopbackServer.h"

#include "RawSocket.h"

#include <chrono>

#include <fcntl.h>
#include <unistd.h>

namespace {
// How long one accept() waits before the loop looks at its stop flag again (negative: in
// microseconds).
constexpr int AcceptPollMicroseconds = 20000;
} // namespace

LoopbackServer::LoopbackServer(struct soap &ctx, std::function<SOAP_SOCKET()> bind, std::function<SOAP_SOCKET()> accept,
                               std::function<int()> serve, std::optional<Admission> admission)
    : ctx_(ctx)
    , accept_(std::move(accept))
    , serve_(std::move(serve))
{
    if (admission) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
        ZslSoap::admitOnlyWithToken(&ctx_, admission->token, std::move(admission->report));
        ZslSoap::acceptOnlyWithToken(&ctx_, wakeRead_);
    }
    const SOAP_SOCKET master = bind();
    if (!soap_valid_socket(master))
        return;
    if (admission) {
        if (!ZslSoap::prepareListeningSocket(master))
            return;
    } else {
        ctx_.accept_timeout = -AcceptPollMicroseconds;
    }
    port_ = RawSocket::localPort(master);
    url_ = "http://127.0.0.1:" + QByteArray::number(port_) + "/";
    thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer()
{
    stop();
    if (wakeRead_ >= 0)
        ::close(wakeRead_);
    if (wakeWrite_ >= 0)
        ::close(wakeWrite_);
}

void LoopbackServer::run()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(MaxLifetimeMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopRequested_ || std::chrono::steady_clock::now() > deadline)
                return;
        }
        if (!soap_valid_socket(accept_()))
            continue;
        const int result = serve_();
        soap_destroy(&ctx_);
        soap_end(&ctx_);
        std::lock_guard<std::mutex> lock(mutex_);
        results_.push_back(result);
        changed_.notify_all();
    }
}

bool LoopbackServer::waitForServed(int count)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(MaxLifetimeMs / 4),
                             [&] { return int(results_.size()) >= count; });
}

std::vector<int> LoopbackServer::results() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
}

void LoopbackServer::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequested_ = true;
    }
    // The admission waits without a time-out; the pipe stays readable, so it wakes every time.
    if (wakeWrite_ >= 0 && thread_.joinable()) {
        const char wake = 1;
        (void)::write(wakeWrite_, &wake, 1);
    }
    if (thread_.joinable())
        thread_.join();
}
