#pragma once
// The open connections of the emulator, in both directions, so that stopping it can cut every
// one of them at once instead of waiting for their time-outs. A context attached to the registry
// reports each socket it accepts or connects and each one it closes, through gSOAP's socket
// hooks; a socket is closed under the registry's lock, so that stopping never shuts down a
// number that has meanwhile been given to another file.
#include "stdsoap2.h"

#include <mutex>
#include <set>

class SocketRegistry
{
public:
    SocketRegistry() = default;
    SocketRegistry(const SocketRegistry &) = delete;
    SocketRegistry &operator=(const SocketRegistry &) = delete;

    /// Installs the hooks in `ctx` (and so in every context copied from it).
    void attach(struct soap *ctx);

    /// Shuts down every registered socket and every one registered later.
    void shutdownAll();

    int openCount() const;

private:
    void add(SOAP_SOCKET socket);
    int close(SOAP_SOCKET socket);

    static SOAP_SOCKET acceptHook(struct soap *ctx, SOAP_SOCKET master, struct sockaddr *address, int *length);
    static SOAP_SOCKET openHook(struct soap *ctx, const char *endpoint, const char *host, int port);
    static int closeHook(struct soap *ctx, SOAP_SOCKET socket);

    mutable std::mutex mutex_;
    std::set<SOAP_SOCKET> sockets_;
    bool stopping_ = false;
};
