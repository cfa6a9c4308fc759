#include "OmsiExProxy.h"

#include "Exceptions/SoapCallException.h"

#include <memory>
#include <string>

namespace {

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

OmsiExProxy::OmsiExProxy(const QString &url)
    : AbstractProxy(url)
{
    ZSL_TRACE(OmsiExProxy);
}

OmsiExProxy::~OmsiExProxy()
{
    ZSL_TRACE(OmsiExProxy);
    // Before the signals' users can be gone: no event is being served from here on.
    stopServer();
}

void OmsiExProxy::run()
{
    ZSL_TRACE(OmsiExProxy);
    serveCallbacks(QStringLiteral("## ZSL OmsiEx Proxy ##"), zslTrace_);
}

void OmsiExProxy::extensionCall(const std::function<int(ZerloServiceLayerOmsiEx1Proxy &)> &soapCall)
{
    ZSL_TRACE(OmsiExProxy);
    int status = LoopbackUrl::RefusedStatus;
    if (endpointIsLoopback())
        status = call(soapCall);
    else
        ZSL_LOG_WARNING(QStringLiteral("OMSI extension call not sent: the URL is not plain http on the loopback interface"));
    if (status != SOAP_OK)
        throw SoapCallException(status);
}

int OmsiExProxy::setUserGroup(const QString &zolUrl, const QString &zolUsername, const QString &zolPassword,
                              const QString &dorvaUrl, const QString &sessionId)
{
    ZSL_TRACE(OmsiExProxy);
    int result = 0;
    extensionCall([&](ZerloServiceLayerOmsiEx1Proxy &proxy) {
        return proxy.SetUserGroup(utf8(zolUrl), utf8(zolUsername), utf8(zolPassword), utf8(dorvaUrl), utf8(sessionId),
                                  result);
    });
    return result;
}

void OmsiExProxy::setUsbPortCount(int count, const QString &sessionId)
{
    ZSL_TRACE(OmsiExProxy);
    int result = 0;
    extensionCall([&](ZerloServiceLayerOmsiEx1Proxy &proxy) { return proxy.SetUsbPortCount(count, utf8(sessionId), result); });
}

void OmsiExProxy::setDeadPhoneRecovery(int enabled, const QString &sessionId)
{
    ZSL_TRACE(OmsiExProxy);
    int result = 0;
    extensionCall([&](ZerloServiceLayerOmsiEx1Proxy &proxy) {
        return proxy.SetDeadPhoneRecovery(enabled, utf8(sessionId), result);
    });
}

int OmsiExProxy::setSimCardCheck(int enabled, const QString &sessionId)
{
    ZSL_TRACE(OmsiExProxy);
    int result = 0;
    extensionCall([&](ZerloServiceLayerOmsiEx1Proxy &proxy) { return proxy.SetSimCardCheck(enabled, utf8(sessionId), result); });
    return result;
}

int OmsiExProxy::setProductBlocking(int enabled, const QString &sessionId)
{
    ZSL_TRACE(OmsiExProxy);
    int result = 0;
    extensionCall([&](ZerloServiceLayerOmsiEx1Proxy &proxy) {
        return proxy.SetProductBlocking(enabled, utf8(sessionId), result);
    });
    return result;
}

int OmsiExProxy::getModuleResponseTimeout()
{
    ZSL_TRACE(OmsiExProxy);
    int seconds = 0;
    extensionCall([&](ZerloServiceLayerOmsiEx1Proxy &proxy) { return proxy.GetModuleResponseTimeout(seconds); });
    return seconds;
}

void OmsiExProxy::setModuleResponseTimeout(int seconds)
{
    ZSL_TRACE(OmsiExProxy);
    int result = 0;
    extensionCall([&](ZerloServiceLayerOmsiEx1Proxy &proxy) { return proxy.SetModuleResponseTimeout(seconds, result); });
}

int OmsiExProxy::doesPreserveUserDataOverFlash(const QString &connectionId, const QString &modelIdentifier,
                                               const QString &sessionId)
{
    ZSL_TRACE(OmsiExProxy);
    int preservesUserData = 0;
    extensionCall([&](ZerloServiceLayerOmsiEx1Proxy &proxy) {
        return proxy.DoesPreserveUserDataOverFlash(utf8(connectionId), utf8(modelIdentifier), utf8(sessionId),
                                                   preservesUserData);
    });
    return preservesUserData;
}

QString OmsiExProxy::getTerminalPsn(const QString &connectionId, const QString &sessionId)
{
    ZSL_TRACE(OmsiExProxy);
    QString psn;
    extensionCall([&](ZerloServiceLayerOmsiEx1Proxy &proxy) {
        std::string answer;
        const int status = proxy.GetTerminalPsn(utf8(connectionId), utf8(sessionId), answer);
        psn = QString::fromStdString(answer);
        return status;
    });
    return psn;
}

void OmsiExProxy::cancelOmsiAsyncCall(const QString &sessionId, const QString &actionId)
{
    ZSL_TRACE(OmsiExProxy);
    int result = 0;
    extensionCall([&](ZerloServiceLayerOmsiEx1Proxy &proxy) {
        return proxy.CancelOmsiAsyncCall(utf8(sessionId), utf8(actionId), result);
    });
}

void OmsiExProxy::cancelAsyncCall(const QString &sessionId, const QString &actionId)
{
    ZSL_TRACE(OmsiExProxy);
    int result = 0;
    extensionCall([&](ZerloServiceLayerOmsiEx1Proxy &proxy) {
        return proxy.CancelAsyncCall(utf8(sessionId), utf8(actionId), result);
    });
}

int OmsiExProxy::setApplicationInfo(const QString &vendor, const QString &name, const QString &version,
                                    const QString &sessionId)
{
    ZSL_TRACE(OmsiExProxy);
    int result = 0;
    extensionCall([&](ZerloServiceLayerOmsiEx1Proxy &proxy) {
        return proxy.SetApplicationInfo(utf8(vendor), utf8(name), utf8(version), utf8(sessionId), result);
    });
    return result;
}

void OmsiExProxy::getPhoneModelInfoAsync(const QString &connectionId, const QString &productType,
                                         const QString &sessionId, const QString &actionId)
{
    ZSL_TRACE(OmsiExProxy);
    int result = 0;
    extensionCall([&](ZerloServiceLayerOmsiEx1Proxy &proxy) {
        return proxy.GetPhoneModelInfoAsync(utf8(connectionId), utf8(productType), utf8(sessionId), utf8(actionId),
                                            result);
    });
}

void OmsiExProxy::setClientWebServiceUrl(const QString &sessionId)
{
    ZSL_TRACE(OmsiExProxy);
    int result = 0;
    extensionCall([&](ZerloServiceLayerOmsiEx1Proxy &proxy) {
        return proxy.SetClientWebServiceUrl(utf8(getServerEndPoint()), utf8(sessionId), result);
    });
}

int OmsiExProxy::ActionFailed(const std::string &ActionId, int ResultCode, const std::string &Description, int &)
{
    ZSL_TRACE(OmsiExProxy);
    emit actionFailed(QString::fromStdString(ActionId), ResultCode, QString::fromStdString(Description));
    return SOAP_OK;
}

int OmsiExProxy::ProgressReport(const std::string &ActionId, int ActivityCode, const std::string &ActivityName,
                                int ActivityProgress, int TotalActionProgress, int &)
{
    ZSL_TRACE(OmsiExProxy);
    emit progressReport(QString::fromStdString(ActionId), ActivityCode, QString::fromStdString(ActivityName),
                        ActivityProgress, TotalActionProgress);
    return SOAP_OK;
}

int OmsiExProxy::GetPhoneModelInfoAsyncResult(const std::string &ActionId,
                                              omsitypes20__PhoneModelInformation *PhoneModelInformation,
                                              const std::string &SalesName, int &)
{
    ZSL_TRACE(OmsiExProxy);
    const auto information = std::make_unique<::PhoneModelInformation>(PhoneModelInformation);
    emit getPhoneModelInfoAsyncResult(QString::fromStdString(ActionId), information.get(),
                                      QString::fromStdString(SalesName));
    return SOAP_OK;
}

int OmsiExProxy::WriteQueuedSettingsFilesToPhoneAsyncResult(const std::string &, int &)
{
    ZSL_TRACE(OmsiExProxy);
    return SOAP_OK;
}

int OmsiExProxy::getPhoneTestDefinitionsResult(const std::string &, const xsd__base64Binary &,
                                               struct oee1__getPhoneTestDefinitionsResultResponse &)
{
    ZSL_TRACE(OmsiExProxy);
    return SOAP_OK;
}

int OmsiExProxy::phoneManualTestResult(const std::string &, const xsd__base64Binary &,
                                       struct oee1__phoneManualTestResultResponse &)
{
    ZSL_TRACE(OmsiExProxy);
    return SOAP_OK;
}

int OmsiExProxy::userInteraction(const std::string &, int, int, const std::string &, const std::string &,
                                 ArrayOfStrings *, int, struct oee1__userInteractionResponse &)
{
    ZSL_TRACE(OmsiExProxy);
    return SOAP_OK;
}
