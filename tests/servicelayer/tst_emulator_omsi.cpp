// The emulated OMSI 2.0 module and OMSI extension, driven like the handler drives them: every
// request is answered at once, and its result comes as an OMSI client callback to the URL named at
// login, including the nested calls the handler and its host make from inside a callback.
#include <QtTest>

#include "RecordingOmsiExEventsServer.h"
#include "EmulatorFixture.h"
#include "RecordingOmsiClientServer.h"
#include "TestClient.h"
#include "ZslServiceNames.h"

#include "soapModuleInterfaceSOAPBindingProxy.h"
#include "soapZerloServiceLayerOmsiEx1Proxy.h"

#include <memory>
#include <thread>

using OmsiModule = TestClient<ModuleInterfaceSOAPBindingProxy>;
using OmsiExtension = TestClient<ZerloServiceLayerOmsiEx1Proxy>;

namespace {

// One member of a JSON object, without the outer braces, so that scenario() can join it with
// others. USB1 has every detail the tests ask for, USB2 has a different firmware offer and does
// not keep user data, and USB3 is known but disconnected. Many tests compare against these values,
// so a change here reaches far.
const QByteArray Phones = R"("phones": [
    {"connectionId": "USB1", "connected": true, "description": "first port", "imei": "350000000000001",
     "model": "RM-100", "hardwareId": "hw1", "serialNumber": "sn1",
     "firmware": {"id": "fw-10", "version": "10.0"},
     "offered": [{"id": "fw-11", "version": "11.0"}, {"id": "fw-12", "version": "12.0"}],
     "userDataKept": true, "psn": "PSN-1", "salesName": "Phone One",
     "selfTest": {"result": 1, "details": "all fine"}},
    {"connectionId": "USB2", "connected": true, "imei": "350000000000002", "model": "RM-200",
     "offered": [{"id": "fw-21", "version": "21.0"}], "userDataKept": false},
    {"connectionId": "USB3", "connected": false, "imei": "350000000000003", "model": "RM-300"}
])";

// Builds a full scenario around the phones. The argument must be a complete JSON object: {"a": {}}
// gives {"phones": [...], "operations": {"a": {}}}, and the default gives a scenario in which no
// operation is changed.
QByteArray scenario(const QByteArray &operations = "{}")
{
    return "{" + Phones + R"(, "operations": )" + operations + "}";
}

} // namespace

// Each test starts the emulator with a scenario, in most cases logs in, sends requests through
// SOAP proxies, and then looks at two sides: the callbacks received by client_ and the requests
// recorded by emulator_. A request's return code says only whether it was taken; the outcome
// usually comes later as a callback, so tests wait for it before they compare.
class tst_EmulatorOmsi : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loginResultGoesToTheNamedUrlAndTakesANestedExtensionCall();
    void loginAnnouncesThePhones();
    void connectionsAndPhoneInformationComeFromTheScenario();
    void phoneInformationForAMissingPhoneFails_data();
    void phoneInformationForAMissingPhoneFails();
    void selfTestReportsItsResult();
    void updateReportsProgressAndWaitsForTheUsersAnswer_data();
    void updateReportsProgressAndWaitsForTheUsersAnswer();
    void updateThatDoesNotFitThePhoneFails_data();
    void updateThatDoesNotFitThePhoneFails();
    void scenarioShapesTheCallbacks_data();
    void scenarioShapesTheCallbacks();
    void lateResultArrivesAfterTheNextOne();
    void logoutEndsTheSession();
    void questionBeforeTheAnswerIsPutWhileTheRequestWaits_data();
    void questionBeforeTheAnswerIsPutWhileTheRequestWaits();
    void lostSessionFailsThroughTheCallbackWhenAskedTo();
    void extensionAnswersFromThePhones();
    void extensionSettingsAnswerForKnownSessionsOnly();
    void phoneModelInformationGoesToTheExtensionEventsUrl();
    void callbacksGoOnlyToLoopbackUrls();

private:
    // Each test calls this before it asks for moduleUrl() or logs in.
    bool start(const QByteArray &json) { return fixture_->start(json); }
    // Logs in with client_ as the callback target and returns the session id, or an empty string
    // if the call failed or no loginResult came.
    QString login(const QString &actionId = QStringLiteral("Login0101120000_1"));
    QString moduleUrl() const { return emulator_->serviceUrl(QString::fromLatin1(ZslServiceNames::OmsiModule)); }

    // Owns both the emulator and the callback server. The two raw pointers below point into it, so
    // they are valid only from init() to cleanup().
    std::unique_ptr<EmulatorFixture<RecordingOmsiClientServer>> fixture_;
    ServiceLayerEmulator *emulator_ = nullptr;
    Served<RecordingOmsiClientServer> *client_ = nullptr;
};

void tst_EmulatorOmsi::init()
{
    fixture_ = std::make_unique<EmulatorFixture<RecordingOmsiClientServer>>();
    emulator_ = &fixture_->emulator;
    client_ = &fixture_->callbacks;
    // Without a listening callback server no result could arrive, and every wait would run into
    // its timeout.
    QVERIFY(client_->loop.isListening());
}

void tst_EmulatorOmsi::cleanup()
{
    // Ends the emulator and the callback server together. emulator_ and client_ must not be used
    // again until the next init() sets them.
    fixture_.reset();
}

QString tst_EmulatorOmsi::login(const QString &actionId)
{
    OmsiModule module(moduleUrl());
    // The parameters hold only a pointer to this object, so it has to live until the login call
    // has returned.
    omsitypes20__ProxySettings proxy;
    omsitypes20__SessionParameters parameters;
    parameters.language = "en";
    parameters.country = "GB";
    parameters.proxySettings = &proxy;
    parameters.clientWebServiceURL = client_->callbackUrl().toStdString();
    omsimodule20__loginResponse response;
    if (module.login("", "", &parameters, actionId.toStdString(), response) != SOAP_OK)
        return QString();
    // The session id is taken from the loginResult callback; the answer to the login request is
    // not looked at beyond its return code.
    if (!client_->waitFor(QStringLiteral("loginResult")))
        return QString();
    // The last result counts, so a repeated login in one test would give the newest session.
    return client_->calls(QStringLiteral("loginResult")).last().args.value("sessionID").toString();
}

void tst_EmulatorOmsi::loginResultGoesToTheNamedUrlAndTakesANestedExtensionCall()
{
    QVERIFY(start(scenario()));
    // Neither 0 (accepted) nor -1 (unknown session), so the check for 0 below also proves that the
    // nested call was made and answered.
    int nestedResult = 99;
    // Runs while the emulator is still delivering loginResult. The emulator must therefore serve
    // another request while its own callback is open, and must already know the session; otherwise
    // the nested call would hang or be refused.
    client_->setOnCall([&](const CallRecorder::Call &call) {
        if (call.operation != QLatin1String("loginResult"))
            return;
        // What the handler does with the new session before it lets the login return.
        OmsiExtension extension(moduleUrl());
        // The module and the extension are reached at the same URL.
        extension.SetUsbPortCount(5, call.args.value("sessionID").toString().toStdString(), nestedResult);
    });
    const QString session = login(QStringLiteral("Login0101120000_7"));
    QVERIFY(!session.isEmpty());
    QCOMPARE(nestedResult, 0);

    const CallRecorder::Call result = client_->calls(QStringLiteral("loginResult")).first();
    QCOMPARE(result.args.value("actionID").toString(), QStringLiteral("Login0101120000_7"));
    QCOMPARE(result.path, QStringLiteral("/t0ken/")); // exactly the URL it was given
    // The recorded request holds the arguments under "args". The session id stands beside them,
    // because a login has no such argument and the emulator adds the id it gave out.
    const QJsonObject request = emulator_->requests(QStringLiteral("omsimodule20:login")).first();
    QCOMPARE(request.value("args").toObject().value("sessionParameters").toObject().value("clientWebServiceURL").toString(),
             client_->callbackUrl());
    QCOMPARE(request.value("sessionID").toString(), session);
    const QJsonObject nested = emulator_->requests(QStringLiteral("oex1:SetUsbPortCount")).first();
    QCOMPARE(nested.value("args").toObject().value("SessionId").toString(), session);
    // The mark would be there if the session had not been known at the moment of the nested call.
    QVERIFY(!nested.contains("unknownSession"));
    // Polled, because a connection may close slightly after its answer was read. A count that
    // stays above 0 would mean that the nested exchange left a connection open.
    QVERIFY(QTest::qWaitFor([&] { return emulator_->openConnections() == 0; }, 20000));
}

void tst_EmulatorOmsi::loginAnnouncesThePhones()
{
    // A fixed session id lets the test compare exact values, both for the login and for the
    // announcements that follow it.
    QVERIFY(start(scenario(R"({"omsimodule20:login": {"announcePhones": true, "sessionId": "S-42"}})")));
    QCOMPARE(login(), QStringLiteral("S-42"));
    // Three announcements for three phones, in the order of the scenario: the disconnected USB3 is
    // announced too, with phoneConnected set to false.
    QVERIFY(client_->waitFor(QStringLiteral("phoneConnected"), 3));
    const QList<CallRecorder::Call> announced = client_->calls(QStringLiteral("phoneConnected"));
    QCOMPARE(announced.at(0).args.value("sessionID").toString(), QStringLiteral("S-42"));
    QCOMPARE(announced.at(0).args.value("connection").toObject().value("deviceConnectionId").toString(), QStringLiteral("USB1"));
    QCOMPARE(announced.at(2).args.value("connection").toObject().value("phoneConnected").toBool(), false);
}

void tst_EmulatorOmsi::connectionsAndPhoneInformationComeFromTheScenario()
{
    QVERIFY(start(scenario()));
    const QString session = login();
    OmsiModule module(moduleUrl());
    omsimodule20__getAllConnectionsResponse connections;
    // The return code says only that the request was taken; the list itself comes with the
    // callback of the same action.
    QCOMPARE(module.getAllConnections(session.toStdString(), "GetAllConnections_1", connections), SOAP_OK);
    QVERIFY(client_->waitFor(QStringLiteral("getAllConnectionsResult")));
    const QJsonArray listed = client_->calls(QStringLiteral("getAllConnectionsResult")).first().args.value("connections").toArray();
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed.at(0).toObject().value("description").toString(), QStringLiteral("first port"));
    QCOMPARE(listed.at(2).toObject().value("phoneConnected").toBool(), false);

    omsimodule20__getPhoneInfoResponse info;
    // The boolean asks for update information. It is true for USB1 and false for USB2, so the two
    // results show both forms.
    QCOMPARE(module.getPhoneInfo(session.toStdString(), "USB1", "GetPhoneInfo_1", true, info), SOAP_OK);
    QCOMPARE(module.getPhoneInfo(session.toStdString(), "USB2", "GetPhoneInfo_2", false, info), SOAP_OK);
    QVERIFY(client_->waitFor(QStringLiteral("getPhoneInfoResult"), 2));
    const QList<CallRecorder::Call> results = client_->calls(QStringLiteral("getPhoneInfoResult"));
    // The two results may arrive in either order, so they are told apart by action id. If the
    // first one received carries GetPhoneInfo_1 it becomes "first" and the other "second";
    // otherwise they are swapped.
    const QJsonObject first = results.at(0).args.value("actionID").toString() == QLatin1String("GetPhoneInfo_1")
                                  ? results.at(0).args
                                  : results.at(1).args;
    const QJsonObject second = first == results.at(0).args ? results.at(1).args : results.at(0).args;
    QCOMPARE(first.value("phoneInformation").toObject().value("phoneID").toObject().value("IMEINumber").toString(), QStringLiteral("350000000000001"));
    QCOMPARE(first.value("phoneInformation").toObject().value("modelName").toString(), QStringLiteral("RM-100"));
    QCOMPARE(first.value("phoneInformation").toObject().value("firmwareVersion").toObject().value("version").toString(),
             QStringLiteral("10.0"));
    QCOMPARE(first.value("updateInformationIncluded").toBool(), true);
    const QJsonObject update = first.value("updateInformation").toObject();
    QCOMPARE(update.value("firmwareVersions").toArray().size(), 2);
    // The default is the first entry offered: of fw-11 and fw-12 it is fw-11.
    QCOMPARE(update.value("defaultFirmwareVersionID").toString(), QStringLiteral("fw-11"));
    QCOMPARE(second.value("updateInformationIncluded").toBool(), false);
    // isNull() is false for a missing key, so this also requires the callback to carry the element
    // with a null value.
    QVERIFY(second.value("updateInformation").isNull());
}

void tst_EmulatorOmsi::phoneInformationForAMissingPhoneFails_data()
{
    // The three ways not to find a phone: it is listed but disconnected, its connection is not
    // listed, or no connection is named. The same failure is expected for them all.
    QTest::addColumn<QString>("connection");
    QTest::newRow("disconnected phone") << "USB3";
    QTest::newRow("no such connection") << "USB9";
    QTest::newRow("empty connection id") << "";
}

void tst_EmulatorOmsi::phoneInformationForAMissingPhoneFails()
{
    QFETCH(QString, connection);
    QVERIFY(start(scenario()));
    const QString session = login();
    OmsiModule module(moduleUrl());
    omsimodule20__getPhoneInfoResponse info;
    // The request is accepted although the phone is missing. The failure belongs to the action and
    // comes through the callback, as a successful result would.
    QCOMPARE(module.getPhoneInfo(session.toStdString(), connection.toStdString(), "GetPhoneInfo_9", true, info), SOAP_OK);
    QVERIFY(client_->waitFor(QStringLiteral("actionFailed")));
    const QJsonObject failure = client_->calls(QStringLiteral("actionFailed")).first().args;
    QCOMPARE(failure.value("actionID").toString(), QStringLiteral("GetPhoneInfo_9"));
    QCOMPARE(failure.value("resultCode").toInt(), 21053);
    // The code is repeated in parentheses at the start of the text, so a client that sees only the
    // description can still read it.
    QVERIFY(failure.value("description").toString().startsWith(QLatin1String("(21053)")));
    QVERIFY(client_->calls(QStringLiteral("getPhoneInfoResult")).isEmpty());
}

void tst_EmulatorOmsi::selfTestReportsItsResult()
{
    QVERIFY(start(scenario()));
    const QString session = login();
    OmsiModule module(moduleUrl());
    omsimodule20__phoneSelfTestResponse response;
    QCOMPARE(module.phoneSelfTest("USB1", session.toStdString(), "PhoneSelfTest_1", response), SOAP_OK);
    QVERIFY(client_->waitFor(QStringLiteral("phoneSelfTestResult")));
    const QJsonObject result = client_->calls(QStringLiteral("phoneSelfTestResult")).first().args;
    QCOMPARE(result.value("testResult").toInt(), 1);
    // The details travel as base64 and have to be decoded to give back "all fine" from the
    // scenario.
    QCOMPARE(QByteArray::fromBase64(result.value("fullResult").toString().toLatin1()), QByteArray("all fine"));
}

void tst_EmulatorOmsi::updateReportsProgressAndWaitsForTheUsersAnswer_data()
{
    // The scenario expects choice 2 with the text "yes". Each failing row changes just one of the
    // two, so both must be compared for the rows to pass. The first column decides whether the
    // answer is sent during the userInteraction callback or afterwards.
    QTest::addColumn<bool>("fromInsideTheCallback");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("right answer from inside the callback") << true << 2 << "yes" << "updatePhoneResult";
    QTest::newRow("right answer after the callback returned") << false << 2 << "yes" << "updatePhoneResult";
    QTest::newRow("wrong choice") << true << 1 << "yes" << "actionFailed";
    QTest::newRow("wrong text") << true << 2 << "no" << "actionFailed";
}

void tst_EmulatorOmsi::updateReportsProgressAndWaitsForTheUsersAnswer()
{
    QFETCH(bool, fromInsideTheCallback);
    QFETCH(int, choice);
    QFETCH(QString, text);
    QFETCH(QString, outcome);
    // afterStep counts from 0, so the question follows "Preparing" and comes before "Flashing".
    // The update then stands still until an answer arrives; one that differs from "expect" ends it
    // with the failure given in "onMismatch".
    QVERIFY(start(scenario(R"({"omsimodule20:updatePhone": {
        "progress": [{"activityCode": 1, "activityName": "Preparing", "activityProgress": 100, "totalActionProgress": 10},
                     {"activityCode": 2, "activityName": "Flashing", "activityProgress": 50, "totalActionProgress": 60}],
        "userInteraction": {"afterStep": 0, "dialogCode": 7, "dialogType": 2, "title": "Battery",
                            "message": "Is the battery charged?", "texts": ["Yes", "No"], "choiceSet": 3,
                            "expect": {"choiceId": 2, "textResult": "yes"},
                            "onMismatch": {"code": 21028, "description": "(21028)Declined"}}}})")));
    const QString session = login();
    // Uses a proxy of its own, because it may run inside a callback while the test is using the
    // other one, and a gSOAP proxy must not be shared between threads at the same time.
    auto answer = [&, session](const QString &actionId) {
        OmsiModule module(moduleUrl());
        omsimodule20__userInteractionResultResponse response;
        return module.userInteractionResult(session.toStdString(), choice, text.toStdString(), actionId.toStdString(), response);
    };
    // Differs from SOAP_OK, so the check below fails if the callback never sent an answer.
    int nestedRc = -1;
    if (fromInsideTheCallback) {
        client_->setOnCall([&](const CallRecorder::Call &call) {
            if (call.operation == QLatin1String("userInteraction"))
                nestedRc = answer(call.args.value("actionID").toString());
        });
    }
    OmsiModule module(moduleUrl());
    omsitypes20__PhoneIdentifier phone;
    phone.IMEINumber = "350000000000001";
    omsimodule20__updatePhoneResponse response;
    // Taken at once. This return code says nothing about how the update ends.
    QCOMPARE(module.updatePhone(session.toStdString(), "USB1", &phone, "UpdatePhone_1", "RM-100", false, 2, false, "fw-11", "",
                                response),
             SOAP_OK);
    QVERIFY(client_->waitFor(QStringLiteral("userInteraction")));
    // In the first case the answer has already been given inside the callback and only its return
    // code is checked. In the other case it is sent now, after the question was received. A second
    // answer would disturb the order checked below.
    if (fromInsideTheCallback)
        QCOMPARE(nestedRc, SOAP_OK);
    else
        QCOMPARE(answer(QStringLiteral("UpdatePhone_1")), SOAP_OK);
    // The outcome is the last callback expected, so once it is here the list of calls can be
    // compared as a whole.
    QVERIFY(client_->waitFor(outcome));

    // Progress, the question after the first step, the rest of the progress, then the outcome.
    QStringList order;
    for (const CallRecorder::Call &call : client_->calls())
        order.append(call.operation);
    // A right answer gives loginResult, progressReport, userInteraction, progressReport,
    // updatePhoneResult. A wrong one gives four entries: the second progress step is dropped and
    // actionFailed follows the question directly.
    QStringList expected = {"loginResult", "progressReport", "userInteraction"};
    if (outcome == QLatin1String("updatePhoneResult"))
        expected << "progressReport";
    expected << outcome;
    QCOMPARE(order, expected);
    const QJsonObject question = client_->calls(QStringLiteral("userInteraction")).first().args;
    QCOMPARE(question.value("actionID").toString(), QStringLiteral("UpdatePhone_1"));
    QCOMPARE(question.value("dialogTitle").toString(), QStringLiteral("Battery"));
    QCOMPARE(question.value("texts").toArray(), QJsonArray({"Yes", "No"}));
    const QJsonObject last = client_->calls(outcome).first().args;
    QCOMPARE(last.value("actionID").toString(), QStringLiteral("UpdatePhone_1"));
    if (outcome == QLatin1String("actionFailed"))
        QCOMPARE(last.value("description").toString(), QStringLiteral("(21028)Declined"));
    // Also true in the rows with a wrong answer, so the mark does not tell a right answer from a
    // wrong one.
    const QJsonObject recorded = emulator_->requests(QStringLiteral("omsimodule20:userInteractionResult")).first();
    QCOMPARE(recorded.value("expected").toBool(), true);
}

void tst_EmulatorOmsi::updateThatDoesNotFitThePhoneFails_data()
{
    // Each row breaks one condition and leaves the others in order. The first uses the IMEI of
    // USB2 on USB1, the second asks USB1 for fw-21, which only USB2 is offered, and the third
    // names USB3 with its own IMEI, so that only the missing connection can be the reason.
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("imei");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<int>("code");
    QTest::newRow("another phone's IMEI") << "USB1" << "350000000000002" << "fw-11" << 21018;
    QTest::newRow("firmware not offered") << "USB1" << "350000000000001" << "fw-21" << 21012;
    QTest::newRow("disconnected phone") << "USB3" << "350000000000003" << "" << 21053;
}

void tst_EmulatorOmsi::updateThatDoesNotFitThePhoneFails()
{
    QFETCH(QString, connection);
    QFETCH(QString, imei);
    QFETCH(QString, firmware);
    QFETCH(int, code);
    // A progress step is planned on purpose. Since no progressReport may arrive, the test shows
    // that the request is checked against the phone before the first step is reported.
    QVERIFY(start(scenario(R"({"omsimodule20:updatePhone": {"progress": [{"activityCode": 1}]}})")));
    const QString session = login();
    OmsiModule module(moduleUrl());
    omsitypes20__PhoneIdentifier phone;
    phone.IMEINumber = imei.toStdString();
    omsimodule20__updatePhoneResponse response;
    QCOMPARE(module.updatePhone(session.toStdString(), connection.toStdString(), &phone, "UpdatePhone_2", "RM", false, 2,
                                true, firmware.toStdString(), "", response),
             SOAP_OK);
    QVERIFY(client_->waitFor(QStringLiteral("actionFailed")));
    const QJsonObject failure = client_->calls(QStringLiteral("actionFailed")).first().args;
    QCOMPARE(failure.value("resultCode").toInt(), code);
    // For code 21018 the description must begin with "(21018)".
    QVERIFY(failure.value("description").toString().startsWith(QStringLiteral("(%1)").arg(code)));
    QVERIFY(client_->calls(QStringLiteral("progressReport")).isEmpty());
    QVERIFY(client_->calls(QStringLiteral("updatePhoneResult")).isEmpty());
}

void tst_EmulatorOmsi::scenarioShapesTheCallbacks_data()
{
    // An empty description is not compared. In the row without callbacks the action id is empty as
    // well and is not used, since there is nothing to compare it with.
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QStringList>("callbacks");
    QTest::addColumn<QString>("actionId");
    QTest::addColumn<QString>("description");
    // The "|" is part of the text to see that the description arrives exactly as the scenario
    // gives it.
    QTest::newRow("failure instead of the result")
        << QByteArray(R"({"fail": {"code": 21018, "description": "(21018)text|more"}})") << QStringList{"actionFailed"}
        << "GetPhoneInfo_1" << "(21018)text|more";
    QTest::newRow("wrong action id") << QByteArray(R"({"actionId": "GetPhoneInfo_0"})") << QStringList{"getPhoneInfoResult"}
                                     << "GetPhoneInfo_0" << "";
    // The number is the total, not the extra count: 2 gives two identical results.
    QTest::newRow("duplicate result") << QByteArray(R"({"repeat": 2})")
                                      << QStringList{"getPhoneInfoResult", "getPhoneInfoResult"} << "GetPhoneInfo_1" << "";
    QTest::newRow("delayed result") << QByteArray(R"({"delayMs": 300})") << QStringList{"getPhoneInfoResult"}
                                    << "GetPhoneInfo_1" << "";
    QTest::newRow("no callback") << QByteArray(R"({"callback": false})") << QStringList{} << "" << "";
}

void tst_EmulatorOmsi::scenarioShapesTheCallbacks()
{
    QFETCH(QByteArray, plan);
    QFETCH(QStringList, callbacks);
    QFETCH(QString, actionId);
    QFETCH(QString, description);
    // The plan shapes the first call only; the second one shows that everything of the first
    // has arrived by the time its result does.
    QVERIFY(start(scenario(R"({"omsimodule20:getPhoneInfo": {"calls": [)" + plan + "]}}")));
    const QString session = login();
    OmsiModule module(moduleUrl());
    omsimodule20__getPhoneInfoResponse info;
    QCOMPARE(module.getPhoneInfo(session.toStdString(), "USB1", "GetPhoneInfo_1", true, info), SOAP_OK);
    // The 1 stands for loginResult. With "repeat": 2 the wait ends at 1 + 2 = 3 calls; without a
    // callback it ends at once. Surplus callbacks are not caught here but in the comparison at the
    // end.
    QVERIFY(QTest::qWaitFor([&] {
        return client_->calls().size() >= 1 + callbacks.size();
    }, 20000));
    // The list in the scenario has one entry and the first call used it up, so this call gets the
    // normal answer under its own action id.
    QCOMPARE(module.getPhoneInfo(session.toStdString(), "USB1", "GetPhoneInfo_2", true, info), SOAP_OK);
    // Waits for this result to be the last entry, which marks the end of what the first call may
    // have sent.
    QVERIFY(QTest::qWaitFor([&] {
        const QList<CallRecorder::Call> calls = client_->calls();
        return !calls.isEmpty() && calls.last().args.value("actionID").toString() == QLatin1String("GetPhoneInfo_2");
    }, 20000));

    // A copy is trimmed at both ends, so that just the callbacks of the first call remain. In the
    // row without a callback the list holds two entries before and none afterwards.
    QList<CallRecorder::Call> calls = client_->calls();
    calls.removeFirst(); // login
    calls.removeLast();  // the second call's result
    QStringList operations;
    for (const CallRecorder::Call &call : calls) {
        operations.append(call.operation);
        // Checked for each callback, so a duplicate has to carry the same action id as the first
        // one.
        QCOMPARE(call.args.value("actionID").toString(), actionId);
    }
    // Returns on a mismatch, so when a description is compared next, the list is known not to be
    // empty.
    QCOMPARE(operations, callbacks);
    if (!description.isEmpty())
        QCOMPARE(calls.first().args.value("description").toString(), description);
}

void tst_EmulatorOmsi::lateResultArrivesAfterTheNextOne()
{
    // Only the first call has an entry and is held back for three seconds; the second gets its
    // normal, prompt answer.
    QVERIFY(start(scenario(R"({"omsimodule20:getAllConnections": {"calls": [{"delayMs": 3000}]}})")));
    const QString session = login();
    OmsiModule module(moduleUrl());
    omsimodule20__getAllConnectionsResponse response;
    // Returns without waiting for the delay, so the second request is sent while the first result
    // is still pending.
    QCOMPARE(module.getAllConnections(session.toStdString(), "GetAllConnections_1", response), SOAP_OK);
    QCOMPARE(module.getAllConnections(session.toStdString(), "GetAllConnections_2", response), SOAP_OK);
    QVERIFY(client_->waitFor(QStringLiteral("getAllConnectionsResult"), 2));
    const QList<CallRecorder::Call> results = client_->calls(QStringLiteral("getAllConnectionsResult"));
    // Results are listed in order of arrival. The later request is answered first, so a client has
    // to match results by action id and not by order.
    QCOMPARE(results.at(0).args.value("actionID").toString(), QStringLiteral("GetAllConnections_2"));
    QCOMPARE(results.at(1).args.value("actionID").toString(), QStringLiteral("GetAllConnections_1"));
}

void tst_EmulatorOmsi::logoutEndsTheSession()
{
    QVERIFY(start(scenario()));
    const QString session = login();
    OmsiModule module(moduleUrl());
    omsimodule20__logoutResponse logout;
    QCOMPARE(module.logout(session.toStdString(), "Logout_1", logout), SOAP_OK);
    // The test goes on only after the result of the logout, so the next request cannot overtake
    // it.
    QVERIFY(client_->waitFor(QStringLiteral("logoutResult")));
    QCOMPARE(client_->calls(QStringLiteral("logoutResult")).first().args.value("actionID").toString(), QStringLiteral("Logout_1"));
    omsimodule20__getAllConnectionsResponse connections;
    // With the session gone the request is refused in its own answer, as a client fault, and not
    // through an actionFailed callback.
    QCOMPARE(module.getAllConnections(session.toStdString(), "GetAllConnections_1", connections), SOAP_CLI_FAULT);
    QVERIFY(module.faultString().contains(QLatin1String("Unknown session")));
}

void tst_EmulatorOmsi::questionBeforeTheAnswerIsPutWhileTheRequestWaits_data()
{
    // The unanswered row has no wrong answer in it: the failure comes from the time limit alone.
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("answered from inside the question") << true << "updatePhoneResult";
    QTest::newRow("not answered") << false << "actionFailed";
}

void tst_EmulatorOmsi::questionBeforeTheAnswerIsPutWhileTheRequestWaits()
{
    QFETCH(bool, answered);
    QFETCH(QString, outcome);
    // With beforeAnswer the question is sent before the updatePhone request gets its reply, so the
    // client is asked while its own call is still blocked. timeoutMs limits the wait for the
    // answer to 200 milliseconds.
    QVERIFY(start(scenario(R"({"omsimodule20:updatePhone": {
        "progress": [{"activityCode": 2, "activityName": "Flashing", "activityProgress": 50, "totalActionProgress": 60}],
        "userInteraction": {"beforeAnswer": true, "title": "Battery", "expect": {"choiceId": 1}, "timeoutMs": 200}}})")));
    const QString session = login();
    int nestedRc = -1;
    // Without this hook the question is received but nobody answers it, and the time limit runs
    // out.
    if (answered) {
        client_->setOnCall([&](const CallRecorder::Call &call) {
            if (call.operation != QLatin1String("userInteraction"))
                return;
            // The outer proxy is blocked in updatePhone at this moment, so the answer needs a
            // second one.
            OmsiModule module(moduleUrl());
            omsimodule20__userInteractionResultResponse response;
            nestedRc = module.userInteractionResult(session.toStdString(), 1, "", call.args.value("actionID").toString().toStdString(),
                                                    response);
        });
    }
    OmsiModule module(moduleUrl());
    omsitypes20__PhoneIdentifier phone;
    phone.IMEINumber = "350000000000001";
    omsimodule20__updatePhoneResponse response;
    // Succeeds in both rows: even an unanswered question does not turn the request into a fault.
    // The failure is reported by callback afterwards.
    QCOMPARE(module.updatePhone(session.toStdString(), "USB1", &phone, "UpdatePhone_5", "RM-100", false, 2, false, "fw-11", "",
                                response),
             SOAP_OK);
    // The question came, and (if at all) was answered, before the request was.
    QCOMPARE(client_->calls(QStringLiteral("userInteraction")).size(), 1);
    if (answered)
        QCOMPARE(nestedRc, SOAP_OK);
    QVERIFY(client_->waitFor(outcome));
    QStringList order;
    for (const CallRecorder::Call &call : client_->calls())
        order.append(call.operation);
    // The progress step is reported only after the answer. Without one the update ends before its
    // first step.
    QCOMPARE(order, answered ? QStringList({"loginResult", "userInteraction", "progressReport", "updatePhoneResult"})
                             : QStringList({"loginResult", "userInteraction", "actionFailed"}));
    // The scenario names no failure for this case, so 21200 is the emulator's own code for a
    // question left unanswered.
    if (!answered)
        QCOMPARE(client_->calls(QStringLiteral("actionFailed")).first().args.value("resultCode").toInt(), 21200);
}

void tst_EmulatorOmsi::lostSessionFailsThroughTheCallbackWhenAskedTo()
{
    // The login succeeds and hands out a session id, but the emulator does not keep it, so later
    // requests meet an unknown session. The second entry changes how getAllConnections reports
    // that.
    QVERIFY(start(scenario(R"({"omsimodule20:login": {"forgetSession": true},
        "omsimodule20:getAllConnections": {"unknownSession": {"code": 21100}}})")));
    const QString session = login(QStringLiteral("Login_9"));
    QVERIFY(!session.isEmpty());
    OmsiExtension extension(moduleUrl());
    // Starts at 0, the value for success, so -1 must have come from the answer.
    int result = 0;
    // Extension operations report an unknown session in their result and not as a fault, so the
    // call itself succeeds.
    QCOMPARE(extension.SetUsbPortCount(5, session.toStdString(), result), SOAP_OK);
    QCOMPARE(result, -1);

    // Taken, then failed through the callback to the client that logged in last.
    OmsiModule module(moduleUrl());
    omsimodule20__getAllConnectionsResponse connections;
    QCOMPARE(module.getAllConnections(session.toStdString(), "GetAllConnections_9", connections), SOAP_OK);
    QVERIFY(client_->waitFor(QStringLiteral("actionFailed")));
    const QJsonObject failure = client_->calls(QStringLiteral("actionFailed")).first().args;
    QCOMPARE(failure.value("actionID").toString(), QStringLiteral("GetAllConnections_9"));
    QCOMPARE(failure.value("resultCode").toInt(), 21100);
    // The scenario gives only the code. The text is the default one, put together from the code
    // and "Unknown session".
    QCOMPARE(failure.value("description").toString(), QStringLiteral("(21100)Unknown session"));
    QVERIFY(emulator_->requests(QStringLiteral("omsimodule20:getAllConnections")).first().value("unknownSession").toBool());
    QVERIFY(client_->calls(QStringLiteral("getAllConnectionsResult")).isEmpty());

    // Without the option, a fault as before.
    omsimodule20__getPhoneInfoResponse info;
    // The option counts per operation, and the scenario sets it only for getAllConnections.
    QCOMPARE(module.getPhoneInfo(session.toStdString(), "USB1", "GetPhoneInfo_9", true, info), SOAP_CLI_FAULT);
}

void tst_EmulatorOmsi::extensionAnswersFromThePhones()
{
    // Entries are used up one for each call, and an empty one leaves the normal answer in place.
    // The fifth call of this operation therefore gets 7, and adding or removing a call below would
    // move it.
    QVERIFY(start(scenario(R"({"oex1:DoesPreserveUserDataOverFlash": {"calls": [{}, {}, {}, {}, {"result": 7}]}})")));
    const QString session = login();
    OmsiExtension extension(moduleUrl());
    const std::string id = session.toStdString();
    QList<int> answers;
    // USB1 keeps its data and gives 1, USB2 does not and gives 0, and USB9 does not exist and
    // gives -1.
    for (const char *connection : {"USB1", "USB2", "USB9"}) {
        // Not one of the possible answers, so a value that was never filled in would show up.
        int preserves = 42;
        QCOMPARE(extension.DoesPreserveUserDataOverFlash(connection, "RM", id, preserves), SOAP_OK);
        answers.append(preserves);
    }
    int preserves = 42;
    // An unknown session gives -1 like an unknown phone. The call still takes the fourth entry of
    // the scenario.
    QCOMPARE(extension.DoesPreserveUserDataOverFlash("USB1", "RM-100", "no-such-session", preserves), SOAP_OK);
    answers.append(preserves);
    QCOMPARE(extension.DoesPreserveUserDataOverFlash("USB2", "RM-200", id, preserves), SOAP_OK);
    answers.append(preserves);
    // The fifth value is the planned 7, where the phone itself would have given 0 as before.
    QCOMPARE(answers, QList<int>({1, 0, -1, -1, 7}));
    // The first call named the model "RM", while the phone on USB1 is an RM-100. The emulator
    // answers all the same and notes the phone's real model in the record.
    QCOMPARE(emulator_->requests(QStringLiteral("oex1:DoesPreserveUserDataOverFlash")).first().value("modelMismatch").toString(),
             QStringLiteral("RM-100"));

    std::string psn;
    QCOMPARE(extension.GetTerminalPsn("USB1", id, psn), SOAP_OK);
    QCOMPARE(psn, std::string("PSN-1"));
    // An unknown phone is no error here: the call succeeds and the text comes back empty,
    // replacing the "PSN-1" still held from the call before.
    QCOMPARE(extension.GetTerminalPsn("USB9", id, psn), SOAP_OK);
    QCOMPARE(psn, std::string());
}

void tst_EmulatorOmsi::extensionSettingsAnswerForKnownSessionsOnly()
{
    // The first SetSimCardCheck answers normally and the second with 3. SetProductBlocking has its
    // fault outside a "calls" list, so it is not tied to one particular call.
    QVERIFY(start(scenario(R"({"oex1:SetSimCardCheck": {"calls": [{}, {"result": 3}]}, "oex1:SetProductBlocking": {"fault": {"code": "Server"}}})")));
    const QString session = login();
    const std::string id = session.toStdString();
    OmsiExtension extension(moduleUrl());
    int result = 42;
    QCOMPARE(extension.SetApplicationInfo("Zerlo", "Zerlo Ubra Deraz", "", id, result), SOAP_OK);
    QCOMPARE(result, 0);
    // "stale" was never handed out as a session id, so the result changes from 0 to -1 although
    // the call succeeds.
    QCOMPARE(extension.SetApplicationInfo("Zerlo", "Zerlo Ubra Deraz", "", "stale", result), SOAP_OK);
    QCOMPARE(result, -1);
    QCOMPARE(extension.SetSimCardCheck(1, id, result), SOAP_OK);
    QCOMPARE(result, 0);
    QCOMPARE(extension.SetSimCardCheck(0, id, result), SOAP_OK);
    QCOMPARE(result, 3);
    // The fault code "Server" arrives as SOAP_SVR_FAULT. The result is not looked at, since a
    // fault carries none.
    QCOMPARE(extension.SetProductBlocking(1, id, result), SOAP_SVR_FAULT);
    QCOMPARE(extension.SetUserGroup("https://zol.example/", "Group", "", "https://dorva.example/", id, result), SOAP_OK);
    QCOMPARE(result, 0);
    int seconds = 0;
    // The response timeout takes no session id. It is 60 until it is set, and the value read back
    // after the change shows that the emulator keeps it.
    QCOMPARE(extension.GetModuleResponseTimeout(seconds), SOAP_OK);
    QCOMPARE(seconds, 60);
    QCOMPARE(extension.SetModuleResponseTimeout(90, result), SOAP_OK);
    QCOMPARE(extension.GetModuleResponseTimeout(seconds), SOAP_OK);
    QCOMPARE(seconds, 90);
    const QJsonObject group = emulator_->requests(QStringLiteral("oex1:SetUserGroup")).first().value("args").toObject();
    QCOMPARE(group.value("ZolUsername").toString(), QStringLiteral("Group"));
    QCOMPARE(group.value("ZolPassword").toString(), QString());
    // An operation the handler never sends is refused, not silently accepted.
    ct1__ZslSettingsFile file;
    std::string settings;
    // Refusing unknown operations with a fault makes a new call in the handler show up in its
    // tests, where a made-up success would hide it.
    QCOMPARE(extension.LoadSettingsFromFile("USB1", &file, id, settings), SOAP_SVR_FAULT);
    QVERIFY(extension.faultString().contains(QLatin1String("not emulated")));
}

void tst_EmulatorOmsi::phoneModelInformationGoesToTheExtensionEventsUrl()
{
    // One progress step is planned for each request, which the count of two reports below relies
    // on.
    QVERIFY(start(scenario(R"({"oex1:GetPhoneModelInfoAsync": {"progress": [{"activityCode": 4, "activityName": "Reading"}]}})")));
    const QString session = login();
    const std::string id = session.toStdString();
    OmsiExtension extension(moduleUrl());
    int result = 42;
    // Without a URL for the extension's events nobody can be told.
    QCOMPARE(extension.GetPhoneModelInfoAsync("USB1", "RM-100", id, "Model_1", result), SOAP_OK);
    QCOMPARE(result, 0);
    QVERIFY(emulator_->requests(QStringLiteral("oex1:GetPhoneModelInfoAsync")).first().value("noEventsUrl").toBool());

    // A second server, apart from client_, shows which of the two URLs an event was sent to.
    Served<RecordingOmsiExEventsServer> events;
    QVERIFY(events.loop.isListening());
    // Sets the URL for this session. Requests made from now on report there.
    QCOMPARE(extension.SetClientWebServiceUrl(events.callbackUrl().toStdString(), id, result), SOAP_OK);
    QCOMPARE(extension.GetPhoneModelInfoAsync("USB1", "RM-100", id, "Model_2", result), SOAP_OK);
    // USB9 does not exist. The request is taken with a normal return code and fails later through
    // ActionFailed.
    QCOMPARE(extension.GetPhoneModelInfoAsync("USB9", "RM-900", id, "Model_3", result), SOAP_OK);
    QVERIFY(events.waitFor(QStringLiteral("GetPhoneModelInfoAsyncResult")));
    QVERIFY(events.waitFor(QStringLiteral("ActionFailed")));
    // With one step planned per request, two reports mean that the failing request sent its
    // progress as well. This differs from updatePhone, which fails for a missing phone before any
    // progress.
    QVERIFY(events.waitFor(QStringLiteral("ProgressReport"), 2));
    const QJsonObject model = events.calls(QStringLiteral("GetPhoneModelInfoAsyncResult")).first().args;
    // Model_2 must be the first result here, so the earlier Model_1 was not kept and sent once the
    // URL was known.
    QCOMPARE(model.value("ActionId").toString(), QStringLiteral("Model_2"));
    QCOMPARE(model.value("PhoneModelInformation").toObject().value("modelName").toString(), QStringLiteral("RM-100"));
    // Taken from the phone on USB1 in the scenario, as is the model name.
    QCOMPARE(model.value("SalesName").toString(), QStringLiteral("Phone One"));
    QCOMPARE(events.calls(QStringLiteral("ActionFailed")).first().args.value("ActionId").toString(), QStringLiteral("Model_3"));
    // The URL named at login gets none of the extension's results.
    QVERIFY(client_->calls(QStringLiteral("GetPhoneModelInfoAsyncResult")).isEmpty());
}

void tst_EmulatorOmsi::callbacksGoOnlyToLoopbackUrls()
{
    QVERIFY(start(scenario()));
    OmsiModule module(moduleUrl());
    omsitypes20__SessionParameters parameters;
    // Not a loopback address, so the emulator has to hold the callback back.
    parameters.clientWebServiceURL = "http://192.0.2.1:8080/callback/";
    omsimodule20__loginResponse response;
    // The login itself is accepted; the URL's host matters only when the callback is due.
    QCOMPARE(module.login("", "", &parameters, "Login_1", response), SOAP_OK);
    // client_ cannot see this callback, because another URL was named, so the test waits for the
    // emulator's own record of it.
    QVERIFY(emulator_->waitForCallbacks(QStringLiteral("omsiclient20:loginResult")));
    const QJsonObject callback = emulator_->callbacks(QStringLiteral("omsiclient20:loginResult")).first();
    // The attempt is recorded with error -1 and the "refused" mark, which tells it from a callback
    // that was sent and failed on the way.
    QCOMPARE(callback.value("error").toInt(), -1);
    QVERIFY(callback.contains("refused"));

    // A login that names no URL at all is refused at once.
    omsitypes20__SessionParameters none;
    // Without a URL there is no way to report a result at all, so the failure has to be in the
    // answer to the request itself.
    QCOMPARE(module.login("", "", &none, "Login_2", response), SOAP_CLI_FAULT);
}

// The emulator and the callback servers need an event loop but no GUI, which this main() provides.
QTEST_GUILESS_MAIN(tst_EmulatorOmsi)
#include "tst_emulator_omsi.moc"
