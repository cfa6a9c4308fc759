/*
 * Sends requests to the OMSI module over SOAP and turns the module's callbacks into Qt signals or
 * calls on the host's callback object. Requests build their SOAP arguments and go out through
 * moduleCall(), which turns a status other than SOAP_OK into a SoapCallException. Callbacks are
 * served in the thread that executes run(); handlers with something to pass on hand it over
 * through deliver() and answer SOAP_OK whatever the receiver did. A login result also leaves its
 * session id in sessionId_, under sessionMutex_, for userInteractionResult() to send along with
 * the host's answers.
 */
#include "OmsiProxy.h"

#include "Exceptions/SoapCallException.h"
#include "LanguageService.h"
#include "RuntimeTypeName.h"

#include <QLocale>
#include <QMutexLocker>

#include <exception>
#include <string>
#include <typeinfo>

namespace {

// The generated SOAP classes take std::string. toStdString() encodes as UTF-8, so text outside
// ASCII survives the way there and back through text().
std::string utf8(const QString &text)
{
    return text.toStdString();
}

// The reverse of utf8(). The QString holds its own copy, so it may outlive the SOAP string it came
// from.
QString text(const std::string &utf8Text)
{
    return QString::fromStdString(utf8Text);
}

// Qt needs the type registered by name before a queued connection can carry it to a receiver in
// another thread. The function-local static does this once, on the first call, even when two
// threads arrive together.
void registerProgressReport()
{
    static const int id = qRegisterMetaType<ProgressReport>("ProgressReport");
    Q_UNUSED(id);
}

void registerUserInteraction()
{
    static const int id = qRegisterMetaType<OmsiUserInteraction>("OmsiUserInteraction");
    Q_UNUSED(id);
}

} // namespace

// The base class and answers_ get the same URL, so both client contexts reach the same module. The
// callback server does not start here: the owner calls startServer() on the finished object.
OmsiProxy::OmsiProxy(const QString &url, ZslCallback *callback)
    : AbstractProxy(url)
    , callback_(callback)
    , answers_(url)
{
    ZSL_TRACE(OmsiProxy);
}

OmsiProxy::~OmsiProxy()
{
    ZSL_TRACE(OmsiProxy);
    // The handlers use the members below: no callback is being served from here on. Nor is an
    // answer of the host taken any more.
    stopServer();
    // The base QObject would drop these connections too, but only after the members of this class
    // are destroyed, when a late answer would find no mutex and no answers_. The pointer is read
    // once into a local so that the test and the use see the same value.
    if (ZslCallback *callback = callback_)
        QObject::disconnect(callback, nullptr, this, nullptr);
}

void OmsiProxy::run()
{
    ZSL_TRACE(OmsiProxy);
    serveCallbacks(QStringLiteral("## ZSL Omsi proxy ##"), zslTrace_);
}

// Requests and answers both leave through here. status starts as the refused value, so an endpoint
// off the loopback interface ends in the same throw as a failed call, with soapCall never run.
void OmsiProxy::moduleCall(Context context, const char *failure,
                           const std::function<int(ModuleInterfaceSOAPBindingProxy &)> &soapCall)
{
    ZSL_TRACE(OmsiProxy);
    int status = LoopbackUrl::RefusedStatus;
    // Checked on each call and before a context is chosen, so nothing of the request, session id
    // included, goes out to another machine.
    if (!endpointIsLoopback())
        ZSL_LOG_WARNING(QStringLiteral("OMSI module call not sent: the URL is not plain http on the loopback interface"));
    else if (context == Context::Answers)
        status = answers_.call(soapCall);
    else
        status = call(soapCall);
    // failure is the source text that the caller marked with QT_TR_NOOP; its translation is looked
    // up only here. A new caller has to mark its text the same way, or the translation tools will
    // not find it.
    if (status != SOAP_OK)
        throw SoapCallException(tr(failure), status);
}

// Returns a copy made under the lock, because loginResult() writes the id in the callback server's
// thread while an answer may be read for in another. Empty until the first login result.
QString OmsiProxy::currentSessionId() const
{
    QMutexLocker locker(&sessionMutex_);
    return sessionId_;
}

void OmsiProxy::login(const QString &actionId, const QString &language)
{
    ZSL_TRACE(OmsiProxy);
    // Built for this call only; the module sends its callbacks to this proxy's own server.
    omsitypes20__ProxySettings proxySettings;
    // Holds a plain pointer to proxySettings above. Both are locals that live until moduleCall()
    // returns, which is long enough because the SOAP call is synchronous.
    omsitypes20__SessionParameters parameters;
    parameters.language = utf8(LanguageService::swap(language));
    // The country follows the system locale, not the language argument: German chosen on a machine
    // set to Austria sends what getCountry() gives for Austria.
    parameters.country = utf8(LanguageService::getCountry(QLocale::system().country()));
    parameters.offlineMode = false;
    parameters.proxySettings = &proxySettings;
    // Tells the module where to deliver its callbacks, so startServer() has to come before
    // login(). OmsiService does that in its constructor.
    parameters.clientWebServiceURL = utf8(getServerEndPoint());
    moduleCall(Context::Requests, QT_TR_NOOP("Failed when tried to login."), [&](ModuleInterfaceSOAPBindingProxy &proxy) {
        // Only a place for the SOAP reply to be read into. Nothing is taken from it, since the
        // session id comes with the later callback.
        omsimodule20__loginResponse response;
        return proxy.login("", "", &parameters, utf8(actionId), response);
    });
}

void OmsiProxy::logout(const QString &sessionId, const QString &actionId)
{
    ZSL_TRACE(OmsiProxy);
    moduleCall(Context::Requests, QT_TR_NOOP("Failed when tried to logout."), [&](ModuleInterfaceSOAPBindingProxy &proxy) {
        omsimodule20__logoutResponse response;
        return proxy.logout(utf8(sessionId), utf8(actionId), response);
    });
}

void OmsiProxy::getAllConnections(const QString &sessionId, const QString &actionId)
{
    ZSL_TRACE(OmsiProxy);
    moduleCall(Context::Requests, QT_TR_NOOP("Failed when tried to get all connections."),
               [&](ModuleInterfaceSOAPBindingProxy &proxy) {
                   omsimodule20__getAllConnectionsResponse response;
                   return proxy.getAllConnections(utf8(sessionId), utf8(actionId), response);
               });
}

void OmsiProxy::getPhoneInfo(const QString &sessionId, const QString &connectionId, const QString &actionId)
{
    ZSL_TRACE(OmsiProxy);
    moduleCall(Context::Requests, QT_TR_NOOP("Failed when tried to get phone info."),
               [&](ModuleInterfaceSOAPBindingProxy &proxy) {
                   omsimodule20__getPhoneInfoResponse response;
                   return proxy.getPhoneInfo(utf8(sessionId), utf8(connectionId), utf8(actionId), true, response);
               });
}

// The connection id comes before the session id here and in the module's call, the other way round
// from getPhoneInfo(). All are strings, so the compiler does not notice a swap.
void OmsiProxy::phoneSelfTest(const QString &connectionId, const QString &sessionId, const QString &actionId)
{
    ZSL_TRACE(OmsiProxy);
    moduleCall(Context::Requests, QT_TR_NOOP("Failed when tried to execute phone self test"),
               [&](ModuleInterfaceSOAPBindingProxy &proxy) {
                   omsimodule20__phoneSelfTestResponse response;
                   return proxy.phoneSelfTest(utf8(connectionId), utf8(sessionId), utf8(actionId), response);
               });
}

// preservesUserData decides the refurbish flag: 1 gives false, while 0, -1 or another value gives
// true. An unclear answer is thus handled like that of a phone that loses its data.
void OmsiProxy::updatePhone(const QString &sessionId, const QString &connectionId, const QString &actionId,
                            const OmsiPhoneIdentifier &phone, const QString &modelName,
                            const QString &firmwareVersionId, int preservesUserData)
{
    ZSL_TRACE(OmsiProxy);
    // Handed to the module by address, so it has to stay in scope until moduleCall() is done.
    omsitypes20__PhoneIdentifier phoneId;
    phoneId.IMEINumber = utf8(phone.imeiNumber_);
    phoneId.ESNNumber = utf8(phone.esnNumber_);
    phoneId.MEID = utf8(phone.meid_);
    // A phone that keeps its user data over the flash needs no refurbishing.
    const bool refurbish = preservesUserData != 1;
    moduleCall(Context::Requests, QT_TR_NOOP("Failed when tried to update phone"),
               [&](ModuleInterfaceSOAPBindingProxy &proxy) {
                   omsimodule20__updatePhoneResponse response;
                   return proxy.updatePhone(utf8(sessionId), utf8(connectionId), &phoneId, utf8(actionId),
                                            utf8(modelName), false, 2, refurbish, utf8(firmwareVersionId), "",
                                            response);
               });
}

void OmsiProxy::userInteractionResult(const OmsiUserInteractionResult &userInteractionResult)
{
    ZSL_TRACE(OmsiProxy);
    // Neither the session id nor the user's own text is logged.
    ZSL_LOG_INFO(QStringLiteral("proxy_->userInteractionResult(%1, %2)")
                     .arg(userInteractionResult.choiceId_)
                     .arg(userInteractionResult.id_));
    // Copied before the call, so sessionMutex_ is not held over the network round trip and a login
    // result arriving meanwhile can still store its id.
    const QString sessionId = currentSessionId();
    moduleCall(Context::Answers, QT_TR_NOOP("Failed when tried to sent user interaction result"),
               [&](ModuleInterfaceSOAPBindingProxy &proxy) {
                   omsimodule20__userInteractionResultResponse response;
                   return proxy.userInteractionResult(utf8(sessionId), userInteractionResult.choiceId_,
                                                      utf8(userInteractionResult.textResult_),
                                                      utf8(userInteractionResult.id_), response);
               });
}

// handOver runs in the handler's own thread. Each catch block only composes the text, and the one
// log call after them writes it with the line, file and function of trace, so that the entry
// points at the handler and not at this helper.
void OmsiProxy::deliver(const DebugTraceScope &trace, const std::function<void()> &handOver)
{
    QString failure;
    try {
        handOver();
        return;
    } catch (const ZsuException &e) {
        // Caught ahead of std::exception so that the full message is logged whichever base the
        // exception has.
        failure = QStringLiteral("### Exception caught! ###\n%1").arg(e.fullMessage());
    } catch (const std::exception &e) {
        failure = QStringLiteral("## (%1) exception caught with message '%2' ##")
                      .arg(runtimeTypeName(typeid(e)), QString::fromUtf8(e.what()));
    } catch (...) {
        failure = QStringLiteral("### Unknown Exception caught! ###");
    }
    // The service layer still gets its success: the failure was the receiver's own.
    CDebugInfo::PrintDebug(s_loggerPluginId, CDebugInfo::eWarning, trace.line, QString::fromUtf8(trace.file), failure,
                           QString::fromUtf8(trace.function));
}

int OmsiProxy::progressReport(const std::string &_actionID, int _activityCode, const std::string &_activityName,
                              int _activityProgress, int _totalActionProgress,
                              struct omsiclient20__progressReportResponse &)
{
    ZSL_TRACE(OmsiProxy);
    const ProgressReport report(_actionID, _activityCode, _activityName, _activityProgress, _totalActionProgress);
    // Has to precede the hand-over, so that even the first report can cross a queued connection.
    registerProgressReport();
    deliver(zslTrace_, [&] {
        // Without a callback object the report is dropped, and the module still gets its success.
        if (ZslCallback *callback = callback_)
            callback->sendUpdateProgress(report);
    });
    return SOAP_OK;
}

int OmsiProxy::phoneConnected(const std::string &_sessionID, omsitypes20__DeviceConnection *_connection,
                              struct omsiclient20__phoneConnectedResponse &)
{
    ZSL_TRACE(OmsiProxy);
    // gSOAP leaves a pointer null when the message does not carry the element. Such a notice is
    // logged and no signal goes out.
    if (!_connection) {
        ZSL_LOG_INFO(QStringLiteral("_sessionID:%1").arg(text(_sessionID)));
        return SOAP_OK;
    }
    ZSL_LOG_INFO(QStringLiteral("_sessionID:%1 _connection->deviceConnectionId:%2 _connection->phoneConnected:%3 "
                                "_connection->description:%4")
                     .arg(text(_sessionID), text(_connection->deviceConnectionId))
                     .arg(_connection->phoneConnected ? 1 : 0)
                     .arg(text(_connection->description)));
    deliver(zslTrace_, [&] {
        // The signal shares its name with this handler, and the QString arguments select the
        // signal. This is also why OmsiService needs qOverload to connect it.
        emit phoneConnected(text(_sessionID), text(_connection->deviceConnectionId), _connection->phoneConnected,
                            text(_connection->description));
    });
    return SOAP_OK;
}

// The reply carries no choice of the user's. That travels separately, as a call of
// userInteractionResult() with the id of the question.
int OmsiProxy::userInteraction(const std::string &_actionID, int _dialogCode, int _dialogType,
                               const std::string &_dialogTitle, const std::string &_dialogMessage,
                               ArrayOfStrings *_texts, int _choiceSet, struct omsiclient20__userInteractionResponse &)
{
    ZSL_TRACE(OmsiProxy);
    const OmsiUserInteraction request(_actionID, _dialogCode, _dialogType, _dialogTitle, _dialogMessage, _texts,
                                      _choiceSet);
    registerUserInteraction();
    deliver(zslTrace_, [&] {
        if (ZslCallback *callback = callback_)
            callback->sendUserInteractionRequest(request);
    });
    return SOAP_OK;
}

int OmsiProxy::loginResult(const std::string &_actionID, const std::string &_sessionID,
                           struct omsiclient20__loginResultResponse &)
{
    ZSL_TRACE(OmsiProxy);
    ZSL_LOG_INFO(QStringLiteral("_actionID:%1 _sessionID:%2").arg(text(_actionID), text(_sessionID)));
    {
        // Stored before the signal goes out, so a receiver that sends an answer at once already
        // uses the new id. The block ends the lock before deliver(), because OmsiService's
        // directly connected slot makes a SOAP call of its own.
        QMutexLocker locker(&sessionMutex_);
        sessionId_ = text(_sessionID);
    }
    deliver(zslTrace_, [&] { emit loginResult(text(_actionID), text(_sessionID)); });
    return SOAP_OK;
}

int OmsiProxy::logoutResult(const std::string &_actionID, struct omsiclient20__logoutResultResponse &)
{
    ZSL_TRACE(OmsiProxy);
    ZSL_LOG_INFO(QStringLiteral("_actionID: %1").arg(text(_actionID)));
    deliver(zslTrace_, [&] { emit logoutResult(text(_actionID)); });
    return SOAP_OK;
}

// No request of this class leads to this callback. If it comes all the same, it is acknowledged
// and its data dropped, as in the other handlers below that leave their parameters unnamed.
int OmsiProxy::getAllPhoneModelsResult(const std::string &, ArrayOfPhoneModelInformation *,
                                       struct omsiclient20__getAllPhoneModelsResultResponse &)
{
    ZSL_TRACE(OmsiProxy);
    return SOAP_OK;
}

int OmsiProxy::getAllConnectionsResult(const std::string &_actionID, ArrayOfDeviceConnections *_connections,
                                       struct omsiclient20__getAllConnectionsResultResponse &)
{
    ZSL_TRACE(OmsiProxy);
    // Lives on this stack frame and is emitted by const reference. A receiver that keeps it has to
    // copy it, as OmsiService does.
    const GetAllConnections connections(_actionID, _connections);
    deliver(zslTrace_, [&] { emit getAllConnectionsResult(connections); });
    return SOAP_OK;
}

int OmsiProxy::getPhoneInfoResult(const std::string &_actionID, omsitypes20__PhoneInformation *_phoneInformation,
                                  omsitypes20__UpdateInformation *_updateInformation, bool _updateInformationIncluded,
                                  struct omsiclient20__getPhoneInfoResultResponse &)
{
    ZSL_TRACE(OmsiProxy);
    const OmsiGetPhoneInfo info(_actionID, _phoneInformation, _updateInformation, _updateInformationIncluded);
    deliver(zslTrace_, [&] { emit getPhoneInfoResult(info); });
    return SOAP_OK;
}

int OmsiProxy::getUsageInfoResult(const std::string &, int, int, struct omsiclient20__getUsageInfoResultResponse &)
{
    ZSL_TRACE(OmsiProxy);
    return SOAP_OK;
}

int OmsiProxy::getRecoveryUpdateInformationResult(const std::string &, omsitypes20__UpdateInformation *,
                                                  struct omsiclient20__getRecoveryUpdateInformationResultResponse &)
{
    ZSL_TRACE(OmsiProxy);
    return SOAP_OK;
}

int OmsiProxy::phoneSelfTestResult(const std::string &_actionID, int _testResult, const xsd__base64Binary &_fullResult,
                                   struct omsiclient20__phoneSelfTestResultResponse &)
{
    ZSL_TRACE(OmsiProxy);
    OmsiPhoneSelfTest test;
    test.id_ = text(_actionID);
    test.testResult_ = _testResult;
    // The payload is a byte block with a length, not a terminated string, so the size is passed
    // along. An absent or empty one leaves fullResult_ as constructed.
    if (_fullResult.__ptr && _fullResult.__size > 0)
        test.fullResult_ = QString::fromUtf8(reinterpret_cast<const char *>(_fullResult.__ptr), _fullResult.__size);
    deliver(zslTrace_, [&] { emit phoneSelfTestResult(test); });
    return SOAP_OK;
}

int OmsiProxy::backUpUserDataResult(const std::string &, ArrayOfStrings *, const std::string &,
                                    struct omsiclient20__backUpUserDataResultResponse &)
{
    ZSL_TRACE(OmsiProxy);
    return SOAP_OK;
}

int OmsiProxy::restoreUserDataResult(const std::string &, ArrayOfStrings *,
                                     struct omsiclient20__restoreUserDataResultResponse &)
{
    ZSL_TRACE(OmsiProxy);
    return SOAP_OK;
}

// There is no payload: the arrival of this callback with the action id is itself the sign of
// success. A failed update comes through actionFailed() instead.
int OmsiProxy::updatePhoneResult(const std::string &_actionID, struct omsiclient20__updatePhoneResultResponse &)
{
    ZSL_TRACE(OmsiProxy);
    ZSL_LOG_INFO(QStringLiteral("action ID: %1").arg(text(_actionID)));
    deliver(zslTrace_, [&] { emit updatePhoneResult(text(_actionID)); });
    return SOAP_OK;
}

int OmsiProxy::getSupportedSettingsResult(const std::string &, const xsd__base64Binary &, const xsd__base64Binary &,
                                          struct omsiclient20__getSupportedSettingsResultResponse &)
{
    ZSL_TRACE(OmsiProxy);
    return SOAP_OK;
}

int OmsiProxy::getSettingsResult(const std::string &, const xsd__base64Binary &,
                                 struct omsiclient20__getSettingsResultResponse &)
{
    ZSL_TRACE(OmsiProxy);
    return SOAP_OK;
}

int OmsiProxy::setSettingsResult(const std::string &, struct omsiclient20__setSettingsResultResponse &)
{
    ZSL_TRACE(OmsiProxy);
    return SOAP_OK;
}

// Failures of all kinds of request arrive here, and only the action id tells which request is
// meant. OmsiService matches it with the one that is waiting.
int OmsiProxy::actionFailed(const std::string &_actionID, int _resultCode, const std::string &_description,
                            struct omsiclient20__actionFailedResponse &)
{
    ZSL_TRACE(OmsiProxy);
    const OmsiActionFailed failure(_actionID, _resultCode, _description);
    deliver(zslTrace_, [&] { emit omsiActionFailed(failure); });
    return SOAP_OK;
}
