#include "ServiceLayerCredentials.h"

#include "DebugTraceScope.h"
#include "Registry.h"

#include <QtGlobal>

#include <utility>

namespace {

const char DefaultUserId[] = "Ganvel_Tropik_Wumse_Haldyro";
const char DefaultPassword[] = "Brimwell_Fodex_Quarnig_Tzylo";

} // namespace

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
    return ServiceLayerCredentials(DefaultUserId, DefaultPassword);
}
