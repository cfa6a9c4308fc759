#pragma once
// The handler's end of the OMSI 2.0 conversation with the service layer's OMSI module: the
// module's client, and in a thread of its own the OMSI client callback server through which the
// module delivers every result. Each request returns once the module has taken it; its result
// comes later as a callback with the same action id, passed on as the signal of the same name
// (OmsiService pairs them). Progress reports and user-interaction questions go straight to the
// host through the callback object, and the host's answer comes back through the slot
// userInteractionResult, which sends it to the module at once, in the caller's thread.
//
// The host may answer from inside the question's callback, and the module may put the question
// before it has answered the request that led to it (an update). The answer therefore goes
// through a SOAP context of its own: it never waits for the request being sent.
#include "AbstractProxy.h"
#include "ZslPointer.h"

#include "Containers/GetAllConnections.h"
#include "Containers/OmsiActionFailed.h"
#include "Containers/OmsiGetPhoneInfo.h"
#include "Containers/OmsiPhoneIdentifier.h"
#include "Containers/OmsiPhoneSelfTest.h"
#include "Containers/UserInteraction.h"
#include "ZslCallback.h"

#include "soapClientInterfaceSOAPBindingService.h"
#include "soapModuleInterfaceSOAPBindingProxy.h"

#include <QMutex>
#include <QString>

#include <functional>

class OmsiProxy final : public AbstractProxy<ModuleInterfaceSOAPBindingProxy, ClientInterfaceSOAPBindingService>
{
    Q_OBJECT

public:
    OmsiProxy(const QString &url, ZslCallback *callback);
    ~OmsiProxy() override;

    // Requests; each throws SoapCallException when the module does not take it.
    void login(const QString &actionId, const QString &language);
    void logout(const QString &sessionId, const QString &actionId);
    void getAllConnections(const QString &sessionId, const QString &actionId);
    void getPhoneInfo(const QString &sessionId, const QString &connectionId, const QString &actionId);
    void phoneSelfTest(const QString &connectionId, const QString &sessionId, const QString &actionId);
    /// preservesUserData is the extension's answer for the phone: 1 keeps the user data.
    void updatePhone(const QString &sessionId, const QString &connectionId, const QString &actionId,
                     const OmsiPhoneIdentifier &phone, const QString &modelName, const QString &firmwareVersionId,
                     int preservesUserData);

    // The callback server's handlers: each answers with success.
    int progressReport(const std::string &_actionID, int _activityCode, const std::string &_activityName,
                       int _activityProgress, int _totalActionProgress,
                       struct omsiclient20__progressReportResponse &response) override;
    int phoneConnected(const std::string &_sessionID, omsitypes20__DeviceConnection *_connection,
                       struct omsiclient20__phoneConnectedResponse &response) override;
    int userInteraction(const std::string &_actionID, int _dialogCode, int _dialogType, const std::string &_dialogTitle,
                        const std::string &_dialogMessage, ArrayOfStrings *_texts, int _choiceSet,
                        struct omsiclient20__userInteractionResponse &response) override;
    int loginResult(const std::string &_actionID, const std::string &_sessionID,
                    struct omsiclient20__loginResultResponse &response) override;
    int logoutResult(const std::string &_actionID, struct omsiclient20__logoutResultResponse &response) override;
    int getAllPhoneModelsResult(const std::string &_actionID, ArrayOfPhoneModelInformation *_result,
                                struct omsiclient20__getAllPhoneModelsResultResponse &response) override;
    int getAllConnectionsResult(const std::string &_actionID, ArrayOfDeviceConnections *_connections,
                                struct omsiclient20__getAllConnectionsResultResponse &response) override;
    int getPhoneInfoResult(const std::string &_actionID, omsitypes20__PhoneInformation *_phoneInformation,
                           omsitypes20__UpdateInformation *_updateInformation, bool _updateInformationIncluded,
                           struct omsiclient20__getPhoneInfoResultResponse &response) override;
    int getUsageInfoResult(const std::string &_actionID, int _talkTime, int _operationTime,
                           struct omsiclient20__getUsageInfoResultResponse &response) override;
    int getRecoveryUpdateInformationResult(const std::string &_actionID, omsitypes20__UpdateInformation *_updateInformation,
                                           struct omsiclient20__getRecoveryUpdateInformationResultResponse &response) override;
    int phoneSelfTestResult(const std::string &_actionID, int _testResult, const xsd__base64Binary &_fullResult,
                            struct omsiclient20__phoneSelfTestResultResponse &response) override;
    int backUpUserDataResult(const std::string &_actionID, ArrayOfStrings *_failedSettings, const std::string &_backupID,
                             struct omsiclient20__backUpUserDataResultResponse &response) override;
    int restoreUserDataResult(const std::string &_actionID, ArrayOfStrings *_failedSettings,
                              struct omsiclient20__restoreUserDataResultResponse &response) override;
    int updatePhoneResult(const std::string &_actionID, struct omsiclient20__updatePhoneResultResponse &response) override;
    int getSupportedSettingsResult(const std::string &_actionID, const xsd__base64Binary &_settingsDefinition,
                                   const xsd__base64Binary &_defaultSettings,
                                   struct omsiclient20__getSupportedSettingsResultResponse &response) override;
    int getSettingsResult(const std::string &_actionID, const xsd__base64Binary &_settingsValues,
                          struct omsiclient20__getSettingsResultResponse &response) override;
    int setSettingsResult(const std::string &_actionID, struct omsiclient20__setSettingsResultResponse &response) override;
    int actionFailed(const std::string &_actionID, int _resultCode, const std::string &_description,
                     struct omsiclient20__actionFailedResponse &response) override;

signals:
    void loginResult(const QString &actionId, const QString &sessionId);
    void logoutResult(const QString &actionId);
    void phoneConnected(const QString &sessionId, const QString &deviceConnectionId, bool phoneConnected,
                        const QString &description);
    void getPhoneInfoResult(const OmsiGetPhoneInfo &omsiGetPhoneInfo);
    void phoneSelfTestResult(const OmsiPhoneSelfTest &phoneSelfTest);
    void updatePhoneResult(const QString &actionId);
    void getAllConnectionsResult(const GetAllConnections &getAllConnections);
    void omsiActionFailed(const OmsiActionFailed &actionFailed);

public slots:
    /// The host's answer to a user-interaction question, sent to the module at once with the
    /// session id of the last login result. Throws SoapCallException when it cannot be sent.
    void userInteractionResult(const OmsiUserInteractionResult &userInteractionResult);

protected:
    void run() override;

private:
    using ModuleClient = AbstractProxy<ModuleInterfaceSOAPBindingProxy>;

    enum class Context { Requests, Answers };

    /// Runs one module call in `context`; throws SoapCallException with `failure` (the
    /// untranslated text) when it fails, or is not sent because the URL is off the loopback
    /// interface.
    void moduleCall(Context context, const char *failure,
                    const std::function<int(ModuleInterfaceSOAPBindingProxy &)> &soapCall);
    /// Runs what a handler passes on to its receivers (the service, the host), so that nothing a
    /// receiver throws reaches the server loop; the handler still answers with success.
    void deliver(const DebugTraceScope &trace, const std::function<void()> &handOver);
    QString currentSessionId() const;

    ZslPointer<ZslCallback> callback_;
    QString sessionId_;          // the last login result's; under sessionMutex_
    mutable QMutex sessionMutex_;
    ModuleClient answers_;       // the context of the user-interaction answers
};
