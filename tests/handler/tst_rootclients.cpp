// The clients of the root service and the port manager, against test servers made from the same
// service description: every lookup and lease with the credentials on every call, each failure
// text, a port of 0 or below refused, and a service URL that is not plain http on the loopback
// interface refused before the credentials could go there.
#include <QtTest>

#include "ForeignFailure.h"
#include "LogCapture.h"
#include "LoopbackPort.h"
#include "NoThrow.h"
#include "PortManagerProxy.h"
#include "RecordingPortManagerServer.h"
#include "RecordingRootServer.h"
#include "RootProxy.h"
#include "ServiceLayerCredentials.h"
#include "Served.h"
#include "ServiceLayerEmulator.h"
#include "ZslServiceNames.h"

#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include <stdexcept>

namespace {

// The credentials of the installation that init() writes into the registry.
const char DefaultUserId[] = ZSL_STANDIN_USER_ID;
const char DefaultPassword[] = ZSL_STANDIN_PASSWORD;

// The port manager's answers unless a test says otherwise: a lease of this port, a free that
// succeeds.
constexpr int LeasedPort = 50123;

void answerAsPortManager(CallRecorder &server, int port = LeasedPort, int freeResult = 0)
{
    server.setAnswer(QStringLiteral("GetPort"), port);
    server.setAnswer(QStringLiteral("FreePort"), freeResult);
}

// Each call a test server received, as its operation and arguments: "FreePort 50123".
QStringList received(const CallRecorder &server)
{
    QStringList calls;
    for (const CallRecorder::Call &call : server.calls())
        calls.append((QStringList(call.operation) + call.arguments).join(QLatin1Char(' ')));
    return calls;
}

QStringList users(const CallRecorder &server)
{
    QStringList result;
    for (const CallRecorder::Call &call : server.calls())
        result.append(call.user);
    return result;
}

QStringList passwords(const CallRecorder &server)
{
    QStringList result;
    for (const CallRecorder::Call &call : server.calls())
        result.append(call.password);
    return result;
}

enum Lookup { PortManager, DownloadManager, OmsiModule };

QString lookUp(RootProxy &proxy, int lookup)
{
    switch (lookup) {
    case PortManager:
        return proxy.getIPPortManager();
    case DownloadManager:
        return proxy.getDownloadManager();
    default:
        return proxy.getOmsiModule20();
    }
}

// The text a client threw, or a null string when it returned.
template <typename Call>
QString thrownText(Call call)
{
    try {
        call();
    } catch (const QString &text) {
        return text;
    }
    return QString();
}

QStringList warnings(const LogCapture &capture)
{
    QStringList texts;
    for (const LogRecord &record : capture.records(LogRecord::Message))
        if (record.level == 2)
            texts.append(record.message);
    return texts;
}

} // namespace

class tst_RootClients : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lookupGivesTheServiceUrl_data();
    void lookupGivesTheServiceUrl();
    void lookupFailureThrowsItsText_data();
    void lookupFailureThrowsItsText();
    void serviceUrlOffTheLoopbackIsRefused_data();
    void serviceUrlOffTheLoopbackIsRefused();
    void rootEndpointIsTheRootPortOnTheLoopback();
    void unusableRootPortIsRefusedBeforeAnyCall_data();
    void unusableRootPortIsRefusedBeforeAnyCall();
    void credentialsComeFromTheSettings_data();
    void credentialsComeFromTheSettings();

    void getPortGivesALeasedPort_data();
    void getPortGivesALeasedPort();
    void getPortFailureThrowsItsText_data();
    void getPortFailureThrowsItsText();
    void freePortLogsOneOutcome_data();
    void freePortLogsOneOutcome();

    void foreignFailureKeepsItsText();
    void clientsWorkWithTheServiceLayerStandIn();

private:
    std::unique_ptr<QTemporaryDir> registryFolder_;
};

void tst_RootClients::init()
{
    // The registry as an installation configures it, unless a test writes its own.
    registryFolder_ = std::make_unique<QTemporaryDir>();
    QFile registry(registryFolder_->filePath(QStringLiteral("registry.ini")));
    QVERIFY(registry.open(QIODevice::WriteOnly));
    registry.write("[" + QByteArray(ServiceLayerCredentials::RegistryKey) + "]\nUserId=" + DefaultUserId
                   + "\nPassword=" + DefaultPassword + "\n");
    registry.close();
    qputenv("ZSL_REGISTRY_FILE", registry.fileName().toLocal8Bit());
    qunsetenv(ServiceLayerCredentials::UserIdVariable);
    qunsetenv(ServiceLayerCredentials::PasswordVariable);
}

void tst_RootClients::cleanup()
{
    qputenv("ZSL_REGISTRY_FILE", "/nonexistent/zsl-registry.ini");
    qunsetenv(ServiceLayerCredentials::UserIdVariable);
    qunsetenv(ServiceLayerCredentials::PasswordVariable);
    registryFolder_.reset();
}

void tst_RootClients::lookupGivesTheServiceUrl_data()
{
    QTest::addColumn<int>("lookup");
    QTest::addColumn<QString>("serviceName");
    QTest::addColumn<QString>("url");
    QTest::newRow("port manager") << int(PortManager) << ZslServiceNames::PortManager << "http://127.0.0.1:5001/";
    QTest::newRow("download manager") << int(DownloadManager) << ZslServiceNames::DownloadManager
                                      << "http://localhost:5002/dwn";
    QTest::newRow("OMSI module") << int(OmsiModule) << ZslServiceNames::OmsiModule << "http://[::1]:5003/";
}

void tst_RootClients::lookupGivesTheServiceUrl()
{
    QFETCH(int, lookup);
    QFETCH(QString, serviceName);
    QFETCH(QString, url);

    Served<RecordingRootServer> server;
    server.setAnswer(QStringLiteral("GetService"), url);
    RootProxy proxy(server.loop.port());
    ZSL_NO_THROW(QCOMPARE(lookUp(proxy, lookup), url));
    ZSL_NO_THROW(QCOMPARE(lookUp(proxy, lookup), url)); // the credentials go with every call, not just the first
    QCOMPARE(received(server), QStringList({"GetService " + serviceName, "GetService " + serviceName}));
    QCOMPARE(users(server), QStringList({DefaultUserId, DefaultUserId}));
    QCOMPARE(passwords(server), QStringList({DefaultPassword, DefaultPassword}));
}

void tst_RootClients::lookupFailureThrowsItsText_data()
{
    QTest::addColumn<int>("lookup");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<QString>("text");
    const char *const labels[] = {"IP_PORT_MANAGER_1", "DOWNLOAD_MANAGER_1", "ZSL_NAMESPACE_OMSI_MODULE_20"};
    for (int lookup : {PortManager, DownloadManager, OmsiModule}) {
        const QString failure = QStringLiteral("Failed when trying to get %1 (code: %2)").arg(QLatin1String(labels[lookup]));
        QTest::addRow("%s fault", labels[lookup]) << lookup << true << failure.arg(SOAP_SVR_FAULT);
        QTest::addRow("%s unreachable", labels[lookup]) << lookup << false << failure.arg(SOAP_TCP_ERROR);
    }
}

void tst_RootClients::lookupFailureThrowsItsText()
{
    QFETCH(int, lookup);
    QFETCH(bool, serverUp);
    QFETCH(QString, text);

    std::optional<Served<RecordingRootServer>> server;
    std::optional<RefusingLoopbackPort> refusing;
    int port = 0;
    if (serverUp) {
        server.emplace();
        server->setFault(QStringLiteral("no such service"));
        port = server->loop.port();
    } else {
        refusing.emplace();
        port = refusing->port();
    }
    RootProxy proxy(port);
    QCOMPARE(thrownText([&] { lookUp(proxy, lookup); }), text);
}

void tst_RootClients::serviceUrlOffTheLoopbackIsRefused_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown"); // in the refusal's log line, where it is not the URL as given
    QTest::newRow("address") << "http://127.0.0.1:5000/" << true << "";
    QTest::newRow("other loopback address") << "http://127.45.0.9:5000/x/y" << true << "";
    QTest::newRow("localhost") << "http://localhost:5000/" << true << "";
    QTest::newRow("IPv6 loopback") << "http://[::1]:5000/" << true << "";
    QTest::newRow("no port") << "http://127.0.0.1/" << true << "";
    QTest::newRow("scheme in capitals") << "HTTP://LOCALHOST:5000/" << true << "";
    QTest::newRow("no path") << "http://127.0.0.1:5000" << true << "";
    QTest::newRow("another machine") << "http://192.168.1.20:5000/" << false << "";
    QTest::newRow("a name") << "http://service.example:5000/" << false << "";
    QTest::newRow("loopback as a name's start") << "http://127.0.0.1.service.example:5000/" << false << "";
    QTest::newRow("localhost as a name's start") << "http://localhost.service.example/" << false << "";
    QTest::newRow("user part") << "http://127.0.0.1@service.example:5000/" << false << "http://service.example:5000/";
    QTest::newRow("https") << "https://127.0.0.1:5000/" << false << "";
    QTest::newRow("another scheme") << "ftp://127.0.0.1:5000/" << false << "";
    QTest::newRow("no scheme, which Qt finds invalid") << "127.0.0.1:5000/" << false << "***";
    QTest::newRow("octet too large") << "http://127.0.0.256:5000/" << false << "";
    QTest::newRow("port 0") << "http://127.0.0.1:0/" << false << "";
    QTest::newRow("port too large, which Qt finds invalid") << "http://127.0.0.1:65536/" << false << "http://***";
    QTest::newRow("blank in it") << "http://127.0.0.1:5000/a b" << false << "";
    QTest::newRow("IPv6 address") << "http://[2001:db8::1]:5000/" << false << "";
    QTest::newRow("empty") << "" << false << "";
    // Whatever may carry a secret stays out of the log line (the user part above too).
    QTest::newRow("credentials") << "http://admin:s3cret@127.0.0.1:5000/" << false << "http://127.0.0.1:5000/";
    QTest::newRow("\"/\" in the password, which Qt finds invalid") << "http://admin:s3/cret@service.example/" << false
                                                                 << "http://***";
    QTest::newRow("token in the query") << "http://service.example:5000/?access_token=s3cret" << false
                                        << "http://service.example:5000/";
    QTest::newRow("session in the parameters") << "https://127.0.0.1:5000/root;jsessionid=s3cret" << false
                                               << "https://127.0.0.1:5000/root";
    QTest::newRow("fragment") << "ftp://127.0.0.1:5000/#s3cret" << false << "ftp://127.0.0.1:5000/";
}

void tst_RootClients::serviceUrlOffTheLoopbackIsRefused()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);

    Served<RecordingRootServer> server;
    server.setAnswer(QStringLiteral("GetService"), url);
    RootProxy root(server.loop.port());
    LogCapture capture;
    const QString thrown = thrownText([&] { root.getIPPortManager(); });
    if (accepted) {
        QCOMPARE(thrown, QString());
        QVERIFY(warnings(capture).isEmpty());
    } else {
        QCOMPARE(thrown, QStringLiteral("Failed when trying to get IP_PORT_MANAGER_1 (code: %1)").arg(SOAP_TCP_ERROR));
        QCOMPARE(warnings(capture),
                 QStringList(QStringLiteral("URL of %1 refused, not plain http on the loopback interface: %2")
                                 .arg(ZslServiceNames::PortManager, shown.isEmpty() ? url : shown)));
    }

    // A port manager at a refused URL is never called, so it never gets the credentials. (The
    // accepted URLs name ports nobody here owns: they are not called at all.)
    if (!accepted) {
        PortManagerProxy ports(url);
        QCOMPARE(thrownText([&] { ports.getPort(); }),
                 QStringLiteral("Failed when calling GetPort() (code: %1)").arg(SOAP_TCP_ERROR));
    }
    const QStringList leaked = capture.linesHolding({QStringLiteral("s3"), QStringLiteral("admin")});
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
}

void tst_RootClients::rootEndpointIsTheRootPortOnTheLoopback()
{
    LogCapture capture;
    RootProxy proxy(43210);
    QVERIFY(capture.messages().contains(QStringLiteral("ZSL interface proxy end point URL: http://127.0.0.1:43210/")));
}

void tst_RootClients::unusableRootPortIsRefusedBeforeAnyCall_data()
{
    QTest::addColumn<int>("port");
    QTest::newRow("0") << 0;
    QTest::newRow("negative") << -4;
    QTest::newRow("above 65535") << 65536 + 5000;
}

void tst_RootClients::unusableRootPortIsRefusedBeforeAnyCall()
{
    QFETCH(int, port);
    LogCapture capture;
    RootProxy proxy(port);
    QCOMPARE(thrownText([&] { proxy.getOmsiModule20(); }),
             QStringLiteral("Failed when trying to get ZSL_NAMESPACE_OMSI_MODULE_20 (code: 28)"));
    QCOMPARE(warnings(capture),
             QStringList(QStringLiteral("GetService(%1) not sent: the root service's URL is unusable")
                             .arg(QString::fromLatin1(ZslServiceNames::OmsiModule))));
}

void tst_RootClients::credentialsComeFromTheSettings_data()
{
    QTest::addColumn<QByteArray>("environmentUser");
    QTest::addColumn<QByteArray>("environmentPassword");
    QTest::addColumn<QByteArray>("registryLines"); // under the handler's key
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");

    // Nothing is built in: without a configured user ID, calls go without credentials.
    QTest::newRow("nothing configured") << QByteArray() << QByteArray() << QByteArray() << QString() << QString();
    QTest::newRow("registry") << QByteArray() << QByteArray() << QByteArray("UserId=site-user\nPassword=s\xc3\xa9same\n")
                              << "site-user" << QStringLiteral("s\u00e9same");
    QTest::newRow("registry, other letter case") << QByteArray() << QByteArray()
                                                 << QByteArray("userid=site-user\nPASSWORD=secret-2\n") << "site-user"
                                                 << "secret-2";
    QTest::newRow("environment") << QByteArray("env-user") << QByteArray("env-pass") << QByteArray() << "env-user"
                                 << "env-pass";
    QTest::newRow("environment before registry")
        << QByteArray("env-user") << QByteArray("env-pass") << QByteArray("UserId=site-user\nPassword=secret-2\n")
        << "env-user" << "env-pass";
    // A user ID never goes out with another source's password.
    QTest::newRow("environment user without password, registry pair")
        << QByteArray("env-user") << QByteArray() << QByteArray("UserId=site-user\nPassword=secret-2\n") << "env-user"
        << "";
    QTest::newRow("environment password without user, registry pair")
        << QByteArray() << QByteArray("env-pass") << QByteArray("UserId=site-user\nPassword=secret-2\n") << "site-user"
        << "secret-2";
    QTest::newRow("environment password without user, no registry") << QByteArray() << QByteArray("env-pass")
                                                                     << QByteArray() << QString() << QString();
    QTest::newRow("registry user without password") << QByteArray() << QByteArray() << QByteArray("UserId=site-user\n")
                                                    << "site-user" << "";
    QTest::newRow("registry password without user") << QByteArray() << QByteArray() << QByteArray("Password=secret-2\n")
                                                    << QString() << QString();
    QTest::newRow("empty values count as unset") << QByteArray() << QByteArray() << QByteArray("UserId=\nPassword=\n")
                                                 << QString() << QString();
}

void tst_RootClients::credentialsComeFromTheSettings()
{
    QFETCH(QByteArray, environmentUser);
    QFETCH(QByteArray, environmentPassword);
    QFETCH(QByteArray, registryLines);
    QFETCH(QString, user);
    QFETCH(QString, password);

    QTemporaryDir folder;
    QFile registry(folder.filePath(QStringLiteral("registry.ini")));
    QVERIFY(registry.open(QIODevice::WriteOnly));
    registry.write("[" + QByteArray(ServiceLayerCredentials::RegistryKey) + "]\n" + registryLines);
    registry.close();
    qputenv("ZSL_REGISTRY_FILE", registry.fileName().toLocal8Bit());
    if (!environmentUser.isEmpty())
        qputenv(ServiceLayerCredentials::UserIdVariable, environmentUser);
    if (!environmentPassword.isEmpty())
        qputenv(ServiceLayerCredentials::PasswordVariable, environmentPassword);

    Served<RecordingPortManagerServer> server;
    answerAsPortManager(server);
    LogCapture capture;
    PortManagerProxy proxy(QString::fromLatin1(server.loop.url()));
    ZSL_NO_THROW(QCOMPARE(proxy.getPort(), LeasedPort));
    proxy.freePort(LeasedPort);
    QCOMPARE(users(server), QStringList({user, user}));
    QCOMPARE(passwords(server), QStringList({password, password}));
    // Neither is ever written to the log; their absence is.
    for (const QString &line : capture.lines()) {
        QVERIFY2(user.isEmpty() || !line.contains(user), qPrintable(line));
        QVERIFY2(password.isEmpty() || !line.contains(password), qPrintable(line));
    }
    const QStringList messages = capture.messages();
    const bool absenceLogged = std::any_of(messages.cbegin(), messages.cend(), [](const QString &m) {
        return m.startsWith(QLatin1String("No service-layer credentials are configured"));
    });
    QCOMPARE(absenceLogged, user.isNull());
}

void tst_RootClients::getPortGivesALeasedPort_data()
{
    QTest::addColumn<int>("port");
    QTest::newRow("a port") << 50123;
    QTest::newRow("the lowest") << 1;
    QTest::newRow("above 65535, refused later by its user") << 70000;
}

void tst_RootClients::getPortGivesALeasedPort()
{
    QFETCH(int, port);
    Served<RecordingPortManagerServer> server;
    answerAsPortManager(server, port);
    PortManagerProxy proxy(QString::fromLatin1(server.loop.url()));
    LogCapture capture;
    ZSL_NO_THROW(QCOMPARE(proxy.getPort(), port));
    QVERIFY(capture.messages().contains(QStringLiteral("Current IP Port Manager Port: %1").arg(port)));
    QCOMPARE(users(server), QStringList(DefaultUserId));
    QCOMPARE(passwords(server), QStringList(DefaultPassword));
}

void tst_RootClients::getPortFailureThrowsItsText_data()
{
    QTest::addColumn<bool>("fail");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("text");
    QTest::newRow("fault") << true << 0 << QStringLiteral("Failed when calling GetPort() (code: %1)").arg(SOAP_SVR_FAULT);
    QTest::newRow("port 0") << false << 0 << "Received port from GetPort() is illegal (port: 0)";
    QTest::newRow("port -1") << false << -1 << "Received port from GetPort() is illegal (port: -1)";
    QTest::newRow("very negative port") << false << -65536 << "Received port from GetPort() is illegal (port: -65536)";
}

void tst_RootClients::getPortFailureThrowsItsText()
{
    QFETCH(bool, fail);
    QFETCH(int, port);
    QFETCH(QString, text);
    Served<RecordingPortManagerServer> server;
    answerAsPortManager(server, port);
    if (fail)
        server.setFault(QStringLiteral("no ports left"));
    PortManagerProxy proxy(QString::fromLatin1(server.loop.url()));
    QCOMPARE(thrownText([&] { proxy.getPort(); }), text);
}

void tst_RootClients::freePortLogsOneOutcome_data()
{
    QTest::addColumn<bool>("fail");
    QTest::addColumn<int>("freeResult");
    QTest::addColumn<bool>("loopback");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("line");
    QTest::newRow("freed") << false << 0 << true << 1 << "Freed IP Port Manager Port: 50123";
    QTest::newRow("fault") << true << 0 << true << 2
                           << QStringLiteral("Failed to free IP Port Manager Port: 50123, soap reason: %1").arg(SOAP_SVR_FAULT);
    QTest::newRow("refused by the port manager") << false << -3 << true << 2
                                                 << "Failed to free IP Port Manager Port: 50123, zsl reason: -3";
    QTest::newRow("URL off the loopback") << false << 0 << false << 2
                                          << QStringLiteral("Failed to free IP Port Manager Port: 50123, soap reason: %1")
                                                 .arg(SOAP_TCP_ERROR);
}

void tst_RootClients::freePortLogsOneOutcome()
{
    QFETCH(bool, fail);
    QFETCH(int, freeResult);
    QFETCH(bool, loopback);
    QFETCH(int, level);
    QFETCH(QString, line);
    Served<RecordingPortManagerServer> server;
    answerAsPortManager(server, LeasedPort, freeResult);
    if (fail)
        server.setFault(QStringLiteral("cannot free"));
    PortManagerProxy proxy(loopback ? QString::fromLatin1(server.loop.url())
                                    : QStringLiteral("http://10.1.2.3:%1/").arg(server.loop.port()));
    LogCapture capture;
    proxy.freePort(50123); // never throws
    const QList<LogRecord> messages = capture.records(LogRecord::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).message, line);
    QCOMPARE(messages.at(0).level, level);
    QCOMPARE(messages.at(0).function, QStringLiteral("PortManagerProxy::freePort"));
    QCOMPARE(received(server), loopback ? QStringList(QStringLiteral("FreePort 50123")) : QStringList());
}

void tst_RootClients::foreignFailureKeepsItsText()
{
    // What a catch-all of a later layer can still log of these clients' failures.
    Served<RecordingPortManagerServer> server;
    answerAsPortManager(server, 0);
    PortManagerProxy proxy(QString::fromLatin1(server.loop.url()));
    QString text;
    try {
        proxy.getPort();
    } catch (...) {
        text = ForeignFailure::currentText();
    }
    QCOMPARE(text, QStringLiteral("Received port from GetPort() is illegal (port: 0)"));

    try {
        throw std::runtime_error("standard failure");
    } catch (...) {
        text = ForeignFailure::currentText();
    }
    QCOMPARE(text, QStringLiteral("standard failure"));
    try {
        throw 17;
    } catch (...) {
        text = ForeignFailure::currentText();
    }
    QCOMPARE(text, QString());
    QCOMPARE(ForeignFailure::currentText(), QString()); // outside a catch block
}

void tst_RootClients::clientsWorkWithTheServiceLayerStandIn()
{
    // The emulator checks the credentials of every request against the handler's defaults.
    ServiceLayerEmulator emulator;
    emulator.setMessageHandler([](const QString &message) { qWarning("emulator: %s", qPrintable(message)); });
    QString error;
    QVERIFY2(emulator.start(&error), qPrintable(error));

    RootProxy root(emulator.rootPort());
    QString portManagerUrl;
    ZSL_NO_THROW(portManagerUrl = root.getIPPortManager());
    QCOMPARE(portManagerUrl, emulator.serviceUrl(ZslServiceNames::PortManager));
    ZSL_NO_THROW(QCOMPARE(root.getDownloadManager(), emulator.serviceUrl(ZslServiceNames::DownloadManager)));
    ZSL_NO_THROW(QCOMPARE(root.getOmsiModule20(), emulator.serviceUrl(ZslServiceNames::OmsiModule)));

    PortManagerProxy ports(portManagerUrl);
    int first = 0;
    int second = 0;
    ZSL_NO_THROW(first = ports.getPort());
    ZSL_NO_THROW(second = ports.getPort());
    QVERIFY(first > 0 && second > 0 && first != second);
    LogCapture capture;
    ports.freePort(first);
    ports.freePort(second);
    QCOMPARE(capture.messages(), QStringList({QStringLiteral("Freed IP Port Manager Port: %1").arg(first),
                                              QStringLiteral("Freed IP Port Manager Port: %1").arg(second)}));
    emulator.stop();
}

QTEST_GUILESS_MAIN(tst_RootClients)
#include "tst_rootclients.moc"
