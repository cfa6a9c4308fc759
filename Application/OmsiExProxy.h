#pragma once
// Client of the service layer's OMSI extension (oex1), reached at the OMSI module's URL: the
// settings and questions the service layer adds to the module (user group, USB port count, SIM
// card check, product blocking, the calling application, whether a phone keeps its user data over
// a firmware update). Every call answers at once; a failed call throws SoapCallException carrying
// the SOAP error.
//
// It also runs the extension's events server (oee1) in a thread of its own and turns the events
// into signals. Nothing in the handler connects them, and nothing tells the service layer this
// server's URL unless setClientWebServiceUrl() is called.
#include "AbstractProxy.h"

#include "Containers/PhoneModelInformation.h"

#include "soapZerloServiceLayerOmsiEx1Proxy.h"
#include "soapZerloServiceLayerOmsiExEvents1Service.h"

#include <QString>

#include <functional>

class OmsiExProxy final
    : public AbstractProxy<ZerloServiceLayerOmsiEx1Proxy, ZerloServiceLayerOmsiExEvents1Service>
{
    Q_OBJECT

public:
    explicit OmsiExProxy(const QString &url);
    ~OmsiExProxy() override;

    int setUserGroup(const QString &zolUrl, const QString &zolUsername, const QString &zolPassword,
                     const QString &dorvaUrl, const QString &sessionId);
    void setUsbPortCount(int count, const QString &sessionId);
    void setDeadPhoneRecovery(int enabled, const QString &sessionId);
    int setSimCardCheck(int enabled, const QString &sessionId);
    int setProductBlocking(int enabled, const QString &sessionId);
    int getModuleResponseTimeout();
    void setModuleResponseTimeout(int seconds);
    /// The service layer's answer as it stands: 1 means that the phone keeps its user data.
    int doesPreserveUserDataOverFlash(const QString &connectionId, const QString &modelIdentifier,
                                      const QString &sessionId);
    /// "" when the answer carries none.
    QString getTerminalPsn(const QString &connectionId, const QString &sessionId);
    void cancelOmsiAsyncCall(const QString &sessionId, const QString &actionId);
    void cancelAsyncCall(const QString &sessionId, const QString &actionId);
    int setApplicationInfo(const QString &vendor, const QString &name, const QString &version,
                           const QString &sessionId);
    void getPhoneModelInfoAsync(const QString &connectionId, const QString &productType,
                                const QString &sessionId, const QString &actionId);
    /// Tells the service layer where this proxy's events server listens.
    void setClientWebServiceUrl(const QString &sessionId);

    // The events server's handlers: each answers with success (Result 0).
    int ActionFailed(const std::string &ActionId, int ResultCode, const std::string &Description,
                     int &Result) override;
    int ProgressReport(const std::string &ActionId, int ActivityCode, const std::string &ActivityName,
                       int ActivityProgress, int TotalActionProgress, int &Result) override;
    int GetPhoneModelInfoAsyncResult(const std::string &ActionId,
                                     omsitypes20__PhoneModelInformation *PhoneModelInformation,
                                     const std::string &SalesName, int &Result) override;
    int WriteQueuedSettingsFilesToPhoneAsyncResult(const std::string &ActionId, int &Result) override;
    int getPhoneTestDefinitionsResult(const std::string &actionID, const xsd__base64Binary &testDefinitions,
                                      struct oee1__getPhoneTestDefinitionsResultResponse &response) override;
    int phoneManualTestResult(const std::string &actionID, const xsd__base64Binary &fullResult,
                              struct oee1__phoneManualTestResultResponse &response) override;
    int userInteraction(const std::string &_actionID, int _dialogCode, int _dialogType,
                        const std::string &_dialogTitle, const std::string &_dialogMessage, ArrayOfStrings *_texts,
                        int _choiceSet, struct oee1__userInteractionResponse &response) override;

signals:
    void actionFailed(const QString &actionId, int resultCode, const QString &description);
    void progressReport(const QString &actionId, int activityCode, const QString &activityName,
                        int activityProgress, int totalActionProgress);
    /// The record lives only while the signal is emitted: a receiver copies what it keeps.
    void getPhoneModelInfoAsyncResult(const QString &actionId, PhoneModelInformation *phoneModelInformation,
                                      const QString &salesName);

protected:
    void run() override;

private:
    /// Runs one extension call; throws SoapCallException when it fails (or is not sent because the
    /// URL is off the loopback interface).
    void extensionCall(const std::function<int(ZerloServiceLayerOmsiEx1Proxy &)> &soapCall);
};
