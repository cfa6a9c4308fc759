// Every callback of the three interfaces the handler serves, made over loopback by a client made
// from the same service description: the handler receives each member as sent (pointers to
// nested structures and arrays included, a nil element as a null pointer), and the reply is the
// operation's response element with a Result of 0, or empty, as the handler leaves it.
#include <QtTest>

#include <unistd.h>

#include "CallbackServers.h"
#include "LoopbackCall.h"
#include "LoopbackServer.h"
#include "RawSocket.h"
#include "SoapContextSetup.h"
#include "SoapMessage.h"
#include "ZslServiceNames.h"
#include "soapClientInterfaceSOAPBindingProxy.h"
#include "soapZerloServiceLayerDownloadManagerEvents1Proxy.h"
#include "soapZerloServiceLayerOmsiExEvents1Proxy.h"

namespace {

// What the reply of a callback holds.
enum Reply { ResultReply, EmptyReply };

// Calls the row's callback on a fresh client against a fresh handler server and checks what the
// handler got and what the client got back.
template <class Proxy, class Server> void checkCallback(const char *prefix, const char *namespaceUri)
{
    // The operation must be the bare name even where the row's label says more: for the row
    // "GetUserGroupsResult without groups" the check below still expects an element called
    // dwe1:GetUserGroupsResultResponse.
    QFETCH(QString, operation);
    QFETCH(Reply, reply);

    LoopbackCall<Proxy, Server> fixture;
    // The exchange fills this in. Its answer field is text, which is why a numeric result is
    // compared with the string "0" further down.
    Outcome outcome;
    runExchange(fixture, outcome);
    // A failed QtTest check returns just from the function it stands in, so a failure inside
    // runExchange comes back here like a success. Without this test the checks below would run on
    // a reply that may not exist and bury the first error.
    if (QTest::currentTestFailed())
        return;

    // The reply is parsed from the message as it went over the wire, independently of the
    // generated client. A reply that the client tolerates but that is spelled wrongly still fails.
    const SoapMessage answer(fixture.reply.take());
    QCOMPARE(answer.startLine(), QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(answer.header("Connection"), QByteArray("close"));
    QVERIFY(answer.isEnvelope());
    // Exactly one element may stand in the body. A value written as a separate element beside the
    // response would make this 2, so the check has to come before bodyElement() is used.
    QCOMPARE(answer.bodyElements().size(), 1);
    const SoapMessage::Element response = answer.bodyElement();
    // For prefix "oee1" and operation "userInteraction" this expects
    // "oee1:userInteractionResponse".
    QCOMPARE(response.qualifiedName, QString::fromLatin1(prefix) + ':' + operation + "Response");
    // A prefix is only a local spelling, so the namespace it is bound to is checked as well. A
    // right prefix bound to a wrong URI would pass the line above.
    QCOMPARE(response.namespaceUri, QString::fromLatin1(namespaceUri));
    // Both ends are compared: the Result element on the wire, which carries no prefix, and the
    // number the proxy handed back to its caller. A mistake in the client's reading shows up in
    // the last check alone.
    if (reply == ResultReply) {
        QCOMPARE(response.children.size(), 1);
        QCOMPARE(response.children[0].qualifiedName, QStringLiteral("Result"));
        QCOMPARE(response.children[0].text, QStringLiteral("0"));
        QCOMPARE(outcome.answer, QStringLiteral("0"));
    } else {
        // An empty reply has no out value, so the outcome's answer is not looked at; the response
        // element merely has to be there without children.
        QCOMPARE(response.children.size(), 0);
    }
}

} // namespace

// Three of the tests differ just in proxy, recording server, prefix and namespace, and share
// checkCallback for the rest. The fourth goes around the proxies and writes its requests by hand,
// so that it controls the exact spelling of element names and nil attributes. QtTest pairs a slot
// with the function of the same name plus _data, and runs the slot once for each row that function
// adds.
class tst_CallbackBindings : public QObject
{
    Q_OBJECT
private slots:
    void downloadEventsCallbacks_data();
    void downloadEventsCallbacks()
    {
        // The prefix and the namespace must belong to the same service as the two classes. The
        // compiler cannot check that, and a mismatch shows up as a failed comparison of the
        // response element in the rows.
        checkCallback<ZerloServiceLayerDownloadManagerEvents1Proxy, RecordingDownloadEventsServer>(
            "dwe1", ZslServiceNames::DownloadManagerEvents);
    }

    void omsiExtensionEventsCallbacks_data();
    void omsiExtensionEventsCallbacks()
    {
        // This interface has both kinds of reply, so its rows take both branches of checkCallback.
        checkCallback<ZerloServiceLayerOmsiExEvents1Proxy, RecordingOmsiExEventsServer>(
            "oee1", ZslServiceNames::OmsiExtensionEvents);
    }

    void omsiClientCallbacks_data();
    void omsiClientCallbacks()
    {
        checkCallback<ClientInterfaceSOAPBindingProxy, RecordingOmsiClientServer>("omsiclient20",
                                                                                  ZslServiceNames::OmsiClient);
    }

    // The handler must be able to tell "no value" from "empty value", so a nil structure or array
    // has to arrive as a null pointer and not as a default-built object.
    void nilMembersReachHandlerAsNullPointers_data();
    void nilMembersReachHandlerAsNullPointers();
};

void tst_CallbackBindings::nilMembersReachHandlerAsNullPointers_data()
{
    // The recording servers are different types and cannot share a column, so the row holds an
    // enum value and withCallbackServer picks the matching handler for it.
    QTest::addColumn<CallbackInterface>("server");
    // Only the content of the SOAP body goes here; the envelope and the HTTP head are put around
    // it when the request is sent.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("operation");
    // What the handler is expected to have recorded, one text per parameter in order, with
    // "(null)" standing for a null pointer.
    QTest::addColumn<QStringList>("arguments");

    // The structure is nil although the flag after it says true. The handler gets both as sent:
    // the flag is not derived from the pointer, and the two nil members do not shift it out of its
    // place.
    QTest::newRow("getPhoneInfoResult") // members read by position
        << CallbackInterface::OmsiClient
        << QByteArray("<omsiclient20:getPhoneInfoResult><actionID>a-1</actionID>"
                      "<phoneInformation xsi:nil=\"true\"/><updateInformation xsi:nil=\"true\"/>"
                      "<updateInformationIncluded>true</updateInformationIncluded></omsiclient20:getPhoneInfoResult>")
        << "getPhoneInfoResult" << QStringList{"a-1", "(null)", "(null)", "true"};
    // A nil array gives a single "(null)" argument, which is different from an array without
    // items.
    QTest::newRow("getAllConnectionsResult") // members read by position
        << CallbackInterface::OmsiClient
        << QByteArray("<omsiclient20:getAllConnectionsResult><actionID>a-2</actionID>"
                      "<connections xsi:nil=\"true\"/></omsiclient20:getAllConnectionsResult>")
        << "getAllConnectionsResult" << QStringList{"a-2", "(null)"};
    // Here the element names decide which member is filled, so SessionID and UserGroups must be
    // spelled as in the service description.
    QTest::newRow("GetUserGroupsResult") // members read by name
        << CallbackInterface::DownloadEvents
        << QByteArray("<dwe1:GetUserGroupsResult><SessionID>s-1</SessionID><UserGroups xsi:nil=\"true\"/>"
                      "</dwe1:GetUserGroupsResult>")
        << "GetUserGroupsResult" << QStringList{"s-1", "(null)"};
    // The elements are called a to g on purpose, while the parameters are actionID, dialogCode and
    // so on: position alone must decide. The nil member is sixth of seven, so the 3 in g also
    // shows that reading goes on correctly after a nil.
    QTest::newRow("userInteraction") // members read by position
        << CallbackInterface::OmsiExEvents
        << QByteArray("<oee1:userInteraction><a>a-3</a><b>1</b><c>2</c><d>title</d><e>message</e>"
                      "<f xsi:nil=\"true\"/><g>3</g></oee1:userInteraction>")
        << "userInteraction" << QStringList{"a-3", "1", "2", "title", "message", "(null)", "3"};
}

void tst_CallbackBindings::nilMembersReachHandlerAsNullPointers()
{
    QFETCH(CallbackInterface, server);
    QFETCH(QByteArray, request);
    QFETCH(QString, operation);
    QFETCH(QStringList, arguments);

    // The generic lambda is compiled once per handler type. A failing check inside it leaves the
    // lambda, not the test function, so any code added after this call would still run.
    withCallbackServer(server, [&](auto &handler) {
        // Being local to the lambda, the loopback server is gone before control returns to
        // withCallbackServer, so it does not outlive the handler it refers to.
        LoopbackServer loop(handler);
        QVERIFY(loop.isListening());
        const int fd = RawSocket::connectTo("127.0.0.1", loop.port());
        QVERIFY(fd >= 0);
        QVERIFY(RawSocket::sendAll(fd, RawSocket::httpPost(SoapMessage::envelope(request))));
        // The reply is read before the handler's record is looked at. By then the request has been
        // answered, so the call count below is settled.
        const SoapMessage answer(RawSocket::readHttpMessage(fd));
        ::close(fd);
        // Nil members are valid input, so the answer is an ordinary response and not a fault,
        // which would come with an error status.
        QCOMPARE(answer.startLine(), QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(answer.bodyElement().localName, operation + "Response");
        // Exactly one call: neither dropped nor dispatched twice. This also comes before
        // lastCall(), which needs a call to report.
        QCOMPARE(handler.callCount(), 1);
        QCOMPARE(handler.lastCall().operation, operation);
        // The lists are compared whole, so a missing, extra or swapped argument fails as well as a
        // wrong value.
        QCOMPARE(handler.lastCall().arguments, arguments);
    });
}

void tst_CallbackBindings::downloadEventsCallbacks_data()
{
    // The columns have to be declared before the first row is added. Reply is the type of the
    // extra column that checkCallback fetches as "reply".
    addCallColumns<ZerloServiceLayerDownloadManagerEvents1Proxy, Reply>("reply");
    // A short name for the template instance, so that the proxy and column types are written once
    // and the rows stay readable.
    const auto row = addCallRow<ZerloServiceLayerDownloadManagerEvents1Proxy, Reply>;
    // All callbacks of this interface answer with a number, so the rows use ZSL_NUMBER_CALL and
    // expect a Result. A new callback without an out value needs ZSL_EMPTY_CALL and EmptyReply
    // together.
    row("ProgressReport", ResultReply,
        ZSL_NUMBER_CALL(ProgressReport, a.text("SessionID"), a.number("ActivityCode"), a.text("ActivityName"),
                        a.number("ActivityProgress"), a.number("DownloadedSize")));
    // The same members as ProgressReport with TotalSize added at the end. The two are separate
    // operations and both have to reach their own handler method.
    row("ProgressReport2", ResultReply,
        ZSL_NUMBER_CALL(ProgressReport2, a.text("SessionID"), a.number("ActivityCode"), a.text("ActivityName"),
                        a.number("ActivityProgress"), a.number("DownloadedSize"), a.number("TotalSize")));
    row("ActionFailed", ResultReply,
        ZSL_NUMBER_CALL(ActionFailed, a.text("SessionID"), a.number("Code"), a.text("Description")));
    row("LoginResult", ResultReply, ZSL_NUMBER_CALL(LoginResult, a.text("SessionID")));
    row("Login2Result", ResultReply, ZSL_NUMBER_CALL(Login2Result, a.text("SessionID")));
    row("Login3Result", ResultReply, ZSL_NUMBER_CALL(Login3Result, a.text("SessionID"), a.number("ActionId")));
    row("LogoutResult", ResultReply, ZSL_NUMBER_CALL(LogoutResult, a.text("SessionID")));
    row("GetUserGroupsResult", ResultReply,
        ZSL_NUMBER_CALL(GetUserGroupsResult, a.text("SessionID"), a.userGroups("UserGroups")));
    // The same operation again with a null pointer in place of the array. The type is spelled out
    // because a null has none to deduce it from.
    row("GetUserGroupsResult without groups", ResultReply,
        ZSL_NUMBER_CALL(GetUserGroupsResult, a.text("SessionID"), a.none<ZslArrayOfUserGroups>("UserGroups")));
    row("CheckVersionResult", ResultReply,
        ZSL_NUMBER_CALL(CheckVersionResult, a.text("SessionID"), a.number("NewerVersionAvailable"),
                        a.number("InstallPacketID"), a.text("InstallPacketVersion"), a.text("InstallPacketDescription"),
                        a.number("InstallPacketSize")));
    row("DownloadResult", ResultReply,
        ZSL_NUMBER_CALL(DownloadResult, a.text("SessionID"), a.number("InstallPacketID")));
    row("InstallResult", ResultReply, ZSL_NUMBER_CALL(InstallResult, a.text("SessionID"), a.number("InstallPacketID")));
    row("GetVariantIdResult", ResultReply,
        ZSL_NUMBER_CALL(GetVariantIdResult, a.text("SessionID"), a.number("VariantID")));
    row("DownloadVariantPackageResult", ResultReply,
        ZSL_NUMBER_CALL(DownloadVariantPackageResult, a.text("SessionID"), a.text("VplFileName"),
                        a.number("VariantId")));
    row("ReportUpdateStatus3Result", ResultReply,
        ZSL_NUMBER_CALL(ReportUpdateStatus3Result, a.text("SessionID"), a.number("TransactionId"), a.number("Status")));
    // The string lists of this interface are built with zslStrings, while the OMSI interfaces
    // below use strings.
    row("GetCandidateTplFilesResult", ResultReply,
        ZSL_NUMBER_CALL(GetCandidateTplFilesResult, a.text("SessionID"), a.zslStrings("TplCandidateList")));
    row("GetListOfTplFilesResult", ResultReply,
        ZSL_NUMBER_CALL(GetListOfTplFilesResult, a.text("SessionID"), a.zslStrings("TplList")));
    row("DownloadVariantPackage2Result", ResultReply,
        ZSL_NUMBER_CALL(DownloadVariantPackage2Result, a.text("SessionID"), a.text("file")));
    row("GetVariantPackagesInfoResult", ResultReply,
        ZSL_NUMBER_CALL(GetVariantPackagesInfoResult, a.text("SessionID"), a.variantPackages("VariantPackagesInfo"),
                        a.number("ShowNewest")));
}

void tst_CallbackBindings::omsiExtensionEventsCallbacks_data()
{
    addCallColumns<ZerloServiceLayerOmsiExEvents1Proxy, Reply>("reply");
    const auto row = addCallRow<ZerloServiceLayerOmsiExEvents1Proxy, Reply>;
    // The callbacks up to WriteQueuedSettingsFilesToPhoneAsyncResult return a number; the three
    // after it return nothing.
    row("ActionFailed", ResultReply,
        ZSL_NUMBER_CALL(ActionFailed, a.text("ActionId"), a.number("ResultCode"), a.text("Description")));
    row("ProgressReport", ResultReply,
        ZSL_NUMBER_CALL(ProgressReport, a.text("ActionId"), a.number("ActivityCode"), a.text("ActivityName"),
                        a.number("ActivityProgress"), a.number("TotalActionProgress")));
    row("GetPhoneModelInfoAsyncResult", ResultReply,
        ZSL_NUMBER_CALL(GetPhoneModelInfoAsyncResult, a.text("ActionId"), a.phoneModel("PhoneModelInformation"),
                        a.text("SalesName")));
    // The absent structure stands between two strings, so SalesName must still arrive in its own
    // parameter.
    row("GetPhoneModelInfoAsyncResult without model", ResultReply,
        ZSL_NUMBER_CALL(GetPhoneModelInfoAsyncResult, a.text("ActionId"),
                        a.none<omsitypes20__PhoneModelInformation>("PhoneModelInformation"), a.text("SalesName")));
    row("WriteQueuedSettingsFilesToPhoneAsyncResult", ResultReply,
        ZSL_NUMBER_CALL(WriteQueuedSettingsFilesToPhoneAsyncResult, a.text("ActionId")));
    // An empty reply has a response structure of its own, whose type the macro takes as its first
    // argument.
    row("getPhoneTestDefinitionsResult", EmptyReply,
        ZSL_EMPTY_CALL(oee1__getPhoneTestDefinitionsResultResponse, getPhoneTestDefinitionsResult, a.text("actionID"),
                       a.bytes("testDefinitions")));
    row("phoneManualTestResult", EmptyReply,
        ZSL_EMPTY_CALL(oee1__phoneManualTestResultResponse, phoneManualTestResult, a.text("actionID"),
                       a.bytes("fullResult")));
    row("userInteraction", EmptyReply,
        ZSL_EMPTY_CALL(oee1__userInteractionResponse, userInteraction, a.text("actionID"), a.number("dialogCode"),
                       a.number("dialogType"), a.text("dialogTitle"), a.text("dialogMessage"), a.strings("texts"),
                       a.number("choiceSet")));
}

void tst_CallbackBindings::omsiClientCallbacks_data()
{
    // No callback of this interface has an out value, so its rows all expect an empty response
    // element.
    addCallColumns<ClientInterfaceSOAPBindingProxy, Reply>("reply");
    const auto row = addCallRow<ClientInterfaceSOAPBindingProxy, Reply>;
    row("progressReport", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__progressReportResponse, progressReport, a.text("actionID"),
                       a.number("activityCode"), a.text("activityName"), a.number("activityProgress"),
                       a.number("totalActionProgress")));
    row("phoneConnected", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__phoneConnectedResponse, phoneConnected, a.text("sessionID"),
                       a.connection("connection")));
    row("userInteraction", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__userInteractionResponse, userInteraction, a.text("actionID"),
                       a.number("dialogCode"), a.number("dialogType"), a.text("dialogTitle"), a.text("dialogMessage"),
                       a.strings("texts"), a.number("choiceSet")));
    row("loginResult", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__loginResultResponse, loginResult, a.text("actionID"), a.text("sessionID")));
    row("logoutResult", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__logoutResultResponse, logoutResult, a.text("actionID")));
    row("getAllPhoneModelsResult", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__getAllPhoneModelsResultResponse, getAllPhoneModelsResult, a.text("actionID"),
                       a.phoneModels("result")));
    row("getAllConnectionsResult", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__getAllConnectionsResultResponse, getAllConnectionsResult, a.text("actionID"),
                       a.connections("connections")));
    // The filled counterpart of the nil row for the same operation: two different nested
    // structures and a flag in one call.
    row("getPhoneInfoResult", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__getPhoneInfoResultResponse, getPhoneInfoResult, a.text("actionID"),
                       a.phoneInfo("phoneInformation"), a.updateInfo("updateInformation"),
                       a.flag("updateInformationIncluded")));
    row("getUsageInfoResult", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__getUsageInfoResultResponse, getUsageInfoResult, a.text("actionID"),
                       a.number("talkTime"), a.number("operationTime")));
    row("getRecoveryUpdateInformationResult", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__getRecoveryUpdateInformationResultResponse, getRecoveryUpdateInformationResult,
                       a.text("actionID"), a.updateInfo("updateInformation")));
    row("phoneSelfTestResult", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__phoneSelfTestResultResponse, phoneSelfTestResult, a.text("actionID"),
                       a.number("testResult"), a.bytes("fullResult")));
    row("backUpUserDataResult", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__backUpUserDataResultResponse, backUpUserDataResult, a.text("actionID"),
                       a.strings("failedSettings"), a.text("backupID")));
    row("restoreUserDataResult", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__restoreUserDataResultResponse, restoreUserDataResult, a.text("actionID"),
                       a.strings("failedSettings")));
    row("updatePhoneResult", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__updatePhoneResultResponse, updatePhoneResult, a.text("actionID")));
    row("getSupportedSettingsResult", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__getSupportedSettingsResultResponse, getSupportedSettingsResult, a.text("actionID"),
                       a.bytes("settingsDefinition"), a.bytes("defaultSettings")));
    row("getSettingsResult", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__getSettingsResultResponse, getSettingsResult, a.text("actionID"),
                       a.bytes("settingsValues")));
    row("setSettingsResult", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__setSettingsResultResponse, setSettingsResult, a.text("actionID")));
    // The name starts with a small letter here and with a capital in the other two interfaces.
    // Element names are case-sensitive, so the spelling matters.
    row("actionFailed", EmptyReply,
        ZSL_EMPTY_CALL(omsiclient20__actionFailedResponse, actionFailed, a.text("actionID"), a.number("resultCode"),
                       a.text("description")));
}

// No application object is created, so nothing in these tests may depend on an event loop run by
// one.
QTEST_APPLESS_MAIN(tst_CallbackBindings)
#include "tst_bindings_callbacks.moc"
