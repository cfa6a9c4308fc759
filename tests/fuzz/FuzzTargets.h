#pragma once
// What every fuzz target does with one input, in the two shapes there are: a callback server
// serving one request, and a client proxy reading one answer.
#include "FuzzTransport.h"
#include "SoapContextSetup.h"

#include <cstddef>
#include <cstdint>

namespace FuzzTargets {

/// Serves the input as one request to a fresh `Server` (a generated server class with handlers
/// that touch what they receive), with the callback servers' admission and token check in front,
/// and releases the call's data as the handler's server loop does. The admission judges the head
/// as it arrives, here in small pieces; only an admitted request reaches gSOAP.
template <class Server> int serveOnce(const std::uint8_t *data, std::size_t size)
{
    if (!FuzzTransport::admittedHead(data, size))
        return 0;
    Server server;
    FuzzTransport::feed(&server, data, size);
    FuzzTransport::admitWithToken(&server);
    server.serve();
    soap_destroy(&server);
    soap_end(&server);
    return 0;
}

/// Makes one call on a fresh `Proxy` whose answer is the input after its first byte; that byte
/// picks which of the `calls` (functions taking the proxy) is made.
template <class Proxy, std::size_t N>
int answerOnce(const std::uint8_t *data, std::size_t size, void (*const (&calls)[N])(Proxy &))
{
    if (size == 0)
        return 0;
    Proxy proxy(ZslSoap::ContextMode);
    proxy.soap_endpoint = "http://127.0.0.1:1/";
    FuzzTransport::feed(&proxy, data + 1, size - 1);
    FuzzTransport::connectNowhere(&proxy);
    calls[data[0] % N](proxy);
    return 0;
}

} // namespace FuzzTargets
