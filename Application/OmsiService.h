#pragma once
// The phone service: turns the service layer's asynchronous OMSI 2.0 module, and its OMSI
// extension, into blocking operations. It logs in and announces the host application, lists the
// phone connections, reads a connection's phone information, finds the connection of a phone by
// its IMEI, updates that phone's firmware, and tells for phones given by IMEI whether each keeps
// its user data over a firmware update.
//
// Each module request goes out under a fresh action id, for which the service's waiter is armed
// before it is sent; the request then sleeps until the result or failure callback with that id
// comes in (in the OMSI proxy's server thread) or its wait runs out (TimeOutException). Any other
// callback, a late one included, is logged and ignored.
#include "AbstractService.h"
#include "PhoneInfo.h"
#include "ZslCallback.h"
#include "ZslExport.h"
#include "ZslPointer.h"

#include "Containers/DlZslUserGroup.h"
#include "Containers/GetAllConnections.h"
#include "Containers/OmsiActionFailed.h"
#include "Containers/OmsiGetPhoneInfo.h"
#include "Containers/OmsiPhoneSelfTest.h"
#include "Exceptions/FailureException.h"

#include <QMap>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

class ActionIdHandler;
class DebugTraceScope;
class OmsiExProxy;
class OmsiProxy;

class ZSL_EXPORT OmsiService : public AbstractService
{
    Q_OBJECT

public:
    /// `url` is the OMSI module's (the extension is called there too); the callback servers
    /// listen on `omsiPort` (OMSI client) and `omsiExPort` (extension events). BadParamException
    /// (within code 208) for an invalid URL, a port outside 1 to 65535 or no callback object.
    OmsiService(const QString &url, int omsiPort, int omsiExPort, ZslCallback *callback,
                const DlZslUserGroup &userGroup, const QString &language);
    /// Logs out first; what that throws is logged and ends there.
    ~OmsiService() override;

    /// Logs in and announces the application and the extension settings; once only.
    void initialize() override;
    /// The phone at `connectionId` (empty: the first connection listed). When the stored listing
    /// has no phone connected there, the connections are listed once more before
    /// NoPhoneException (204): a phone plugged in after the last listing is found.
    void getPhoneInfo(PhoneInfo &info, const QString &connectionId);
    /// Updates the firmware of the connected phone with this IMEI to the version the module
    /// offers by default, with progress and user interaction through the callback object.
    void updatePhone(const QString &imei);
    /// For each IMEI, in key order: true where the phone keeps its user data over an update
    /// (other entries stay as given). Ends at the first phone that cannot be asked.
    void getUdpInfo(QMap<QString, bool> &imeis);

public slots:
    void loginResult(const QString &actionId, const QString &sessionId);
    void logoutResult(const QString &actionId);
    void phoneConnected(const QString &sessionId, const QString &deviceConnectionId, bool phoneConnected,
                        const QString &description);
    void getPhoneInfoResult(const OmsiGetPhoneInfo &omsiGetPhoneInfo);
    void getAllConnectionsResult(const GetAllConnections &getAllConnections);
    void updatePhoneResult(const QString &actionId);
    void omsiActionFailed(const OmsiActionFailed &actionFailed);
    void phoneSelfTestResult(const OmsiPhoneSelfTest &test);

private:
    friend class tst_OmsiService; // the self test, which no public operation reaches

    void login();
    void logout();
    void getAllConnections();
    bool selfTest();
    bool findCorrectDevice(const QString &imei, QString &connectionId);
    bool isPhoneConnected(const QString &connectionId);

    /// Arms the waiter for a new request of `kind`, whose result comes to `resultSlot`, and
    /// clears the failure; returns the request's action id.
    QString beginRequest(char kind, const char *resultSlot);
    /// Waits for the armed request's result; throws the failure the module reported for it.
    void awaitResult(unsigned long milliseconds);
    /// Takes a result that reached `slot` for `actionId` if it is the one awaited: `store` runs
    /// atomically with the check. False (logged) when the result is ignored.
    bool takeResult(const char *slot, const QString &actionId, const std::function<void()> &store,
                    const DebugTraceScope &trace);
    QString sessionId() const;
    void requireInitialized(const char *text) const;

    ZslPointer<OmsiProxy> omsiProxy_;
    ZslPointer<OmsiExProxy> omsiExProxy_;
    // The last accepted results, the session and the failure. Written by the result slots (in
    // the callback thread), read by the requests: under stateMutex_.
    std::unique_ptr<OmsiGetPhoneInfo> phoneInfo_;
    std::unique_ptr<GetAllConnections> connections_;
    std::unique_ptr<OmsiPhoneSelfTest> selfTestResult_;
    std::unique_ptr<DlZslUserGroup> userGroup_;
    QString sessionId_;
    bool failed_ = false;
    FailureException lastFailure_;
    mutable QMutex stateMutex_;
    ZslPointer<ZslCallback> callback_;
    ZslPointer<ActionIdHandler> actionIdHandler_;
    QString language_;
    QString expectedActionId_; // of the request sent last, for the log; under stateMutex_
};
