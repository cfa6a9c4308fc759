/*
 * A gSOAP service object doubles as a call log. The generated base class takes in a callback
 * request and calls the matching virtual method; the override hands the method's name and its
 * inputs to ZSL_RECORD and returns what that yields. The class has no fields of its own, so the
 * recordings are kept on the CallRecorder side. Inputs are passed in the order of the signature,
 * and the reply parameter is left out of each recording. No override depends on an earlier one, so
 * callbacks can arrive in any order.
 */
#pragma once
// Stands in for the handler's server of the OMSI 2.0 client callbacks (omsiclient20): records every
// callback that reaches a handler and, like the handler's own overrides, returns 0 without touching
// the reply, so the caller receives the reply the generated code prepared (a Result of 0, or the
// empty response).
#include "CallRecorder.h"
#include "SoapContextSetup.h"
#include "soapClientInterfaceSOAPBindingService.h"

class RecordingOmsiClientServer : public ClientInterfaceSOAPBindingService, public CallRecorder
{
public:
    // Bases are built in the order of the class line, not of this list, so the service part is
    // complete before CallRecorder receives the pointer to this object. Swapping the two bases
    // would hand over a pointer to a service that is not yet constructed.
    RecordingOmsiClientServer()
        : ClientInterfaceSOAPBindingService(ZslSoap::ContextMode)
        , CallRecorder(this)
    {}

    // The progress of the current activity comes before that of the whole action. A callback with
    // "a1", 3, "copy", 40, 10 is recorded in that order, so 40 belongs to the activity and 10 to
    // the action.
    int progressReport(const std::string &_actionID, int _activityCode, const std::string &_activityName,
                       int _activityProgress, int _totalActionProgress,
                       struct omsiclient20__progressReportResponse & /*response*/) override
    {
        return ZSL_RECORD("progressReport", _actionID, _activityCode, _activityName, _activityProgress,
                      _totalActionProgress);
    }

    // Identified by session, not by action: the first recorded value is a session ID, where the
    // other callbacks here start with an action ID.
    int phoneConnected(const std::string &_sessionID, omsitypes20__DeviceConnection *_connection,
                       struct omsiclient20__phoneConnectedResponse & /*response*/) override
    {
        return ZSL_RECORD("phoneConnected", _sessionID, _connection);
    }

    int userInteraction(const std::string &_actionID, int _dialogCode, int _dialogType, const std::string &_dialogTitle,
                        const std::string &_dialogMessage, ArrayOfStrings *_texts, int _choiceSet,
                        struct omsiclient20__userInteractionResponse & /*response*/) override
    {
        return ZSL_RECORD("userInteraction", _actionID, _dialogCode, _dialogType, _dialogTitle, _dialogMessage, _texts,
                      _choiceSet);
    }

    // Carries both IDs, action first. Both are strings, so swapping them would still compile and
    // only show in a test's expectation.
    int loginResult(const std::string &_actionID, const std::string &_sessionID,
                    struct omsiclient20__loginResultResponse & /*response*/) override
    {
        return ZSL_RECORD("loginResult", _actionID, _sessionID);
    }

    int logoutResult(const std::string &_actionID, struct omsiclient20__logoutResultResponse & /*response*/) override
    {
        return ZSL_RECORD("logoutResult", _actionID);
    }

    int getAllPhoneModelsResult(const std::string &_actionID, ArrayOfPhoneModelInformation *_result,
                                struct omsiclient20__getAllPhoneModelsResultResponse & /*response*/) override
    {
        return ZSL_RECORD("getAllPhoneModelsResult", _actionID, _result);
    }

    int getAllConnectionsResult(const std::string &_actionID, ArrayOfDeviceConnections *_connections,
                                struct omsiclient20__getAllConnectionsResultResponse & /*response*/) override
    {
        return ZSL_RECORD("getAllConnectionsResult", _actionID, _connections);
    }

    // The flag is recorded beside the pointer it describes and is not checked against it, so a
    // test can see a combination such as false with a non-null pointer.
    int getPhoneInfoResult(const std::string &_actionID, omsitypes20__PhoneInformation *_phoneInformation,
                           omsitypes20__UpdateInformation *_updateInformation, bool _updateInformationIncluded,
                           struct omsiclient20__getPhoneInfoResultResponse & /*response*/) override
    {
        return ZSL_RECORD("getPhoneInfoResult", _actionID, _phoneInformation, _updateInformation,
                      _updateInformationIncluded);
    }

    int getUsageInfoResult(const std::string &_actionID, int _talkTime, int _operationTime,
                           struct omsiclient20__getUsageInfoResultResponse & /*response*/) override
    {
        return ZSL_RECORD("getUsageInfoResult", _actionID, _talkTime, _operationTime);
    }

    int getRecoveryUpdateInformationResult(
        const std::string &_actionID, omsitypes20__UpdateInformation *_updateInformation,
        struct omsiclient20__getRecoveryUpdateInformationResultResponse & /*response*/) override
    {
        return ZSL_RECORD("getRecoveryUpdateInformationResult", _actionID, _updateInformation);
    }

    int phoneSelfTestResult(const std::string &_actionID, int _testResult, const xsd__base64Binary &_fullResult,
                            struct omsiclient20__phoneSelfTestResultResponse & /*response*/) override
    {
        return ZSL_RECORD("phoneSelfTestResult", _actionID, _testResult, _fullResult);
    }

    // The recorded name has a capital U in "backUp", while the module's request is spelled
    // backupUserData. Expectations compare text, so keep each spelling as it is.
    int backUpUserDataResult(const std::string &_actionID, ArrayOfStrings *_failedSettings,
                             const std::string &_backupID,
                             struct omsiclient20__backUpUserDataResultResponse & /*response*/) override
    {
        return ZSL_RECORD("backUpUserDataResult", _actionID, _failedSettings, _backupID);
    }

    int restoreUserDataResult(const std::string &_actionID, ArrayOfStrings *_failedSettings,
                              struct omsiclient20__restoreUserDataResultResponse & /*response*/) override
    {
        return ZSL_RECORD("restoreUserDataResult", _actionID, _failedSettings);
    }

    int updatePhoneResult(const std::string &_actionID,
                          struct omsiclient20__updatePhoneResultResponse & /*response*/) override
    {
        return ZSL_RECORD("updatePhoneResult", _actionID);
    }

    // Both binary values have the same type, so only their position tells them apart: the
    // definition first, the defaults second.
    int getSupportedSettingsResult(const std::string &_actionID, const xsd__base64Binary &_settingsDefinition,
                                   const xsd__base64Binary &_defaultSettings,
                                   struct omsiclient20__getSupportedSettingsResultResponse & /*response*/) override
    {
        return ZSL_RECORD("getSupportedSettingsResult", _actionID, _settingsDefinition, _defaultSettings);
    }

    int getSettingsResult(const std::string &_actionID, const xsd__base64Binary &_settingsValues,
                          struct omsiclient20__getSettingsResultResponse & /*response*/) override
    {
        return ZSL_RECORD("getSettingsResult", _actionID, _settingsValues);
    }

    int setSettingsResult(const std::string &_actionID,
                          struct omsiclient20__setSettingsResultResponse & /*response*/) override
    {
        return ZSL_RECORD("setSettingsResult", _actionID);
    }

    // Takes the same three values as ActionFailed of the extension events, but the name differs in
    // its first letter and the reply is a struct instead of an int.
    int actionFailed(const std::string &_actionID, int _resultCode, const std::string &_description,
                     struct omsiclient20__actionFailedResponse & /*response*/) override
    {
        return ZSL_RECORD("actionFailed", _actionID, _resultCode, _description);
    }
};
