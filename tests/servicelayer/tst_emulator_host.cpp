// The emulator as the host process "zsl_host_process.exe", run the way a developer runs it by
// hand and the way the loader runs it: it serves, records to a file, stops cleanly on request
// even while a call is being served, refuses bad arguments with a clear message, ends by itself
// once the process it serves is known to be gone (not while that process cannot be looked at),
// and is killed on the spot where its scenario says it dies.
#include <QtTest>

#include "ProcessIdentity.h"
#include "ServiceLayerEmulator.h"
#include "TestClient.h"
#include "UnseenProcesses.h"
#include "ZslServiceNames.h"

#include "soapModuleInterfaceSOAPBindingProxy.h"
#include "soapZerloServiceLayerRoot1Proxy.h"

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <csignal>

using Root = TestClient<ZerloServiceLayerRoot1Proxy>;

namespace {

// ZSL_STANDIN_DIR has to be defined as a string literal, because it is joined to the file name at
// compile time. The program name also opens the host's error messages, which
// badStartsEndWithAClearMessage() checks.
const QString HostProgram = QStringLiteral(ZSL_STANDIN_DIR "/zsl_host_process.exe");

} // namespace

class tst_EmulatorHost : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void servesRecordsAndStopsOnRequest();
    void scenarioComesFromTheEnvironment();
    void badStartsEndWithAClearMessage_data();
    void badStartsEndWithAClearMessage();
    void stopWhileACallIsServedEndsCleanly();
    void endsOnceItsClientIsKnownToBeGone_data();
    void endsOnceItsClientIsKnownToBeGone();
    void scenariosDeathKillsTheHost();

private:
    /// Starts the host and reads the root URL it prints.
    bool startHost(QProcess &host, const QStringList &arguments, QString *rootUrl);
    // Creates or overwrites a file in the test's folder and returns its full path, ready to be
    // passed as an argument.
    QString write(const QString &name, const QByteArray &content);

    std::unique_ptr<QTemporaryDir> dir_;
};

void tst_EmulatorHost::init()
{
    // Replacing the pointer removes the previous test's folder with its contents, so no record or
    // scenario file carries over.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

QString tst_EmulatorHost::write(const QString &name, const QByteArray &content)
{
    QFile file(dir_->filePath(name));
    // QVERIFY cannot be used here because it returns without a value, so a failed write aborts the
    // whole run instead. The file is closed when the function returns, so the content is on disk
    // before a host reads it.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(name));
    return file.fileName();
}

bool tst_EmulatorHost::startHost(QProcess &host, const QStringList &arguments, QString *rootUrl)
{
    host.setProgram(HostProgram);
    host.setArguments(arguments);
    // Keeps error output out of the text that is searched for the URL.
    host.setProcessChannelMode(QProcess::SeparateChannels);
    host.start();
    if (!host.waitForStarted(10000))
        return false;
    QByteArray line;
    // The line may arrive in pieces, so output is collected until a line end is seen. The 20
    // seconds apply to each wait, not to the loop as a whole; a host that exits without printing
    // makes the wait fail.
    while (!line.contains('\n')) {
        if (!host.waitForReadyRead(20000))
            return false;
        line += host.readAllStandardOutput();
    }
    const qsizetype at = line.indexOf("http://");
    if (at < 0)
        return false;
    *rootUrl = QString::fromUtf8(line.mid(at).trimmed());
    return true;
}

void tst_EmulatorHost::servesRecordsAndStopsOnRequest()
{
    const QString record = dir_->filePath(QStringLiteral("record.jsonl"));
    QProcess host;
    QString url;
    QVERIFY(startHost(host, {"--record", record}, &url));
    Root root(url);
    std::string portManager;
    QCOMPARE(root.GetService(ZslServiceNames::PortManager, portManager), SOAP_OK);
    QVERIFY(QString::fromStdString(portManager).startsWith(QLatin1String("http://127.0.0.1:")));

    // Sends SIGTERM on Unix. Unhandled, that would end the process by signal and give CrashExit,
    // so NormalExit with code 0 shows that the host took the request and shut itself down.
    host.terminate();
    QVERIFY(host.waitForFinished(20000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);

    QList<QJsonObject> records;
    QString error;
    QVERIFY2(ServiceLayerEmulator::readRecordFile(record, &records, &error), qPrintable(error));
    // The file is read only after the host has exited, so it is complete. One record means that
    // starting and stopping add none of their own.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().value("operation").toString(), QStringLiteral("root1:GetService"));
    QCOMPARE(records.first().value("args").toObject().value("InterfaceName").toString(),
             QString::fromLatin1(ZslServiceNames::PortManager));
}

void tst_EmulatorHost::scenarioComesFromTheEnvironment()
{
    const QString scenario = write(QStringLiteral("scenario.json"), R"({"credentials": {"user": "u", "password": "p"}})");
    QProcess host;
    // setProcessEnvironment() replaces the whole environment, so the variable is added to a copy
    // of the current one; otherwise the host would start without its usual paths.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZSL_EMULATOR_SCENARIO"), scenario);
    host.setProcessEnvironment(environment);
    QString url;
    QVERIFY(startHost(host, {}, &url));
    std::string answer;
    // A client with its default credentials is accepted when no scenario is given, as the previous
    // test shows. Its refusal here proves that the file named in the variable was read.
    Root defaults(url);
    QCOMPARE(defaults.GetService(ZslServiceNames::PortManager, answer), SOAP_CLI_FAULT);
    Root configured(url, "u", "p");
    QCOMPARE(configured.GetService(ZslServiceNames::PortManager, answer), SOAP_OK);
    host.terminate();
    QVERIFY(host.waitForFinished(20000));
    QCOMPARE(host.exitCode(), 0);
}

void tst_EmulatorHost::badStartsEndWithAClearMessage_data()
{
    // The "@" in the rows stands for the temporary folder. Qt Test calls this function before
    // init(), so the folder's path is not known yet and the test puts it in later.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing scenario file") << QStringList{"--scenario", "@/absent.json"} << "cannot read the scenario file @/absent.json";
    QTest::newRow("malformed scenario") << QStringList{"--scenario", "@/broken.json"} << "not valid JSON";
    QTest::newRow("wrong value in the scenario") << QStringList{"--scenario", "@/wrong.json"} << "scenario.phones: expected an array";
    QTest::newRow("record file in a missing folder") << QStringList{"--record", "@/no/such/record.jsonl"} << "cannot open the record file";
    QTest::newRow("unknown option") << QStringList{"--port", "80"} << "unknown option --port";
    QTest::newRow("option without value") << QStringList{"--scenario"} << "--scenario needs a value";
    QTest::newRow("state folder without client") << QStringList{"--state-dir", "@"} << "--state-dir and --client go together";
}

void tst_EmulatorHost::badStartsEndWithAClearMessage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Both files are written for every row, whether it uses them or not. The first breaks off
    // inside an array; the second is valid JSON with an object where an array belongs.
    write(QStringLiteral("broken.json"), "{\"phones\": [");
    write(QStringLiteral("wrong.json"), R"({"phones": {}})");
    for (QString &argument : arguments)
        argument.replace(QLatin1Char('@'), dir_->path());
    message.replace(QLatin1Char('@'), dir_->path());
    QProcess host;
    // startHost() does not fit here, because it waits for a URL that a refused start does not
    // print.
    host.start(HostProgram, arguments);
    QVERIFY(host.waitForFinished(20000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    // Code 2 with a normal exit tells a refused start from a clean stop, which gives 0, and from a
    // crash.
    QCOMPARE(host.exitCode(), 2);
    const QString errors = QString::fromUtf8(host.readAllStandardError());
    QVERIFY2(errors.startsWith(QLatin1String("zsl_host_process.exe: ")), qPrintable(errors));
    QVERIFY2(errors.contains(message), qPrintable(errors));
}

void tst_EmulatorHost::stopWhileACallIsServedEndsCleanly()
{
    // The reply is held back for ten minutes, while the test waits 20 seconds for the exit. The
    // host can pass only by giving up the pending delay.
    const QString scenario = write(QStringLiteral("slow.json"), R"({"operations": {"root1:GetService": {"replyDelayMs": 600000}}})");
    const QString record = dir_->filePath(QStringLiteral("record.jsonl"));
    QProcess host;
    QString url;
    QVERIFY(startHost(host, {"--scenario", scenario, "--record", record}, &url));
    // A plain int is enough: the thread writes it, and it is read here only after join().
    int rc = SOAP_OK;
    std::atomic<bool> connected{false};
    // The call blocks until it is answered or its connection breaks, so it needs a thread of its
    // own while the test stops the host.
    std::thread caller([&] {
        Root root(url);
        root.connected = [&] { connected = true; };
        std::string answer;
        rc = root.GetService(ZslServiceNames::PortManager, answer);
    });
    // Stopping before the connection exists would test only a failed connect, not a call being
    // served.
    QVERIFY(QTest::qWaitFor([&] { return connected.load(); }, 20000));
    host.terminate();
    QVERIFY(host.waitForFinished(20000));
    caller.join();
    QCOMPARE(host.exitCode(), 0);
    // Any error will do; the test does not fix how the broken connection shows up in the client.
    QVERIFY(rc != SOAP_OK);
}

void tst_EmulatorHost::endsOnceItsClientIsKnownToBeGone_data()
{
    QTest::addColumn<bool>("unseen"); // the host's looks at its client in /proc fail
    QTest::newRow("its client ended") << false;
    QTest::newRow("its client cannot be looked at") << true;
}

void tst_EmulatorHost::endsOnceItsClientIsKnownToBeGone()
{
    QFETCH(bool, unseen);
    // A stand-in for the handler's process that loaded the service layer.
    QProcess client;
    client.start(QStandardPaths::findExecutable(QStringLiteral("sleep")), {"300"});
    QVERIFY(client.waitForStarted(10000));
    const pid_t clientPid = pid_t(client.processId());
    ProcessIdentity identity;
    QCOMPARE(ProcessIdentity::of(clientPid, &identity), ProcessIdentity::Look::Found);

    const UnseenProcesses looks(dir_->filePath(QStringLiteral("unseen")));
    if (unseen)
        QVERIFY(looks.hide({QString::number(clientPid)}));
    QProcess host;
    host.setProcessEnvironment(looks.environment());
    host.start(HostProgram, {"--ready-fd", "1", "--state-dir", dir_->path(), "--client",
                             QString::fromStdString(identity.toString())});
    QVERIFY(host.waitForStarted(10000));
    QVERIFY(host.waitForReadyRead(20000));
    QVERIFY(host.readAllStandardOutput().startsWith("READY "));
    QCOMPARE(host.state(), QProcess::Running);

    client.kill();
    QVERIFY(client.waitForFinished(10000));
    if (unseen) {
        // Look after look cannot tell: it serves on, and says so once.
        const int before = looks.refusedLooks(clientPid);
        QVERIFY(QTest::qWaitFor([&] { return looks.refusedLooks(clientPid) >= before + 4 || host.state() != QProcess::Running; }, 20000));
        QVERIFY2(host.state() == QProcess::Running, "the host ended");
        const QString errors = QString::fromUtf8(host.readAllStandardError());
        QCOMPARE(errors.count(QStringLiteral("cannot look at client %1 in /proc").arg(QString::fromStdString(identity.toString()))), 1);
        // Once a look tells, the client is gone.
        QVERIFY(looks.hide({}));
    }
    QVERIFY(host.waitForFinished(20000));
    QCOMPARE(host.exitStatus(), QProcess::NormalExit);
    QCOMPARE(host.exitCode(), 0);
}

void tst_EmulatorHost::scenariosDeathKillsTheHost()
{
    const QString scenario = write(QStringLiteral("dies.json"), R"({"operations": {"omsimodule20:login": {"die": {}}}})");
    const QString record = dir_->filePath(QStringLiteral("record.jsonl"));
    QProcess host;
    QString url;
    QVERIFY(startHost(host, {"--scenario", scenario, "--record", record}, &url));
    Root root(url);
    std::string moduleUrl;
    QCOMPARE(root.GetService(ZslServiceNames::OmsiModule, moduleUrl), SOAP_OK);

    TestClient<ModuleInterfaceSOAPBindingProxy> module(QString::fromStdString(moduleUrl));
    omsitypes20__SessionParameters parameters;
    parameters.clientWebServiceURL = "http://127.0.0.1:9/t0ken/";
    omsimodule20__loginResponse response;
    // The login is still answered with success, so the host dies after its reply and not instead
    // of it.
    QCOMPARE(module.login("", "", &parameters, "Login_1", response), SOAP_OK);
    QVERIFY(host.waitForFinished(20000));
    // Killed, not stopped: no chance to clean up, as with a crash or a kill from outside.
    QCOMPARE(host.exitStatus(), QProcess::CrashExit);
    // On Unix QProcess hands back the signal number here when a signal ended the process.
    QCOMPARE(host.exitCode(), SIGKILL);

    QList<QJsonObject> records;
    QString error;
    QVERIFY2(ServiceLayerEmulator::readRecordFile(record, &records, &error), qPrintable(error));
    QVERIFY(!records.isEmpty());
    // SIGKILL leaves no time to flush anything, so the "died" event must have reached the file
    // before the kill.
    QCOMPARE(records.last().value("kind").toString(), QStringLiteral("event"));
    QCOMPARE(records.last().value("event").toString(), QStringLiteral("died"));
    std::string answer;
    // A new client has to open a new connection, which fails because nothing listens on the port
    // any more.
    Root again(url);
    QCOMPARE(again.GetService(ZslServiceNames::PortManager, answer), SOAP_TCP_ERROR);
}

// Supplies a main() with an event loop but no GUI. The .moc include after it is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_EmulatorHost)
#include "tst_emulator_host.moc"
