#pragma once
// A scenario's phone as the wire types of the OMSI callbacks carry it, and as the record shows
// them. The wire objects point into one another, so a PhoneWire stays where it was made.
#include "Scenario/EmulatorScenario.h"

#include "soapH.h"

#include <QJsonObject>

#include <vector>

class PhoneWire
{
public:
    explicit PhoneWire(const EmulatorScenario::Phone &phone);
    PhoneWire(const PhoneWire &) = delete;
    PhoneWire &operator=(const PhoneWire &) = delete;

    omsitypes20__PhoneInformation *information() { return &information_; }
    omsitypes20__UpdateInformation *update() { return &update_; }
    omsitypes20__DeviceConnection *connection() { return &connection_; }
    omsitypes20__PhoneModelInformation *modelInformation() { return &model_; }

    QJsonObject informationJson() const;
    QJsonObject updateJson() const;
    QJsonObject connectionJson() const;
    QJsonObject modelInformationJson() const;

    static omsitypes20__FirmwareVersion firmware(const EmulatorScenario::FirmwareVersion &version);
    static QJsonObject firmwareJson(const EmulatorScenario::FirmwareVersion &version);

private:
    EmulatorScenario::Phone phone_;
    omsitypes20__PhoneIdentifier identifier_;
    omsitypes20__FirmwareVersion current_;
    omsitypes20__FunctionSupport functions_;
    omsitypes20__PhoneInformation information_;
    std::vector<omsitypes20__FirmwareVersion> offered_;
    std::vector<omsitypes20__FirmwareVersion *> offeredPointers_;
    ArrayOfFirmwareVersions offeredArray_;
    omsitypes20__UpdateInformation update_;
    omsitypes20__DeviceConnection connection_;
    omsitypes20__PhoneModelInformation model_;
};
