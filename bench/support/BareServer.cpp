/*
 * Runs a generated SOAP service on a loopback port in one background thread. The constructor
 * binds, records the port and URL and starts the loop, which accepts, serves and releases one call
 * after another. The service is held by reference, so it must outlive this object.
 */
#include "BareServer.h"

#include <chrono>

#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

namespace Bench {

namespace {

int localPort(SOAP_SOCKET socket)
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0 || address.sin_family != AF_INET)
        return -1;
    return ntohs(address.sin_port);
}

} // namespace

BareServer::BareServer(struct soap &ctx, const std::function<SOAP_SOCKET(const char *, int, int)> &bind,
                       std::function<int()> serve)
    : ctx_(ctx)
    , serve_(std::move(serve))
{
    const SOAP_SOCKET master = bind("127.0.0.1", 0, 100);
    // After a failed bind no thread starts and port_ stays -1, so isListening() is false.
    if (!soap_valid_socket(master))
        return;
    port_ = localPort(master);
    url_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
    ctx_.accept_timeout = 0; // accept() blocks; the destructor wakes it by shutting the socket down
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "bare server"); // for profiles
        while (!stop_) {
            if (!soap_valid_socket(soap_accept(&ctx_))) {
                if (!stop_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1)); // not a busy loop on errors
                continue;
            }
            serve_();
            // Deletes the call's C++ objects before soap_end() frees its other managed data;
            // without the two, memory would grow with every call.
            soap_destroy(&ctx_);
            soap_end(&ctx_);
        }
    });
}

BareServer::~BareServer()
{
    // Set before the shutdown, so that the loop finds it when accept fails and ends instead of
    // trying again.
    stop_ = true;
    if (soap_valid_socket(ctx_.master))
        ::shutdown(ctx_.master, SHUT_RDWR); // a blocked accept() returns at once
    if (thread_.joinable())
        thread_.join();
}

} // namespace Bench
