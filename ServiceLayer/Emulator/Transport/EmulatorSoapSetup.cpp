#include "EmulatorSoapSetup.h"

#include "Transport/SocketRegistry.h"
#include "LoopbackHttpUrl.h"
#include "SoapContextSetup.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace EmulatorSoapSetup {

// The project's own settings first (limits, socket flags, SO_REUSEADDR), then the emulator's time-outs.
void prepareServer(struct soap *ctx, SocketRegistry &sockets)
{
    ZslSoap::prepareServer(ctx);
    ctx->accept_timeout = -AcceptPollMilliseconds * 1000;
    ctx->recv_timeout = ServerIoTimeoutSeconds;
    ctx->send_timeout = ServerIoTimeoutSeconds;
    sockets.attach(ctx);
}

void prepareClient(struct soap *ctx, SocketRegistry &sockets)
{
    ZslSoap::prepareClient(ctx);
    // An absent value (a null pointer) goes out as a nil element instead of no element: the
    // handler's servers read callback parameters by position, so each one must be there.
    soap_set_omode(ctx, SOAP_XML_NIL);
    ctx->connect_timeout = CallbackConnectTimeoutSeconds;
    ctx->send_timeout = CallbackSendTimeoutSeconds;
    ctx->recv_timeout = CallbackReplyTimeoutSeconds;
    // The reply may take as long as the host's answer, so the whole exchange may too.
    ctx->transfer_timeout = CallbackReplyTimeoutSeconds;
    sockets.attach(ctx);
}

int bindLoopback(struct soap *ctx, int port)
{
    if (!soap_valid_socket(soap_bind(ctx, "127.0.0.1", port, 64)))
        return 0;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(ctx->master, reinterpret_cast<sockaddr *>(&address), &length) != 0
        || address.ss_family != AF_INET)
        return 0;
    return ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
}

QString callbackEndpoint(const QString &url)
{
    const std::optional<LoopbackHttpUrl> parts = LoopbackHttpUrl::parse(url);
    if (!parts)
        return QString();
    // The handler's servers listen on 127.0.0.1, and "localhost" may resolve to ::1 first.
    const QString host = parts->isLocalhost() ? QStringLiteral("127.0.0.1") : parts->host;
    const QString port = parts->port ? QLatin1Char(':') + QString::number(parts->port) : QString();
    return QStringLiteral("http://") + host + port + parts->path;
}

} // namespace EmulatorSoapSetup
