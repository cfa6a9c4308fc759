#include "ServiceLayerCredentials.h"

#include "DebugTraceScope.h"
#include "Registry.h"

#include <QtGlobal>

#include <utility>

ServiceLayerCredentials::ServiceLayerCredentials(QByteArray userId, QByteArray password)
    : userId_(std::move(userId))
    , password_(std::move(password))
{
}

ServiceLayerCredentials ServiceLayerCredentials::fromSettings()
{
    ZSL_TRACE_STATIC(ServiceLayerCredentials);
    const QByteArray environmentUserId = qgetenv(UserIdVariable);
    if (!environmentUserId.isEmpty())
        return ServiceLayerCredentials(environmentUserId, qgetenv(PasswordVariable));
    const std::unique_ptr<ZslPlatform::Registry> registry = ZslPlatform::Registry::open();
    const QString key = QString::fromLatin1(RegistryKey);
    const QString registryUserId = registry->stringValue(key, QString::fromLatin1(UserIdValue));
    if (!registryUserId.isEmpty())
        return ServiceLayerCredentials(registryUserId.toUtf8(),
                                       registry->stringValue(key, QString::fromLatin1(PasswordValue)).toUtf8());
    ZSL_LOG_WARNING(QStringLiteral("No service-layer credentials are configured (%1 or the values %2 and %3 of %4)")
                        .arg(QString::fromLatin1(UserIdVariable), QString::fromLatin1(UserIdValue),
                             QString::fromLatin1(PasswordValue), key));
    return ServiceLayerCredentials(QByteArray(), QByteArray());
}
