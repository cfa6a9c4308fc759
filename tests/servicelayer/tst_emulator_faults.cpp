// The faults a scenario can set off in the emulator, as a misbehaving service layer shows them:
// the service layer dies in the middle of a request's course (it stops listening, cuts every
// connection and sends nothing more), a request is taken and never answered, and an update's
// course brings stray callbacks of other kinds and other action ids before its own.
#include <QtTest>

#include "RecordingDownloadEventsServer.h"
#include "RecordingOmsiClientServer.h"
#include "Served.h"
#include "ServiceLayerEmulator.h"
#include "TestClient.h"
#include "ZslServiceNames.h"

#include "soapModuleInterfaceSOAPBindingProxy.h"
#include "soapZerloServiceLayerDownloadManager1Proxy.h"

#include <atomic>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using OmsiModule = TestClient<ModuleInterfaceSOAPBindingProxy>;
using DownloadManager = TestClient<ZerloServiceLayerDownloadManager1Proxy>;

namespace {

// A member of a JSON object without the braces around it, which scenario() adds. The update
// requests below name the same connection, IMEI and firmware id.
const QByteArray Phone = R"("phones": [
    {"connectionId": "USB1", "connected": true, "imei": "350000000000001", "model": "RM-100",
     "offered": [{"id": "fw-11", "version": "11.0"}]}])";

// Joins the phone and the given operations into one object: {"phones": [...], "operations": ...}.
// The argument must be a complete JSON object itself.
QByteArray scenario(const QByteArray &operations)
{
    return "{" + Phone + R"(, "operations": )" + operations + "}";
}

// Whether 127.0.0.1:port refuses a connection (rather than accept it).
bool refuses(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    // A connect that fails for another reason does not count as refused, nor does a socket that
    // could not be created. errno is read before close(), which might change it.
    const bool refused = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

// QUrl gives -1 where the URL names no port.
int portOf(const QString &url)
{
    return QUrl(url).port();
}

// Keeps the order of arrival and any repeats, so that a comparison covers sequence and count at
// once.
QStringList operationsOf(const CallRecorder &server)
{
    QStringList operations;
    for (const CallRecorder::Call &call : server.calls())
        operations.append(call.operation);
    return operations;
}

} // namespace

// Sets off faults by scenario and checks them from both ends: what the client and the recording
// servers see, and what the emulator notes in its own records. A test passes its scenario to
// start(), logs in at one of the two services to get a session, and then sends the request that
// the scenario spoils. Faults take effect asynchronously, so the tests poll the records or wait
// for callbacks before they compare. Recorders and emulator are built anew for each test and data
// row.
class tst_EmulatorFaults : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void serviceLayerDiesWhereTheScenarioSays_data();
    void serviceLayerDiesWhereTheScenarioSays();
    void requestThatHangsIsNeverAnswered_data();
    void requestThatHangsIsNeverAnswered();
    void updateStraysComeBeforeItsOwnCallbacks();

private:
    bool start(const QByteArray &json);
    QString omsiLogin();
    QString downloadLogin();
    QString url(const char *namespaceUri) const { return emulator_->serviceUrl(QString::fromLatin1(namespaceUri)); }

    // The servers outlive the emulator, which must not cut off a callback by their going away.
    std::unique_ptr<Served<RecordingOmsiClientServer>> omsiClient_;
    std::unique_ptr<Served<RecordingDownloadEventsServer>> downloadEvents_;
    // Declared last, so that it is destroyed first even if cleanup() has not run.
    std::unique_ptr<ServiceLayerEmulator> emulator_;
};

void tst_EmulatorFaults::init()
{
    omsiClient_ = std::make_unique<Served<RecordingOmsiClientServer>>();
    downloadEvents_ = std::make_unique<Served<RecordingDownloadEventsServer>>();
    // Constructed but not yet started, since start() has to load the scenario first.
    emulator_ = std::make_unique<ServiceLayerEmulator>();
    QVERIFY(omsiClient_->loop.isListening());
    QVERIFY(downloadEvents_->loop.isListening());
}

void tst_EmulatorFaults::cleanup()
{
    // The reverse of the order in init(): the emulator goes while both callback servers still
    // listen.
    emulator_.reset();
    downloadEvents_.reset();
    omsiClient_.reset();
}

// Loads the scenario before starting, and does not start if it is rejected. The reason is printed
// here because the caller's QVERIFY shows no more than that start() returned false.
bool tst_EmulatorFaults::start(const QByteArray &json)
{
    QString error;
    if (!emulator_->setScenario(json, &error) || !emulator_->start(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    return true;
}

// The session id comes with the loginResult callback, sent to the URL in the session parameters,
// and not with the answer to the call. An empty string means that the call failed or the callback
// did not come.
QString tst_EmulatorFaults::omsiLogin()
{
    OmsiModule module(url(ZslServiceNames::OmsiModule));
    omsitypes20__SessionParameters parameters;
    parameters.clientWebServiceURL = omsiClient_->callbackUrl().toStdString();
    omsimodule20__loginResponse response;
    if (module.login("", "", &parameters, "Login_1", response) != SOAP_OK || !omsiClient_->waitFor(QStringLiteral("loginResult")))
        return QString();
    return omsiClient_->calls(QStringLiteral("loginResult")).last().args.value("sessionID").toString();
}

// The same for the download manager, which also returns a Result that must be 0. Its event spells
// the argument SessionID, where the other service has sessionID.
QString tst_EmulatorFaults::downloadLogin()
{
    DownloadManager manager(url(ZslServiceNames::DownloadManager));
    int result = 42;
    if (manager.Login2(2100, "", "", downloadEvents_->callbackUrl().toStdString(), "https://zol.example/",
                       "https://dorva.example/", 0, result)
            != SOAP_OK
        || result != 0 || !downloadEvents_->waitFor(QStringLiteral("Login2Result")))
        return QString();
    return downloadEvents_->calls(QStringLiteral("Login2Result")).last().args.value("SessionID").toString();
}

void tst_EmulatorFaults::serviceLayerDiesWhereTheScenarioSays_data()
{
    QTest::addColumn<QByteArray>("operations");
    QTest::addColumn<QString>("request");       // "listing", "update" or "download"
    QTest::addColumn<QStringList>("delivered"); // the callbacks of the request before the death

    QTest::newRow("during a listing") << QByteArray(R"({"omsimodule20:getAllConnections": {"die": {}}})")
                                      << QStringLiteral("listing") << QStringList();
    // Steps are counted from 0, so a death after step 1 lets the reports of 10 and 50 out and
    // holds back 90: two of the three.
    QTest::newRow("during an update, after some progress")
        << QByteArray(R"({"omsimodule20:updatePhone": {"progress": [{"totalActionProgress": 10}, {"totalActionProgress": 50},
                                                                     {"totalActionProgress": 90}],
                                                        "die": {"afterStep": 1}}})")
        << QStringLiteral("update") << QStringList{"progressReport", "progressReport"};
    // Here the death comes after step 0, so one of two reports gets out.
    QTest::newRow("during a download, after some progress")
        << QByteArray(R"({"dwn1:DownloadVariantPackage": {"progress": [{"downloadedSize": 10}, {"downloadedSize": 20}],
                                                          "die": {"afterStep": 0}}})")
        << QStringLiteral("download") << QStringList{"ProgressReport"};
}

void tst_EmulatorFaults::serviceLayerDiesWhereTheScenarioSays()
{
    QFETCH(QByteArray, operations);
    QFETCH(QString, request);
    QFETCH(QStringList, delivered);
    QVERIFY(start(scenario(operations)));

    // Set to the recorder that receives the callbacks of the chosen request, so the checks at the
    // end serve both services.
    CallRecorder *server = nullptr;
    if (request == QLatin1String("download")) {
        const QString session = downloadLogin();
        QVERIFY(!session.isEmpty());
        DownloadManager manager(url(ZslServiceNames::DownloadManager));
        int result = 42;
        // The request is still answered properly; the death falls into the course that follows the
        // answer.
        QCOMPARE(manager.DownloadVariantPackage(session.toStdString(), "RM-100", "", "/tmp/vpls/", 0, result), SOAP_OK);
        server = downloadEvents_.get();
    } else {
        const QString session = omsiLogin();
        QVERIFY(!session.isEmpty());
        OmsiModule module(url(ZslServiceNames::OmsiModule));
        if (request == QLatin1String("listing")) {
            omsimodule20__getAllConnectionsResponse response;
            QCOMPARE(module.getAllConnections(session.toStdString(), "GetAllConnections_1", response), SOAP_OK);
        } else {
            omsitypes20__PhoneIdentifier phone;
            phone.IMEINumber = "350000000000001";
            omsimodule20__updatePhoneResponse response;
            QCOMPARE(module.updatePhone(session.toStdString(), "USB1", &phone, "UpdatePhone_1", "RM-100", false, 2, false,
                                        "fw-11", "", response),
                     SOAP_OK);
        }
        server = omsiClient_.get();
    }
    // The emulator notes its own death as a record of kind "event", which tells a death on purpose
    // from a mere silence.
    const auto died = [&] {
        for (const QJsonObject &record : emulator_->records()) {
            if (record.value("kind").toString() == QLatin1String("event") && record.value("event").toString() == QLatin1String("died"))
                return true;
        }
        return false;
    };
    // Polled, because the calls above return before the course has reached its end.
    QTRY_VERIFY_WITH_TIMEOUT(died(), 20000);

    // Every port refuses, as for a killed process.
    for (const char *service : {ZslServiceNames::Root, ZslServiceNames::PortManager, ZslServiceNames::DownloadManager,
                                ZslServiceNames::OmsiModule})
        QTRY_VERIFY2_WITH_TIMEOUT(refuses(portOf(url(service))), service, 5000);
    // The callbacks before the death, and none of the rest.
    QStringList received = operationsOf(*server);
    // The login helper waited for this callback before the request was sent, so it is the first in
    // the list.
    received.removeFirst(); // the login's result
    QCOMPARE(received, delivered);
    emulator_->stop();
    // Counted again after the stop, which must not send what the death held back. The 1 is the
    // login's result: for the update, 2 reports and the login make 3.
    QCOMPARE(operationsOf(*server).size(), delivered.size() + 1);
}

void tst_EmulatorFaults::requestThatHangsIsNeverAnswered_data()
{
    QTest::addColumn<bool>("clientGivesUp"); // else the service layer stops while it hangs
    QTest::newRow("until the client gives up") << true;
    QTest::newRow("until the service layer stops") << false;
}

void tst_EmulatorFaults::requestThatHangsIsNeverAnswered()
{
    QFETCH(bool, clientGivesUp);
    QVERIFY(start(scenario(R"({"omsimodule20:getAllConnections": {"hang": true}})")));
    const QString session = omsiLogin();
    QVERIFY(!session.isEmpty());

    // Written by the calling thread and read by the test's thread, hence atomic. done is set after
    // rc, so whoever sees done can rely on rc.
    std::atomic<int> rc{SOAP_OK};
    std::atomic<bool> done{false};
    // The call blocks for as long as the request hangs, so it needs a thread of its own. It uses
    // the locals by reference and is joined before they go out of scope.
    std::thread caller([&] {
        OmsiModule module(url(ZslServiceNames::OmsiModule));
        // With 1 second the client gives up by itself. With 60 it outlasts the 20 seconds allowed
        // below, so that in the second row only the stop can end the call in time.
        module.recv_timeout = clientGivesUp ? 1 : 60; // seconds
        omsimodule20__getAllConnectionsResponse response;
        rc = module.getAllConnections(session.toStdString(), "GetAllConnections_1", response);
        done = true;
    });
    QVERIFY(emulator_->waitForRequests(QStringLiteral("omsimodule20:getAllConnections")));
    if (!clientGivesUp) {
        // The request is recorded before it is marked as hung. Waiting for the mark makes sure
        // that the stop meets a hanging request and not one just arriving.
        QTRY_VERIFY_WITH_TIMEOUT(emulator_->requests(QStringLiteral("omsimodule20:getAllConnections")).first().contains("hung"), 5000);
        emulator_->stop();
    }
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 20000);
    caller.join();
    QVERIFY(rc != SOAP_OK);
    // A request counts as abandoned when the client left it. In the second row the service layer
    // ended it, so the mark must be missing.
    QTRY_VERIFY_WITH_TIMEOUT(emulator_->requests(QStringLiteral("omsimodule20:getAllConnections")).first().contains("abandoned")
                                 == clientGivesUp,
                             5000);
    const QJsonObject record = emulator_->requests(QStringLiteral("omsimodule20:getAllConnections")).first();
    QVERIFY(record.value("hung").toBool());
    // The hang must not have ended in a fault either, as that would be an answer.
    QVERIFY(!record.contains("fault"));
    emulator_->stop();
    // Besides the answer, the listing's callback must be missing too, even after the emulator has
    // stopped.
    QCOMPARE(omsiClient_->calls(QStringLiteral("getAllConnectionsResult")).size(), 0);
}

void tst_EmulatorFaults::updateStraysComeBeforeItsOwnCallbacks()
{
    // Three strays name action ids of their own and the fourth names none. One of them is an
    // updatePhoneResult, the same kind as the update's own ending.
    QVERIFY(start(scenario(R"({"omsimodule20:updatePhone": {
        "strays": [{"callback": "actionFailed", "actionId": "UpdatePhone_0", "fail": {"code": 21001, "description": "(21001)old"}},
                   {"callback": "updatePhoneResult", "actionId": "Foreign_9"},
                   {"callback": "getPhoneInfoResult", "actionId": "GetPhoneInfo_0"},
                   {"callback": "progressReport"}],
        "progress": [{"totalActionProgress": 50}]}})")));
    const QString session = omsiLogin();
    QVERIFY(!session.isEmpty());
    OmsiModule module(url(ZslServiceNames::OmsiModule));
    omsitypes20__PhoneIdentifier phone;
    phone.IMEINumber = "350000000000001";
    omsimodule20__updatePhoneResponse response;
    QCOMPARE(module.updatePhone(session.toStdString(), "USB1", &phone, "UpdatePhone_1", "RM-100", false, 2, false, "fw-11", "",
                                response),
             SOAP_OK);
    // The stray result is the first of the two, so waiting for one would not show that the update
    // has finished.
    QVERIFY(omsiClient_->waitFor(QStringLiteral("updatePhoneResult"), 2));

    QStringList order;
    QStringList ids;
    for (const CallRecorder::Call &call : omsiClient_->calls()) {
        // The login's callback comes before the update and is no part of its course.
        if (call.operation == QLatin1String("loginResult"))
            continue;
        order.append(call.operation);
        ids.append(call.args.value("actionID").toString());
    }
    // The two progress reports look alike here: the first is the stray, the second the update's
    // own step.
    QCOMPARE(order, QStringList({"actionFailed", "updatePhoneResult", "getPhoneInfoResult", "progressReport", "progressReport",
                                 "updatePhoneResult"}));
    // A stray carries the request's own action id unless it names another.
    QCOMPARE(ids, QStringList({"UpdatePhone_0", "Foreign_9", "GetPhoneInfo_0", "UpdatePhone_1", "UpdatePhone_1", "UpdatePhone_1"}));
    // The stray failure brings the text from its own plan, although the update itself succeeds.
    QCOMPARE(omsiClient_->calls(QStringLiteral("actionFailed")).first().args.value("description").toString(),
             QStringLiteral("(21001)old"));
}

// Runs on a QCoreApplication, whose event loop the polling checks keep going while they wait.
QTEST_GUILESS_MAIN(tst_EmulatorFaults)
#include "tst_emulator_faults.moc"
