// The emulated service layer's directory services, its guard of the credentials and its life:
// the root service and the port manager answer what the handler asks of them, every service
// refuses wrong credentials, a scenario is checked when it is loaded, and starting, stopping and
// broken connections end cleanly.
#include <QtTest>

#include "Scenario/EmulatorScenario.h"
#include "ServiceLayerEmulator.h"
#include "TestClient.h"
#include "Transport/EmulatorSoapSetup.h"
#include "ZslServiceNames.h"

#include "soapModuleInterfaceSOAPBindingProxy.h"
#include "soapZerloServiceLayerDownloadManager1Proxy.h"
#include "soapZerloServiceLayerOmsiEx1Proxy.h"
#include "soapZerloServiceLayerPortManager1Proxy.h"
#include "soapZerloServiceLayerRoot1Proxy.h"

#include <QTemporaryDir>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Root = TestClient<ZerloServiceLayerRoot1Proxy>;
using PortManager = TestClient<ZerloServiceLayerPortManager1Proxy>;
using DownloadManager = TestClient<ZerloServiceLayerDownloadManager1Proxy>;
using OmsiModule = TestClient<ModuleInterfaceSOAPBindingProxy>;
using OmsiExtension = TestClient<ZerloServiceLayerOmsiEx1Proxy>;

namespace {

// The service names are C strings, while serviceUrl and the data columns take QString; the Latin-1
// conversion maps each byte to one character, so an ASCII URI comes through unchanged.
QString name(const char *uri)
{
    return QString::fromLatin1(uri);
}

// Whether a socket can be bound on 127.0.0.1:port the way the handler binds its servers.
bool bindable(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // SO_REUSEADDR must be set before the bind. Without it, connections of an earlier server that
    // linger in TIME_WAIT could make a port look taken although nobody listens on it.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The cast keeps only the low 16 bits, so the caller has to check the range first. Port 0
    // would let the kernel pick any port and so report true without testing anything.
    address.sin_port = htons(static_cast<uint16_t>(port));
    // Only the bind is tried, with no listen, and the socket is closed straight afterwards, so the
    // probe does not keep the port it has tested.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Returns a connected descriptor that the caller must close, or -1. The connect blocks until the
// peer accepts or refuses.
int connectTo(const char *address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &target.sin_addr);
    target.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0) {
        ::close(fd);
        // The descriptor is closed by now, so a caller that gets -1 has nothing left to release.
        return -1;
    }
    return fd;
}

// What a client's receive hook (installed by AtAnswer) runs as the first bytes of an answer
// arrive, before the client has read any further.
std::function<void()> atFirstBytes;
size_t (*originalRecv)(struct soap *, char *, size_t) = nullptr;

size_t receiveAndLook(struct soap *ctx, char *buffer, size_t length)
{
    const size_t received = originalRecv(ctx, buffer, length);
    if (received > 0 && atFirstBytes)
        std::exchange(atFirstBytes, nullptr)();
    return received;
}

// Runs `look` on the first bytes of every answer `client` receives from now on.
void lookAtEachAnswer(struct soap &client)
{
    originalRecv = client.frecv;
    client.frecv = &receiveAndLook;
}

} // namespace

class tst_EmulatorServices : public QObject
{
    Q_OBJECT
private slots:
    void rootAndPortManagerHandOutEachServiceByItsNamespace_data();
    void rootAndPortManagerHandOutEachServiceByItsNamespace();
    void scenarioReplacesHandedOutUrlsAndAnswersPaths();
    void portsAreLeasedFreeAndOnlyOnce();
    void portsComeFromTheScenarioRange();
    void scenarioAnswersGetPortAndFreePort();
    void getAllServicesListsTheServices();
    void everyServiceRefusesWrongCredentials_data();
    void everyServiceRefusesWrongCredentials();
    void scenarioCredentialsReplaceTheDefaults();
    void scriptedFaultAnswersInsteadOfTheStatus();
    void callbacksGoToTheLoopbackUrlAsGiven_data();
    void callbacksGoToTheLoopbackUrlAsGiven();
    void defaultFailuresCarryTheServiceLayerNumber_data();
    void defaultFailuresCarryTheServiceLayerNumber();
    void brokenScenariosAreRefusedWithTheirPlace_data();
    void brokenScenariosAreRefusedWithTheirPlace();
    void missingScenarioFileIsNamed();
    void recordFileIsReadUpToItsLastWholeLine_data();
    void recordFileIsReadUpToItsLastWholeLine();
    void recordIsWrittenBeforeTheAnswerGoesOut_data();
    void recordIsWrittenBeforeTheAnswerGoesOut();
    void recordThatChangesOnceWrittenIsReadBackChangedInItsPlace();
    void listensOnlyOn127001();
    void secondStartFails();
    void stopCutsACallBeingServed();
    void clientDisconnectingMidCallLeavesTheEmulatorServing();
};

// Four of the refused rows also come from ZslServiceNames: being a known name is not enough, the
// emulator must actually serve it.
void tst_EmulatorServices::rootAndPortManagerHandOutEachServiceByItsNamespace_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<bool>("served");
    QTest::newRow("root") << name(ZslServiceNames::Root) << true;
    QTest::newRow("port manager") << name(ZslServiceNames::PortManager) << true;
    QTest::newRow("download manager") << name(ZslServiceNames::DownloadManager) << true;
    QTest::newRow("OMSI module") << name(ZslServiceNames::OmsiModule) << true;
    QTest::newRow("OMSI extension") << name(ZslServiceNames::OmsiExtension) << true;
    QTest::newRow("download-manager events are the handler's") << name(ZslServiceNames::DownloadManagerEvents) << false;
    QTest::newRow("OMSI client is the handler's") << name(ZslServiceNames::OmsiClient) << false;
    QTest::newRow("common types are no service") << name(ZslServiceNames::CommonTypes) << false;
    QTest::newRow("OMSI types are no service") << name(ZslServiceNames::OmsiTypes) << false;
    QTest::newRow("another host") << QStringLiteral("http://elsewhere.example/servicelayer/root1/") << false;
    // The null QString is sent as an empty string. The later comparison with the recorded argument
    // still holds, because QString treats null and empty as equal.
    QTest::newRow("empty") << QString() << false;
}

void tst_EmulatorServices::rootAndPortManagerHandOutEachServiceByItsNamespace()
{
    QFETCH(QString, uri);
    QFETCH(bool, served);
    ServiceLayerEmulator emulator;
    QString error;
    // The condition is evaluated before the message, so error already holds the reason when start
    // fails.
    QVERIFY2(emulator.start(&error), qPrintable(error));

    Root root(emulator.rootUrl());
    // A starting value that is no URL: in a served row the comparison below can only succeed if
    // the reply has written the string.
    std::string url = "unchanged";
    const int rc = root.GetService(uri.toStdString(), url);
    std::string viaPortManager = "unchanged";
    // The port manager's address is taken from the emulator itself and not from the root's answer,
    // so a wrong answer of the root cannot disturb this half of the test.
    PortManager portManager(emulator.serviceUrl(name(ZslServiceNames::PortManager)));
    const int rcPortManager = portManager.GetService(uri.toStdString(), viaPortManager);
    if (served) {
        QCOMPARE(rc, SOAP_OK);
        // The expected URL comes from the emulator because its port differs from run to run; the
        // fixed part, scheme and address, is checked separately below.
        QCOMPARE(QString::fromStdString(url), emulator.serviceUrl(uri));
        QVERIFY(QString::fromStdString(url).startsWith(QLatin1String("http://127.0.0.1:")));
        QCOMPARE(rcPortManager, SOAP_OK);
        QCOMPARE(viaPortManager, url);
    } else {
        // SOAP_CLI_FAULT means that a SOAP fault blaming the request came back. A lost connection
        // would give a different code, so this also shows that the service did answer.
        QCOMPARE(rc, SOAP_CLI_FAULT);
        QVERIFY(root.faultString().contains(QLatin1String("Unknown interface")));
        QCOMPARE(rcPortManager, SOAP_CLI_FAULT);
    }
    // The OMSI extension is reached at the OMSI module's URL.
    QCOMPARE(emulator.serviceUrl(name(ZslServiceNames::OmsiExtension)), emulator.serviceUrl(name(ZslServiceNames::OmsiModule)));

    // Records are looked up by service prefix and operation. Two GetService calls were made, but
    // the port manager's has another prefix, so exactly one is found here.
    const QList<QJsonObject> requests = emulator.requests(QStringLiteral("root1:GetService"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().value("args").toObject().value("InterfaceName").toString(), uri);
    // A name that is not served is still recorded as authorized: the credentials were right, only
    // the argument was refused.
    QCOMPARE(requests.first().value("authorized").toBool(), true);
}

void tst_EmulatorServices::scenarioReplacesHandedOutUrlsAndAnswersPaths()
{
    ServiceLayerEmulator emulator;
    QString error;
    // The JSON is split around the constant so that the key is exactly the name the client asks
    // for. The "calls" list scripts the operation by call number: the first entry is empty and
    // changes nothing, the second replaces the text of the answer.
    const QByteArray scenario = R"({
        "serviceUrls": {")" + QByteArray(ZslServiceNames::DownloadManager) + R"(": "not a URL"},
        "paths": {"AppData": "/var/lib/zerlo"},
        "operations": {"root1:GetService": {"calls": [{}, {"text": "http://127.0.0.1:9/"}]}}
    })";
    QVERIFY2(emulator.setScenario(scenario, &error), qPrintable(error));
    QVERIFY2(emulator.start(&error), qPrintable(error));
    Root root(emulator.rootUrl());
    std::string url;
    // Call 1 meets the empty entry, so the replacement from "serviceUrls" applies. It is handed
    // out as written, without a check that it is a URL, which lets a scenario confront a client
    // with a bad one.
    QCOMPARE(root.GetService(ZslServiceNames::DownloadManager, url), SOAP_OK);
    QCOMPARE(url, std::string("not a URL"));
    // Call 2 takes the scripted text. Calls are counted for the operation and not for each name
    // asked for, since call 1 asked for the download manager.
    QCOMPARE(root.GetService(ZslServiceNames::PortManager, url), SOAP_OK);
    QCOMPARE(url, std::string("http://127.0.0.1:9/"));
    // Call 3 lies beyond the two entries, so the port manager's real URL is back.
    QCOMPARE(root.GetService(ZslServiceNames::PortManager, url), SOAP_OK);
    QCOMPARE(QString::fromStdString(url), emulator.serviceUrl(name(ZslServiceNames::PortManager)));

    std::string path;
    QCOMPARE(root.GetPath("AppData", path), SOAP_OK);
    QCOMPARE(path, std::string("/var/lib/zerlo"));
    // A path that the scenario does not list is answered with a fault, not with an empty string.
    QCOMPARE(root.GetPath("Nothing", path), SOAP_CLI_FAULT);
}

void tst_EmulatorServices::portsAreLeasedFreeAndOnlyOnce()
{
    ServiceLayerEmulator emulator;
    QString error;
    QVERIFY2(emulator.start(&error), qPrintable(error));
    PortManager ports(emulator.serviceUrl(name(ZslServiceNames::PortManager)));
    // A set drops duplicates, so it holds three entries at the end only if the three leased ports
    // were all different.
    QSet<int> leased;
    for (int i = 0; i < 3; ++i) {
        int port = 0;
        QCOMPARE(ports.GetPort(port), SOAP_OK);
        // The range is checked before bindable, which would cut a larger number to 16 bits and
        // would accept 0.
        QVERIFY(port > 0 && port <= 65535);
        QVERIFY2(bindable(port), "a leased port must be free");
        leased.insert(port);
    }
    QCOMPARE(leased.size(), 3);

    // The set has no defined order; which of the leased ports is used does not matter here.
    const int port = *leased.begin();
    // Starts at 1, which none of the checks expect, so a 0 must have come from the reply.
    int result = 1;
    QCOMPARE(ports.FreePort(port, result), SOAP_OK);
    QCOMPARE(result, 0);
    // Freeing a port twice is not a SOAP fault: the call itself succeeds and the refusal is in the
    // result. The same holds for the refused registrations below.
    QCOMPARE(ports.FreePort(port, result), SOAP_OK);
    QCOMPARE(result, -1); // no longer leased

    // The port was freed above, so it can be registered by number. That makes it leased again,
    // which is why the same call is refused the second time.
    QCOMPARE(ports.RegisterPort(port, result), SOAP_OK);
    QCOMPARE(result, 0);
    QCOMPARE(ports.RegisterPort(port, result), SOAP_OK);
    QCOMPARE(result, -1); // leased already
    // The root service's port was never leased through the port manager, yet it is refused,
    // because the emulator's own server occupies it.
    QCOMPARE(ports.RegisterPort(emulator.rootPort(), result), SOAP_OK);
    QCOMPARE(result, -1); // in use
    // To a bind, 0 means any free port; as a port to register it names none and is refused.
    QCOMPARE(ports.RegisterPort(0, result), SOAP_OK);
    QCOMPARE(result, -1);
}

void tst_EmulatorServices::portsComeFromTheScenarioRange()
{
    // A range of one port that is free now.
    int candidate = 0;
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads this as the size of the buffer and overwrites it with the size of the
        // address, so it has to be set beforehand.
        socklen_t length = sizeof address;
        // sin_port is still 0 from the initialisation, so the kernel picks a free port.
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        QCOMPARE(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
        // The port arrives in network byte order. The socket is closed right after this, so that
        // the candidate is free again when the emulator leases it.
        candidate = ntohs(address.sin_port);
        ::close(fd);
    }
    ServiceLayerEmulator emulator;
    QString error;
    // arg replaces both %1 markers with the same number, so a candidate of 40000 gives [40000,
    // 40000]. The range includes both of its ends, which is why this one holds a single port.
    QVERIFY2(emulator.setScenario(QStringLiteral(R"({"portRange": [%1, %1]})").arg(candidate).toUtf8(), &error), qPrintable(error));
    QVERIFY2(emulator.start(&error), qPrintable(error));
    PortManager ports(emulator.serviceUrl(name(ZslServiceNames::PortManager)));
    int port = 0;
    QCOMPARE(ports.GetPort(port), SOAP_OK);
    QCOMPARE(port, candidate);
    // A range with nothing left is reported as port -1 in a successful reply, not as a fault, so a
    // client has to look at the value.
    QCOMPARE(ports.GetPort(port), SOAP_OK);
    QCOMPARE(port, -1); // the range is used up
    int result = 1;
    // Freeing returns the port to the range, and the next GetPort can lease it again.
    QCOMPARE(ports.FreePort(candidate, result), SOAP_OK);
    QCOMPARE(result, 0);
    QCOMPARE(ports.GetPort(port), SOAP_OK);
    QCOMPARE(port, candidate);
}

void tst_EmulatorServices::scenarioAnswersGetPortAndFreePort()
{
    ServiceLayerEmulator emulator;
    QString error;
    // GetPort is given a plain list with one entry per call, a shorter form of {"calls": [...]}.
    // FreePort is given a single object instead of a list.
    QVERIFY2(emulator.setScenario(R"({"operations": {
                 "prt1:GetPort": [{"result": 0}, {"result": -1}, {"result": 70000}],
                 "prt1:FreePort": {"result": -3}}})",
                                  &error),
             qPrintable(error));
    QVERIFY2(emulator.start(&error), qPrintable(error));
    PortManager ports(emulator.serviceUrl(name(ZslServiceNames::PortManager)));
    QList<int> answers;
    for (int i = 0; i < 4; ++i) {
        int port = 12345;
        QCOMPARE(ports.GetPort(port), SOAP_OK);
        answers.append(port);
    }
    // Scripted results are passed on unchecked: 70000 is no possible port number and still reaches
    // the client.
    QCOMPARE(answers.mid(0, 3), QList<int>({0, -1, 70000}));
    QVERIFY(answers.at(3) > 0 && answers.at(3) <= 65535); // then leasing goes on as usual
    int result = 0;
    // The port really was leased by the fourth call, so the usual result would be 0; the scripted
    // -3 takes precedence.
    QCOMPARE(ports.FreePort(answers.at(3), result), SOAP_OK);
    QCOMPARE(result, -3);
}

void tst_EmulatorServices::getAllServicesListsTheServices()
{
    ServiceLayerEmulator emulator;
    QString error;
    QVERIFY2(emulator.start(&error), qPrintable(error));
    PortManager ports(emulator.serviceUrl(name(ZslServiceNames::PortManager)));
    prt1__GetAllServicesResponse all;
    // An empty name asks for all services, whereas a namespace narrows the list to the matching
    // one.
    QCOMPARE(ports.GetAllServices("", all), SOAP_OK);
    // ServerURLs is a pointer and can be missing from a reply, so it is checked before the loop
    // reads its size.
    QVERIFY(all.ServerURLs);
    QStringList urls;
    for (int i = 0; i < all.ServerURLs->__size; ++i)
        urls.append(QString::fromStdString(all.ServerURLs->__ptr[i]));
    // Four URLs stand for five services: the OMSI extension shares the OMSI module's URL, and that
    // URL must not be listed twice.
    QStringList expected = {emulator.rootUrl(), emulator.serviceUrl(name(ZslServiceNames::PortManager)),
                            emulator.serviceUrl(name(ZslServiceNames::DownloadManager)),
                            emulator.serviceUrl(name(ZslServiceNames::OmsiModule))};
    // Both lists are sorted, so the order of the reply does not matter, while a missing, extra or
    // repeated URL still fails the comparison.
    expected.sort();
    urls.sort();
    QCOMPARE(urls, expected);

    prt1__GetAllServicesResponse one;
    QCOMPARE(ports.GetAllServices(ZslServiceNames::DownloadManager, one), SOAP_OK);
    QVERIFY(one.ServerURLs);
    QCOMPARE(one.ServerURLs->__size, 1);
    QCOMPARE(QString::fromStdString(one.ServerURLs->__ptr[0]), emulator.serviceUrl(name(ZslServiceNames::DownloadManager)));

    prt1__GetAllServicesResponse none;
    QCOMPARE(ports.GetAllServices("urn:nothing", none), SOAP_OK);
    // An unknown name gives an empty list and no fault. An empty list may arrive as a missing
    // array or as one of size 0, and both are accepted.
    QVERIFY(!none.ServerURLs || none.ServerURLs->__size == 0);
}

void tst_EmulatorServices::everyServiceRefusesWrongCredentials_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    // These are the prefixes that also begin the operation names in the records. The test treats
    // any value it does not compare by name as oex1, so a service added here needs its own branch
    // there.
    const QStringList services = {"root1", "prt1", "dwn1", "omsimodule20", "oex1"};
    for (const QString &service : services) {
        // The wrong password goes with the right user, and the next row does the reverse, so a
        // check that looked at only one of the two would be caught.
        QTest::addRow("%s, wrong password", qPrintable(service)) << service << QByteArray(DefaultUser) << QByteArray("Brimwell_Fodex_Quarnig_Tzyl0");
        QTest::addRow("%s, wrong user", qPrintable(service)) << service << QByteArray("Ganvel_Tropik_Wumse_Haldyr") << QByteArray(DefaultPassword);
        QTest::addRow("%s, none", qPrintable(service)) << service << QByteArray() << QByteArray();
        // The correct password is the beginning of this one, so a comparison that stops at the
        // expected length would let it through.
        QTest::addRow("%s, password with a suffix", qPrintable(service)) << service << QByteArray(DefaultUser) << QByteArray(DefaultPassword) + "x";
    }
}

void tst_EmulatorServices::everyServiceRefusesWrongCredentials()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    ServiceLayerEmulator emulator;
    QString error;
    QVERIFY2(emulator.start(&error), qPrintable(error));
    // constData never returns null, not even for an empty array, so the row without credentials
    // has to be turned into null pointers here. The pointers stay valid because user and password
    // live until the end of the function.
    const char *u = user.isEmpty() ? nullptr : user.constData();
    const char *p = password.isEmpty() ? nullptr : password.constData();

    int rc = SOAP_OK;
    QString fault;
    QString operation;
    // Each branch makes one call through the service's own proxy type. The fault text is copied
    // inside the branch because the client is destroyed at its end.
    if (service == QLatin1String("root1")) {
        Root client(emulator.rootUrl(), u, p);
        std::string url;
        rc = client.GetService(ZslServiceNames::PortManager, url);
        fault = client.faultString();
        operation = QStringLiteral("root1:GetService");
    } else if (service == QLatin1String("prt1")) {
        PortManager client(emulator.serviceUrl(name(ZslServiceNames::PortManager)), u, p);
        int port = 0;
        rc = client.GetPort(port);
        fault = client.faultString();
        operation = QStringLiteral("prt1:GetPort");
    } else if (service == QLatin1String("dwn1")) {
        DownloadManager client(emulator.serviceUrl(name(ZslServiceNames::DownloadManager)), u, p);
        int result = 0;
        rc = client.GetUserGroups("http://localhost:1/x/", 0, result);
        fault = client.faultString();
        operation = QStringLiteral("dwn1:GetUserGroups");
    } else if (service == QLatin1String("omsimodule20")) {
        OmsiModule client(emulator.serviceUrl(name(ZslServiceNames::OmsiModule)), u, p);
        omsimodule20__logoutResponse response;
        rc = client.logout("s", "a", response);
        fault = client.faultString();
        operation = QStringLiteral("omsimodule20:logout");
    } else {
        // This client uses the same URL as the OMSI module's, so the branch shows that the check
        // also covers the second service behind that address.
        OmsiExtension client(emulator.serviceUrl(name(ZslServiceNames::OmsiExtension)), u, p);
        int seconds = 0;
        rc = client.GetModuleResponseTimeout(seconds);
        fault = client.faultString();
        operation = QStringLiteral("oex1:GetModuleResponseTimeout");
    }
    QCOMPARE(rc, SOAP_CLI_FAULT);
    // The text is the same for every row, so the answer does not tell whether the user or the
    // password was wrong.
    QCOMPARE(fault, QStringLiteral("Not authorized"));
    const QList<QJsonObject> requests = emulator.requests(operation);
    // A refused call is still recorded, once and marked as not authorized, so a test can see that
    // the client tried.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().value("authorized").toBool(), false);
    // Neither the credentials sent nor the ones expected are in the record.
    for (const QJsonObject &record : emulator.records()) {
        // The whole record is turned into text, so a credential would be found under any key and
        // at any depth.
        const QByteArray text = QJsonDocument(record).toJson();
        QVERIFY(!text.contains(DefaultPassword));
        QVERIFY(!text.contains(DefaultUser));
        // Every text contains the empty string, so without the first condition the row without
        // credentials would always fail.
        QVERIFY(password.isEmpty() || !text.contains(password));
    }
}

void tst_EmulatorServices::scenarioCredentialsReplaceTheDefaults()
{
    ServiceLayerEmulator emulator;
    QString error;
    QVERIFY2(emulator.setScenario(R"({"credentials": {"user": "other", "password": "s\u00e9cret"}})", &error), qPrintable(error));
    QVERIFY2(emulator.start(&error), qPrintable(error));
    std::string url;
    // The scenario's credentials replace the built-in ones and are not accepted alongside them, so
    // the default client must now be refused.
    Root defaults(emulator.rootUrl());
    QCOMPARE(defaults.GetService(ZslServiceNames::PortManager, url), SOAP_CLI_FAULT);
    // C3 A9 is the UTF-8 form of U+00E9, so the password is expected on the wire as UTF-8. The
    // literal is split because the following c is a hexadecimal digit and would otherwise be read
    // as part of the \xa9 escape.
    Root configured(emulator.rootUrl(), "other", "s\xc3\xa9" "cret");
    QCOMPARE(configured.GetService(ZslServiceNames::PortManager, url), SOAP_OK);
}

void tst_EmulatorServices::scriptedFaultAnswersInsteadOfTheStatus()
{
    ServiceLayerEmulator emulator;
    QString error;
    // One entry per call: the usual answer, a server fault with its text, and a client fault that
    // leaves its text out.
    QVERIFY2(emulator.setScenario(R"({"operations": {"root1:GetService": {"calls": [
                 {}, {"fault": {"code": "Server", "string": "Root service broken"}}, {"fault": {"code": "Client"}}]}}})",
                                  &error),
             qPrintable(error));
    QVERIFY2(emulator.start(&error), qPrintable(error));
    Root root(emulator.rootUrl());
    std::string url;
    QCOMPARE(root.GetService(ZslServiceNames::PortManager, url), SOAP_OK);
    // The scripted code decides what the client sees: "Server" arrives as SOAP_SVR_FAULT, and
    // "Client" as SOAP_CLI_FAULT in the next call.
    QCOMPARE(root.GetService(ZslServiceNames::PortManager, url), SOAP_SVR_FAULT);
    QCOMPARE(root.faultString(), QStringLiteral("Root service broken"));
    QCOMPARE(root.GetService(ZslServiceNames::PortManager, url), SOAP_CLI_FAULT);
    // Call 4 lies beyond the three entries, so a scripted fault does not outlast its own call.
    QCOMPARE(root.GetService(ZslServiceNames::PortManager, url), SOAP_OK);
    const QList<QJsonObject> requests = emulator.requests(QStringLiteral("root1:GetService"));
    QCOMPARE(requests.size(), 4);
    QCOMPARE(requests.at(1).value("fault").toString(), QStringLiteral("Root service broken"));
    // The list index starts at 0 but the recorded call number at 1, so index 3 is call 4. Calls
    // answered with a fault are counted too.
    QCOMPARE(requests.at(3).value("call").toInt(), 4);
}

void tst_EmulatorServices::callbacksGoToTheLoopbackUrlAsGiven_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("endpoint"); // empty: not called

    QTest::newRow("as given") << "http://127.0.0.1:4711/cb/x?y" << "http://127.0.0.1:4711/cb/x?y";
    QTest::newRow("localhost becomes 127.0.0.1") << "http://localhost:4711/cb" << "http://127.0.0.1:4711/cb";
    // Scheme and host are recognised whatever their case, and the result has the scheme in lower
    // case.
    QTest::newRow("localhost in capitals") << "HTTP://LOCALHOST:4711/" << "http://127.0.0.1:4711/";
    QTest::newRow("IPv6 loopback") << "http://[::1]:4711/" << "http://[::1]:4711/";
    QTest::newRow("another loopback address") << "http://127.0.0.2:4711/" << "http://127.0.0.2:4711/";
    // A URL without a port is passed on without one; no default port is written into it.
    QTest::newRow("no port") << "http://127.0.0.1/cb" << "http://127.0.0.1/cb";
    // The handler's own check decides; its whole table is the handler's loopback URL test.
    QTest::newRow("another host") << "http://192.0.2.1:4711/" << "";
    QTest::newRow("loopback as user information") << "http://127.0.0.1:80@192.0.2.1/" << "";
    // CR LF ends a header line in HTTP, so such a URL could add a header of its own to the
    // request. It is refused as a whole, not shortened.
    QTest::newRow("line feed in the path") << "http://127.0.0.1:4711/cb\r\nX: y" << "";
    QTest::newRow("https") << "https://127.0.0.1:4711/" << "";
    QTest::newRow("empty") << "" << "";
}

void tst_EmulatorServices::callbacksGoToTheLoopbackUrlAsGiven()
{
    QFETCH(QString, url);
    QFETCH(QString, endpoint);
    // callbackEndpoint is static and works on the text alone, so no emulator is needed. An empty
    // result means that the callback must not be sent.
    QCOMPARE(EmulatorSoapSetup::callbackEndpoint(url), endpoint);
}

void tst_EmulatorServices::defaultFailuresCarryTheServiceLayerNumber_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QString>("which");
    QTest::addColumn<int>("code");
    // Steps are counted from 0: there is a single progress step, and the question follows it.
    // Without that step the plan itself would be refused.
    const QByteArray interaction = R"({"progress": [{"activityCode": 1}], "userInteraction": {"afterStep": 0}})";
    QTest::newRow("wrong user answer") << "omsimodule20:updatePhone" << interaction << "onMismatch" << 21028;
    QTest::newRow("no user answer") << "omsimodule20:updatePhone" << interaction << "onTimeout" << 21200;
    // An empty plan is enough, because the failure for a cancelled download is filled in without
    // being asked for.
    QTest::newRow("cancelled download") << "dwn1:Download" << QByteArray("{}") << "cancelFailure" << 21107;
    QTest::newRow("cancelled variant download") << "dwn1:DownloadVariantPackage" << QByteArray("{}") << "cancelFailure"
                                                << 21107;
}

void tst_EmulatorServices::defaultFailuresCarryTheServiceLayerNumber()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, plan);
    QFETCH(QString, which);
    QFETCH(int, code);
    EmulatorScenario scenario;
    QString error;
    // The pieces form one object; for the cancelled download this is {"operations":
    // {"dwn1:Download": {}}}. The scenario is parsed directly, without starting any service.
    QVERIFY2(scenario.parse(R"({"operations": {")" + operation.toUtf8() + R"(": )" + plan + "}}", &error),
             qPrintable(error));
    // The second argument is the call's index, so 0 asks for the behaviour of the first call.
    const EmulatorScenario::Behaviour behaviour = scenario.behaviour(operation, 0);
    EmulatorScenario::Failure failure;
    if (which == QLatin1String("cancelFailure")) {
        failure = behaviour.cancelFailure;
    } else {
        // userInteraction is filled only if the plan has a question, so it must be tested before
        // it is dereferenced.
        QVERIFY(behaviour.userInteraction);
        failure = which == QLatin1String("onMismatch") ? behaviour.userInteraction->onMismatch
                                                       : behaviour.userInteraction->onTimeout;
    }
    // The handler reads the number in parentheses as the failure's code.
    QCOMPARE(failure.code, code);
    // For code 21107 the description has to begin with "(21107)". The line below also asks for
    // some text after it, so the bare number would not pass.
    QVERIFY2(failure.description.startsWith(QStringLiteral("(%1)").arg(code)), qPrintable(failure.description));
    QVERIFY(failure.description.size() > QStringLiteral("(%1)").arg(code).size());
}

// The second column is a part of the expected message, not all of it. Most rows include the path
// to the faulty value, such as scenario.phones[0].connectionId, where list positions count from 0.
void tst_EmulatorServices::brokenScenariosAreRefusedWithTheirPlace_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    QTest::newRow("not JSON") << QByteArray("{\"phones\": [") << "not valid JSON";
    QTest::newRow("not an object") << QByteArray("[1, 2]") << "scenario: expected an object";
    QTest::newRow("unknown key") << QByteArray(R"({"phone": []})") << "unknown key \"phone\"";
    QTest::newRow("phone without connection id") << QByteArray(R"({"phones": [{"imei": "1"}]})") << "scenario.phones[0].connectionId: expected a string";
    // The second phone is the one reported, hence index 1: the first use of a connection id is
    // valid, and the repetition is the mistake.
    QTest::newRow("connection id twice")
        << QByteArray(R"({"phones": [{"connectionId": "A"}, {"connectionId": "A"}]})") << "scenario.phones[1].connectionId";
    QTest::newRow("number for a flag") << QByteArray(R"({"phones": [{"connectionId": "A", "connected": 1}]})")
                                       << "scenario.phones[0].connected: expected true or false";
    QTest::newRow("fraction for a number") << QByteArray(R"({"versionCheck": {"installPacketId": 1.5}})")
                                           << "scenario.versionCheck.installPacketId: expected a whole number";
    // A JSON number is held as a double, which represents every whole number exactly only up to
    // 2^53 = 9007199254740992. 1e16 is above that and could be rounded unnoticed, so it is
    // refused.
    QTest::newRow("size beyond what JSON holds exactly")
        << QByteArray(R"({"versionCheck": {"installPacketSize": 1e16}})")
        << "scenario.versionCheck.installPacketSize: expected a whole number from -9007199254740992 to 9007199254740992";
    QTest::newRow("stray of an unknown kind")
        << QByteArray(R"({"operations": {"dwn1:Download": {"strays": [{"event": "ProgressReport"}]}}})")
        << "scenario.operations.dwn1:Download.strays[0].event: expected one of";
    QTest::newRow("failure of a stray that is no failure")
        << QByteArray(R"({"operations": {"dwn1:Logout": {"strays": [{"event": "LogoutResult", "fail": {}}]}}})")
        << "scenario.operations.dwn1:Logout.strays[0].fail: only an \"ActionFailed\" reports a failure";
    // Even an empty list is refused: the key itself is unknown to an operation that sends no
    // events.
    QTest::newRow("strays of a request without events")
        << QByteArray(R"({"operations": {"dwn1:CancelDownload": {"strays": []}}})") << "unknown key \"strays\"";
    QTest::newRow("unknown operation") << QByteArray(R"({"operations": {"login": {}}})") << "scenario.operations.login: no such operation";
    QTest::newRow("key the operation does not read")
        << QByteArray(R"({"operations": {"root1:GetService": {"progress": []}}})")
        << "scenario.operations.root1:GetService: unknown key \"progress\"";
    // The operation is written as a plain list, but the message names the place as calls[1], as if
    // the long form had been used.
    QTest::newRow("bad call entry")
        << QByteArray(R"({"operations": {"omsimodule20:getPhoneInfo": [{}, {"fail": {"code": "x"}}]}})")
        << "scenario.operations.omsimodule20:getPhoneInfo.calls[1].fail.code";
    QTest::newRow("bad fault code")
        << QByteArray(R"({"operations": {"prt1:GetPort": {"fault": {"code": "Receiver"}}}})") << "expected \"Server\" or \"Client\"";
    QTest::newRow("negative delay") << QByteArray(R"({"operations": {"omsimodule20:login": {"delayMs": -1}}})") << "delayMs";
    QTest::newRow("both forms of user data")
        << QByteArray(R"({"phones": [{"connectionId": "A", "userDataKept": true, "preservesUserData": 1}]})")
        << "either \"userDataKept\" or \"preservesUserData\"";
    // The upper end, index 1, is reported, because 1000 is smaller than the 2000 before it.
    QTest::newRow("port range upside down") << QByteArray(R"({"portRange": [2000, 1000]})") << "scenario.portRange[1]";
    // Step 0 exists, so afterStep is valid on its own. What is refused is asking for both moments
    // at once, and the message names beforeAnswer.
    QTest::newRow("question before the answer after a step")
        << QByteArray(R"({"operations": {"omsimodule20:updatePhone": {"progress": [{}], "userInteraction": {"afterStep": 0, "beforeAnswer": true}}}})")
        << "scenario.operations.omsimodule20:updatePhone.userInteraction.beforeAnswer";
    QTest::newRow("lost-session failure for a login")
        << QByteArray(R"({"operations": {"omsimodule20:login": {"unknownSession": {}}}})") << "unknown key \"unknownSession\"";
    // With one progress step, 0 is the only valid index, so 1 is just past the end.
    QTest::newRow("question after a step that never comes")
        << QByteArray(R"({"operations": {"omsimodule20:updatePhone": {"progress": [{}], "userInteraction": {"afterStep": 1}}}})")
        << "scenario.operations.omsimodule20:updatePhone.userInteraction.afterStep: there is no progress step 1";
    QTest::newRow("death after a step that never comes")
        << QByteArray(R"({"operations": {"dwn1:DownloadVariantPackage": {"progress": [{}], "die": {"afterStep": 1}}}})")
        << "scenario.operations.dwn1:DownloadVariantPackage.die.afterStep: there is no progress step 1";
    QTest::newRow("death in a request without callbacks")
        << QByteArray(R"({"operations": {"prt1:GetPort": {"die": {}}}})") << "unknown key \"die\"";
    QTest::newRow("update stray of an unknown kind")
        << QByteArray(R"({"operations": {"omsimodule20:updatePhone": {"strays": [{"callback": "loginResult"}]}}})")
        << "scenario.operations.omsimodule20:updatePhone.strays[0].callback: expected one of";
    QTest::newRow("update stray that reports a failure it is not")
        << QByteArray(R"({"operations": {"omsimodule20:updatePhone": {"strays": [{"callback": "progressReport", "fail": {}}]}}})")
        << "scenario.operations.omsimodule20:updatePhone.strays[0].fail: only an \"actionFailed\" reports a failure";
    QTest::newRow("hang that is no flag")
        << QByteArray(R"({"operations": {"root1:GetService": {"hang": 1}}})") << "scenario.operations.root1:GetService.hang: expected true or false";
    QTest::newRow("unknown cancel reaction") << QByteArray(R"({"operations": {"dwn1:Download": {"onCancel": "ignore"}}})")
                                             << "onCancel: expected \"fail\", \"result\" or \"none\"";
}

void tst_EmulatorServices::brokenScenariosAreRefusedWithTheirPlace()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    ServiceLayerEmulator emulator;
    QString error;
    QVERIFY(!emulator.setScenario(json, &error));
    // Only a part is compared, so the parser's wording around it may change without breaking the
    // test.
    QVERIFY2(error.contains(message), qPrintable(error));
    // The built-in scenario stays in force.
    QCOMPARE(emulator.scenario().user(), QString::fromLatin1(DefaultUser));
}

void tst_EmulatorServices::recordFileIsReadUpToItsLastWholeLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("records");
    // The line ends are ordinary literals between the raw ones, because inside a raw string \n
    // would be a backslash and an n.
    const QByteArray two = R"({"seq": 1, "kind": "request"})" "\n" R"({"seq": 2, "kind": "callback"})" "\n";
    QTest::newRow("whole lines") << two << true << 2;
    // A running host process is writing the last one: it is read next time.
    QTest::newRow("a last line being written") << two + R"({"seq": 3, "ki)" << true << 2;
    // This broken line has its line end, so it is not one still being written but a damaged
    // record. The whole file is refused, and the two good lines after it are not returned either.
    QTest::newRow("a broken line before the last") << QByteArray(R"({"seq": 1, "ki)" "\n") + two << false << 0;
}

void tst_EmulatorServices::recordFileIsReadUpToItsLastWholeLine()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, readable);
    QFETCH(int, records);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("record.jsonl")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing writes out the buffered content; until then the reader could find the file empty or
    // incomplete.
    file.close();
    QList<QJsonObject> read;
    QString error;
    QCOMPARE(ServiceLayerEmulator::readRecordFile(file.fileName(), &read, &error), readable);
    // After a failure the list has to be empty, so a caller never works with part of a damaged
    // file.
    QCOMPARE(read.size(), records);
    QCOMPARE(error.isEmpty(), readable);
}

void tst_EmulatorServices::recordIsWrittenBeforeTheAnswerGoesOut_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("operation"); // of the request record; "" for a connection's event
    QTest::addColumn<QString>("field");     // a field the whole record has

    // An answer longer than the sockets hold is still going out when its first bytes arrive.
    const QByteArray longText(4 * 1024 * 1024, 'x');
    QTest::newRow("a long answer") << "GetService"
                                   << QByteArray(R"({"operations": {"root1:GetService": {"text": ")" + longText + R"("}}})")
                                   << 3 << "root1:GetService" << "call";
    QTest::newRow("a long fault")
        << "GetService"
        << QByteArray(R"({"operations": {"root1:GetService": {"fault": {"code": "Server", "string": ")" + longText + R"("}}}})")
        << 3 << "root1:GetService" << "fault";
    // Short answers, many in a row: each would race its record.
    QTest::newRow("answers in a row") << "GetService" << QByteArray() << 200 << "root1:GetService" << "call";
    QTest::newRow("refusals of wrong credentials") << "GetService with a wrong password" << QByteArray() << 200
                                                   << "root1:GetService" << "fault";
    QTest::newRow("operations not emulated") << "CompareVersions" << QByteArray() << 200 << "dwn1:CompareVersions"
                                             << "fault";
    QTest::newRow("the extension at the module's URL") << "GetModuleResponseTimeout" << QByteArray() << 200
                                                       << "oex1:GetModuleResponseTimeout" << "call";
    QTest::newRow("requests no service there takes") << "GetPath at the port manager" << QByteArray() << 200 << ""
                                                     << "error";
}

void tst_EmulatorServices::recordIsWrittenBeforeTheAnswerGoesOut()
{
    QFETCH(QString, call);
    QFETCH(QByteArray, scenario);
    QFETCH(int, times);
    QFETCH(QString, operation);
    QFETCH(QString, field);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("record.jsonl"));
    ServiceLayerEmulator emulator;
    QString error;
    QVERIFY2(scenario.isEmpty() || emulator.setScenario(scenario, &error), qPrintable(error));
    QVERIFY2(emulator.setRecordFile(file, &error), qPrintable(error));
    QVERIFY2(emulator.start(&error), qPrintable(error));

    // The records of the calls, and whether the last is whole, as read from the file and from
    // memory.
    const auto ofTheCalls = [&operation](const QList<QJsonObject> &all) {
        QList<QJsonObject> mine;
        for (const QJsonObject &record : all) {
            if (operation.isEmpty() ? record.value("kind").toString() == QLatin1String("event")
                                    : record.value("operation").toString() == operation)
                mine.append(record);
        }
        return mine;
    };
    Root root(emulator.rootUrl());
    Root wrongUser(emulator.rootUrl(), DefaultUser, "wrong");
    DownloadManager downloads(emulator.serviceUrl(name(ZslServiceNames::DownloadManager)));
    OmsiExtension extension(emulator.serviceUrl(name(ZslServiceNames::OmsiExtension)));
    Root atThePortManager(emulator.serviceUrl(name(ZslServiceNames::PortManager)));
    for (struct soap *client : std::initializer_list<struct soap *>{&root, &wrongUser, &downloads, &extension, &atThePortManager})
        lookAtEachAnswer(*client);

    for (int i = 1; i <= times; ++i) {
        QList<QJsonObject> inFile;
        QList<QJsonObject> inMemory;
        atFirstBytes = [&] {
            ServiceLayerEmulator::readRecordFile(file, &inFile);
            inFile = ofTheCalls(inFile);
            inMemory = ofTheCalls(emulator.records());
        };
        std::string text;
        int number = 0;
        if (call == QLatin1String("GetService"))
            root.GetService(ZslServiceNames::PortManager, text);
        else if (call == QLatin1String("GetService with a wrong password"))
            wrongUser.GetService(ZslServiceNames::PortManager, text);
        else if (call == QLatin1String("CompareVersions"))
            downloads.CompareVersions("1.0", "2.0", number);
        else if (call == QLatin1String("GetModuleResponseTimeout"))
            extension.GetModuleResponseTimeout(number);
        else
            atThePortManager.GetPath("Logs", text);
        QVERIFY2(!atFirstBytes, "no answer came");
        QVERIFY2(inFile.size() == i && inFile.last().contains(field),
                 qPrintable(QStringLiteral("call %1: %2 records in the file as the answer came").arg(i).arg(inFile.size())));
        QVERIFY2(inMemory.size() == i && inMemory.last().contains(field),
                 qPrintable(QStringLiteral("call %1: %2 records in memory as the answer came").arg(i).arg(inMemory.size())));
    }
}

void tst_EmulatorServices::recordThatChangesOnceWrittenIsReadBackChangedInItsPlace()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("record.jsonl"));
    ServiceLayerEmulator emulator;
    QString error;
    QVERIFY2(emulator.setScenario(R"({"operations": {"root1:GetService": {"hang": true}}, "paths": {"Logs": "/logs"}})", &error),
             qPrintable(error));
    QVERIFY2(emulator.setRecordFile(file, &error), qPrintable(error));
    QVERIFY2(emulator.start(&error), qPrintable(error));
    // The request hangs and is written so; its client gives up on it, and a later request follows.
    Root hanging(emulator.rootUrl());
    hanging.recv_timeout = 1; // seconds
    std::string text;
    QVERIFY(hanging.GetService(ZslServiceNames::PortManager, text) != SOAP_OK);
    hanging.destroy();
    Root root(emulator.rootUrl());
    QCOMPARE(root.GetPath("Logs", text), SOAP_OK);

    QList<QJsonObject> records;
    const auto abandoned = [&] {
        return ServiceLayerEmulator::readRecordFile(file, &records, &error) && !records.isEmpty()
               && records.first().value("abandoned").toBool();
    };
    QTRY_VERIFY_WITH_TIMEOUT(abandoned(), 10000);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).value("operation").toString(), QStringLiteral("root1:GetService"));
    QVERIFY(records.at(0).value("hung").toBool());
    QCOMPARE(records.at(1).value("operation").toString(), QStringLiteral("root1:GetPath"));
    QCOMPARE(records, emulator.records());
}

void tst_EmulatorServices::missingScenarioFileIsNamed()
{
    QTemporaryDir dir;
    // The directory exists but the file is never created, so opening it is what fails.
    const QString path = dir.filePath(QStringLiteral("absent.json"));
    ServiceLayerEmulator emulator;
    QString error;
    QVERIFY(!emulator.setScenarioFile(path, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
}

void tst_EmulatorServices::listensOnlyOn127001()
{
    ServiceLayerEmulator emulator;
    QString error;
    QVERIFY2(emulator.start(&error), qPrintable(error));
    const QStringList urls = {emulator.rootUrl(), emulator.serviceUrl(name(ZslServiceNames::PortManager)),
                              emulator.serviceUrl(name(ZslServiceNames::DownloadManager)),
                              emulator.serviceUrl(name(ZslServiceNames::OmsiModule))};
    for (const QString &url : urls) {
        const int port = QUrl(url).port();
        const int fd = connectTo("127.0.0.1", port);
        QVERIFY(fd >= 0);
        ::close(fd);
        // Another loopback address of the same machine: a socket bound to all addresses would
        // accept here.
        QCOMPARE(connectTo("127.0.0.2", port), -1);
    }
}

void tst_EmulatorServices::secondStartFails()
{
    ServiceLayerEmulator emulator;
    QString error;
    QVERIFY2(emulator.start(&error), qPrintable(error));
    const int port = emulator.rootPort();
    // The failed second start must not disturb the running services, which is why the root port is
    // compared afterwards.
    QVERIFY(!emulator.start(&error));
    QVERIFY2(error.contains(QLatin1String("already been started")), qPrintable(error));
    QCOMPARE(emulator.rootPort(), port);
    emulator.stop();
    // Stopping again must do nothing, so that code which stops explicitly may be followed by
    // another stop.
    emulator.stop();
    QVERIFY(!emulator.isRunning());
    // A stopped emulator cannot be started again either: one object serves for one run, and a
    // second run needs a new one.
    QVERIFY(!emulator.start(&error));
}

void tst_EmulatorServices::stopCutsACallBeingServed()
{
    ServiceLayerEmulator emulator;
    QString error;
    QVERIFY2(emulator.setScenario(R"({"operations": {"root1:GetService": {"replyDelayMs": 600000}}})", &error), qPrintable(error));
    QVERIFY2(emulator.start(&error), qPrintable(error));
    int rc = SOAP_OK;
    // The call blocks until it is answered or cut, so it needs a thread of its own while this one
    // stops the emulator. It writes to rc by reference, so rc must not be read before the join.
    std::thread caller([&] {
        Root root(emulator.rootUrl());
        std::string url;
        rc = root.GetService(ZslServiceNames::PortManager, url);
    });
    // Without this wait, stop could run before the client has connected, and no call would be cut
    // at all.
    QVERIFY(QTest::qWaitFor([&] { return emulator.openConnections() > 0; }, 20000));
    emulator.stop(); // returns although the call waits ten minutes for its answer
    caller.join();
    // No particular error code is asked for; what matters is that the cut call does not look like
    // a success.
    QVERIFY(rc != SOAP_OK);
    QCOMPARE(emulator.openConnections(), 0);
}

void tst_EmulatorServices::clientDisconnectingMidCallLeavesTheEmulatorServing()
{
    ServiceLayerEmulator emulator;
    QString error;
    QVERIFY2(emulator.start(&error), qPrintable(error));
    const int fd = connectTo("127.0.0.1", emulator.rootPort());
    QVERIFY(fd >= 0);
    // The header announces 500 bytes, but only the 18 of "<SOAP-ENV:Envelope" follow. The server
    // is therefore still waiting for 482 bytes when the connection is closed.
    const QByteArray partial = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 500\r\n\r\n<SOAP-ENV:Envelope";
    QCOMPARE(::write(fd, partial.constData(), size_t(partial.size())), ssize_t(partial.size()));
    ::close(fd);
    // The record of kind "event" shows that the emulator has noticed the broken connection. Only
    // then does the next call prove that it goes on serving afterwards.
    QVERIFY(QTest::qWaitFor([&] {
        for (const QJsonObject &record : emulator.records()) {
            if (record.value("kind").toString() == QLatin1String("event"))
                return true;
        }
        return false;
    }, 20000));

    Root root(emulator.rootUrl());
    std::string url;
    QCOMPARE(root.GetService(ZslServiceNames::PortManager, url), SOAP_OK);
    // The count is polled because a connection may be closed a moment after its reply has arrived.
    // It has to reach 0 while the emulator is still running, so the broken connection is not left
    // behind either.
    QVERIFY(QTest::qWaitFor([&] { return emulator.openConnections() == 0; }, 20000));
}

// The guiless main creates a QCoreApplication, so the tests run without a display and still have
// the event processing that qWaitFor uses. The moc file has to be included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_EmulatorServices)
#include "tst_emulator_services.moc"
