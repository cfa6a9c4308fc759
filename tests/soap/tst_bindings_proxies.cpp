// Every operation of the five client proxies the handler uses, called over loopback against a
// server made from the same service description: the request element, its members in order and
// their values arrive as sent, with SOAPAction "" and the caller's Basic credentials on one
// HTTP POST that asks to close the connection, and the server's answer reaches the caller's
// out-parameter.
#include <QtTest>

#include "LoopbackCall.h"
#include "RecordingDownloadManagerServer.h"
#include "RecordingOmsiExServer.h"
#include "RecordingOmsiModuleServer.h"
#include "RecordingPortManagerServer.h"
#include "RecordingRootServer.h"
#include "SoapContextSetup.h"
#include "SoapMessage.h"
#include "ZslServiceNames.h"
#include "soapModuleInterfaceSOAPBindingProxy.h"
#include "soapZerloServiceLayerDownloadManager1Proxy.h"
#include "soapZerloServiceLayerOmsiEx1Proxy.h"
#include "soapZerloServiceLayerPortManager1Proxy.h"
#include "soapZerloServiceLayerRoot1Proxy.h"

namespace {

// Both literals live for the whole run, so the raw pointers stored in a proxy stay valid through
// its call. User holds no colon, because Basic credentials are split at the first one.
const char *const User = "zsl-test-user";
// Two cases in one value: C3 A4 is one UTF-8 letter that must go out as those two bytes, and the
// colon must survive as part of the password. With the 13 bytes of User and the separator, the
// credentials are 13 + 1 + 10 = 24 bytes, which Base64 turns into 32 characters without padding.
const char *const Password = "p\xc3\xa4ss:word";

// What each kind of out-parameter holds after a successful call.
const QString Number = QString::number(CallRecorder::AnswerNumber);
// Decoded as UTF-8, so the comparison is made on characters and an answer decoded with another
// charset shows up as a difference as soon as the text holds non-ASCII.
const QString Text = QString::fromUtf8(CallRecorder::AnswerText);
// For operations whose response carries no value. QString treats a null and an empty string as
// equal, so either one passes the comparison with the answer.
const QString None;

// The HTTP request and its SOAP envelope as the service layer expects them.
void checkRequest(const SoapMessage &request, const QString &element, const QString &namespaceUri,
                  const CallArguments &arguments)
{
    // Each QCOMPARE or QVERIFY that fails returns from this function only, so the later checks may
    // rely on the earlier ones. The caller does not notice the return, which is why checkCall
    // makes this its last step.
    QCOMPARE(request.startLine(), QByteArray("POST / HTTP/1.1"));
    // The expected value is the two quote characters themselves. A header with nothing after its
    // colon would not match.
    QCOMPARE(request.header("SOAPAction"), QByteArray("\"\""));
    // Wrapping User in a QByteArray first makes the plus signs join bytes; on the bare pointer,
    // adding ':' would be pointer arithmetic. The colon and Password are then appended unescaped,
    // and the whole is encoded at once.
    QCOMPARE(request.header("Authorization"), "Basic " + (QByteArray(User) + ':' + Password).toBase64());
    QCOMPARE(request.header("Connection"), QByteArray("close"));
    // toLongLong() gives 0 for text that is not a number, so a malformed length fails against a
    // non-empty body. A chunked request, which has no Content-Length, would fail here as well.
    QCOMPARE(request.header("Content-Length").toLongLong(), request.body().size());
    QVERIFY(request.isEnvelope());
    QVERIFY(!request.hasSoapHeader());
    // With exactly one entry in the body, the element examined next is the whole payload and
    // nothing sent beside it can go unnoticed.
    QCOMPARE(request.bodyElements().size(), 1);

    const SoapMessage::Element call = request.bodyElement();
    // The qualified name includes the prefix, for example root1:GetPath. This is stricter than XML
    // requires, where another prefix bound to the same namespace would mean the same element, so
    // the namespace is compared separately.
    QCOMPARE(call.qualifiedName, element);
    QCOMPARE(call.namespaceUri, namespaceUri);
    // Only the operation element is checked for a type attribute; the loop over the members does
    // not look at theirs.
    QVERIFY(!call.attributes.contains(QStringLiteral("xsi:type")));
    // The names are gathered in document order and compared as one list, so a missing, extra,
    // swapped or differently capitalised member fails.
    QStringList members;
    for (const SoapMessage::Element &member : call.children)
        members.append(member.qualifiedName);
    // This must stay ahead of the loop: it returns when the number of children differs from the
    // number of argument names, and the loop then uses one index for both children and records.
    QCOMPARE(members, arguments.names());
    for (qsizetype i = 0; i < call.children.size(); ++i) {
        const CallArguments::Record &sent = arguments.records().at(i);
        // Members are expected without a namespace, although their parent has one. The member's
        // name is given as the failure message, since the condition alone would not tell which
        // pass of the loop failed.
        QVERIFY2(call.children[i].namespaceUri.isEmpty(), qPrintable(sent.name));
        // A null wireText means there is no single text to compare, and only name, position and
        // namespace are checked. An empty but non-null text is still compared, hence isNull() and
        // not isEmpty().
        if (!sent.wireText.isNull())
            QCOMPARE(call.children[i].text, sent.wireText);
    }
}

// Calls the row's operation on a fresh proxy against a fresh recording server and checks both
// ends.
template <class Proxy, class Server> void checkCall(const char *prefix, const char *namespaceUri)
{
    // Both names have to match columns of the running test's data table, and both are read as
    // QString. The operation serves as the expected element name, the answer as the expected
    // out-parameter in text form.
    QFETCH(QString, operation);
    QFETCH(QString, answer);

    // The fixture is local, so each data row gets its own proxy and server and no credentials,
    // connection or recorded request carry over to the next row.
    LoopbackCall<Proxy, Server> fixture;
    // The credentials have to be set before runExchange, because the Authorization header is
    // written while the request is being sent.
    fixture.proxy.userid = User;
    fixture.proxy.passwd = Password;
    Outcome outcome;
    runExchange(fixture, outcome);
    // A failed check inside runExchange returns only from that function. Without this test the
    // code would go on to judge an answer and a request that may never have arrived, burying the
    // first failure under others.
    if (QTest::currentTestFailed())
        return;
    // The client side is judged first; if the answer differs, the function returns here and the
    // request is not examined.
    QCOMPARE(outcome.answer, answer);
    // Prefix and operation are joined to the expected qualified name: "prt1" and "FreePort" give
    // prt1:FreePort. The arguments come from the same fixture that made the call, so sent and
    // expected values have one source.
    checkRequest(SoapMessage(fixture.request.take()), QString::fromLatin1(prefix) + ':' + operation,
                 QString::fromLatin1(namespaceUri), fixture.arguments);
}

} // namespace

// Qt Test runs each slot once per row of the table built by the slot of the same name plus _data,
// and a failed row does not stop the following ones. A further service needs both slots, with
// matching names.
class tst_ProxyBindings : public QObject
{
    Q_OBJECT
private slots:
    void rootCalls_data();
    // Proxy, server, prefix and namespace must all belong to one service. The compiler cannot
    // check the two strings against the types, so a mix-up shows only when the test runs.
    void rootCalls() { checkCall<ZerloServiceLayerRoot1Proxy, RecordingRootServer>("root1", ZslServiceNames::Root); }

    void portManagerCalls_data();
    void portManagerCalls()
    {
        // The prefix is the one that also begins the service's generated C++ types, with a double
        // underscore after it, as in prt1__GetAllServicesResponse.
        checkCall<ZerloServiceLayerPortManager1Proxy, RecordingPortManagerServer>("prt1", ZslServiceNames::PortManager);
    }

    void downloadManagerCalls_data();
    void downloadManagerCalls()
    {
        checkCall<ZerloServiceLayerDownloadManager1Proxy, RecordingDownloadManagerServer>(
            "dwn1", ZslServiceNames::DownloadManager);
    }

    void omsiExtensionCalls_data();
    void omsiExtensionCalls()
    {
        checkCall<ZerloServiceLayerOmsiEx1Proxy, RecordingOmsiExServer>("oex1", ZslServiceNames::OmsiExtension);
    }

    void omsiModuleCalls_data();
    void omsiModuleCalls()
    {
        // Here the proxy class does not carry the service's prefix; omsimodule20 is the one found
        // in the generated response types used by the rows below.
        checkCall<ModuleInterfaceSOAPBindingProxy, RecordingOmsiModuleServer>("omsimodule20",
                                                                              ZslServiceNames::OmsiModule);
    }
};

// Columns have to be declared before the first row is added, a rule of Qt Test that the other
// tables follow too.
void tst_ProxyBindings::rootCalls_data()
{
    addCallColumns<ZerloServiceLayerRoot1Proxy, QString>("answer");
    // Names one instantiation of the row function for short. Its proxy type has to be the one
    // given to addCallColumns and to checkCall.
    const auto row = addCallRow<ZerloServiceLayerRoot1Proxy, QString>;
    // The operation is written twice: the string becomes the expected element name, the macro
    // argument selects the call. They must agree, or a correct request is compared with the wrong
    // name. The quoted argument names are the expected member elements, in wire order.
    row("GetService", Text, ZSL_TEXT_CALL(GetService, a.text("InterfaceName")));
    row("GetPath", Text, ZSL_TEXT_CALL(GetPath, a.text("PathName")));
}

void tst_ProxyBindings::portManagerCalls_data()
{
    addCallColumns<ZerloServiceLayerPortManager1Proxy, QString>("answer");
    const auto row = addCallRow<ZerloServiceLayerPortManager1Proxy, QString>;
    // An operation without arguments: the list of expected names is empty, so the element must
    // have no children and the member loop makes no pass.
    row("GetPort", Number, ZSL_NUMBER_CALL(GetPort));
    row("FreePort", Number, ZSL_NUMBER_CALL(FreePort, a.number("Port")));
    row("RegisterPort", Number, ZSL_NUMBER_CALL(RegisterPort, a.number("Port")));
    // The root service has an operation with the same name and member. The two rows differ in
    // prefix and namespace, prt1:GetService against root1:GetService.
    row("GetService", Text, ZSL_TEXT_CALL(GetService, a.text("InterfaceName")));
    // The response holds a record instead of a single value, so the macro is also given the
    // response type and its member ServerURLs, and the expected answer is that record written as
    // text.
    row("GetAllServices", CallRecorder::answerUrlsText(),
        ZSL_RECORD_CALL(prt1__GetAllServicesResponse, ServerURLs, GetAllServices, a.text("InterfaceName")));
}

void tst_ProxyBindings::downloadManagerCalls_data()
{
    addCallColumns<ZerloServiceLayerDownloadManager1Proxy, QString>("answer");
    const auto row = addCallRow<ZerloServiceLayerDownloadManager1Proxy, QString>;
    row("Login", Number,
        ZSL_NUMBER_CALL(Login, a.number("Application"), a.text("UserName"), a.text("Password"), a.text("CallbackUrl"),
                        a.number("Flags")));
    // Login2 has 7 members against 5 in Login: ZolUrl and DorvaUrl go between CallbackUrl and
    // Flags, not at the end.
    row("Login2", Number,
        ZSL_NUMBER_CALL(Login2, a.number("Application"), a.text("UserName"), a.text("Password"), a.text("CallbackUrl"),
                        a.text("ZolUrl"), a.text("DorvaUrl"), a.number("Flags")));
    // Login3 adds ActionId directly after CallbackUrl, ahead of the two URLs, which makes 8
    // members.
    row("Login3", Number,
        ZSL_NUMBER_CALL(Login3, a.number("Application"), a.text("UserName"), a.text("Password"), a.text("CallbackUrl"),
                        a.number("ActionId"), a.text("ZolUrl"), a.text("DorvaUrl"), a.number("Flags")));
    row("Logout", Number, ZSL_NUMBER_CALL(Logout, a.text("SessionID")));
    row("GetUserGroups", Number, ZSL_NUMBER_CALL(GetUserGroups, a.text("CallbackUrl"), a.number("Flags")));
    row("CheckVersion", Number,
        ZSL_NUMBER_CALL(CheckVersion, a.text("SessionID"), a.number("InstallPacketType"),
                        a.text("InstallPacketVersion"), a.number("Flags")));
    row("Download", Number,
        ZSL_NUMBER_CALL(Download, a.text("SessionID"), a.number("InstallPacketID"), a.number("Flags")));
    // Install has the same three members as Download, so only the element name tells the two
    // requests apart.
    row("Install", Number,
        ZSL_NUMBER_CALL(Install, a.text("SessionID"), a.number("InstallPacketID"), a.number("Flags")));
    row("GetVariantId", Number,
        ZSL_NUMBER_CALL(GetVariantId, a.text("SessionID"), a.text("ProductCode"), a.text("ProductType"),
                        a.number("Flags")));
    row("DownloadVariantPackage", Number,
        ZSL_NUMBER_CALL(DownloadVariantPackage, a.text("SessionID"), a.text("ProductCode"), a.text("ProductType"),
                        a.text("DownloadDir"), a.number("Options")));
    // 36 members, of which six are numbers: TimeStamp, Duration, Uri, DownloadDuration,
    // UpdateDuration and SendLogFiles. Uri is numeric although UriDescription and ApiError beside
    // it are text. The first member is spelled SessionId here, while most rows of this table use
    // SessionID; the comparison is case-sensitive.
    row("ReportUpdateStatus3", Number,
        ZSL_NUMBER_CALL(
            ReportUpdateStatus3, a.text("SessionId"), a.text("OmsiModuleSessionId"), a.text("UserSiteLanguageId"),
            a.number("TimeStamp"), a.text("IP"), a.text("ApplicationName"), a.text("ApplicationVersion"),
            a.text("ApplicationVendorName"), a.text("ProductType"), a.text("ProductCode"), a.text("Imei"),
            a.text("ActionDescription"), a.text("FlashDevice"), a.number("Duration"), a.text("FirmwareVersionOld"),
            a.text("FirmwareVersionNew"), a.text("LanguagePackageOld"), a.text("LanguagePackageNew"), a.number("Uri"),
            a.text("UriDescription"), a.text("ApiError"), a.text("ApiErrorText"), a.text("DebugField"),
            a.text("BasicProductCode"), a.text("Hwid"), a.text("Imsi"), a.text("FwGrading"), a.text("RdInfo"),
            a.text("CurrentMode"), a.text("TargetMode"), a.number("DownloadDuration"), a.number("UpdateDuration"),
            a.text("Ext1"), a.text("Ext2"), a.text("Ext3"), a.number("SendLogFiles")));
    // Six login-like members, UserName to Flags, come before the same 36 members in the same order
    // as in ReportUpdateStatus3, 42 in all. A change to the shared part has to be made in both
    // rows.
    row("ReportUpdateStatus3Simple", Number,
        ZSL_NUMBER_CALL(ReportUpdateStatus3Simple, a.text("UserName"), a.text("Password"), a.text("CallbackUrl"),
                        a.text("ZolUrl"), a.text("DorvaUrl"), a.number("Flags"), a.text("SessionId"),
                        a.text("OmsiModuleSessionId"), a.text("UserSiteLanguageId"), a.number("TimeStamp"),
                        a.text("IP"), a.text("ApplicationName"), a.text("ApplicationVersion"),
                        a.text("ApplicationVendorName"), a.text("ProductType"), a.text("ProductCode"), a.text("Imei"),
                        a.text("ActionDescription"), a.text("FlashDevice"), a.number("Duration"),
                        a.text("FirmwareVersionOld"), a.text("FirmwareVersionNew"), a.text("LanguagePackageOld"),
                        a.text("LanguagePackageNew"), a.number("Uri"), a.text("UriDescription"), a.text("ApiError"),
                        a.text("ApiErrorText"), a.text("DebugField"), a.text("BasicProductCode"), a.text("Hwid"),
                        a.text("Imsi"), a.text("FwGrading"), a.text("RdInfo"), a.text("CurrentMode"),
                        a.text("TargetMode"), a.number("DownloadDuration"), a.number("UpdateDuration"), a.text("Ext1"),
                        a.text("Ext2"), a.text("Ext3"), a.number("SendLogFiles")));
    row("CancelDownload", Number, ZSL_NUMBER_CALL(CancelDownload, a.text("SessionID")));
    row("CompareVersions", Number, ZSL_NUMBER_CALL(CompareVersions, a.text("Version1"), a.text("Version2")));
    row("GetVariantPackagesInfo", Number,
        ZSL_NUMBER_CALL(GetVariantPackagesInfo, a.text("SessionID"), a.text("TypeId"), a.text("ProductCode"),
                        a.text("MinimumSoftwareVersion"), a.number("Options"), a.number("DowngradeEnabled"),
                        a.number("ShowNewest")));
    // The package is named by two numeric ids here, where DownloadVariantPackage and
    // DownloadVariantPackage3 use the product code and type.
    row("DownloadVariantPackage2", Number,
        ZSL_NUMBER_CALL(DownloadVariantPackage2, a.text("SessionID"), a.number("DorvaReleaseId"),
                        a.number("DorvaVariantPackageId"), a.text("DownloadDir"), a.number("Options")));
    // Differs from DownloadVariantPackage only by SwVersion, inserted between ProductType and
    // DownloadDir.
    row("DownloadVariantPackage3", Number,
        ZSL_NUMBER_CALL(DownloadVariantPackage3, a.text("SessionID"), a.text("ProductCode"), a.text("ProductType"),
                        a.text("SwVersion"), a.text("DownloadDir"), a.number("Options")));
    row("GetListOfTplFiles", Number,
        ZSL_NUMBER_CALL(GetListOfTplFiles, a.text("SessionID"), a.text("DownloadDir"), a.number("Options")));
    row("GetCandidateTplFiles", Number,
        ZSL_NUMBER_CALL(GetCandidateTplFiles, a.text("SessionID"), a.text("TypeId"), a.text("DownloadDir"),
                        a.number("Options")));
    row("SetProxy", Number,
        ZSL_NUMBER_CALL(SetProxy, a.number("AccessType"), a.text("ProxyURL"), a.text("ProxyBypass")));
}

void tst_ProxyBindings::omsiExtensionCalls_data()
{
    addCallColumns<ZerloServiceLayerOmsiEx1Proxy, QString>("answer");
    const auto row = addCallRow<ZerloServiceLayerOmsiEx1Proxy, QString>;
    row("SetUserGroup", Number,
        ZSL_NUMBER_CALL(SetUserGroup, a.text("ZolUrl"), a.text("ZolUsername"), a.text("ZolPassword"),
                        a.text("DorvaUrl"), a.text("SessionId")));
    row("SetUsbPortCount", Number, ZSL_NUMBER_CALL(SetUsbPortCount, a.number("NumberOfUsbPorts"), a.text("SessionId")));
    row("SetDeadPhoneRecovery", Number,
        ZSL_NUMBER_CALL(SetDeadPhoneRecovery, a.number("RecoveryEnabled"), a.text("SessionId")));
    // The on/off settings of this service are passed as numbers, unlike the a.flag() arguments of
    // the module service.
    row("SetSimCardCheck", Number, ZSL_NUMBER_CALL(SetSimCardCheck, a.number("CheckEnabled"), a.text("SessionId")));
    row("SetProductBlocking", Number,
        ZSL_NUMBER_CALL(SetProductBlocking, a.number("BlockingEnabled"), a.text("SessionId")));
    row("SetFirmwareVersionFilter", Number,
        ZSL_NUMBER_CALL(SetFirmwareVersionFilter, a.number("FirmwareVersionFilter"), a.number("DowngradeEnabled"),
                        a.text("SessionId")));
    row("GetModuleResponseTimeout", Number, ZSL_NUMBER_CALL(GetModuleResponseTimeout));
    row("SetModuleResponseTimeout", Number, ZSL_NUMBER_CALL(SetModuleResponseTimeout, a.number("Seconds")));
    row("DoesPreserveUserDataOverFlash", Number,
        ZSL_NUMBER_CALL(DoesPreserveUserDataOverFlash, a.text("ConnectionId"), a.text("ModelIdentifier"),
                        a.text("SessionId")));
    row("GetTerminalPsn", Text, ZSL_TEXT_CALL(GetTerminalPsn, a.text("ConnectionId"), a.text("SessionId")));
    // Another record answer: the response member ExtendedPhoneInfo is compared in its text form.
    row("GetExtendedPhoneInfo", CallRecorder::answerExtendedInfoText(),
        ZSL_RECORD_CALL(oex1__GetExtendedPhoneInfoResponse, ExtendedPhoneInfo, GetExtendedPhoneInfo,
                        a.text("ConnectionId"), a.text("SessionId")));
    // The members match those of QueueSettingsFile, but the answer is text where that one returns
    // a number.
    row("LoadSettingsFromFile", Text,
        ZSL_TEXT_CALL(LoadSettingsFromFile, a.text("ConnectionId"), a.settingsFile("SettingsFile"),
                      a.text("SessionId")));
    row("SaveSettingsToFile", Number,
        ZSL_NUMBER_CALL(SaveSettingsToFile, a.text("ConnectionId"), a.settingsFile("SettingsFile"), a.text("Settings"),
                        a.text("SessionId")));
    row("QueueSettingsFile", Number,
        ZSL_NUMBER_CALL(QueueSettingsFile, a.text("ConnectionId"), a.settingsFile("SettingsFile"),
                        a.text("SessionId")));
    row("WriteQueuedSettingsFilesToPhoneAsync", Number,
        ZSL_NUMBER_CALL(WriteQueuedSettingsFilesToPhoneAsync, a.text("ConnectionId"), a.text("SessionId"),
                        a.text("ActionId")));
    row("CancelOmsiAsyncCall", Number, ZSL_NUMBER_CALL(CancelOmsiAsyncCall, a.text("SessionId"), a.text("ActionId")));
    // Same members as CancelOmsiAsyncCall; the element name is the only difference between the two
    // requests.
    row("CancelAsyncCall", Number, ZSL_NUMBER_CALL(CancelAsyncCall, a.text("SessionId"), a.text("ActionId")));
    row("SetApplicationInfo", Number,
        ZSL_NUMBER_CALL(SetApplicationInfo, a.text("ApplicationVendor"), a.text("ApplicationName"),
                        a.text("ApplicationVersion"), a.text("SessionId")));
    row("GetPhoneModelInfoAsync", Number,
        ZSL_NUMBER_CALL(GetPhoneModelInfoAsync, a.text("ConnectionId"), a.text("ProductType"), a.text("SessionId"),
                        a.text("ActionId")));
    row("SetClientWebServiceUrl", Number,
        ZSL_NUMBER_CALL(SetClientWebServiceUrl, a.text("ClientWebServiceUrl"), a.text("SessionId")));
    // Unlike the download manager's operation of the same name, this one wraps the two versions in
    // ConnectionId and SessionId.
    row("CompareVersions", Number,
        ZSL_NUMBER_CALL(CompareVersions, a.text("ConnectionId"), a.text("Version1"), a.text("Version2"),
                        a.text("SessionId")));
    // SessionId is second here, not at the end as in most rows of this table.
    row("ManualRecoveryValidation", Number,
        ZSL_NUMBER_CALL(ManualRecoveryValidation, a.text("ConnectionId"), a.text("SessionId"), a.text("ProductType"),
                        a.text("ProductCode")));
    // From here on the responses carry no value, so the macro needs the response type itself, and
    // the member names begin with a lower-case letter.
    row("getPhoneTestDefinitions", None,
        ZSL_EMPTY_CALL(oex1__getPhoneTestDefinitionsResponse, getPhoneTestDefinitions, a.text("deviceConnectionID"),
                       a.text("phoneModelName"), a.text("sessionID"), a.text("actionID")));
    row("phoneManualTest", None,
        ZSL_EMPTY_CALL(oex1__phoneManualTestResponse, phoneManualTest, a.text("deviceConnectionID"), a.bytes("testSet"),
                       a.text("sessionID"), a.text("actionID")));
    row("userInteractionResult", None,
        ZSL_EMPTY_CALL(oex1__userInteractionResultResponse, userInteractionResult, a.text("sessionID"),
                       a.number("choiceID"), a.text("textResult"), a.text("actionID")));
}

void tst_ProxyBindings::omsiModuleCalls_data()
{
    addCallColumns<ModuleInterfaceSOAPBindingProxy, QString>("answer");
    const auto row = addCallRow<ModuleInterfaceSOAPBindingProxy, QString>;
    // Every row of this table expects None, so the answer column proves little and the request
    // checks do the work. sessionParameters is a structured argument; checkRequest looks at the
    // member itself and does not walk into its children.
    row("login", None,
        ZSL_EMPTY_CALL(omsimodule20__loginResponse, login, a.text("userName"), a.text("password"),
                       a.session("sessionParameters"), a.text("actionID")));
    row("logout", None, ZSL_EMPTY_CALL(omsimodule20__logoutResponse, logout, a.text("sessionID"), a.text("actionID")));
    row("getAllPhoneModels", None,
        ZSL_EMPTY_CALL(omsimodule20__getAllPhoneModelsResponse, getAllPhoneModels, a.text("sessionID"),
                       a.text("actionID")));
    row("getAllConnections", None,
        ZSL_EMPTY_CALL(omsimodule20__getAllConnectionsResponse, getAllConnections, a.text("sessionID"),
                       a.text("actionID")));
    // actionID is not the last member here: the flag follows it. The same holds for the other rows
    // with options after actionID.
    row("getPhoneInfo", None,
        ZSL_EMPTY_CALL(omsimodule20__getPhoneInfoResponse, getPhoneInfo, a.text("sessionID"),
                       a.text("deviceConnectionID"), a.text("actionID"), a.flag("includeUpdateInformation")));
    row("getUsageInfo", None,
        ZSL_EMPTY_CALL(omsimodule20__getUsageInfoResponse, getUsageInfo, a.text("sessionID"),
                       a.text("deviceConnectionID"), a.phoneId("phoneID"), a.text("actionID")));
    row("getRecoveryUpdateInformation", None,
        ZSL_EMPTY_CALL(omsimodule20__getRecoveryUpdateInformationResponse, getRecoveryUpdateInformation,
                       a.text("sessionID"), a.text("deviceConnectionID"), a.text("modelName"), a.text("actionID")));
    // deviceConnectionID comes before sessionID, the reverse of the neighbouring rows.
    row("phoneSelfTest", None,
        ZSL_EMPTY_CALL(omsimodule20__phoneSelfTestResponse, phoneSelfTest, a.text("deviceConnectionID"),
                       a.text("sessionID"), a.text("actionID")));
    row("backupUserData", None,
        ZSL_EMPTY_CALL(omsimodule20__backupUserDataResponse, backupUserData, a.text("sessionID"),
                       a.text("deviceConnectionID"), a.phoneId("phoneID"), a.text("actionID"), a.flag("fullBackup"),
                       a.strings("partialBackupOptions")));
    // keepBackup is a number, although fullBackup in the row above is a flag.
    row("restoreUserData", None,
        ZSL_EMPTY_CALL(omsimodule20__restoreUserDataResponse, restoreUserData, a.text("sessionID"),
                       a.text("deviceConnectionID"), a.phoneId("phoneID"), a.text("actionID"), a.text("backupID"),
                       a.number("keepBackup")));
    // Ten members, with the numeric updateFirmware standing between the flags ignorePhone and
    // refurbish.
    row("updatePhone", None,
        ZSL_EMPTY_CALL(omsimodule20__updatePhoneResponse, updatePhone, a.text("sessionID"),
                       a.text("deviceConnectionID"), a.phoneId("phoneID"), a.text("actionID"), a.text("modelName"),
                       a.flag("ignorePhone"), a.number("updateFirmware"), a.flag("refurbish"),
                       a.text("firmwareVersionID"), a.text("backupID")));
    row("getSupportedSettings", None,
        ZSL_EMPTY_CALL(omsimodule20__getSupportedSettingsResponse, getSupportedSettings, a.text("sessionID"),
                       a.text("deviceConnectionID"), a.phoneId("phoneID"), a.text("actionID"),
                       a.flag("includeDefaultSettings")));
    row("getSettings", None,
        ZSL_EMPTY_CALL(omsimodule20__getSettingsResponse, getSettings, a.text("sessionID"),
                       a.text("deviceConnectionID"), a.phoneId("phoneID"), a.text("actionID"),
                       a.strings("settingCategories")));
    // Shares its first four members with getSupportedSettings and getSettings; the fifth differs
    // in kind, being a flag, a list of strings and here bytes.
    row("setSettings", None,
        ZSL_EMPTY_CALL(omsimodule20__setSettingsResponse, setSettings, a.text("sessionID"),
                       a.text("deviceConnectionID"), a.phoneId("phoneID"), a.text("actionID"), a.bytes("settings")));
    // The extension service has the same operation with the same four members, so prefix and
    // namespace are what separate the two.
    row("userInteractionResult", None,
        ZSL_EMPTY_CALL(omsimodule20__userInteractionResultResponse, userInteractionResult, a.text("sessionID"),
                       a.number("choiceID"), a.text("textResult"), a.text("actionID")));
    row("shutDownModule", None,
        ZSL_EMPTY_CALL(omsimodule20__shutDownModuleResponse, shutDownModule, a.text("sessionID"), a.text("actionID")));
}

// The generated main creates no application object, so code run by these tests must not depend on
// one. The moc output is included after it because Q_OBJECT is used in a class defined in a source
// file, and that output needs the complete class.
QTEST_APPLESS_MAIN(tst_ProxyBindings)
#include "tst_bindings_proxies.moc"
