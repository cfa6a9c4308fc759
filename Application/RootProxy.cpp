#include "RootProxy.h"

#include "RedactedUrl.h"
#include "ZslServiceNames.h"

#include <QObject>

#include <string>

RootProxy::RootProxy(int rootPort)
    : AbstractProxy(rootPort)
{
    ZSL_TRACE(RootProxy);
}

RootProxy::~RootProxy()
{
    ZSL_TRACE(RootProxy);
}

QString RootProxy::getIPPortManager()
{
    ZSL_TRACE(RootProxy);
    return serviceUrl(ZslServiceNames::PortManager,
                      QObject::tr("Failed when trying to get IP_PORT_MANAGER_1 (code: %1)"));
}

QString RootProxy::getDownloadManager()
{
    ZSL_TRACE(RootProxy);
    return serviceUrl(ZslServiceNames::DownloadManager,
                      QObject::tr("Failed when trying to get DOWNLOAD_MANAGER_1 (code: %1)"));
}

QString RootProxy::getOmsiModule20()
{
    ZSL_TRACE(RootProxy);
    return serviceUrl(ZslServiceNames::OmsiModule,
                      QObject::tr("Failed when trying to get ZSL_NAMESPACE_OMSI_MODULE_20 (code: %1)"));
}

QString RootProxy::serviceUrl(const char *service, const QString &failure)
{
    ZSL_TRACE(RootProxy);
    if (!endpointIsLoopback()) {
        // The root port the loader gave is no port at all (0, negative or above 65535).
        ZSL_LOG_WARNING(QStringLiteral("GetService(%1) not sent: the root service's URL is unusable")
                            .arg(QString::fromLatin1(service)));
        throw failure.arg(LoopbackUrl::RefusedStatus);
    }
    std::string url;
    const int status = call([&](ZerloServiceLayerRoot1Proxy &proxy) { return proxy.GetService(service, url); });
    if (status != SOAP_OK)
        throw failure.arg(status);
    const QString text = QString::fromStdString(url);
    if (!LoopbackUrl::isLoopbackHttp(text)) {
        // Every later call to that service would carry the credentials there.
        ZSL_LOG_WARNING(QStringLiteral("URL of %1 refused, not plain http on the loopback interface: %2")
                            .arg(QString::fromLatin1(service), RedactedUrl::of(text)));
        throw failure.arg(LoopbackUrl::RefusedStatus);
    }
    return text;
}
