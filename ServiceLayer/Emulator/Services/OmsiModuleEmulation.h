#pragma once
// The OMSI 2.0 module (omsimodule20): answers each request at once and delivers its result as an
// OMSI client callback (omsiclient20) to the URL of the request's session, named at login.
#include "Services/ServiceEmulation.h"

#include "soapModuleInterfaceSOAPBindingService.h"

class OmsiModuleEmulation : public ModuleInterfaceSOAPBindingService, public ServiceEmulation
{
public:
    OmsiModuleEmulation(const struct soap &master, EmulatorCore &core);

    int login(const std::string &_userName, const std::string &_password,
              omsitypes20__SessionParameters *_sessionParameters, const std::string &_actionID,
              struct omsimodule20__loginResponse &response) override;
    int logout(const std::string &_sessionID, const std::string &_actionID,
               struct omsimodule20__logoutResponse &response) override;
    int getAllConnections(const std::string &_sessionID, const std::string &_actionID,
                          struct omsimodule20__getAllConnectionsResponse &response) override;
    int getPhoneInfo(const std::string &_sessionID, const std::string &_deviceConnectionID,
                     const std::string &_actionID, bool _includeUpdateInformation,
                     struct omsimodule20__getPhoneInfoResponse &response) override;
    int phoneSelfTest(const std::string &_deviceConnectionID, const std::string &_sessionID,
                      const std::string &_actionID, struct omsimodule20__phoneSelfTestResponse &response) override;
    int updatePhone(const std::string &_sessionID, const std::string &_deviceConnectionID,
                    omsitypes20__PhoneIdentifier *_phoneID, const std::string &_actionID,
                    const std::string &_modelName, bool _ignorePhone, int _updateFirmware, bool _refurbish,
                    const std::string &_firmwareVersionID, const std::string &_backupID,
                    struct omsimodule20__updatePhoneResponse &response) override;
    int userInteractionResult(const std::string &_sessionID, int _choiceID, const std::string &_textResult,
                              const std::string &_actionID,
                              struct omsimodule20__userInteractionResultResponse &response) override;

    // Recorded and refused with a fault: the handler never sends them.
    int getAllPhoneModels(const std::string &, const std::string &, struct omsimodule20__getAllPhoneModelsResponse &) override;
    int getUsageInfo(const std::string &, const std::string &, omsitypes20__PhoneIdentifier *, const std::string &,
                     struct omsimodule20__getUsageInfoResponse &) override;
    int getRecoveryUpdateInformation(const std::string &, const std::string &, const std::string &, const std::string &,
                                     struct omsimodule20__getRecoveryUpdateInformationResponse &) override;
    int backupUserData(const std::string &, const std::string &, omsitypes20__PhoneIdentifier *, const std::string &,
                       bool, ArrayOfStrings *, struct omsimodule20__backupUserDataResponse &) override;
    int restoreUserData(const std::string &, const std::string &, omsitypes20__PhoneIdentifier *, const std::string &,
                        const std::string &, int, struct omsimodule20__restoreUserDataResponse &) override;
    int getSupportedSettings(const std::string &, const std::string &, omsitypes20__PhoneIdentifier *,
                             const std::string &, bool, struct omsimodule20__getSupportedSettingsResponse &) override;
    int getSettings(const std::string &, const std::string &, omsitypes20__PhoneIdentifier *, const std::string &,
                    ArrayOfStrings *, struct omsimodule20__getSettingsResponse &) override;
    int setSettings(const std::string &, const std::string &, omsitypes20__PhoneIdentifier *, const std::string &,
                    const xsd__base64Binary &, struct omsimodule20__setSettingsResponse &) override;
    int shutDownModule(const std::string &, const std::string &, struct omsimodule20__shutDownModuleResponse &) override;

private:
    /// Begins a request within a session: `url` becomes the session's callback URL and
    /// `callbackActionId` the action id its callbacks carry. False, with `rc` to return at once,
    /// when it is refused (credentials, the scenario's fault, an unknown session).
    bool beginInSession(const char *operation, const QJsonObject &args, const std::string &sessionId,
                        const std::string &actionId, EmulatorScenario::Behaviour &behaviour, QString *url,
                        QString *callbackActionId, int *rc);
};
