/*
 * The generated gSOAP base class decodes a request and calls the virtual method for it; the
 * override forwards the name, the response struct and the inputs to ZSL_ANSWER and returns its
 * value, where 0 lets gSOAP send the response. Each operation takes an action ID, which a test can
 * use to match a request with a callback of the client interface. Such callbacks are not sent by
 * these bodies. No session or phone state is kept, so IDs are not checked and calls need no
 * particular order.
 */
#pragma once
// Stands in for the OMSI 2.0 module (omsimodule20) in tests of the handler's client proxy: records
// every call that reaches it (CallRecorder) and answers each with the fixed values of CallRecorder.
#include "CallRecorder.h"
#include "SoapContextSetup.h"
#include "soapModuleInterfaceSOAPBindingService.h"

// The response always follows the name in the macro call, although it is the last parameter of
// each method. Putting it among the inputs would change both what is answered and what is
// recorded.
class RecordingOmsiModuleServer : public ModuleInterfaceSOAPBindingService, public CallRecorder
{
public:
    // The pointer handed to CallRecorder refers to this same object, whose service part is already
    // built because that base is listed first in the class line.
    RecordingOmsiModuleServer()
        : ModuleInterfaceSOAPBindingService(ZslSoap::ContextMode)
        , CallRecorder(this)
    {}

    // Credentials are not verified, so any user name and password get the same answer. The session
    // ID that loginResult carries in the client interface has to come from the test, since this
    // body sends no callback.
    int login(const std::string &_userName, const std::string &_password,
              omsitypes20__SessionParameters *_sessionParameters, const std::string &_actionID,
              struct omsimodule20__loginResponse &response) override
    {
        return ZSL_ANSWER("login", response, _userName, _password, _sessionParameters, _actionID);
    }

    // Succeeds or fails as ZSL_ANSWER decides, without looking for an earlier login with this
    // session ID.
    int logout(const std::string &_sessionID, const std::string &_actionID,
               struct omsimodule20__logoutResponse &response) override
    {
        return ZSL_ANSWER("logout", response, _sessionID, _actionID);
    }

    int getAllPhoneModels(const std::string &_sessionID, const std::string &_actionID,
                          struct omsimodule20__getAllPhoneModelsResponse &response) override
    {
        return ZSL_ANSWER("getAllPhoneModels", response, _sessionID, _actionID);
    }

    int getAllConnections(const std::string &_sessionID, const std::string &_actionID,
                          struct omsimodule20__getAllConnectionsResponse &response) override
    {
        return ZSL_ANSWER("getAllConnections", response, _sessionID, _actionID);
    }

    // Takes no phone identifier, and the flag follows the action ID. It is recorded only; it does
    // not change what the response holds.
    int getPhoneInfo(const std::string &_sessionID, const std::string &_deviceConnectionID,
                     const std::string &_actionID, bool _includeUpdateInformation,
                     struct omsimodule20__getPhoneInfoResponse &response) override
    {
        return ZSL_ANSWER("getPhoneInfo", response, _sessionID, _deviceConnectionID, _actionID, _includeUpdateInformation);
    }

    int getUsageInfo(const std::string &_sessionID, const std::string &_deviceConnectionID,
                     omsitypes20__PhoneIdentifier *_phoneID, const std::string &_actionID,
                     struct omsimodule20__getUsageInfoResponse &response) override
    {
        return ZSL_ANSWER("getUsageInfo", response, _sessionID, _deviceConnectionID, _phoneID, _actionID);
    }

    int getRecoveryUpdateInformation(const std::string &_sessionID, const std::string &_deviceConnectionID,
                                     const std::string &_modelName, const std::string &_actionID,
                                     struct omsimodule20__getRecoveryUpdateInformationResponse &response) override
    {
        return ZSL_ANSWER("getRecoveryUpdateInformation", response, _sessionID, _deviceConnectionID, _modelName, _actionID);
    }

    // The connection ID comes before the session ID here, the reverse of the other operations that
    // take both. As both are strings, "restoring" the usual order in the macro call would compile
    // but record them swapped.
    int phoneSelfTest(const std::string &_deviceConnectionID, const std::string &_sessionID,
                      const std::string &_actionID, struct omsimodule20__phoneSelfTestResponse &response) override
    {
        return ZSL_ANSWER("phoneSelfTest", response, _deviceConnectionID, _sessionID, _actionID);
    }

    // The full-backup flag and the partial options are recorded independently. A request with true
    // and a non-null option list is passed on as it came.
    int backupUserData(const std::string &_sessionID, const std::string &_deviceConnectionID,
                       omsitypes20__PhoneIdentifier *_phoneID, const std::string &_actionID, bool _fullBackup,
                       ArrayOfStrings *_partialBackupOptions,
                       struct omsimodule20__backupUserDataResponse &response) override
    {
        return ZSL_ANSWER("backupUserData", response, _sessionID, _deviceConnectionID, _phoneID, _actionID, _fullBackup,
                      _partialBackupOptions);
    }

    // The keep setting is an int, unlike the bool flag of backupUserData, so values other than 0
    // and 1 can reach the recording.
    int restoreUserData(const std::string &_sessionID, const std::string &_deviceConnectionID,
                        omsitypes20__PhoneIdentifier *_phoneID, const std::string &_actionID,
                        const std::string &_backupID, int _keepBackup,
                        struct omsimodule20__restoreUserDataResponse &response) override
    {
        return ZSL_ANSWER("restoreUserData", response, _sessionID, _deviceConnectionID, _phoneID, _actionID, _backupID,
                      _keepBackup);
    }

    // The longest list, with ten inputs. An int sits between two bools, and C++ converts between
    // these types silently, so an exchange may compile. For true, 2, false the order is ignore
    // phone, update firmware, refurbish.
    int updatePhone(const std::string &_sessionID, const std::string &_deviceConnectionID,
                    omsitypes20__PhoneIdentifier *_phoneID, const std::string &_actionID, const std::string &_modelName,
                    bool _ignorePhone, int _updateFirmware, bool _refurbish, const std::string &_firmwareVersionID,
                    const std::string &_backupID, struct omsimodule20__updatePhoneResponse &response) override
    {
        return ZSL_ANSWER("updatePhone", response, _sessionID, _deviceConnectionID, _phoneID, _actionID, _modelName,
                      _ignorePhone, _updateFirmware, _refurbish, _firmwareVersionID, _backupID);
    }

    // The inputs match those of getSettings and setSettings up to the action ID; only the last one
    // differs: a flag here, a category list there, and binary settings in setSettings.
    int getSupportedSettings(const std::string &_sessionID, const std::string &_deviceConnectionID,
                             omsitypes20__PhoneIdentifier *_phoneID, const std::string &_actionID,
                             bool _includeDefaultSettings,
                             struct omsimodule20__getSupportedSettingsResponse &response) override
    {
        return ZSL_ANSWER("getSupportedSettings", response, _sessionID, _deviceConnectionID, _phoneID, _actionID,
                      _includeDefaultSettings);
    }

    int getSettings(const std::string &_sessionID, const std::string &_deviceConnectionID,
                    omsitypes20__PhoneIdentifier *_phoneID, const std::string &_actionID,
                    ArrayOfStrings *_settingCategories, struct omsimodule20__getSettingsResponse &response) override
    {
        return ZSL_ANSWER("getSettings", response, _sessionID, _deviceConnectionID, _phoneID, _actionID,
                      _settingCategories);
    }

    // The settings are not stored, so a later getSettings does not return them.
    int setSettings(const std::string &_sessionID, const std::string &_deviceConnectionID,
                    omsitypes20__PhoneIdentifier *_phoneID, const std::string &_actionID,
                    const xsd__base64Binary &_settings, struct omsimodule20__setSettingsResponse &response) override
    {
        return ZSL_ANSWER("setSettings", response, _sessionID, _deviceConnectionID, _phoneID, _actionID, _settings);
    }

    int userInteractionResult(const std::string &_sessionID, int _choiceID, const std::string &_textResult,
                              const std::string &_actionID,
                              struct omsimodule20__userInteractionResultResponse &response) override
    {
        return ZSL_ANSWER("userInteractionResult", response, _sessionID, _choiceID, _textResult, _actionID);
    }

    // Only records and answers: this body does not stop the server, which can take further calls
    // afterwards.
    int shutDownModule(const std::string &_sessionID, const std::string &_actionID,
                       struct omsimodule20__shutDownModuleResponse &response) override
    {
        return ZSL_ANSWER("shutDownModule", response, _sessionID, _actionID);
    }
};
