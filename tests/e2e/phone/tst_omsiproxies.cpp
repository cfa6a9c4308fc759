// The two OMSI proxies on their own, against the service-layer emulator: the extension calls the
// phone service never makes, with their wire arguments and their failures; the extension's
// events server; the OMSI client callbacks that produce no signal; and the host's answer to a
// user interaction, which goes out on a context of its own and whose failure reaches the host.
#include <QtTest>

#include "Exceptions/SoapCallException.h"
#include "LogCapture.h"
#include "NoThrow.h"
#include "OmsiExProxy.h"
#include "OmsiProxy.h"
#include "PhoneTestBed.h"
#include "ServiceLayerCredentials.h"
#include "TestClient.h"
#include "ZslServiceNames.h"

#include <QJsonArray>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// One extension call the phone service never makes, with what it must send and give back.
struct ExtensionCall
{
    // Also serves as the test row's name, as the key of the planned fault and as the filter for
    // the recorded requests, so it must match the wire name exactly.
    const char *operation;
    QJsonObject args; // besides those the emulator records anyway
    // Runs one proxy method and wraps its return value. Exceptions pass through, which
    // extensionCallThatFailsThrows() relies on.
    std::function<QVariant(OmsiExProxy &)> call;
    QVariant result;  // what the method gives back (invalid: nothing)
};

// Both extension tests walk this table by index, so a new entry is tested for its arguments and
// for its failure without further code.
const QList<ExtensionCall> &extensionCalls()
{
    // The expected results belong to the scenario in extensionCallsSendTheirArguments(): 77 is its
    // moduleResponseTimeout, 7 and PSN-77 come from its operation plans. Change them together.
    // Methods that return nothing give an invalid QVariant, which equals the invalid one expected.
    static const QList<ExtensionCall> calls = {
        {"oex1:SetDeadPhoneRecovery", {{"RecoveryEnabled", 1}, {"SessionId", "S-1"}},
         [](OmsiExProxy &proxy) { proxy.setDeadPhoneRecovery(1, QStringLiteral("S-1")); return QVariant(); }, QVariant()},
        {"oex1:GetModuleResponseTimeout", {},
         [](OmsiExProxy &proxy) { return QVariant(proxy.getModuleResponseTimeout()); }, QVariant(77)},
        {"oex1:SetModuleResponseTimeout", {{"Seconds", 90}},
         [](OmsiExProxy &proxy) { proxy.setModuleResponseTimeout(90); return QVariant(); }, QVariant()},
        {"oex1:DoesPreserveUserDataOverFlash", {{"ConnectionId", "USB2"}, {"ModelIdentifier", "RM-200"}, {"SessionId", "S-1"}},
         [](OmsiExProxy &proxy) {
             return QVariant(proxy.doesPreserveUserDataOverFlash(QStringLiteral("USB2"), QStringLiteral("RM-200"),
                                                                 QStringLiteral("S-1")));
         },
         QVariant(7)},
        {"oex1:GetTerminalPsn", {{"ConnectionId", "USB1"}, {"SessionId", "S-1"}},
         [](OmsiExProxy &proxy) { return QVariant(proxy.getTerminalPsn(QStringLiteral("USB1"), QStringLiteral("S-1"))); },
         QVariant(QStringLiteral("PSN-77"))},
        {"oex1:CancelOmsiAsyncCall", {{"SessionId", "S-1"}, {"ActionId", "A-1"}},
         [](OmsiExProxy &proxy) { proxy.cancelOmsiAsyncCall(QStringLiteral("S-1"), QStringLiteral("A-1")); return QVariant(); },
         QVariant()},
        {"oex1:CancelAsyncCall", {{"SessionId", "S-1"}, {"ActionId", "A-2"}},
         [](OmsiExProxy &proxy) { proxy.cancelAsyncCall(QStringLiteral("S-1"), QStringLiteral("A-2")); return QVariant(); },
         QVariant()},
        {"oex1:GetPhoneModelInfoAsync",
         {{"ConnectionId", "USB1"}, {"ProductType", "RM-100"}, {"SessionId", "S-1"}, {"ActionId", "A-3"}},
         [](OmsiExProxy &proxy) {
             proxy.getPhoneModelInfoAsync(QStringLiteral("USB1"), QStringLiteral("RM-100"), QStringLiteral("S-1"),
                                          QStringLiteral("A-3"));
             // The outcome arrives later as an event, which extensionEventsBecomeSignals() covers,
             // so the call itself has nothing to give back.
             return QVariant();
         },
         QVariant()},
        {"oex1:SetClientWebServiceUrl", {{"SessionId", "S-1"}},
         [](OmsiExProxy &proxy) { proxy.setClientWebServiceUrl(QStringLiteral("S-1")); return QVariant(); }, QVariant()},
    };
    return calls;
}

// Counts every signal of an OMSI proxy.
class SignalCounter
{
public:
    explicit SignalCounter(OmsiProxy &proxy)
    {
        // Qt accepts a slot with fewer parameters than its signal, so this one lambda fits all the
        // signatures below. It captures `this`, and context_ ends the connections when the counter
        // goes.
        const auto count = [this] { ++count_; };
        // The parameter list in qOverload picks the signal among functions of the same name; a
        // changed signature stops the build here instead of silently dropping the signal from the
        // count.
        QObject::connect(&proxy, qOverload<const QString &, const QString &>(&OmsiProxy::loginResult), &context_, count);
        QObject::connect(&proxy, qOverload<const QString &>(&OmsiProxy::logoutResult), &context_, count);
        QObject::connect(&proxy, qOverload<const QString &, const QString &, bool, const QString &>(&OmsiProxy::phoneConnected),
                         &context_, count);
        QObject::connect(&proxy, qOverload<const OmsiGetPhoneInfo &>(&OmsiProxy::getPhoneInfoResult), &context_, count);
        QObject::connect(&proxy, qOverload<const OmsiPhoneSelfTest &>(&OmsiProxy::phoneSelfTestResult), &context_, count);
        QObject::connect(&proxy, qOverload<const QString &>(&OmsiProxy::updatePhoneResult), &context_, count);
        QObject::connect(&proxy, qOverload<const GetAllConnections &>(&OmsiProxy::getAllConnectionsResult), &context_, count);
        QObject::connect(&proxy, &OmsiProxy::omsiActionFailed, &context_, count);
    }
    int count() const { return count_; }

private:
    QObject context_;
    std::atomic<int> count_ {0};
};

} // namespace

// init() gives each test a fresh log capture, host callback and emulator, but does not start the
// emulator. Tests that need a module call start() with their own scenario; the others use the
// proxies' callback servers alone or expect a refusal before anything is sent.
class tst_OmsiProxies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void extensionCallsSendTheirArguments_data();
    void extensionCallsSendTheirArguments();
    void extensionCallThatFailsThrows_data();
    void extensionCallThatFailsThrows();
    void extensionEventsBecomeSignals();
    void proxiesOffTheLoopbackSendNothing();

    void unusedCallbacksAreAnsweredWithoutASignal_data();
    void unusedCallbacksAreAnsweredWithoutASignal();
    void phoneConnectedNeedsItsConnection();
    void answerBeforeAnyLoginGoesWithAnEmptySession();
    void answerThatCannotBeSentReachesTheHost();
    void hostSlotThatThrowsDoesNotReachTheServiceLayer();

private:
    bool start(const QByteArray &scenario);
    QString moduleUrl() const { return emulator_->serviceUrl(QString::fromLatin1(ZslServiceNames::OmsiModule)); }
    /// Calls the OMSI proxy's callback server as the module would.
    int callProxy(OmsiProxy &proxy, const std::function<int(ClientInterfaceSOAPBindingProxy &)> &call);

    std::unique_ptr<ServiceLayerEmulator> emulator_;
    std::unique_ptr<ZslCallback> callback_;
    std::unique_ptr<LogCapture> capture_;
};

void tst_OmsiProxies::initTestCase()
{
    // The environment is settled once, before the first proxy exists. The registry comes from a
    // test file, and credentials set in the shell that runs the tests are removed so that they
    // cannot influence the results.
    qputenv("ZSL_REGISTRY_FILE", ZSL_TEST_REGISTRY_FILE);
    qunsetenv(ServiceLayerCredentials::UserIdVariable);
    qunsetenv(ServiceLayerCredentials::PasswordVariable);
}

void tst_OmsiProxies::init()
{
    // The capture comes first so that messages logged while the other two are being built are not
    // missed.
    capture_ = std::make_unique<LogCapture>();
    callback_ = std::make_unique<ZslCallback>();
    emulator_ = std::make_unique<ServiceLayerEmulator>();
}

void tst_OmsiProxies::cleanup()
{
    // The proxies are locals of the test functions and are gone by now. The capture is released
    // last, so it is still in place while the emulator and the callback are torn down.
    emulator_.reset();
    callback_.reset();
    capture_.reset();
}

bool tst_OmsiProxies::start(const QByteArray &scenario)
{
    QString error;
    // The scenario is set before the start, and a rejected one leaves the emulator stopped.
    // Whichever step fails fills `error`.
    if (!emulator_->setScenario(scenario, &error) || !emulator_->start(&error)) {
        qWarning("emulator: %s", qPrintable(error));
        return false;
    }
    return true;
}

int tst_OmsiProxies::callProxy(OmsiProxy &proxy, const std::function<int(ClientInterfaceSOAPBindingProxy &)> &call)
{
    // The proxy's server must already be running. The endpoint is taken from the proxy itself, as
    // there need not have been a login that announced it. The host name is replaced by the IPv4
    // loopback address, because "localhost" may resolve to the IPv6 one first.
    QString url = proxy.getServerEndPoint();
    url.replace(QStringLiteral("//localhost:"), QStringLiteral("//127.0.0.1:"));
    TestClient<ClientInterfaceSOAPBindingProxy> client(url);
    const int status = call(client);
    client.destroy();
    return status;
}

void tst_OmsiProxies::extensionCallsSendTheirArguments_data()
{
    // Passing an index instead of the entry keeps ExtensionCall out of the meta-type system, which
    // a column of that type would require.
    QTest::addColumn<int>("index");
    for (int i = 0; i < extensionCalls().size(); ++i)
        QTest::newRow(extensionCalls().at(i).operation) << i;
}

void tst_OmsiProxies::extensionCallsSendTheirArguments()
{
    QFETCH(int, index);
    const ExtensionCall &call = extensionCalls().at(index);

    QVERIFY(start(phoneScenario(R"({"oex1:DoesPreserveUserDataOverFlash": {"result": 7},
                                    "oex1:GetTerminalPsn": {"text": "PSN-77"}})")
                      .replace(R"("operations")", R"("moduleResponseTimeout": 77, "operations")")));
    OmsiExProxy proxy(moduleUrl());
    QVERIFY(proxy.startServer(0));
    ZSL_NO_THROW(QCOMPARE(call.call(proxy), call.result));

    const QList<QJsonObject> requests = emulator_->requests(QString::fromLatin1(call.operation));
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests.first().value("authorized").toBool());
    const QJsonObject args = requests.first().value("args").toObject();
    for (auto it = call.args.begin(); it != call.args.end(); ++it)
        QCOMPARE(args.value(it.key()), it.value());
    if (QLatin1String(call.operation) == QLatin1String("oex1:SetClientWebServiceUrl")) {
        // This proxy's own events server, not the OMSI proxy's.
        QVERIFY(args.value("ClientWebServiceUrl").toString().startsWith(
            QStringLiteral("http://localhost:%1/").arg(proxy.getPort())));
        QCOMPARE(args.value("ClientWebServiceUrl").toString(), proxy.getServerEndPoint());
    }
}

void tst_OmsiProxies::extensionCallThatFailsThrows_data()
{
    // The same rows under this test's name, since Qt Test looks for a data function named after
    // each test.
    extensionCallsSendTheirArguments_data();
}

void tst_OmsiProxies::extensionCallThatFailsThrows()
{
    QFETCH(int, index);
    const ExtensionCall &call = extensionCalls().at(index);

    const QByteArray plan = R"({"fault": {"code": "Server"}})";
    QVERIFY(start(phoneScenario(QByteArray("{\"") + call.operation + QByteArray("\": ") + plan + QByteArray("}"))));
    OmsiExProxy proxy(moduleUrl());
    int code = 0;
    ZSL_NO_THROW(try {
        call.call(proxy);
    } catch (const SoapCallException &e) {
        code = e.code();
    });
    QCOMPARE(code, SoapCallException(SOAP_SVR_FAULT).code());
}

void tst_OmsiProxies::extensionEventsBecomeSignals()
{
    QVERIFY(start(phoneScenario(R"({"oex1:GetPhoneModelInfoAsync": {"calls": [
        {"progress": [{"activityCode": 4, "activityName": "Reading", "activityProgress": 50, "totalActionProgress": 25}]},
        {"fail": {"code": 21053, "description": "(21053)No phone"}}]}})")));
    OmsiProxy module(moduleUrl(), callback_.get());
    QVERIFY(module.startServer(0));
    OmsiExProxy extension(moduleUrl());
    QVERIFY(extension.startServer(0));
    QStringList threads;
    for (const LogRecord &record : capture_->records(LogRecord::ThreadName))
        threads.append(record.message);
    QVERIFY(threads.contains(QStringLiteral("## ZSL Omsi proxy ##")));
    QVERIFY(threads.contains(QStringLiteral("## ZSL OmsiEx Proxy ##")));

    // A session whose events go to the extension proxy's server.
    QString session;
    QObject context;
    connect(&module, qOverload<const QString &, const QString &>(&OmsiProxy::loginResult), &context,
            [&](const QString &, const QString &id) { session = id; }, Qt::DirectConnection);
    ZSL_NO_THROW(module.login(QStringLiteral("Login_1"), QStringLiteral("eng")));
    QVERIFY(emulator_->waitForCallbacks("omsiclient20:loginResult"));
    QVERIFY(!session.isEmpty());
    ZSL_NO_THROW(extension.setClientWebServiceUrl(session));

    QStringList seen;
    QMutex mutex;
    const auto note = [&](const QString &text) {
        QMutexLocker locker(&mutex);
        seen.append(text);
    };
    connect(&extension, &OmsiExProxy::progressReport, &context,
            [&](const QString &id, int code, const QString &name, int progress, int total) {
                note(QStringLiteral("progress %1 %2 %3 %4 %5").arg(id).arg(code).arg(name).arg(progress).arg(total));
            },
            Qt::DirectConnection);
    connect(&extension, &OmsiExProxy::getPhoneModelInfoAsyncResult, &context,
            [&](const QString &id, PhoneModelInformation *information, const QString &salesName) {
                note(QStringLiteral("model %1 %2 %3").arg(id, information ? information->modelName_ : "null", salesName));
            },
            Qt::DirectConnection);
    ZSL_NO_THROW(extension.getPhoneModelInfoAsync(QStringLiteral("USB1"), QStringLiteral("RM-100"), session,
                                                  QStringLiteral("A-1")));
    QVERIFY(emulator_->waitForCallbacks("oee1:GetPhoneModelInfoAsyncResult"));
    {
        QMutexLocker locker(&mutex);
        QCOMPARE(seen, (QStringList{"progress A-1 4 Reading 50 25", "model A-1 RM-100 "}));
    }

    // With nobody connected, a failure event is answered all the same.
    ZSL_NO_THROW(extension.getPhoneModelInfoAsync(QStringLiteral("USB1"), QStringLiteral("RM-100"), session,
                                                  QStringLiteral("A-2")));
    QVERIFY(emulator_->waitForCallbacks("oee1:ActionFailed"));
    for (const QJsonObject &event : emulator_->callbacks()) {
        if (event.value("operation").toString().startsWith(QLatin1String("oee1:")))
            QCOMPARE(event.value("error").toInt(-1), 0);
    }
}

void tst_OmsiProxies::proxiesOffTheLoopbackSendNothing()
{
    // The module's URL is the root service's answer; one elsewhere gets neither the credentials
    // nor the callback URL.
    const QString elsewhere = QStringLiteral("http://192.0.2.1:8080/");
    OmsiProxy module(elsewhere, callback_.get());
    OmsiExProxy extension(elsewhere);
    const int refused = SoapCallException(LoopbackUrl::RefusedStatus).code();
    int moduleCode = 0;
    int extensionCode = 0;
    ZSL_NO_THROW(try {
        module.login(QStringLiteral("Login_1"), QStringLiteral("eng"));
    } catch (const SoapCallException &e) {
        moduleCode = e.code();
    });
    ZSL_NO_THROW(try {
        extension.setUsbPortCount(5, QStringLiteral("S-1"));
    } catch (const SoapCallException &e) {
        extensionCode = e.code();
    });
    QCOMPARE(moduleCode, refused);
    QCOMPARE(extensionCode, refused);
    QCOMPARE(warningsIn(*capture_).filter(QStringLiteral("not plain http on the loopback interface")).size(), 2);
}

void tst_OmsiProxies::unusedCallbacksAreAnsweredWithoutASignal_data()
{
    // The numbers are the case labels of the switch in the test; 7 has no label and takes the
    // default branch. A new row needs a new case, or it would repeat setSettingsResult.
    QTest::addColumn<int>("which");
    QTest::newRow("getAllPhoneModelsResult") << 0;
    QTest::newRow("getUsageInfoResult") << 1;
    QTest::newRow("getRecoveryUpdateInformationResult") << 2;
    QTest::newRow("backUpUserDataResult") << 3;
    QTest::newRow("restoreUserDataResult") << 4;
    QTest::newRow("getSupportedSettingsResult") << 5;
    QTest::newRow("getSettingsResult") << 6;
    QTest::newRow("setSettingsResult") << 7;
}

void tst_OmsiProxies::unusedCallbacksAreAnsweredWithoutASignal()
{
    QFETCH(int, which);
    // No module has to listen at this URL: the test makes no outgoing call and uses the proxy's
    // callback server alone.
    OmsiProxy proxy(QStringLiteral("http://127.0.0.1:9/"), callback_.get());
    QVERIFY(proxy.startServer(0));
    // The trailing underscore is needed because Qt defines `signals` as a macro.
    SignalCounter signals_(proxy);
    // The host's callback object is watched as well, since a callback could reach the host there
    // without any signal of the proxy.
    QSignalSpy progress(callback_.get(), &ZslCallback::updateProgress);
    QSignalSpy questions(callback_.get(), &ZslCallback::userInteractionRequest);

    // Results are sent as null pointers or empty binaries, so the handlers also have to answer
    // when there is no payload.
    const int status = callProxy(proxy, [which](ClientInterfaceSOAPBindingProxy &client) {
        xsd__base64Binary none;
        switch (which) {
        case 0: {
            omsiclient20__getAllPhoneModelsResultResponse r;
            return client.getAllPhoneModelsResult("A", nullptr, r);
        }
        case 1: {
            omsiclient20__getUsageInfoResultResponse r;
            return client.getUsageInfoResult("A", 10, 20, r);
        }
        case 2: {
            omsiclient20__getRecoveryUpdateInformationResultResponse r;
            return client.getRecoveryUpdateInformationResult("A", nullptr, r);
        }
        case 3: {
            omsiclient20__backUpUserDataResultResponse r;
            return client.backUpUserDataResult("A", nullptr, "B-1", r);
        }
        case 4: {
            omsiclient20__restoreUserDataResultResponse r;
            return client.restoreUserDataResult("A", nullptr, r);
        }
        case 5: {
            omsiclient20__getSupportedSettingsResultResponse r;
            return client.getSupportedSettingsResult("A", none, none, r);
        }
        case 6: {
            omsiclient20__getSettingsResultResponse r;
            return client.getSettingsResult("A", none, r);
        }
        default: {
            omsiclient20__setSettingsResultResponse r;
            return client.setSettingsResult("A", r);
        }
        }
    });
    // Checked first, because the zero counts below would also hold if the callback had never
    // reached the proxy.
    QCOMPARE(status, SOAP_OK);
    QCOMPARE(signals_.count(), 0);
    QCOMPARE(progress.size(), 0);
    QCOMPARE(questions.size(), 0);
}

void tst_OmsiProxies::phoneConnectedNeedsItsConnection()
{
    OmsiProxy proxy(QStringLiteral("http://127.0.0.1:9/"), callback_.get());
    QVERIFY(proxy.startServer(0));
    // Needs no mutex: callProxy() returns after the callback has been answered, and the direct
    // slot has finished by then.
    QStringList seen;
    QObject context;
    connect(&proxy, qOverload<const QString &, const QString &, bool, const QString &>(&OmsiProxy::phoneConnected),
            &context,
            [&](const QString &session, const QString &id, bool connected, const QString &description) {
                seen.append(QStringLiteral("%1 %2 %3 %4").arg(session, id).arg(connected).arg(description));
            },
            Qt::DirectConnection);

    omsitypes20__DeviceConnection connection;
    connection.deviceConnectionId = "USB7";
    connection.phoneConnected = true;
    connection.description = "port 7";
    // The first round sends a complete connection, the second none. The cast gives both list
    // elements the same pointer type; a bare nullptr would prevent the deduction.
    for (omsitypes20__DeviceConnection *element : {&connection, static_cast<omsitypes20__DeviceConnection *>(nullptr)}) {
        QCOMPARE(callProxy(proxy,
                           [element](ClientInterfaceSOAPBindingProxy &client) {
                               omsiclient20__phoneConnectedResponse response;
                               return client.phoneConnected("S-7", element, response);
                           }),
                 SOAP_OK);
    }
    // Two callbacks were answered with success but one signal came out: a callback without a
    // connection is accepted and produces none. The 1 is the connected flag.
    QCOMPARE(seen, QStringList{"S-7 USB7 1 port 7"});
    const QStringList messages = capture_->messages();
    QVERIFY(messages.contains(QStringLiteral("_sessionID:S-7 _connection->deviceConnectionId:USB7 "
                                             "_connection->phoneConnected:1 _connection->description:port 7")));
    // contains() compares whole entries, so the longer message above cannot satisfy this. It must
    // come from the second callback, which logs the session and no connection fields.
    QVERIFY(messages.contains(QStringLiteral("_sessionID:S-7")));
}

void tst_OmsiProxies::answerBeforeAnyLoginGoesWithAnEmptySession()
{
    QVERIFY(start(phoneScenario()));
    OmsiProxy proxy(moduleUrl(), callback_.get());
    OmsiUserInteractionResult answer;
    answer.id_ = QStringLiteral("UpdatePhone0101000000_3");
    answer.choiceId_ = 1;
    answer.textResult_ = QStringLiteral("yes");
    ZSL_NO_THROW(proxy.userInteractionResult(answer));
    const QJsonObject sent = emulator_->requests("omsimodule20:userInteractionResult").first();
    QCOMPARE(sent.value("args").toObject(),
             (QJsonObject{{"sessionID", ""}, {"choiceID", 1}, {"textResult", "yes"}, {"actionID", answer.id_}}));
    QVERIFY(sent.value("unknownSession").toBool());
}

void tst_OmsiProxies::answerThatCannotBeSentReachesTheHost()
{
    QVERIFY(start(phoneScenario(R"({"omsimodule20:userInteractionResult": {"fault": {"code": "Client"}}})")));
    OmsiProxy proxy(moduleUrl(), callback_.get());
    // This completes the path of an answer: sendUserInteractionResult() emits the signal, the
    // proxy sends the request, and the planned fault comes back as exceptionSignal. Direct
    // connections run all of it inside that one call, so `reported` can be read right after it.
    connect(callback_.get(), &ZslCallback::userInteractionResult, &proxy, &OmsiProxy::userInteractionResult,
            Qt::DirectConnection);
    QList<QList<QPair<int, QString>>> reported;
    // The exception is reduced to its pairs while the reference is valid, and plain lists can be
    // compared.
    connect(callback_.get(), &ZslCallback::exceptionSignal, this,
            [&](const ZsuException &e) { reported.append(pairsOf(e)); }, Qt::DirectConnection);
    OmsiUserInteractionResult answer;
    answer.id_ = QStringLiteral("UpdatePhone0101000000_4");
    bool thrown = false;
    try {
        callback_->sendUserInteractionResult(answer);
    } catch (...) {
        thrown = true;
    }
    // Not at the caller, who may be inside a callback of the library: once, as an exception signal.
    QVERIFY(!thrown);
    // Comparing the full list also checks the count: one report, with the pairs of a client fault
    // and nothing added.
    QCOMPARE(reported, (QList<QList<QPair<int, QString>>>{pairsOf(SoapCallException(SOAP_CLI_FAULT))}));
    QCOMPARE(warningsIn(*capture_).filter(QStringLiteral("### Exception caught! ###")).size(), 1);
}

void tst_OmsiProxies::hostSlotThatThrowsDoesNotReachTheServiceLayer()
{
    QVERIFY(start(phoneScenario(R"({"omsimodule20:login": {"announcePhones": true}})")));
    OmsiProxy proxy(moduleUrl(), callback_.get());
    QVERIFY(proxy.startServer(0));
    QObject context;
    connect(&proxy, qOverload<const QString &, const QString &>(&OmsiProxy::loginResult), &context,
            [](const QString &, const QString &) { throw std::runtime_error("a receiver's own failure"); },
            Qt::DirectConnection);
    ZSL_NO_THROW(proxy.login(QStringLiteral("Login_1"), QStringLiteral("eng")));
    // The failing receiver's callback is answered with success, and the server serves on.
    QVERIFY(emulator_->waitForCallbacks("omsiclient20:phoneConnected", 3));
    for (const QJsonObject &callback : emulator_->callbacks())
        QCOMPARE(callback.value("error").toInt(-1), 0);
    QVERIFY(QTest::qWaitFor(
        [&] { return !warningsIn(*capture_).filter(QStringLiteral("a receiver's own failure")).isEmpty(); }, 5000));
}

QTEST_GUILESS_MAIN(tst_OmsiProxies)
#include "tst_omsiproxies.moc"
