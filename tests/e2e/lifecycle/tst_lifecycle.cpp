// The service layer's lifecycle through the real loader, on a stand-in installation of the test's
// own: the start loads the libraries from the registry's installation folder, ends only a stale
// host process of this installation (and none while the reference count cannot be read), refuses to share a service layer with another client
// (giving its own reference back), and fails without loading anything when the folder is not
// set; the release unloads only what its own load loaded and only when nobody else uses it; the
// version is the version file's product version. A handler released while another client shared
// its service layer starts again on that service layer as one client. The phone service is made
// once, and every leased port goes back only after the server that listened on it has stopped.
#include <QtTest>

#include "AbstractService.h"
#include "DownloadService.h"
#include "Exceptions/ZsuException.h"
#include "LogCapture.h"
#include "OmsiService.h"
#include "RootService.h"
#include "StandInInstallation.h"
#include "ZslCallback.h"
#include "ZslHandler.h"

#include <QFile>
#include <QJsonObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString HostName = QStringLiteral("zsl_host_process.exe");

// What a call threw: the exception's class and stack (codes bottom up), or nothing.
struct Thrown
{
    bool thrown = false;
    QString className;
    QList<int> codes;
    QString fullMessage;
};

Thrown thrownBy(const std::function<void()> &call)
{
    Thrown result;
    try {
        call();
    } catch (const ZsuException &e) {
        result.thrown = true;
        result.className = QString::fromLatin1(typeid(e).name());
        for (const auto &pair : e.stack())
            result.codes.append(pair.first);
        result.fullMessage = e.fullMessage();
    } catch (...) {
        result.thrown = true;
        result.className = QStringLiteral("(foreign)");
    }
    return result;
}

QStringList messages(const LogCapture &log, int level)
{
    QStringList texts;
    for (const LogRecord &record : log.records(LogRecord::Message))
        if (record.level == level)
            texts.append(record.message);
    return texts;
}

bool entered(const LogCapture &log, const QString &function)
{
    for (const LogRecord &record : log.records(LogRecord::Begin))
        if (record.function == function)
            return true;
    return false;
}

int entries(const LogCapture &log, const QString &function)
{
    int count = 0;
    for (const LogRecord &record : log.records(LogRecord::Begin))
        count += record.function == function;
    return count;
}

// Whether something on 127.0.0.1 accepts connections at `port`.
bool listening(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

QStringList matching(const QStringList &texts, const QString &part)
{
    QStringList found;
    for (const QString &text : texts)
        if (text.contains(part))
            found.append(text);
    return found;
}

} // namespace

class tst_Lifecycle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startRunsTheServiceLayerAndReleaseStopsIt();
    void staleHostProcessIsEndedOnlyFromThisInstallation_data();
    void staleHostProcessIsEndedOnlyFromThisInstallation();
    void liveServiceLayerOfAnotherClientIsKeptAndNotShared();
    void liveHostOfAnotherStateFolderIsNotEndedAsStale();
    void failedLoadFailsTheStartAndUnloadsNothing_data();
    void failedLoadFailsTheStartAndUnloadsNothing();
    void startWithoutItsLibrariesStartsNoServiceLayer_data();
    void startWithoutItsLibrariesStartsNoServiceLayer();
    void serviceLayerSharedAtReleaseStaysLoaded();
    void handlerStartsAgainAfterAReleaseThatKeptASharedServiceLayer();
    void versionIsTheProductVersionOfTheVersionFile_data();
    void versionIsTheProductVersionOfTheVersionFile();
    void secondPhoneServiceRequestLeasesNoPorts();
    void portsGoBackOnlyOnceTheirServersHaveStopped();
    void cancelCountsOnlyWhileADownloadOperationRuns();

private:

    std::unique_ptr<StandInInstallation> install_;
    ZslCallback callback_;
};

void tst_Lifecycle::init()
{
    install_ = std::make_unique<StandInInstallation>();
    QVERIFY2(install_->isValid(), qPrintable(install_->error()));
}

void tst_Lifecycle::cleanup()
{
    qunsetenv("ZSL_LOADER_FORCE_LOAD");
    qunsetenv("ZSL_LOADER_FORCE_REFCOUNT");
    install_.reset();
}

void tst_Lifecycle::startRunsTheServiceLayerAndReleaseStopsIt()
{
    LogCapture log;
    auto root = std::make_unique<RootService>(QString(), &callback_);
    root->initialize();
    QVERIFY(root->hasFlag(AbstractService::Initialized));
    QCOMPARE(install_->referenceCount(), 1);
    const QList<qint64> hosts = install_->hostProcesses();
    QCOMPARE(hosts.size(), 1);

    const QStringList infos = messages(log, 1);
    for (const char *name : {"iconv", "zlib1", "libxml2", "zsl_loader"})
        QVERIFY2(infos.contains(QStringLiteral("Library %1/%2 loaded").arg(install_->folder(), QLatin1String(name))),
                 name);

    root->initialize(); // once started, nothing more
    QCOMPARE(install_->referenceCount(), 1);
    QCOMPARE(install_->hostProcesses(), hosts);

    log.clear();
    root.reset();
    QCOMPARE(install_->referenceCount(), -11);
    QTRY_VERIFY(!StandInInstallation::isRunning(hosts.first()));
    for (const char *name : {"iconv", "libxml2", "zlib1", "zsl_loader"})
        QVERIFY2(messages(log, 1).contains(QStringLiteral("Unloaded %1 library succesfully").arg(QLatin1String(name))),
                 name);
    QCOMPARE(messages(log, 2), QStringList());
}

void tst_Lifecycle::staleHostProcessIsEndedOnlyFromThisInstallation_data()
{
    QTest::addColumn<QString>("folder"); // "" this installation, else a copy of that name
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("count"); // what the loader's reference count gives, if forced
    QTest::addColumn<bool>("ended");

    QTest::newRow("stale host of this installation") << QString() << HostName << QByteArray() << true;
    QTest::newRow("host of another installation") << QStringLiteral("other") << HostName << QByteArray() << false;
    QTest::newRow("name that differs in letter case") << QString() << QStringLiteral("ZSL_Host_Process.exe") << QByteArray() << false;
    QTest::newRow("reference count that cannot be read") << QString() << HostName << QByteArray("-2") << false;
}

void tst_Lifecycle::staleHostProcessIsEndedOnlyFromThisInstallation()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QByteArray, count);
    QFETCH(bool, ended);

    const QString where = folder.isEmpty() ? install_->folder() : install_->copyInstallation(folder);
    const QString program = where + QLatin1Char('/') + name;
    if (!QFile::exists(program))
        QVERIFY(QFile::copy(where + QLatin1Char('/') + HostName, program));
    const qint64 stale = install_->startHostProcess(program);
    QVERIFY(stale > 0);
    QCOMPARE(install_->referenceCount(), -11); // the loader knows of no service layer

    if (!count.isEmpty())
        qputenv("ZSL_LOADER_FORCE_REFCOUNT", count);
    LogCapture log;
    RootService root(QString(), &callback_);
    if (!count.isEmpty()) {
        // Whether anybody still uses that host is not known: it is left running, and the start
        // fails on the count.
        const Thrown thrown = thrownBy([&] { root.initialize(); });
        QCOMPARE(thrown.codes, QList<int>{56});
        QVERIFY(StandInInstallation::isRunning(stale));
        QCOMPARE(matching(messages(log, 2), QStringLiteral("reference count cannot be read")).size(), 1);
        return;
    }
    root.initialize();
    QCOMPARE(StandInInstallation::isRunning(stale), !ended);
    // The service layer runs all the same, in a host of its own.
    QCOMPARE(install_->referenceCount(), 1);
    QList<qint64> hosts = install_->hostProcesses();
    hosts.removeAll(stale);
    QCOMPARE(hosts.size(), 1);
}

void tst_Lifecycle::liveServiceLayerOfAnotherClientIsKeptAndNotShared()
{
    QVERIFY(install_->startLoaderClient() > 0);
    QCOMPARE(install_->referenceCount(), 1);
    const QList<qint64> hosts = install_->hostProcesses();
    QCOMPARE(hosts.size(), 1);

    {
        RootService root(QString(), &callback_);
        const Thrown thrown = thrownBy([&] { root.initialize(); });
        QVERIFY(thrown.thrown);
        QCOMPARE(thrown.codes, QList<int>{3}); // another loader instance runs
        QVERIFY(!root.hasFlag(AbstractService::Initialized));
        // Its own reference went back at once; the other client's service layer runs on.
        QCOMPARE(install_->referenceCount(), 1);
        QVERIFY(StandInInstallation::isRunning(hosts.first()));
    }
    QCOMPARE(install_->referenceCount(), 1);
    QCOMPARE(install_->hostProcesses(), hosts);
}

void tst_Lifecycle::liveHostOfAnotherStateFolderIsNotEndedAsStale()
{
    // A client holds the service layer with the state in one folder; a second handler of the
    // same user keeps its state in another (its session set the folder otherwise), and so its
    // loader knows of no service layer.
    QVERIFY(install_->startLoaderClient() > 0);
    const QList<qint64> hosts = install_->hostProcesses();
    QCOMPARE(hosts.size(), 1);
    // Beside it, a stale host that nobody serves: that one is ended all the same.
    const qint64 stale = install_->startHostProcess(install_->folder() + QLatin1Char('/') + HostName);
    QVERIFY(stale > 0);
    const QByteArray firstFolder = qgetenv("ZSL_LOADER_STATE_DIR");
    qputenv("ZSL_LOADER_STATE_DIR", install_->scratch(QStringLiteral("other-state")).toLocal8Bit());
    QCOMPARE(install_->referenceCount(), -11);

    LogCapture log;
    {
        RootService root(QString(), &callback_);
        root.initialize();
        QVERIFY(root.hasFlag(AbstractService::Initialized));
        QVERIFY(StandInInstallation::isRunning(hosts.first()));
        QVERIFY(!StandInInstallation::isRunning(stale));
        QCOMPARE(matching(messages(log, 1), QStringLiteral("Ended the stale host process")),
                 QStringList{QStringLiteral("Ended the stale host process %1").arg(stale)});
        QCOMPARE(install_->hostProcesses().size(), 2); // its own service layer beside the other
    }
    qputenv("ZSL_LOADER_STATE_DIR", firstFolder);
    QCOMPARE(install_->referenceCount(), 1);
    QVERIFY(StandInInstallation::isRunning(hosts.first()));
}

void tst_Lifecycle::failedLoadFailsTheStartAndUnloadsNothing_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("code");

    QTest::newRow("zero") << 0 << 8;
    QTest::newRow("host does not respond") << -5 << 4;
    QTest::newRow("host failed to start") << -4 << 6;
    QTest::newRow("no host program") << -2 << 5;
}

void tst_Lifecycle::failedLoadFailsTheStartAndUnloadsNothing()
{
    QFETCH(int, result);
    QFETCH(int, code);

    // Another client's service layer runs: a release that unloaded after a failed load would
    // take the other client's away.
    QVERIFY(install_->startLoaderClient() > 0);
    const QList<qint64> hosts = install_->hostProcesses();
    qputenv("ZSL_LOADER_FORCE_LOAD", QByteArray::number(result));

    LogCapture log;
    {
        RootService root(QString(), &callback_);
        const Thrown thrown = thrownBy([&] { root.initialize(); });
        QVERIFY(thrown.thrown);
        QCOMPARE(thrown.codes, QList<int>{code});
        log.clear();
    }
    QVERIFY(!entered(log, QStringLiteral("RootService::zslUnload")));
    QVERIFY(!entered(log, QStringLiteral("RootService::zslGetReferenceCount")));
    QCOMPARE(install_->referenceCount(), 1);
    QCOMPARE(install_->hostProcesses(), hosts);
}

void tst_Lifecycle::startWithoutItsLibrariesStartsNoServiceLayer_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("text");    // in the exception's message
    QTest::addColumn<QStringList>("loaded"); // libraries loaded before the failure

    QTest::newRow("no installation folder in the registry") << 0 << QStringLiteral("InstPath") << QStringList();
    QTest::newRow("empty installation folder in the registry") << 1 << QStringLiteral("InstPath") << QStringList();
    QTest::newRow("a companion library missing") << 2 << QStringLiteral("zlib1") << QStringList{"iconv"};
    QTest::newRow("relative installation folder") << 3 << QStringLiteral("absolute path") << QStringList();
}

void tst_Lifecycle::startWithoutItsLibrariesStartsNoServiceLayer()
{
    QFETCH(int, setup);
    QFETCH(QString, text);
    QFETCH(QStringList, loaded);

    if (setup == 0)
        install_->setRegistryInstallationFolder(QString());
    else if (setup == 1)
        install_->setRegistryInstallationFolder(QStringLiteral(""));
    else if (setup == 2)
        QVERIFY(QFile::remove(install_->folder() + QStringLiteral("/libzlib1.so")));
    // Relative to where the host started, it would name the installation.
    const QString started = QDir::currentPath();
    if (setup == 3) {
        QVERIFY(QDir::setCurrent(QFileInfo(install_->folder()).path()));
        install_->setRegistryInstallationFolder(QFileInfo(install_->folder()).fileName());
    }

    LogCapture log;
    RootService root(QString(), &callback_);
    const Thrown thrown = thrownBy([&] { root.initialize(); });
    QVERIFY(QDir::setCurrent(started));
    QVERIFY(thrown.thrown);
    QCOMPARE(thrown.codes, QList<int>{500});
    QVERIFY2(thrown.fullMessage.contains(text), qPrintable(thrown.fullMessage));

    QStringList loadedNow;
    for (const QString &message : matching(messages(log, 1), QStringLiteral("Library ")))
        loadedNow.append(message.section(QLatin1Char('/'), -1).section(QLatin1Char(' '), 0, 0));
    QCOMPARE(loadedNow, loaded);
    // Nothing was asked of the loader, and no library was looked for outside the installation.
    QVERIFY(!entered(log, QStringLiteral("RootService::zslLoad")));
    QCOMPARE(install_->referenceCount(), -11);
    QVERIFY(install_->hostProcesses().isEmpty());
    QVERIFY(matching(messages(log, 2), QStringLiteral("Can't load /")).size() <= (setup == 2 ? 1 : 0));
}

void tst_Lifecycle::serviceLayerSharedAtReleaseStaysLoaded()
{
    auto root = std::make_unique<RootService>(QString(), &callback_);
    root->initialize();
    QVERIFY(install_->startLoaderClient() > 0); // joins after the start
    QCOMPARE(install_->referenceCount(), 2);
    const QList<qint64> hosts = install_->hostProcesses();

    LogCapture log;
    root.reset();
    // Nothing unloaded: neither the service layer (the count stays, the host runs) nor a library.
    QVERIFY(!entered(log, QStringLiteral("RootService::zslUnload")));
    QCOMPARE(install_->referenceCount(), 2);
    QCOMPARE(install_->hostProcesses(), hosts);
    QCOMPARE(matching(messages(log, 1), QStringLiteral("Unloaded ")), QStringList());
    QCOMPARE(matching(messages(log, 2), QStringLiteral("Failed to unload")), QStringList());
    // Only the reason is logged.
    const QStringList caught = matching(messages(log, 2), QStringLiteral("### Exception caught! ###"));
    QCOMPARE(caught.size(), 1);
    QVERIFY2(caught.first().contains(QStringLiteral("51 :: Another instance of ZSL unload is already running")),
             qPrintable(caught.first()));
}

void tst_Lifecycle::handlerStartsAgainAfterAReleaseThatKeptASharedServiceLayer()
{
    install_->useScenario(QJsonObject());
    QList<int> refused;
    QObject receiver;
    QObject::connect(ZslHandler::getCallback(), &ZslCallback::exceptionSignal, &receiver,
                     [&refused](const ZsuException &e) { refused.append(e.code()); }, Qt::DirectConnection);

    QVERIFY(ZslHandler::requestInstance());
    const QList<qint64> hosts = install_->hostProcesses();
    QCOMPARE(hosts.size(), 1);
    QVERIFY(install_->startLoaderClient() > 0);
    QCOMPARE(install_->referenceCount(), 2);
    // Released while shared: the handler keeps its reference and the service layer runs on.
    ZslHandler::releaseInstance();
    QCOMPARE(install_->referenceCount(), 2);
    install_->endLoaderClients();
    QCOMPARE(install_->referenceCount(), 1); // this process's, kept at the release
    const qsizetype startsBefore = install_->requests(QStringLiteral("root1:GetService")).size();

    // Requested again, the handler starts on that service layer as its one client: nothing
    // stale is ended and nothing refused, and the service layer hears of the new start.
    LogCapture log;
    QVERIFY(ZslHandler::requestInstance());
    QCOMPARE(refused, QList<int>());
    QCOMPARE(install_->referenceCount(), 1);
    QCOMPARE(install_->hostProcesses(), hosts);
    QCOMPARE(matching(messages(log, 1), QStringLiteral("Ended the stale host process")), QStringList());
    QCOMPARE(install_->requests(QStringLiteral("root1:GetService")).size(), startsBefore + 1);

    // Its release now is the last client's: the service layer stops.
    ZslHandler::releaseInstance();
    QCOMPARE(install_->referenceCount(), -11);
    QTRY_VERIFY(!StandInInstallation::isRunning(hosts.first()));
}

void tst_Lifecycle::versionIsTheProductVersionOfTheVersionFile_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no version file
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("code");           // of the failure, 0 for none

    QTest::newRow("the stand-in's") << QByteArray("keep") << QStringLiteral("1.2.0.13") << 0;
    QTest::newRow("product version, not file version")
        << QByteArray("ZSL-VERSION-INFO 1\nProductVersion=3.4.5.65535\nFileVersion=9.8.7.6\n")
        << QStringLiteral("3.4.5.65535") << 0;
    QTest::newRow("no version file") << QByteArray() << QString() << 500;
    QTest::newRow("no version data") << QByteArray("just text\n") << QString() << 203;
    QTest::newRow("unreadable version data")
        << QByteArray("ZSL-VERSION-INFO 1\nProductVersion=1.2\nFileVersion=1.2.3.4\n") << QString() << 203;
}

void tst_Lifecycle::versionIsTheProductVersionOfTheVersionFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, version);
    QFETCH(int, code);

    RootService root(QString(), &callback_);
    root.initialize();
    const QString path = install_->folder() + QStringLiteral("/zsl_version.dll");
    if (content.isNull()) {
        QVERIFY(QFile::remove(path));
    } else if (content != "keep") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
    }

    QString read;
    const Thrown thrown = thrownBy([&] { read = root.getZslVersion(); });
    QCOMPARE(thrown.thrown, code != 0);
    if (code != 0) {
        QCOMPARE(thrown.codes, QList<int>{code});
        QVERIFY2(thrown.fullMessage.contains(path), qPrintable(thrown.fullMessage));
    } else {
        QCOMPARE(read, version);
    }
}

void tst_Lifecycle::secondPhoneServiceRequestLeasesNoPorts()
{
    install_->useScenario(QJsonObject());
    RootService root(QString(), &callback_);
    root.initialize();
    OmsiService *service = root.omsiService();
    QVERIFY(service);
    QCOMPARE(root.omsiService(), service);
    // The download service's port (for the user group) and the phone service's two, once.
    QCOMPARE(install_->requests(QStringLiteral("prt1:GetPort")).size(), 3);
    QCOMPARE(install_->requests(QStringLiteral("omsimodule20:login")).size(), 1);
}

void tst_Lifecycle::portsGoBackOnlyOnceTheirServersHaveStopped()
{
    // Each FreePort takes a while, so that a server still listening would be seen meanwhile.
    install_->useScenario(QJsonObject{{"operations", QJsonObject{{"prt1:FreePort", QJsonObject{{"replyDelayMs", 500}}}}}});
    auto root = std::make_unique<RootService>(QString(), &callback_);
    root->initialize();
    QVERIFY(root->omsiService());
    QList<int> leased;
    for (const QJsonObject &request : install_->requests(QStringLiteral("prt1:GetPort")))
        leased.append(request.value("port").toInt());
    QCOMPARE(leased.size(), 3);
    for (const int port : leased)
        QVERIFY2(listening(port), qPrintable(QString::number(port)));

    // While the k-th FreePort is on its way, k ports (the ones being given back) no longer listen:
    // at most leased - k still do.
    LogCapture log;
    std::atomic<bool> released {false};
    QStringList tooMany;
    std::thread watcher([&] {
        while (!released) {
            const int freeing = entries(log, QStringLiteral("PortManagerProxy::freePort"));
            if (freeing > 0) {
                int open = 0;
                for (const int port : leased)
                    open += listening(port);
                if (open > leased.size() - freeing)
                    tooMany.append(QStringLiteral("%1 listening during FreePort %2").arg(open).arg(freeing));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    root.reset();
    released = true;
    watcher.join();

    QCOMPARE(tooMany, QStringList());
    QList<int> freed;
    for (const QJsonObject &request : install_->requests(QStringLiteral("prt1:FreePort")))
        freed.append(request.value("args").toObject().value("Port").toInt());
    std::sort(freed.begin(), freed.end());
    std::sort(leased.begin(), leased.end());
    QCOMPARE(freed, leased);
    for (const int port : leased)
        QVERIFY(!listening(port));
}

void tst_Lifecycle::cancelCountsOnlyWhileADownloadOperationRuns()
{
    install_->useScenario(QJsonObject());
    RootService root(QString(), &callback_);
    root.initialize();
    DownloadService *service = root.downloadService();
    const QString version = root.getZslVersion();

    // Within a download operation, but after its download: the cancel reaches the download
    // service, and is forgotten when the operation ends.
    {
        const RootService::DownloadOperation operation(root);
        callback_.sendCancelDownload();
    }
    // Outside of any: dropped.
    callback_.sendCancelDownload();
    QVERIFY(service->downloadPackage(version));
    QCOMPARE(install_->requests(QStringLiteral("dwn1:Download")).size(), 1);

    // Within one that has not yet downloaded: the download it is there for is cancelled.
    {
        const RootService::DownloadOperation operation(root);
        callback_.sendCancelDownload();
        QVERIFY(!service->downloadPackage(version));
    }
    QCOMPARE(install_->requests(QStringLiteral("dwn1:Download")).size(), 1);
}

QTEST_GUILESS_MAIN(tst_Lifecycle)
#include "tst_lifecycle.moc"
