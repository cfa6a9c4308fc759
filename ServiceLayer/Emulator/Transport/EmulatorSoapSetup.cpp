#include "EmulatorSoapSetup.h"

#include "Transport/SocketRegistry.h"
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
    const QString scheme = QStringLiteral("http://");
    if (!url.startsWith(scheme, Qt::CaseInsensitive))
        return QString();
    const qsizetype authorityStart = scheme.size();
    qsizetype authorityEnd = url.indexOf(QLatin1Char('/'), authorityStart);
    if (authorityEnd < 0)
        authorityEnd = url.size();
    const QString authority = url.mid(authorityStart, authorityEnd - authorityStart);
    if (authority.contains(QLatin1Char('@')) || authority.contains(QLatin1Char('?')) || authority.contains(QLatin1Char('#')))
        return QString();
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return QString();
    QString host = authority.left(colon);
    bool portOk = false;
    const int port = authority.mid(colon + 1).toInt(&portOk);
    if (!portOk || port <= 0 || port > 65535)
        return QString();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        host = QStringLiteral("127.0.0.1");
    else if (host != QLatin1String("127.0.0.1") && host != QLatin1String("[::1]"))
        return QString();
    return scheme + host + QLatin1Char(':') + QString::number(port) + url.mid(authorityEnd);
}

} // namespace EmulatorSoapSetup
