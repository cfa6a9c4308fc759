#include "OmsiService.h"

#include "ActionIdHandler.h"
#include "CaughtFailure.h"
#include "DebugTraceScope.h"
#include "OmsiExProxy.h"
#include "OmsiProxy.h"

#include "Exceptions/BadParamException.h"
#include "Exceptions/NoPhoneException.h"
#include "Exceptions/NotInitializedException.h"
#include "FailureCodes.h"
#include "GuardedOperation.h"
#include "RedactedUrl.h"
#include "Registry.h"
#include "RuntimeTypeName.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QUrl>

#include <exception>
#include <typeinfo>

namespace {

// How long each request waits for its result (milliseconds).
constexpr unsigned long LoginWait = 120000;
constexpr unsigned long LogoutWait = 120000;
constexpr unsigned long ListingWait = 120000;
// Five minutes (300 x 1000 ms), against two for login, logout and a listing.
constexpr unsigned long PhoneInfoWait = 300000;
// A whole day: 24 x 60 x 60 x 1000 ms.
constexpr unsigned long UpdateWait = 86400000;
// The self test gets the bounded wait of a listing: a module that never answers must not hang it.
constexpr unsigned long SelfTestWait = 120000;

// What the service tells the extension of the host and the machine.
constexpr int UsbPortCount = 5;
const char ApplicationVendor[] = "Zerlo";
const char ApplicationName[] = "Zerlo Ubra Deraz";
const char BuildNumberValue[] = "UbraDerazBuildNumber";

// What a request's waiter takes: the result of its own kind, or a failure, for its action id.
const char LoginResultSlot[] = "loginResult";
const char LogoutResultSlot[] = "logoutResult";
const char ConnectionsResultSlot[] = "getAllConnectionsResult";
const char PhoneInfoResultSlot[] = "getPhoneInfoResult";
const char UpdateResultSlot[] = "updatePhoneResult";
const char SelfTestResultSlot[] = "phoneSelfTestResult";
// Shared by all kinds of request, which is why each request waits for two keys: its own result and
// this one.
const char FailureSlot[] = "omsiActionFailed";

// Joins the kind of result and the action id, so id 42 gives "loginResult:42" or
// "omsiActionFailed:42". With the kind in the key, a result of another kind cannot release a
// request even if the id is right.
QString answerKey(const char *slot, const QString &actionId)
{
    return QString::fromLatin1(slot) + QLatin1Char(':') + actionId;
}

// The host's build number from the registry, under the application object's names.
QString hostBuildNumber()
{
    const std::unique_ptr<ZslPlatform::Registry> registry = ZslPlatform::Registry::open();
    // The names are read at the time of the call, so the host has to set them on its application
    // object before initialize(). Organization "Org" and application "App" give
    // HKEY_LOCAL_MACHINE\Software\Org\App.
    const QString key = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\%1\\%2")
                            .arg(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    return registry->stringValue(key, QString::fromLatin1(BuildNumberValue));
}

} // namespace

OmsiService::OmsiService(const QString &url, int omsiPort, int omsiExPort, ZslCallback *callback,
                         const DlZslUserGroup &userGroup, const QString &language)
    : lastFailure_(0, QString())
    , callback_(callback)
    , language_(language)
{
    ZSL_TRACE(OmsiService);
    GuardedOperation::run(zslTrace_, FailureCodes::OmsiServiceCreation, tr("Bad params in Omsi service creation"), [&] {
        if (!QUrl(url).isValid())
            throw BadParamException(tr("Invalid URL: %1").arg(RedactedUrl::ofInvalid(url)));
        for (const int port : {omsiPort, omsiExPort}) {
            if (port < 1 || port > 65535)
                throw BadParamException(tr("Invalid listening port: %1").arg(port));
        }
        if (!callback)
            throw BadParamException(tr("ZslCallback is NULL"));
        // The module's endpoint tells, during a long wait, whether the service layer is still there.
        watchServiceLayerAt(url);

        auto *proxy = new OmsiProxy(url, callback);
        omsiProxy_ = proxy;
        omsiProxy_.setOwner(true);
        proxy->startServer(omsiPort);
        auto *exProxy = new OmsiExProxy(url);
        omsiExProxy_ = exProxy;
        omsiExProxy_.setOwner(true);
        exProxy->startServer(omsiExPort);
        userGroup_ = std::make_unique<DlZslUserGroup>(userGroup);
        actionIdHandler_ = new ActionIdHandler(this);

        // Direct: the slots run in the callback server's thread, before the service layer's
        // callback is answered.
        connect(proxy, &OmsiProxy::omsiActionFailed, this, &OmsiService::omsiActionFailed, Qt::DirectConnection);
        connect(callback, &ZslCallback::userInteractionResult, proxy, &OmsiProxy::userInteractionResult,
                Qt::DirectConnection);
        connect(proxy, qOverload<const QString &, const QString &, bool, const QString &>(&OmsiProxy::phoneConnected),
                this, &OmsiService::phoneConnected, Qt::DirectConnection);
        connect(proxy, qOverload<const QString &, const QString &>(&OmsiProxy::loginResult), this,
                &OmsiService::loginResult, Qt::DirectConnection);
        connect(proxy, qOverload<const QString &>(&OmsiProxy::logoutResult), this, &OmsiService::logoutResult,
                Qt::DirectConnection);
        connect(proxy, qOverload<const GetAllConnections &>(&OmsiProxy::getAllConnectionsResult), this,
                &OmsiService::getAllConnectionsResult, Qt::DirectConnection);
        connect(proxy, qOverload<const OmsiPhoneSelfTest &>(&OmsiProxy::phoneSelfTestResult), this,
                &OmsiService::phoneSelfTestResult, Qt::DirectConnection);
        connect(proxy, qOverload<const OmsiGetPhoneInfo &>(&OmsiProxy::getPhoneInfoResult), this,
                &OmsiService::getPhoneInfoResult, Qt::DirectConnection);
        connect(proxy, qOverload<const QString &>(&OmsiProxy::updatePhoneResult), this,
                &OmsiService::updatePhoneResult, Qt::DirectConnection);

        setFlag(Constructed);
    });
}

OmsiService::~OmsiService()
{
    ZSL_TRACE(OmsiService);
    try {
        // Done while both proxies still exist, since the logout needs the client to send it and
        // the callback server to receive its result. This can keep the destructor waiting for up
        // to LogoutWait. Exceptions are caught here because one that left a destructor would end
        // the program.
        logout();
    } catch (const ZsuException &e) {
        ZSL_LOG_WARNING(QStringLiteral("### Exception caught! ###\n%1").arg(e.fullMessage()));
    } catch (...) {
        ZSL_LOG_WARNING(QStringLiteral("### Unknown Exception caught! ###"));
    }
    // The servers stop before anything their callbacks reach here is gone.
    delete static_cast<OmsiExProxy *>(omsiExProxy_);
    delete static_cast<OmsiProxy *>(omsiProxy_);
}

// Does nothing on a second call. Initialized is set only at the end, so an exception from the
// login or from an extension call leaves it off and a later call goes through the steps again;
// login() then returns at once if the session already stands.
void OmsiService::initialize()
{
    ZSL_TRACE(OmsiService);
    if (!hasFlag(Constructed) || hasFlag(Initialized))
        return;
    login();
    const QString buildNumber = hostBuildNumber();
    // Has to follow login(): the id is known only once the slot loginResult() has stored it.
    const QString session = sessionId();
    // The results are only logged: none of them stops the initialization.
    ZSL_LOG_INFO(QStringLiteral("omsiExProxy_->setApplicationInfo result:%1")
                     .arg(omsiExProxy_->setApplicationInfo(QString::fromLatin1(ApplicationVendor),
                                                           QString::fromLatin1(ApplicationName), buildNumber,
                                                           session)));
    ZSL_LOG_INFO(QStringLiteral("omsiExProxy_->setSimCardCheck result:%1").arg(omsiExProxy_->setSimCardCheck(1, session)));
    ZSL_LOG_INFO(QStringLiteral("omsiExProxy_->setProductBlocking result:%1")
                     .arg(omsiExProxy_->setProductBlocking(1, session)));
    // Without a Zol URL no user group is sent, and the initialization still completes.
    if (!userGroup_->zolUrl_.isEmpty()) {
        // The group's name goes as the Zol user name; there is no Zol password.
        ZSL_LOG_INFO(QStringLiteral("omsiExProxy_->setUserGroup result:%1")
                         .arg(omsiExProxy_->setUserGroup(userGroup_->zolUrl_, userGroup_->name_, QString(),
                                                         userGroup_->dorvaUrl_, session)));
    }
    setFlag(Initialized);
}

// Hands out a copy, so the lock is not held during the SOAP call that uses the id.
QString OmsiService::sessionId() const
{
    QMutexLocker locker(&stateMutex_);
    return sessionId_;
}

// text is the literal that the caller marked with QT_TR_NOOP; it is translated only when it is
// thrown.
void OmsiService::requireInitialized(const char *text) const
{
    if (!hasFlag(Initialized))
        throw NotInitializedException(tr(text));
}

// Has to come before the request is sent. The module may deliver the result before the sending
// call has returned, and a waiter not yet armed would turn it away. There is one waiter for the
// whole service, so a new request replaces what the earlier one expected.
QString OmsiService::beginRequest(char kind, const char *resultSlot)
{
    ZSL_TRACE(OmsiService);
    const QString actionId = actionIdHandler_->getNewActionId(kind);
    // The request takes its own kind of result, or a failure, with its action id. Armed first:
    // from here on no answer to an earlier request is taken, so none can set the failure that is
    // cleared next.
    initializeSignalWaiter(QStringList{answerKey(resultSlot, actionId), answerKey(FailureSlot, actionId)});
    QMutexLocker locker(&stateMutex_);
    failed_ = false;
    // Read by takeResult() to word its warnings; the match itself is made with the keys given to
    // the waiter.
    expectedActionId_ = actionId;
    return actionId;
}

// A failure releases the waiter just as a result does, so failed_ is what tells them apart
// afterwards.
void OmsiService::awaitResult(unsigned long milliseconds)
{
    ZSL_TRACE(OmsiService);
    waitUntilResponse(milliseconds);
    QMutexLocker locker(&stateMutex_);
    if (failed_) {
        // Copied under the lock, because the callback server's thread may overwrite lastFailure_
        // as soon as the lock is released.
        const FailureException failure = lastFailure_;
        locker.unlock();
        throw failure;
    }
}

// Offers a result to the waiter. store runs only if the key is one of those expected, and before
// the waiting request is released, so the request finds the data in place. store may be empty when
// there is nothing to keep. Returns true only for an accepted result; a refused one is logged and
// changes no stored state.
bool OmsiService::takeResult(const char *slot, const QString &actionId, const std::function<void()> &store,
                             const DebugTraceScope &trace)
{
    const SignalWaiter::Response response = respond(answerKey(slot, actionId), store);
    if (response.outcome == SignalWaiter::Accepted)
        return true;
    // Typical of a result that comes after its request has stopped waiting.
    if (response.outcome == SignalWaiter::NothingExpected) {
        trace.log(CDebugInfo::eWarning,
            QStringLiteral("Got action Id %1, but nothing was expected, result ignored").arg(actionId));
        return false;
    }
    QString expected;
    {
        QMutexLocker locker(&stateMutex_);
        expected = expectedActionId_;
    }
    // Tells the two kinds of mismatch apart. If login with id 5 is waiting, an updatePhoneResult
    // for 5 has the right id but the wrong kind, while a loginResult for 4 belongs to another
    // request.
    if (expected == actionId)
        trace.log(CDebugInfo::eWarning, QStringLiteral("Received %1 for action Id %2, which awaits another result, "
                                                        "result ignored")
                                             .arg(QString::fromLatin1(slot), actionId));
    else
        trace.log(CDebugInfo::eWarning, QStringLiteral("Received wrong Action ID, expected %1, got %2, result ignored")
                                             .arg(expected, actionId));
    return false;
}

void OmsiService::login()
{
    ZSL_TRACE(OmsiService);
    GuardedOperation::run(zslTrace_, FailureCodes::Login, tr("Login to Omsi service failed"), [&] {
        // The flag is set by the slot loginResult() and not in this method, so it is on only after
        // the module has confirmed the session.
        if (hasFlag(LoggedIn))
            return;
        const QString actionId = beginRequest(ActionIdHandler::Login, LoginResultSlot);
        omsiProxy_->login(actionId, language_);
        awaitResult(LoginWait);
    });
}

void OmsiService::logout()
{
    ZSL_TRACE(OmsiService);
    GuardedOperation::run(zslTrace_, FailureCodes::OmsiLogout, tr("Logout from Omsi service failed"), [&] {
        // Lets the destructor call this method even if no login ever succeeded.
        if (!hasFlag(LoggedIn))
            return;
        const QString actionId = beginRequest(ActionIdHandler::Logout, LogoutResultSlot);
        omsiProxy_->logout(sessionId(), actionId);
        awaitResult(LogoutWait);
    });
}

// The slot getAllConnectionsResult() replaces connections_ before awaitResult() returns. If the
// request fails, the earlier listing stays.
void OmsiService::getAllConnections()
{
    ZSL_TRACE(OmsiService);
    GuardedOperation::run(zslTrace_, FailureCodes::GetAllConnections, tr("Getting all connections from Omsi Service failed"), [&] {
        requireInitialized(QT_TR_NOOP("Omsi service is not yet initialized, can not get connections"));
        const QString actionId = beginRequest(ActionIdHandler::GetAllConnections, ConnectionsResultSlot);
        omsiProxy_->getAllConnections(sessionId(), actionId);
        awaitResult(ListingWait);
    });
}

// Answers from the stored listing without asking the module, so the answer is only as fresh as the
// last getAllConnections(). An empty id stands for the first entry, and an unknown one gives
// false. With A not connected and B connected, "" gives false, "B" true and "C" false.
bool OmsiService::isPhoneConnected(const QString &connectionId)
{
    ZSL_TRACE(OmsiService);
    requireInitialized(QT_TR_NOOP("Omsi service is not yet initialized, can not check if phones are connected"));
    QMutexLocker locker(&stateMutex_);
    if (!connections_ || connections_->deviceConnections_.isEmpty())
        return false;
    if (connectionId.isEmpty())
        return connections_->deviceConnections_.first().phoneConnected_;
    for (const DeviceConnection &connection : connections_->deviceConnections_) {
        if (connection.deviceConnectionId_ == connectionId)
            return connection.phoneConnected_;
    }
    return false;
}

void OmsiService::getPhoneInfo(PhoneInfo &info, const QString &connectionId)
{
    ZSL_TRACE(OmsiService);
    GuardedOperation::run(zslTrace_, FailureCodes::GetPhoneInfo, tr("Failed to get phone information"), [&] {
        requireInitialized(QT_TR_NOOP("Omsi service is not yet initialized, can not get phone info"));
        // The stored listing may be older than the phone: one that has no phone connected at
        // that connection (or none at all) is made again, once, before the phone is given up.
        if (!isPhoneConnected(connectionId)) {
            getAllConnections();
            if (!isPhoneConnected(connectionId))
                throw NoPhoneException(tr("No phone connected"));
        }

        const QString actionId = beginRequest(ActionIdHandler::GetPhoneInfo, PhoneInfoResultSlot);
        QString target = connectionId;
        // An empty id is resolved to the first entry, the same one isPhoneConnected() has just
        // looked at.
        if (target.isEmpty()) {
            QMutexLocker locker(&stateMutex_);
            target = connections_->deviceConnections_.first().deviceConnectionId_;
        }
        omsiProxy_->getPhoneInfo(sessionId(), target, actionId);
        awaitResult(PhoneInfoWait);

        {
            // The block ends the lock before isPhoneConnected() below, which takes the same mutex
            // itself.
            QMutexLocker locker(&stateMutex_);
            // A reference into phoneInfo_, which the next result replaces as a whole. It may be
            // used only while the lock is held.
            const OmsiPhoneInformation &phone = phoneInfo_->phoneInformation_;
            info.currentFirmwareVersion_ = phone.firmwareVersion_.version_;
            // Only the first offered version is reported. When none is offered,
            // updateFirmwareVersion_ keeps what the caller had in it.
            const QList<OmsiFirmwareVersion> &offered = phoneInfo_->updateInformation_.firmwareVersions_;
            if (!offered.isEmpty())
                info.updateFirmwareVersion_ = offered.first().version_;
            info.modelName_ = phone.modelName_;
        }
        info.connected_ = isPhoneConnected(connectionId);
    });
}

// Makes a fresh listing, then asks the connected phones one after another until an IMEI matches.
// On success phoneInfo_ still describes the matched phone, and updatePhone() and getUdpInfo() rely
// on that. Without a match connectionId is left unchanged.
bool OmsiService::findCorrectDevice(const QString &imei, QString &connectionId)
{
    ZSL_TRACE(OmsiService);
    return GuardedOperation::run(zslTrace_, FailureCodes::FindCorrectDevice, tr("Can't find correct device"), [&] {
        getAllConnections();
        QList<DeviceConnection> entries;
        {
            QMutexLocker locker(&stateMutex_);
            if (!connections_)
                return false;
            // The loop needs a copy. getPhoneInfo() may make the listing again and replace
            // connections_ underneath it, and the lock cannot be held across that wait because the
            // result slots need it to store their data.
            entries = connections_->deviceConnections_;
        }
        for (const DeviceConnection &entry : entries) {
            if (!entry.phoneConnected_)
                continue;
            // Filled only because getPhoneInfo() asks for it. The IMEI is not part of what it
            // reports, so it is read from phoneInfo_ below.
            PhoneInfo info;
            getPhoneInfo(info, entry.deviceConnectionId_);
            QString found;
            {
                QMutexLocker locker(&stateMutex_);
                found = phoneInfo_->phoneInformation_.phoneId_.imeiNumber_;
            }
            if (found == imei) {
                connectionId = entry.deviceConnectionId_;
                return true;
            }
        }
        return false;
    });
}

void OmsiService::updatePhone(const QString &imei)
{
    ZSL_TRACE(OmsiService);
    GuardedOperation::run(zslTrace_, FailureCodes::UpdatePhone, tr("Updating phone failed"), [&] {
        requireInitialized(QT_TR_NOOP("Omsi service is not yet initialized, can not update phone"));
        QString connectionId;
        if (!findCorrectDevice(imei, connectionId))
            throw NoPhoneException(tr("Can't find phone for requested imei"));
        if (!isPhoneConnected(connectionId))
            throw NoPhoneException(tr("No phone connected, can not update"));

        // The phone matched last is the one to update.
        OmsiPhoneIdentifier phone;
        QString modelName;
        QString firmwareVersionId;
        {
            // Copied out together under one lock, so that the identifier, model and firmware
            // version come from the same result.
            QMutexLocker locker(&stateMutex_);
            phone = phoneInfo_->phoneInformation_.phoneId_;
            modelName = phoneInfo_->phoneInformation_.modelName_;
            firmwareVersionId = phoneInfo_->updateInformation_.defaultFirmwareVersionID_;
        }
        const QString session = sessionId();
        const int preservesUserData = omsiExProxy_->doesPreserveUserDataOverFlash(connectionId, modelName, session);

        const QString actionId = beginRequest(ActionIdHandler::UpdatePhone, UpdateResultSlot);
        // Sent once the phone has been found and checked, and before the request goes out, so the
        // host hears of the start ahead of the progress reports of this update.
        callback_->sendInstallationStarted();
        // Off for the update; only initialize() switches it on again.
        omsiExProxy_->setSimCardCheck(0, session);
        omsiProxy_->updatePhone(session, connectionId, actionId, phone, modelName, firmwareVersionId,
                                preservesUserData);
        awaitResult(UpdateWait);
    });
}

// The keys are the IMEIs to ask about. An entry is set to true when the extension answers 1, and
// otherwise keeps the caller's value: A and B passed in as false, with answers 1 and 0, come back
// as true and false. The first IMEI that is not found ends the query with an exception, with the
// earlier entries already set.
void OmsiService::getUdpInfo(QMap<QString, bool> &imeis)
{
    ZSL_TRACE(OmsiService);
    GuardedOperation::run(zslTrace_, FailureCodes::GetUdpInfo, tr("UDP status reading failure"), [&] {
        requireInitialized(QT_TR_NOOP("Omsi service is not yet initialized, can not ask the UDP info"));
        {
            // A failure of an earlier request is not this one's.
            QMutexLocker locker(&stateMutex_);
            failed_ = false;
        }
        QString connectionId;
        // Taken as a separate list, since the loop writes to the map.
        const QStringList keys = imeis.keys();
        for (const QString &imei : keys) {
            if (!findCorrectDevice(imei, connectionId))
                throw NoPhoneException(tr("Can't find phone for requested imei"));
            if (!isPhoneConnected(connectionId))
                throw NoPhoneException(tr("No phone connected, can not ask the UDP info"));
            QString modelName;
            {
                QMutexLocker locker(&stateMutex_);
                modelName = phoneInfo_->phoneInformation_.modelName_;
            }
            // Uses the model of the phone that findCorrectDevice() matched last, which is the one
            // for this IMEI.
            if (omsiExProxy_->doesPreserveUserDataOverFlash(connectionId, modelName, sessionId()) == 1)
                imeis[imei] = true;
        }
        QMutexLocker locker(&stateMutex_);
        if (failed_) {
            const FailureException failure = lastFailure_;
            locker.unlock();
            throw failure;
        }
    });
}

// Tests the first connection of the stored listing and makes no new one, so getAllConnections()
// has to have run before. Without a listing, or with an empty one, it throws NoPhoneException.
bool OmsiService::selfTest()
{
    ZSL_TRACE(OmsiService);
    return GuardedOperation::run(zslTrace_, FailureCodes::SelfTest, tr("Running phone self test failed in Omsi service"), [&] {
        requireInitialized(QT_TR_NOOP("Omsi service is not yet initialized, can not execute phone self test"));
        QString connectionId;
        {
            QMutexLocker locker(&stateMutex_);
            // No request goes out without a connection to test.
            if (!connections_ || connections_->deviceConnections_.isEmpty())
                throw NoPhoneException(tr("No phone connected"));
            connectionId = connections_->deviceConnections_.first().deviceConnectionId_;
            // Cleared so that the result of an earlier test cannot be taken for this one's.
            selfTestResult_.reset();
        }
        const QString actionId = beginRequest(ActionIdHandler::PhoneSelfTest, SelfTestResultSlot);
        omsiProxy_->phoneSelfTest(connectionId, sessionId(), actionId);
        awaitResult(SelfTestWait);

        std::unique_ptr<OmsiPhoneSelfTest> result;
        {
            QMutexLocker locker(&stateMutex_);
            // Copied so that the host's code, called by sendSelfTestReport() below, does not run
            // while stateMutex_ is held.
            if (selfTestResult_)
                result = std::make_unique<OmsiPhoneSelfTest>(*selfTestResult_);
        }
        if (!result)
            return false;
        // The report goes to the host whether the test passed or not. Only the value 1 counts as
        // passed; 0 or 2, for instance, returns false.
        callback_->sendSelfTestReport(*result);
        return result->testResult_ == 1;
    });
}

// Runs in the callback server's thread while login() waits in another, and the module's callback
// is not answered until this returns.
void OmsiService::loginResult(const QString &actionId, const QString &sessionId)
{
    ZSL_TRACE(OmsiService);
    takeResult(LoginResultSlot, actionId, [&] {
        {
            // The lock covers only the assignment, so it is free again during the SOAP call below.
            QMutexLocker locker(&stateMutex_);
            sessionId_ = sessionId;
        }
        setFlag(LoggedIn);
        // Before the waiting login is released, so that the port count is set before anything
        // else goes out in the new session. (The waiter's lock is held meanwhile; the call is
        // bounded by its client time-outs.)
        if (OmsiExProxy *exProxy = omsiExProxy_) {
            try {
                exProxy->setUsbPortCount(UsbPortCount, sessionId);
            } catch (const ZsuException &e) {
                // The session stands all the same; only the port count is not set.
                ZSL_LOG_WARNING(QStringLiteral("### Exception caught! ###\n%1").arg(e.fullMessage()));
            } catch (...) {
                ZSL_LOG_WARNING(QStringLiteral("### Unknown Exception caught! ###"));
            }
        }
    }, zslTrace_);
}

void OmsiService::logoutResult(const QString &actionId)
{
    ZSL_TRACE(OmsiService);
    // The flag goes off only for the logout being waited for. If the logout fails, the service
    // still counts as logged in.
    takeResult(LogoutResultSlot, actionId, [&] { unsetFlag(LoggedIn); }, zslTrace_);
}

// Notices of phones coming and going are traced and change nothing in connections_. Code that
// needs the present state has to ask for a new listing, as findCorrectDevice() does.
void OmsiService::phoneConnected(const QString &, const QString &, bool, const QString &)
{
    ZSL_TRACE(OmsiService);
}

void OmsiService::getPhoneInfoResult(const OmsiGetPhoneInfo &omsiGetPhoneInfo)
{
    ZSL_TRACE(OmsiService);
    const bool taken = takeResult(PhoneInfoResultSlot, omsiGetPhoneInfo.id_, [&] {
        QMutexLocker locker(&stateMutex_);
        // The signal's object lives only as long as the emission, so a copy is kept, replacing the
        // previous phone's information.
        phoneInfo_ = std::make_unique<OmsiGetPhoneInfo>(omsiGetPhoneInfo);
    }, zslTrace_);
    // Printed after takeResult() has returned, so the waiting request is not held up by the
    // logging. A refused result is not printed.
    if (taken)
        omsiGetPhoneInfo.print();
}

void OmsiService::getAllConnectionsResult(const GetAllConnections &getAllConnections)
{
    ZSL_TRACE(OmsiService);
    const bool taken = takeResult(ConnectionsResultSlot, getAllConnections.id_, [&] {
        QMutexLocker locker(&stateMutex_);
        // Replaces the whole listing; entries of the old one are not merged in.
        connections_ = std::make_unique<GetAllConnections>(getAllConnections);
    }, zslTrace_);
    if (taken)
        getAllConnections.print();
}

void OmsiService::updatePhoneResult(const QString &actionId)
{
    ZSL_TRACE(OmsiService);
    // Nothing to store: an accepted key is enough to release updatePhone(), and failed_ stays
    // false, so awaitResult() returns normally.
    takeResult(UpdateResultSlot, actionId, {}, zslTrace_);
}

void OmsiService::omsiActionFailed(const OmsiActionFailed &actionFailed)
{
    ZSL_TRACE(OmsiService);
    takeResult(FailureSlot, actionFailed.id_, [&] {
        actionFailed.print();
        {
            FailureException failure(actionFailed.resultCode_, actionFailed.description_);
            // The failure and its flag change under one lock, so awaitResult() cannot see the flag
            // without the failure that belongs to it. The block then ends the lock before the host
            // is told.
            QMutexLocker locker(&stateMutex_);
            lastFailure_ = failure;
            failed_ = true;
        }
        // The host is told at once, before the waiting request is released: its directly
        // connected slots have run when the operation fails and its exception signal goes out.
        // (They run under the waiter's lock, so they must not call the handler; see the README.)
        // A receiver of the host's own that fails is logged: the request is released all the
        // same, with the module's failure.
        try {
            if (ZslCallback *callback = callback_)
                callback->sendActionFailed(actionFailed);
        } catch (...) {
            ZSL_LOG_CAUGHT();
        }
    }, zslTrace_);
}

void OmsiService::phoneSelfTestResult(const OmsiPhoneSelfTest &test)
{
    ZSL_TRACE(OmsiService);
    takeResult(SelfTestResultSlot, test.id_, [&] {
        QMutexLocker locker(&stateMutex_);
        // Kept as a copy for selfTest(), which reads it once it is released and judges the outcome
        // itself.
        selfTestResult_ = std::make_unique<OmsiPhoneSelfTest>(test);
    }, zslTrace_);
}
