#include "PhoneWire.h"

#include <QJsonArray>

PhoneWire::PhoneWire(const EmulatorScenario::Phone &phone)
    : phone_(phone)
{
    identifier_.IMEINumber = phone.imei.toStdString();
    identifier_.ESNNumber = phone.esn.toStdString();
    identifier_.MEID = phone.meid.toStdString();
    current_ = firmware(phone.firmware);
    // The emulator offers every function; the handler reads none of them.
    functions_.usageSupported = functions_.backupSupported = functions_.partialbackupSupported = true;
    functions_.recoverySupported = functions_.settingsSupported = functions_.selftestSupported = true;

    information_.phoneID = &identifier_;
    information_.firmwareVersion = &current_;
    information_.hardwareID = phone.hardwareId.toStdString();
    information_.modelName = phone.model.toStdString();
    information_.serialNumber = phone.serialNumber.toStdString();
    information_.supportedFunctions = &functions_;

    offered_.reserve(size_t(phone.offered.size()));
    for (const EmulatorScenario::FirmwareVersion &version : phone.offered)
        offered_.push_back(firmware(version));
    for (omsitypes20__FirmwareVersion &version : offered_)
        offeredPointers_.push_back(&version);
    offeredArray_.__ptr = offeredPointers_.empty() ? nullptr : offeredPointers_.data();
    offeredArray_.__size = int(offeredPointers_.size());
    update_.firmwareVersions = &offeredArray_;
    update_.defaultFirmwareVersionID = phone.defaultFirmwareVersionId.toStdString();
    update_.firmwareUpdateRecommended = phone.firmwareUpdateRecommended;
    update_.highLevelUpdateSupported = phone.highLevelUpdateSupported;

    connection_.deviceConnectionId = phone.connectionId.toStdString();
    connection_.phoneConnected = phone.connected;
    connection_.description = phone.description.toStdString();

    model_.modelName = phone.model.toStdString();
    model_.supportedFunctions = &functions_;
}

omsitypes20__FirmwareVersion PhoneWire::firmware(const EmulatorScenario::FirmwareVersion &version)
{
    omsitypes20__FirmwareVersion wire;
    wire.firmwareVersionID = version.id.toStdString();
    wire.version = version.version.toStdString();
    wire.productConfiguration = version.productConfiguration.toStdString();
    wire.description = version.description.toStdString();
    return wire;
}

QJsonObject PhoneWire::firmwareJson(const EmulatorScenario::FirmwareVersion &version)
{
    return {{QStringLiteral("firmwareVersionID"), version.id},
            {QStringLiteral("version"), version.version},
            {QStringLiteral("productConfiguration"), version.productConfiguration},
            {QStringLiteral("description"), version.description}};
}

QJsonObject PhoneWire::informationJson() const
{
    return {{QStringLiteral("phoneID"), QJsonObject{{QStringLiteral("IMEINumber"), phone_.imei},
                                                    {QStringLiteral("ESNNumber"), phone_.esn},
                                                    {QStringLiteral("MEID"), phone_.meid}}},
            {QStringLiteral("firmwareVersion"), firmwareJson(phone_.firmware)},
            {QStringLiteral("hardwareID"), phone_.hardwareId},
            {QStringLiteral("modelName"), phone_.model},
            {QStringLiteral("serialNumber"), phone_.serialNumber}};
}

QJsonObject PhoneWire::updateJson() const
{
    QJsonArray offered;
    for (const EmulatorScenario::FirmwareVersion &version : phone_.offered)
        offered.append(firmwareJson(version));
    return {{QStringLiteral("firmwareVersions"), offered},
            {QStringLiteral("defaultFirmwareVersionID"), phone_.defaultFirmwareVersionId},
            {QStringLiteral("firmwareUpdateRecommended"), phone_.firmwareUpdateRecommended},
            {QStringLiteral("highLevelUpdateSupported"), phone_.highLevelUpdateSupported}};
}

QJsonObject PhoneWire::connectionJson() const
{
    return {{QStringLiteral("deviceConnectionId"), phone_.connectionId},
            {QStringLiteral("phoneConnected"), phone_.connected},
            {QStringLiteral("description"), phone_.description}};
}

QJsonObject PhoneWire::modelInformationJson() const
{
    return {{QStringLiteral("modelName"), phone_.model}};
}
