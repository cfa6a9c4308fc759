// The stand-in installation of the service layer, used the way the handler uses it: the test
// registry names the folder, the companions and the loader load from it, the version file keeps
// product and file version apart, and the loader starts, shares, counts and stops the host
// process, returning each of its failure results where that failure happens.
#include <QtTest>

#include "FileVersionReader.h"
#include "LoaderState.h"
#include "ProcessTable.h"
#include "Registry.h"
#include "ServiceLayerEmulator.h"
#include "TestClient.h"
#include "ZslServiceNames.h"

#include "soapZerloServiceLayerRoot1Proxy.h"

#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <thread>

#include <csignal>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using Root = TestClient<ZerloServiceLayerRoot1Proxy>;

namespace {

// Set by the build. It has to be an absolute path without a trailing slash, because tests compare
// it as text with the registry value and with QFileInfo::absolutePath().
const QString InstallFolder = QStringLiteral(ZSL_STANDIN_DIR);
const QString ServiceLayerKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo\\Service Layer\\A");
const QString HostName = QStringLiteral("zsl_host_process.exe");

using LoadFunction = int (*)(int, int, int);
using CountFunction = int (*)(int, int);
using UnloadFunction = int (*)(int, int);

// Host processes started by this test process that still run (not zombies).
QList<qint64> childHosts()
{
    // Lists hosts whose parent is this very process. A host started by a LOADER_CLIENT process has
    // that client as its parent and does not show up here, so the tests with such clients take the
    // host from state() instead.
    QList<qint64> hosts;
    for (const ZslPlatform::ProcessTable::Entry &entry : ZslPlatform::ProcessTable::open()->list()) {
        if (entry.moduleName != HostName)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry.pid));
        // A process can end between the listing and this open, so a stat file that is gone means
        // one host less and not an error.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The process name stands in parentheses and may itself hold spaces or ')', so the text is
        // cut after the last ')' and the space behind it. From "812 (some name) S 77 ..." this
        // leaves "S 77 ...": field 0 is the process state S, field 1 the parent's pid 77.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(0) != "Z" && fields.at(1).toLongLong() == ::getpid())
            hosts.append(entry.pid);
    }
    return hosts;
}

// True only if a SOAP call to the root port succeeds and also brings back a URL, so a port that
// merely accepts connections is not enough. With a record file set, the call would add an entry to
// it.
bool rootAnswers(int port)
{
    Root root(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    std::string url;
    return root.GetService(ZslServiceNames::PortManager, url) == SOAP_OK && !url.empty();
}

// Cleared before and after each test, so that a setting made by one test cannot reach the next,
// even when a check fails halfway. A test that uses a further loader setting needs it in this
// list. ZSL_LOADER_STATE_DIR is left out on purpose: cleanup() still needs it for its unloads.
const char *const LoaderSettings[] = {"ZSL_LOADER_FORCE_LOAD",       "ZSL_LOADER_FORCE_REFCOUNT",
                                      "ZSL_LOADER_FORCE_UNLOAD",     "ZSL_LOADER_HOST_PROGRAM",
                                      "ZSL_LOADER_START_TIMEOUT_MS", "ZSL_LOADER_STOP_TIMEOUT_MS",
                                      "ZSL_LOADER_LOCK_TIMEOUT_MS",  "ZSL_EMULATOR_SCENARIO",
                                      "ZSL_EMULATOR_RECORD"};

// Sets environment variables for as long as it lives, and puts back what they were.
class EnvironmentChange
{
public:
    ~EnvironmentChange()
    {
        // Goes backwards so that the oldest value wins when a name was set twice. With HOME first
        // A, then set to B and to C, the list holds A, B; undoing it puts back B and then A.
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first);
            else
                qputenv(it->first, it->second);
        }
    }
    // A null value removes the variable, while an empty but non-null one sets it to nothing. Only
    // the pointer to the name is kept, so the name must outlive this object, as a string literal
    // does.
    void set(const char *name, const QByteArray &value)
    {
        saved_.append({name, qgetenv(name)});
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

private:
    QList<QPair<const char *, QByteArray>> saved_;
};

// What a process that loads through the loader prints, and what it says on standard error.
struct ClientOutput
{
    QByteArray line;
    QByteArray errors;
};

// Runs one client that loads, prints its line and is asked to unload before it ends. If it does
// not start or prints nothing in time, the output stays empty, so the caller's comparison fails;
// the QProcess destructor then ends a client that still runs.
ClientOutput runLoaderClient(const QString &loader, const QProcessEnvironment &environment)
{
    QProcess client;
    client.setProcessEnvironment(environment);
    client.start(QStringLiteral(LOADER_CLIENT), {loader, QStringLiteral("unload")});
    ClientOutput output;
    if (!client.waitForStarted(10000) || !client.waitForReadyRead(30000))
        return output;
    output.line = client.readLine().trimmed();
    // The client holds its reference until its standard input closes. Without this the wait below
    // would run into its 30 seconds.
    client.closeWriteChannel();
    if (!client.waitForFinished(30000))
        client.kill();
    // Read after the end of the process, so that messages written while it unloads are included.
    output.errors = client.readAllStandardError();
    return output;
}

} // namespace

// Each test gets a fresh temporary folder with its own loader state, so counts start from nothing
// and -11 is the expected first answer. A test notes each reference it takes in loaded_ and
// removes it again after its own unload; cleanup() gives back the rest, also after a failed check.
// Every QVERIFY or QCOMPARE that fails leaves the test function at once, so the port is noted as
// early as possible.
class tst_ZslLoader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void testRegistryNamesTheStandInInstallation();
    void librariesLoadFromTheInstallationFolder_data();
    void librariesLoadFromTheInstallationFolder();
    void versionFileKeepsProductAndFileVersionApart();

    void loadStartsTheHostAndUnloadOfTheLastClientStopsIt();
    void loadsFromTwoThreadsShareOneHost();
    void hostRunsTheScenarioAndRecordOfTheEnvironment();
    void callsWithWrongArgumentsAreRefused();
    void forcedResultsAreReturnedAsTheyStand_data();
    void forcedResultsAreReturnedAsTheyStand();
    void missingHostProgramFailsTheLoad();
    void hostEndingBeforeItServesFailsTheLoad();
    void hostThatNeverReportsIsEndedAndFailsTheLoad();
    void busyLoaderMakesCallsFail();
    void referenceCountWithoutAServiceLayer();
    void unreadableStateIsAReferenceCountError();
    void hostIgnoringTheStopIsKilledAndReported();
    void hostEndedFromOutsideIsReplacedOnTheNextLoad();
    void clientProcessThatEndsNoLongerCounts();
    void hostEndsWhenItsLastClientProcessEnds();
    void everySessionOfTheUserFindsOneStateFolder();
    void stateFolderThatCannotBeHadSafelyIsRefused_data();
    void stateFolderThatCannotBeHadSafelyIsRefused();
    void terminalSignalsOfTheStartingClientDoNotReachTheHost();

private:
    // The name is relative to the test's temporary folder, and the full path is returned, ready
    // for an environment variable. Folders in the name must exist already. A failed write aborts
    // the whole run.
    QString write(const QString &name, const QByteArray &content);
    LoaderState state() const;

    // Stays loaded for the whole run, since the three function pointers below point into this
    // library.
    std::unique_ptr<QLibrary> loader_;
    LoadFunction load_ = nullptr;
    CountFunction count_ = nullptr;
    UnloadFunction unload_ = nullptr;
    std::unique_ptr<QTemporaryDir> dir_;
    QList<int> loaded_; // root ports this process still holds a reference to
};

// Resolves the entry points by their plain exported names. The casts are not checked by anything,
// so the function types above must match the library's signatures.
void tst_ZslLoader::initTestCase()
{
    loader_ = std::make_unique<QLibrary>(InstallFolder + QStringLiteral("/zsl_loader"));
    QVERIFY2(loader_->load(), qPrintable(loader_->errorString()));
    load_ = reinterpret_cast<LoadFunction>(loader_->resolve("ZslLoad"));
    count_ = reinterpret_cast<CountFunction>(loader_->resolve("ZslGetReferenceCount"));
    unload_ = reinterpret_cast<UnloadFunction>(loader_->resolve("ZslUnload"));
    QVERIFY(load_ && count_ && unload_);
}

void tst_ZslLoader::init()
{
    for (const char *name : LoaderSettings)
        qunsetenv(name);
    // The new folder is made before the old one is deleted by the assignment, so two tests in a
    // row never get the same path.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // A state folder of its own: this test's service layer is nobody else's.
    qputenv("ZSL_LOADER_STATE_DIR", dir_->filePath(QStringLiteral("state")).toLocal8Bit());
}

void tst_ZslLoader::cleanup()
{
    // The settings go first: a forced unload result left in place would make the calls below
    // return without releasing anything.
    for (const char *name : LoaderSettings)
        qunsetenv(name);
    // One unload for each entry, so a port that was loaded twice stands in the list twice. Results
    // are ignored, because a test may have ended the host already and then -13 is the normal
    // answer.
    for (const int port : loaded_)
        unload_(port, 0);
    loaded_.clear();
    // Waits for the host to be gone before the state folder setting is dropped and the next test
    // starts. A host left running fails the test that left it, not a later one.
    QVERIFY(QTest::qWaitFor([] { return childHosts().isEmpty(); }, 20000));
    qunsetenv("ZSL_LOADER_STATE_DIR");
}

QString tst_ZslLoader::write(const QString &name, const QByteArray &content)
{
    QFile file(dir_->filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(name));
    return file.fileName();
}

// Reads the state file of the temporary folder directly, past the loader, to get at the host's
// process. It fits only tests that keep the ZSL_LOADER_STATE_DIR of init().
LoaderState tst_ZslLoader::state() const
{
    LoaderState state;
    state.read(StateFolder::open(dir_->filePath(QStringLiteral("state")).toStdString()));
    return state;
}

void tst_ZslLoader::testRegistryNamesTheStandInInstallation()
{
    // The variable is needed only while the registry is opened. It is removed before the first
    // check, so a failure cannot leave it set for other tests.
    qputenv("ZSL_REGISTRY_FILE", QByteArray(ZSL_TEST_REGISTRY_FILE));
    const std::unique_ptr<ZslPlatform::Registry> registry = ZslPlatform::Registry::open();
    qunsetenv("ZSL_REGISTRY_FILE");
    QCOMPARE(registry->stringValue(ServiceLayerKey, QStringLiteral("InstPath")), InstallFolder);
    QVERIFY(QFileInfo(registry->stringValue(ServiceLayerKey, QStringLiteral("AppData"))).isDir());
}

void tst_ZslLoader::librariesLoadFromTheInstallationFolder_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"iconv", "zlib1", "libxml2", "zsl_loader"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void tst_ZslLoader::librariesLoadFromTheInstallationFolder()
{
    QFETCH(QString, name);
    // As the handler loads them: the folder, the name, and QLibrary adds the platform's suffix.
    QLibrary library(InstallFolder + QLatin1Char('/') + name);
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    QVERIFY(QFileInfo(library.fileName()).absolutePath() == InstallFolder);
    // QLibrary objects for the same file share one loaded library, and unload() returns true only
    // when the last of them lets go. loader_ still holds zsl_loader, so false is right for that
    // row.
    QVERIFY(library.unload() || name == QLatin1String("zsl_loader"));
}

void tst_ZslLoader::versionFileKeepsProductAndFileVersionApart()
{
    ZslPlatform::FileVersionInfo info;
    QCOMPARE(ZslPlatform::FileVersionReader::open()->read(InstallFolder + QStringLiteral("/zsl_version.dll"), info),
             ZslPlatform::FileVersionReader::Status::Ok);
    QCOMPARE(ZslPlatform::FileVersionInfo::toString(info.productVersion()), QStringLiteral(ZSL_STANDIN_PRODUCT_VERSION));
    QCOMPARE(ZslPlatform::FileVersionInfo::toString(info.fileVersion()), QStringLiteral(ZSL_STANDIN_FILE_VERSION));
    // Guards the two checks above: were both versions equal, a reader that mixed them up would
    // pass unnoticed.
    QVERIFY(info.productVersion() != info.fileVersion());
}

// Follows the count through 0, 1, 2, 1, 0 clients. The same process loading twice counts as two
// references, and only the unload that takes the last one ends the host.
void tst_ZslLoader::loadStartsTheHostAndUnloadOfTheLastClientStopsIt()
{
    QCOMPARE(count_(0, 0), -11); // nothing loaded yet
    const int port = load_(0, 0, 0);
    QVERIFY2(port > 0, qPrintable(QString::number(port)));
    loaded_.append(port);
    QVERIFY(rootAnswers(port));
    QCOMPARE(count_(0, 0), 1);
    QCOMPARE(childHosts().size(), 1);

    // A second client joins the running service layer.
    const int again = load_(0, 0, 0);
    QCOMPARE(again, port);
    loaded_.append(again);
    QCOMPARE(count_(0, 0), 2);
    QCOMPARE(childHosts().size(), 1);

    QCOMPARE(unload_(port, 0), 0);
    // Both entries hold the same port, so it does not matter which one is removed.
    loaded_.removeLast();
    QCOMPARE(count_(0, 0), 1);
    QVERIFY(rootAnswers(port));

    // The pid has to be taken before the last unload; afterwards there is no child host left to
    // ask.
    const qint64 host = childHosts().first();
    QCOMPARE(unload_(port, 0), 0);
    loaded_.clear();
    // Checked without waiting: the unload may return 0 only after the host has ended.
    QVERIFY(childHosts().isEmpty());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(host)));
    QCOMPARE(count_(0, 0), -11);
    QCOMPARE(unload_(port, 0), -13); // nothing left to undo
}

// Both threads may find no host at the same moment. The loader has to let one start it and the
// other join, which shows as equal ports, a count of 2 and a single child.
void tst_ZslLoader::loadsFromTwoThreadsShareOneHost()
{
    int first = 0;
    int second = 0;
    std::thread a([&] { first = load_(0, 0, 0); });
    std::thread b([&] { second = load_(0, 0, 0); });
    a.join();
    b.join();
    QVERIFY(first > 0);
    // Noted before the ports are compared, so that cleanup() releases both references even if they
    // differ.
    loaded_ << first << second;
    QCOMPARE(second, first);
    QCOMPARE(count_(0, 0), 2);
    QCOMPARE(childHosts().size(), 1);
}

void tst_ZslLoader::hostRunsTheScenarioAndRecordOfTheEnvironment()
{
    // Scenario and record must be in the environment before the load, because the host gets them
    // when it is started. A host that already runs would not see them.
    qputenv("ZSL_EMULATOR_SCENARIO", write(QStringLiteral("scenario.json"), R"({"paths": {"Logs": "/var/log/zsl"}})").toLocal8Bit());
    const QString record = dir_->filePath(QStringLiteral("record.jsonl"));
    qputenv("ZSL_EMULATOR_RECORD", record.toLocal8Bit());
    const int port = load_(0, 0, 0);
    QVERIFY(port > 0);
    loaded_.append(port);
    Root root(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    std::string path;
    QCOMPARE(root.GetPath("Logs", path), SOAP_OK);
    QCOMPARE(path, std::string("/var/log/zsl"));
    // The host is stopped before its record is read, so the file is complete by then.
    QCOMPARE(unload_(port, 0), 0);
    loaded_.clear();
    QList<QJsonObject> records;
    QString error;
    QVERIFY2(ServiceLayerEmulator::readRecordFile(record, &records, &error), qPrintable(error));
    // GetPath is the one call made here. Calling rootAnswers() in this test would add a GetService
    // record and break the count.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().value("operation").toString(), QStringLiteral("root1:GetPath"));
}

// Refusals come with and without a running service layer, and the last check shows that a refused
// unload, be it for a wrong second argument or for a wrong port, takes no reference away.
void tst_ZslLoader::callsWithWrongArgumentsAreRefused()
{
    QCOMPARE(load_(1, 0, 0), -13);
    QCOMPARE(load_(0, 0, 1), -13);
    QCOMPARE(count_(0, 1), -13);
    const int port = load_(0, 0, 0);
    QVERIFY(port > 0);
    loaded_.append(port);
    QCOMPARE(unload_(port, 1), -13);
    QCOMPARE(unload_(port + 1, 0), -13);
    QCOMPARE(count_(0, 0), 1);
}

// The last column selects the call: 0 load, 1 reference count, 2 unload. The rows include success
// values too, such as 8080 for a load, which must come back although no host exists.
void tst_ZslLoader::forcedResultsAreReturnedAsTheyStand_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("function");
    for (const int result : {-13, -12, -9, -5, -4, -2, -1, 0, 8080})
        QTest::addRow("load %d", result) << QByteArray("ZSL_LOADER_FORCE_LOAD") << result << 0;
    for (const int result : {-11, -2, -1, 0, 2})
        QTest::addRow("reference count %d", result) << QByteArray("ZSL_LOADER_FORCE_REFCOUNT") << result << 1;
    for (const int result : {-13, -12, -9, -3, -7, 0})
        QTest::addRow("unload %d", result) << QByteArray("ZSL_LOADER_FORCE_UNLOAD") << result << 2;
}

void tst_ZslLoader::forcedResultsAreReturnedAsTheyStand()
{
    QFETCH(QByteArray, setting);
    QFETCH(int, result);
    QFETCH(int, function);
    qputenv(setting.constData(), QByteArray::number(result));
    // Port 1 was never loaded, so without the setting this unload would be refused with -13. The
    // returned value is not noted in loaded_, since no reference was taken.
    const int returned = function == 0 ? load_(0, 0, 0) : function == 1 ? count_(0, 0) : unload_(1, 0);
    QCOMPARE(returned, result);
    QVERIFY(childHosts().isEmpty()); // nothing was done
}

void tst_ZslLoader::missingHostProgramFailsTheLoad()
{
    // The file is never created, so the path leads to nothing. The count afterwards shows that the
    // failed start left no client behind.
    qputenv("ZSL_LOADER_HOST_PROGRAM", dir_->filePath(QStringLiteral("zsl_host_process.exe")).toLocal8Bit());
    QCOMPARE(load_(0, 0, 0), -2);
    QCOMPARE(count_(0, 0), -11);
}

void tst_ZslLoader::hostEndingBeforeItServesFailsTheLoad()
{
    // The JSON breaks off in the middle of an array, so the host ends instead of serving. The
    // loader tells this apart from a host that stays silent: -4 here, -5 in the next test.
    qputenv("ZSL_EMULATOR_SCENARIO", write(QStringLiteral("broken.json"), "{\"phones\": [").toLocal8Bit());
    QCOMPARE(load_(0, 0, 0), -4);
    QVERIFY(childHosts().isEmpty());
    QCOMPARE(count_(0, 0), -11);
}

void tst_ZslLoader::hostThatNeverReportsIsEndedAndFailsTheLoad()
{
    qputenv("ZSL_EMULATOR_SCENARIO", write(QStringLiteral("silent.json"), R"({"host": {"neverReady": true}})").toLocal8Bit());
    // Keeps the test short: the loader gives up after half a second. It then has to end the silent
    // host itself, which the empty child list shows.
    qputenv("ZSL_LOADER_START_TIMEOUT_MS", "500");
    QCOMPARE(load_(0, 0, 0), -5);
    QVERIFY(childHosts().isEmpty());
    QCOMPARE(count_(0, 0), -11);
}

void tst_ZslLoader::busyLoaderMakesCallsFail()
{
    const int port = load_(0, 0, 0);
    QVERIFY(port > 0);
    loaded_.append(port);
    // Another loader call, in another process, holding the lock for long.
    const QByteArray lockPath = dir_->filePath(QStringLiteral("state/lock")).toLocal8Bit();
    // flock() locks belong to the open file, not to the process. This descriptor of its own
    // therefore blocks the loader although both are in the same process. The load before it is
    // needed so that the lock file exists.
    const int fd = ::open(lockPath.constData(), O_RDWR);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX), 0);
    qputenv("ZSL_LOADER_LOCK_TIMEOUT_MS", "200");
    QCOMPARE(load_(0, 0, 0), -9);
    QCOMPARE(unload_(port, 0), -9);
    QCOMPARE(count_(0, 0), -9);
    ::close(fd);
    // Closing the descriptor released the lock. The count is still 1, so neither the load nor the
    // unload that failed with -9 changed anything.
    QCOMPARE(count_(0, 0), 1);
}

void tst_ZslLoader::referenceCountWithoutAServiceLayer()
{
    QCOMPARE(count_(0, 0), -11);
    QCOMPARE(unload_(4711, 0), -13);
}

void tst_ZslLoader::unreadableStateIsAReferenceCountError()
{
    // No loader call has made the state folder yet, and write() does not create folders.
    QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("state"))));
    // The first line is a valid heading, so it is the host line that cannot be read. This gives
    // -2, not the -11 of a state without a service layer.
    write(QStringLiteral("state/state"), "zsl-loader-state 1\nhost nonsense\n");
    QCOMPARE(count_(0, 0), -2);
    // A load replaces what it cannot read.
    const int port = load_(0, 0, 0);
    QVERIFY(port > 0);
    loaded_.append(port);
    QCOMPARE(count_(0, 0), 1);
}

void tst_ZslLoader::hostIgnoringTheStopIsKilledAndReported()
{
    qputenv("ZSL_EMULATOR_SCENARIO", write(QStringLiteral("stubborn.json"), R"({"host": {"ignoreStop": true}})").toLocal8Bit());
    qputenv("ZSL_LOADER_STOP_TIMEOUT_MS", "500");
    const int port = load_(0, 0, 0);
    QVERIFY(port > 0);
    // The -3 reports that the host had to be killed, yet the reference is gone, as the count of
    // -11 shows. That is why the port is never noted in loaded_.
    QCOMPARE(unload_(port, 0), -3);
    QVERIFY(childHosts().isEmpty()); // not left behind
    QCOMPARE(count_(0, 0), -11);
}

void tst_ZslLoader::hostEndedFromOutsideIsReplacedOnTheNextLoad()
{
    const int port = load_(0, 0, 0);
    QVERIFY(port > 0);
    // What the handler does with a stale host before it loads: end it by its exact name.
    const std::unique_ptr<ZslPlatform::ProcessTable> processes = ZslPlatform::ProcessTable::open();
    const QList<qint64> hosts = childHosts();
    QCOMPARE(hosts.size(), 1);
    // The entry carries pid and name together, so that the process to end is identified by both.
    QVERIFY(processes->terminate(ZslPlatform::ProcessTable::Entry{hosts.first(), HostName, {}}));
    // The state file still names the dead host here. The loader has to notice that the process is
    // gone and not trust the stored count.
    QCOMPARE(count_(0, 0), -11);

    const int next = load_(0, 0, 0);
    QVERIFY(next > 0);
    loaded_.append(next);
    QVERIFY(rootAnswers(next));
    QCOMPARE(count_(0, 0), 1);
    // The new host may happen to get the old port again. Then this call releases the new reference
    // and returns 0, and the later unload in cleanup() gets a harmless -13.
    QCOMPARE(unload_(port, 0), next == port ? 0 : -13); // the old port names nothing now
}

void tst_ZslLoader::clientProcessThatEndsNoLongerCounts()
{
    const int port = load_(0, 0, 0);
    QVERIFY(port > 0);
    loaded_.append(port);
    QProcess client;
    // Without the "unload" argument the client just ends when its input closes, as a crashed
    // program would, leaving its reference in place.
    client.start(QStringLiteral(LOADER_CLIENT), {loader_->fileName()});
    QVERIFY(client.waitForReadyRead(20000));
    QCOMPARE(client.readAllStandardOutput().trimmed(), QByteArray("PORT ") + QByteArray::number(port));
    QCOMPARE(count_(0, 0), 2);
    client.closeWriteChannel(); // it ends without unloading
    QVERIFY(client.waitForFinished(20000));
    // The loader drops references of processes that no longer live, so the count falls from 2 to 1
    // while the host keeps serving this process.
    QCOMPARE(count_(0, 0), 1);
    QVERIFY(rootAnswers(port));
}

void tst_ZslLoader::hostEndsWhenItsLastClientProcessEnds()
{
    QProcess client;
    client.start(QStringLiteral(LOADER_CLIENT), {loader_->fileName()});
    QVERIFY(client.waitForReadyRead(20000));
    const QByteArray answer = client.readAllStandardOutput().trimmed();
    QVERIFY2(answer.startsWith("PORT "), answer.constData());
    // Taken while the client still runs. The copy keeps the host's process at hand after the
    // service layer is gone.
    const LoaderState loaded = state();
    QVERIFY(loaded.host);
    const pid_t host = loaded.host->process.pid();
    // Asking for the count does not make this process a client; the one reference is the other
    // process's.
    QCOMPARE(count_(0, 0), 1);
    client.closeWriteChannel();
    QVERIFY(client.waitForFinished(20000));
    // Nobody unloads: the host notices that its client is gone and ends by itself.
    QVERIFY(QTest::qWaitFor([&] { return !loaded.host->process.alive(); }, 20000));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(host)));
    QCOMPARE(count_(0, 0), -11);
}

void tst_ZslLoader::everySessionOfTheUserFindsOneStateFolder()
{
    // A desktop session has a runtime folder of its own, a session under ssh, cron or su may
    // have none or another HOME: the state folder is the same for all of them.
    qunsetenv("ZSL_LOADER_STATE_DIR");
    const passwd *user = ::getpwuid(::geteuid());
    QVERIFY(user && user->pw_dir);
    // The home folder comes from the user database and not from HOME, which this test changes on
    // purpose.
    const QString home = QString::fromLocal8Bit(user->pw_dir);
    QTemporaryDir desktop;
    QVERIFY(desktop.isValid());
    EnvironmentChange environment;
    environment.set("XDG_RUNTIME_DIR", desktop.path().toLocal8Bit());
    environment.set("HOME", desktop.path().toLocal8Bit());
    const int port = load_(0, 0, 0);
    // Leaving here is clean: the destructor of EnvironmentChange puts both variables back.
    if (port == -12)
        QSKIP("this user's home folder gives no state folder here");
    QVERIFY(port > 0);
    loaded_.append(port);
    QVERIFY(QFileInfo(home + QStringLiteral("/.zsl-loader")).isDir());

    // Second session: no runtime folder and another HOME, in the same process. The count of 1
    // proves that the loader still finds the state written under the first settings.
    environment.set("XDG_RUNTIME_DIR", QByteArray());
    environment.set("HOME", dir_->path().toLocal8Bit());
    QCOMPARE(count_(0, 0), 1);
    QProcessEnvironment other = QProcessEnvironment::systemEnvironment();
    other.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    other.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
    // Third session, in a process of its own. Getting the same port means it joined the running
    // host; with a separate state folder it would have started another one.
    QCOMPARE(runLoaderClient(loader_->fileName(), other).line, QByteArray("PORT ") + QByteArray::number(port));

    QCOMPARE(unload_(port, 0), 0);
    loaded_.removeAll(port);
    QCOMPARE(count_(0, 0), -11);
}

void tst_ZslLoader::stateFolderThatCannotBeHadSafelyIsRefused_data()
{
    // The setup text also steers the test: rows starting with "foreign" need root, and rows ending
    // with "on the way" put the obstacle in the parent folder, so the final folder must not come
    // into being.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason"); // in the loader's message

    QTest::newRow("a link to a folder of this user") << "link" << "symbolic link";
    QTest::newRow("a link on the way") << "link on the way" << "symbolic link";
    QTest::newRow("another user's folder") << "foreign folder" << "another user";
    QTest::newRow("another user's link") << "foreign link" << "symbolic link";
    QTest::newRow("a folder on the way of another user") << "foreign on the way" << "another user";
    QTest::newRow("writable by others") << "open" << "others may write";
    QTest::newRow("writable by others on the way") << "open on the way" << "others may write";
    QTest::newRow("a file") << "file" << "not a folder";
    QTest::newRow("a relative path") << "relative" << "absolute";
}

void tst_ZslLoader::stateFolderThatCannotBeHadSafelyIsRefused()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    static constexpr uid_t nobody = 65534;
    if (setup.startsWith(QLatin1String("foreign")) && ::geteuid() != 0)
        QSKIP("a folder of another user needs root"); // the rows of wrong mode and links remain

    // What another user, or a careless one, could have put where the state folder is looked for.
    const QString base = dir_->filePath(QStringLiteral("base"));
    const QString target = dir_->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(base) && QDir().mkpath(target));
    const QByteArray state = (base + QStringLiteral("/state")).toLocal8Bit();
    const QByteArray way = (base + QStringLiteral("/way")).toLocal8Bit();
    QByteArray folder = state;
    if (setup == QLatin1String("link") || setup == QLatin1String("foreign link")) {
        QCOMPARE(::symlink(target.toLocal8Bit().constData(), state.constData()), 0);
        // lchown() changes the owner of the link itself; chown() would follow it and change the
        // target folder.
        if (setup == QLatin1String("foreign link"))
            QCOMPARE(::lchown(state.constData(), nobody, nobody), 0);
    } else if (setup == QLatin1String("link on the way")) {
        QCOMPARE(::symlink(target.toLocal8Bit().constData(), way.constData()), 0);
        folder = way + "/state";
    } else if (setup == QLatin1String("foreign folder")) {
        QCOMPARE(::mkdir(state.constData(), 0700), 0);
        QCOMPARE(::chown(state.constData(), nobody, nobody), 0);
    } else if (setup == QLatin1String("foreign on the way")) {
        QCOMPARE(::mkdir(way.constData(), 0755), 0);
        QCOMPARE(::chown(way.constData(), nobody, nobody), 0);
        folder = way + "/state";
    } else if (setup == QLatin1String("open")) {
        QCOMPARE(::mkdir(state.constData(), 0700), 0);
        // A separate chmod() is needed because mkdir() masks its mode with the umask: with a umask
        // of 022, 0777 would become 0755 and the folder would not be open to others.
        QCOMPARE(::chmod(state.constData(), 0777), 0);
    } else if (setup == QLatin1String("open on the way")) {
        QCOMPARE(::mkdir(way.constData(), 0700), 0);
        QCOMPARE(::chmod(way.constData(), 0777), 0); // no sticky bit: anyone may swap its entries
        folder = way + "/state";
    } else if (setup == QLatin1String("file")) {
        write(QStringLiteral("base/state"), "not a folder");
    } else {
        folder = "relative-state";
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZSL_LOADER_STATE_DIR"), QString::fromLocal8Bit(folder));
    // The first try runs in another process, because the reason appears only on standard error,
    // which can be captured there. The calls in this process then check the result codes.
    const ClientOutput client = runLoaderClient(loader_->fileName(), environment);
    QCOMPARE(client.line, QByteArray("FAILED -12"));
    QVERIFY2(client.errors.contains("state folder") && client.errors.contains(reason.toLatin1()),
             client.errors.constData());

    qputenv("ZSL_LOADER_STATE_DIR", folder);
    const int port = load_(0, 0, 0);
    // Only matters when the refusal fails: the reference is noted before the comparison, so
    // cleanup() can still stop the host.
    if (port > 0)
        loaded_.append(port);
    QCOMPARE(port, -12);
    QCOMPARE(count_(0, 0), -12);
    // Nothing was started, and nothing was made or written where the folder led.
    QVERIFY(childHosts().isEmpty());
    // For the link rows this shows that the loader did not write through the link into the target
    // folder.
    QVERIFY(QDir(target).isEmpty());
    QVERIFY(!QFileInfo::exists(QStringLiteral("relative-state")));
    if (setup.endsWith(QLatin1String("on the way")))
        QVERIFY(!QFileInfo::exists(QString::fromLocal8Bit(folder)));
}

void tst_ZslLoader::terminalSignalsOfTheStartingClientDoNotReachTheHost()
{
    // The client that starts the host runs as a shell runs a job: in a process group of its own,
    // which is what Ctrl-C and a closing terminal signal.
    QProcess client;
    // Runs in the child before the program starts. The group's id then equals the client's pid,
    // which is what the kill() calls with -group below rely on.
    client.setChildProcessModifier([] { ::setpgid(0, 0); });
    client.start(QStringLiteral(LOADER_CLIENT), {loader_->fileName()});
    QVERIFY(client.waitForReadyRead(20000));
    const QByteArray answer = client.readAllStandardOutput().trimmed();
    QVERIFY2(answer.startsWith("PORT "), answer.constData());
    // Skips the five characters of "PORT ", so "PORT 8080" gives 8080.
    const int port = answer.mid(5).toInt();
    // This process is the other client, which must keep its service layer.
    QCOMPARE(load_(0, 0, 0), port);
    loaded_.append(port);
    const LoaderState loaded = state();
    QVERIFY(loaded.host);
    const pid_t host = loaded.host->process.pid();
    const pid_t group = pid_t(client.processId());

    // A negative pid addresses the whole process group. Had the host stayed in the client's group,
    // it would get the signal as well.
    QCOMPARE(::kill(-group, SIGINT), 0);
    QVERIFY(client.waitForFinished(20000));
    // CrashExit shows that the signal really ended the client, so the surviving host is not owed
    // to a signal that never arrived.
    QCOMPARE(client.exitStatus(), QProcess::CrashExit);
    ::kill(-group, SIGHUP); // and the hang-up of a closing terminal to what is left of the job
    QVERIFY(loaded.host->process.alive());
    QVERIFY(rootAnswers(port));
    // The killed client no longer counts; the reference left is that of this process.
    QCOMPARE(count_(0, 0), 1);

    // A session of its own, with no terminal of anybody's: it reads nothing, its output goes to
    // its own log.
    QCOMPARE(::getsid(host), host);
    QCOMPARE(::getpgid(host), host);
    QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/0").arg(host)), QStringLiteral("/dev/null"));
    const QString log = dir_->filePath(QStringLiteral("state/host.log"));
    for (const int fd : {1, 2})
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/%2").arg(host).arg(fd)), log);
}

QTEST_GUILESS_MAIN(tst_ZslLoader)
#include "tst_loader.moc"
