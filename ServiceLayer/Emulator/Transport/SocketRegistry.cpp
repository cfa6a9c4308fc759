/*
 * Tracks the sockets of attached gSOAP contexts by replacing their accept, open and close hooks.
 * The hooks find the registry through the context's user pointer; accept and open run gSOAP's own
 * function first and then record a valid socket, and closing removes it. Once shutdownAll() has
 * run, a socket added later is shut down on arrival.
 */
#include "SocketRegistry.h"

#include <sys/socket.h>
#include <unistd.h>

namespace {

// gSOAP's own hooks, taken from the first context attached; every context starts with the same.
SOAP_SOCKET (*originalAccept)(struct soap *, SOAP_SOCKET, struct sockaddr *, int *) = nullptr;
SOAP_SOCKET (*originalOpen)(struct soap *, const char *, const char *, int) = nullptr;
std::once_flag originalsTaken;

SocketRegistry *registryOf(struct soap *ctx)
{
    return static_cast<SocketRegistry *>(ctx->user);
}

} // namespace

void SocketRegistry::attach(struct soap *ctx)
{
    // Taken once per process: reading them from a context that is already attached would store
    // acceptHook as its own original, and it would call itself without end.
    std::call_once(originalsTaken, [ctx] {
        originalAccept = ctx->faccept;
        originalOpen = ctx->fopen;
    });
    ctx->user = this;
    ctx->faccept = &SocketRegistry::acceptHook;
    ctx->fopen = &SocketRegistry::openHook;
    ctx->fclosesocket = &SocketRegistry::closeHook;
}

void SocketRegistry::add(SOAP_SOCKET socket)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.insert(socket);
    if (stopping_)
        ::shutdown(socket, SHUT_RDWR);
}

int SocketRegistry::close(SOAP_SOCKET socket)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sockets_.erase(socket);
    return ::close(socket);
}

void SocketRegistry::shutdownAll()
{
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Only shut down, not closed: the number stays taken until the owning context closes it
    // through closeHook.
    for (const SOAP_SOCKET socket : sockets_)
        ::shutdown(socket, SHUT_RDWR);
}

int SocketRegistry::openCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int(sockets_.size());
}

SOAP_SOCKET SocketRegistry::acceptHook(struct soap *ctx, SOAP_SOCKET master, struct sockaddr *address, int *length)
{
    // Runs without the registry's lock, since it may block, and close() and shutdownAll() need
    // that lock meanwhile.
    const SOAP_SOCKET socket = originalAccept(ctx, master, address, length);
    if (soap_valid_socket(socket))
        registryOf(ctx)->add(socket);
    return socket;
}

SOAP_SOCKET SocketRegistry::openHook(struct soap *ctx, const char *endpoint, const char *host, int port)
{
    const SOAP_SOCKET socket = originalOpen(ctx, endpoint, host, port);
    if (soap_valid_socket(socket))
        registryOf(ctx)->add(socket);
    return socket;
}

int SocketRegistry::closeHook(struct soap *ctx, SOAP_SOCKET socket)
{
    return registryOf(ctx)->close(socket);
}
