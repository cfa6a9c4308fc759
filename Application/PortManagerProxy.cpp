#include "PortManagerProxy.h"

#include <QObject>

PortManagerProxy::PortManagerProxy(const QString &url)
    : AbstractProxy(url)
{
    ZSL_TRACE(PortManagerProxy);
}

PortManagerProxy::~PortManagerProxy()
{
    ZSL_TRACE(PortManagerProxy);
}

int PortManagerProxy::getPort()
{
    ZSL_TRACE(PortManagerProxy);
    int port = -1;
    int status = LoopbackUrl::RefusedStatus;
    if (endpointIsLoopback())
        status = call([&](ZerloServiceLayerPortManager1Proxy &proxy) { return proxy.GetPort(port); });
    else
        ZSL_LOG_WARNING(QStringLiteral("GetPort() not sent: the port manager's URL is not plain http on the "
                                       "loopback interface"));
    if (status != SOAP_OK)
        throw QObject::tr("Failed when calling GetPort() (code: %1)").arg(status);
    if (port <= 0)
        throw QObject::tr("Received port from GetPort() is illegal (port: %1)").arg(port);
    ZSL_LOG_INFO(QStringLiteral("Current IP Port Manager Port: %1").arg(port));
    return port;
}

void PortManagerProxy::freePort(int port)
{
    ZSL_TRACE(PortManagerProxy);
    try {
        int result = -1;
        int status = LoopbackUrl::RefusedStatus;
        if (endpointIsLoopback())
            status = call([&](ZerloServiceLayerPortManager1Proxy &proxy) { return proxy.FreePort(port, result); });
        if (status != SOAP_OK)
            ZSL_LOG_WARNING(QStringLiteral("Failed to free IP Port Manager Port: %1, soap reason: %2").arg(port).arg(status));
        else if (result < 0)
            ZSL_LOG_WARNING(QStringLiteral("Failed to free IP Port Manager Port: %1, zsl reason: %2").arg(port).arg(result));
        else
            ZSL_LOG_INFO(QStringLiteral("Freed IP Port Manager Port: %1").arg(port));
    } catch (...) {
        // Releasing a service goes on to destroy it whatever happens here.
        ZSL_LOG_WARNING(QStringLiteral("Failed to free IP Port Manager Port: %1").arg(port));
    }
}
