#include "ValueText.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

namespace ValueText {

namespace {

Value null()
{
    return {QStringLiteral("(null)"), QJsonValue(QJsonValue::Null)};
}

// A structure: its fields in order as text, by their wire names as JSON.
Value record(std::initializer_list<std::pair<const char *, Value>> fields)
{
    QStringList parts;
    QJsonObject object;
    for (const auto &[name, field] : fields) {
        parts.append(field.text);
        object.insert(QLatin1String(name), field.json);
    }
    return {QLatin1Char('{') + parts.join(QLatin1Char('/')) + QLatin1Char('}'), object};
}

template <class Array> Value items(const Array *array)
{
    if (!array)
        return null();
    QStringList parts;
    QJsonArray list;
    for (int i = 0; i < array->__size; ++i) {
        const Value item = value(array->__ptr[i]);
        parts.append(item.text);
        list.append(item.json);
    }
    return {QLatin1Char('[') + parts.join(QLatin1Char('|')) + QLatin1Char(']'), list};
}

} // namespace

Value value(const std::string &v)
{
    const QString text = QString::fromUtf8(v.data(), qsizetype(v.size()));
    return {text, text};
}

Value value(int v)
{
    return {QString::number(v), v};
}

Value value(bool v)
{
    return {v ? QStringLiteral("true") : QStringLiteral("false"), v};
}

Value value(const xsd__base64Binary &v)
{
    const QString text = QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(v.__ptr), v.__ptr ? v.__size : 0).toBase64());
    return {text, text};
}

Value value(const omsitypes20__FirmwareVersion *v)
{
    if (!v)
        return null();
    return record({{"firmwareVersionID", value(v->firmwareVersionID)},
                   {"version", value(v->version)},
                   {"productConfiguration", value(v->productConfiguration)},
                   {"description", value(v->description)}});
}

Value value(const omsitypes20__FunctionSupport *v)
{
    if (!v)
        return null();
    return record({{"usageSupported", value(v->usageSupported)},
                   {"backupSupported", value(v->backupSupported)},
                   {"selftestSupported", value(v->selftestSupported)}});
}

Value value(const omsitypes20__PartialBackupOption *v)
{
    if (!v)
        return null();
    return record({{"optionID", value(v->optionID)},
                   {"default", value(v->default_)},
                   {"description", value(v->description)}});
}

Value value(const omsitypes20__ProxySettings *v)
{
    if (!v)
        return null();
    return record({{"address", value(v->address)},
                   {"port", value(v->port)},
                   {"userName", value(v->userName)}});
}

Value value(const ct1__ZslUserGroup *v)
{
    if (!v)
        return null();
    return record({{"Name", value(v->Name)},
                   {"ZolUrl", value(v->ZolUrl)},
                   {"DorvaUrl", value(v->DorvaUrl)},
                   {"AuthenticationNeeded", value(v->AuthenticationNeeded)}});
}

Value value(const ct1__ZslVariantPackageInfo *v)
{
    if (!v)
        return null();
    return record({{"strSwVersion", value(v->strSwVersion)},
                   {"strProductCode", value(v->strProductCode)},
                   {"lDorvaReleaseId", value(v->lDorvaReleaseId)},
                   {"lDorvaVariantPackageId", value(v->lDorvaVariantPackageId)}});
}

Value value(const omsitypes20__PhoneIdentifier *v)
{
    if (!v)
        return null();
    return record({{"IMEINumber", value(v->IMEINumber)},
                   {"ESNNumber", value(v->ESNNumber)},
                   {"MEID", value(v->MEID)}});
}

Value value(const omsitypes20__SessionParameters *v)
{
    if (!v)
        return null();
    return record({{"language", value(v->language)},
                   {"country", value(v->country)},
                   {"offlineMode", value(v->offlineMode)},
                   {"proxySettings", value(v->proxySettings)},
                   {"clientWebServiceURL", value(v->clientWebServiceURL)}});
}

Value value(const omsitypes20__DeviceConnection *v)
{
    if (!v)
        return null();
    return record({{"deviceConnectionId", value(v->deviceConnectionId)},
                   {"phoneConnected", value(v->phoneConnected)},
                   {"description", value(v->description)}});
}

Value value(const omsitypes20__PhoneModelInformation *v)
{
    if (!v)
        return null();
    return record({{"modelName", value(v->modelName)},
                   {"connectionHardware", value(v->connectionHardware)},
                   {"supportedFunctions", value(v->supportedFunctions)},
                   {"modelImage", value(v->modelImage)}});
}

Value value(const omsitypes20__PhoneInformation *v)
{
    if (!v)
        return null();
    return record({{"phoneID", value(v->phoneID)},
                   {"firmwareVersion", value(v->firmwareVersion)},
                   {"hardwareID", value(v->hardwareID)},
                   {"modelName", value(v->modelName)},
                   {"serialNumber", value(v->serialNumber)},
                   {"partialBackupOptions", items(v->partialBackupOptions)},
                   {"supportedFunctions", value(v->supportedFunctions)},
                   {"modelImage", value(v->modelImage)}});
}

Value value(const omsitypes20__UpdateInformation *v)
{
    if (!v)
        return null();
    return record({{"firmwareVersions", items(v->firmwareVersions)},
                   {"defaultFirmwareVersionID", value(v->defaultFirmwareVersionID)},
                   {"firmwareUpdateRecommended", value(v->firmwareUpdateRecommended)},
                   {"highLevelUpdateSupported", value(v->highLevelUpdateSupported)}});
}

Value value(const ct1__ZslSettingsFile *v)
{
    if (!v)
        return null();
    return record({{"settingsType", value(v->settingsType)},
                   {"settingsFilePathName", value(v->settingsFilePathName)}});
}

Value value(const ct1__ZslExtendedPhoneInfo *v)
{
    if (!v)
        return null();
    return record({{"PSN", value(v->PSN)},
                   {"PRIVersion", value(v->PRIVersion)},
                   {"NumberOfNAMs", value(v->NumberOfNAMs)},
                   {"ERISupported", value(v->ERISupported)}});
}

Value value(const ArrayOfStrings *v)
{
    return items(v);
}

Value value(const ArrayOfPhoneModelInformation *v)
{
    return items(v);
}

Value value(const ArrayOfDeviceConnections *v)
{
    return items(v);
}

Value value(const ZslArrayOfStrings *v)
{
    return items(v);
}

Value value(const ZslArrayOfUserGroups *v)
{
    return items(v);
}

Value value(const ZslArrayOfVariantPackageInfo *v)
{
    return items(v);
}

} // namespace ValueText
