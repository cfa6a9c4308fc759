// The stand-in installation of the service layer, used the way the handler uses it: the test
// registry names the folder, the companions and the loader load from it, the version file keeps
// product and file version apart, and the loader starts, shares, counts (one client a process)
// and stops the host process, returning each of its failure results where that failure happens.
// The loader's state folder is found through links that only root or the user could have made,
// and refused otherwise; the host gets no descriptor of its client but its own and keeps to the
// folder it was handed. A host that cannot read its state judges from what it last knew, and a
// call that cannot look at a process in /proc signals, prunes and records nothing.
#include <QtTest>

#include "FileVersionReader.h"
#include "HostProcesses.h"
#include "LoaderState.h"
#include "PrivateHome.h"
#include "ProcessTable.h"
#include "Registry.h"
#include "ServiceLayerEmulator.h"
#include "StateLock.h"
#include "TestClient.h"
#include "UnseenProcesses.h"
#include "ZslServiceNames.h"

#include "soapZerloServiceLayerRoot1Proxy.h"

#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include <csignal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using Root = TestClient<ZerloServiceLayerRoot1Proxy>;

namespace {

// Set by the build. It has to be an absolute path without a trailing slash, because tests compare
// it as text with the registry value and with QFileInfo::absolutePath().
const QString InstallFolder = QStringLiteral(ZSL_STANDIN_DIR);
const QString ServiceLayerKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zerlo\\Service Layer\\A");
const QString HostName = QStringLiteral("zsl_host_process.exe");

// A user that is not the one running the tests, for folders and links of somebody else's.
constexpr uid_t Nobody = 65534;

using LoadFunction = int (*)(int, int, int);
using CountFunction = int (*)(int, int);
using UnloadFunction = int (*)(int, int);

// Host processes started by this test process that still run (not zombies).
QList<qint64> childHosts()
{
    QList<qint64> hosts;
    for (const ZslPlatform::ProcessTable::Entry &entry : ZslPlatform::ProcessTable::open()->list()) {
        if (entry.moduleName == HostName && HostProcesses::parentOf(pid_t(entry.pid)) == ::getpid())
            hosts.append(entry.pid);
    }
    return hosts;
}

// Whether this very process runs, as far as a look in /proc tells.
bool runs(const ProcessIdentity &process)
{
    return process.look() == ProcessIdentity::Look::Found;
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

// The process's file mode mask, for as long as it lives; the folders the loader makes must not
// depend on it.
class Umask
{
public:
    explicit Umask(mode_t mask)
        : saved_(::umask(mask))
    {
    }
    ~Umask() { ::umask(saved_); }

private:
    mode_t saved_;
};

// What a process that loads through the loader prints, and what it says on standard error.
struct ClientOutput
{
    bool started = false;
    QByteArray line;
    QByteArray errors;
};

// A loader client that loads, and unloads once its standard input closes. `inChild` runs in
// the client's process before it starts (to be another user, say).
ClientOutput runLoaderClient(const QString &loader, const QProcessEnvironment &environment,
                             const std::function<void()> &inChild = {})
{
    QProcess client;
    client.setProcessEnvironment(environment);
    if (inChild)
        client.setChildProcessModifier(inChild);
    client.start(QStringLiteral(LOADER_CLIENT), {loader, QStringLiteral("unload")});
    ClientOutput output;
    output.started = client.waitForStarted(10000);
    if (!output.started || !client.waitForReadyRead(30000))
        return output;
    output.line = client.readLine().trimmed();
    client.closeWriteChannel();
    if (!client.waitForFinished(30000))
        client.kill();
    output.errors = client.readAllStandardError();
    return output;
}

// Run in a child process: it becomes the user Nobody, with no group of the caller's.
void becomeNobody()
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
        ::_exit(79);
}

// Makes the folder `path` with exactly `mode`, belonging to `owner`.
bool makeFolder(const QString &path, mode_t mode, uid_t owner)
{
    const QByteArray name = QFile::encodeName(path);
    return ::mkdir(name.constData(), mode) == 0 && ::chmod(name.constData(), mode) == 0
           && (owner == ::geteuid() || ::chown(name.constData(), owner, owner) == 0);
}

// Makes a link at `path` to `target`, belonging to `owner`.
bool makeLink(const QString &target, const QString &path, uid_t owner)
{
    const QByteArray name = QFile::encodeName(path);
    return ::symlink(QFile::encodeName(target).constData(), name.constData()) == 0
           && (owner == ::geteuid() || ::lchown(name.constData(), owner, owner) == 0);
}

// Whether `path` is a folder of `owner` with exactly the mode 0700.
QString notTheUsersAlone(const QString &path, uid_t owner)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("%1 is missing").arg(path);
    if (!S_ISDIR(info.st_mode) || info.st_uid != owner || (info.st_mode & 07777) != 0700)
        return QStringLiteral("%1: uid %2, mode %3").arg(path).arg(info.st_uid).arg(info.st_mode & 07777, 0, 8);
    return QString();
}

// The lowest descriptor number that process `pid` leaves free while it is idle, which is the
// one it opens next. A host holds descriptors for a moment while it looks at the state; the
// looks are short and a while apart, so some of the readings find none of them.
int lowestFreeDescriptor(pid_t pid)
{
    int lowest = INT_MAX;
    for (int reading = 0; reading < 10; ++reading) {
        const QStringList used = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        int fd = 0;
        while (used.contains(QString::number(fd)))
            ++fd;
        lowest = std::min(lowest, fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return lowest;
}

// The descriptor limit under which process `pid`, while it is idle, can open exactly `spare` more.
rlim_t limitLeaving(pid_t pid, int spare)
{
    const QStringList used = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    int fd = 0;
    for (int free = 0; free < spare; ++fd)
        free += !used.contains(QString::number(fd));
    return rlim_t(fd);
}

// Starts a loader client that unloads (or does `then`) once its standard input closes; the first
// line it prints.
QByteArray startLoaderClient(QProcess &client, const QString &loader,
                             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                             const QString &then = QStringLiteral("unload"))
{
    client.setProcessEnvironment(environment);
    client.start(QStringLiteral(LOADER_CLIENT), {loader, then});
    if (!client.waitForStarted(10000))
        return "not started";
    if (!QTest::qWaitFor([&client] { return client.canReadLine() || client.state() != QProcess::Running; }, 30000))
        return "no answer";
    return client.readLine().trimmed();
}

} // namespace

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
    void aProcessIsOneClientHoweverOftenItLoads();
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
    void recordedHostThatNoLongerRunsIsReplacedOnTheNextLoad_data();
    void recordedHostThatNoLongerRunsIsReplacedOnTheNextLoad();
    void callThatCannotLookAtAProcessChangesNothing_data();
    void callThatCannotLookAtAProcessChangesNothing();
    void lastUnloadThatCannotLookAtTheHostSignalsNothing();
    void clientProcessThatEndsNoLongerCounts();
    void hostKeepsAClientItCannotLookAtUntilALookTells();
    void hostEndsWhenItsLastClientProcessEnds();
    void hostEndsWhenItsStateFolderIsGone();
    void hostThatCannotReadItsStateGoesByWhatItLastKnew_data();
    void hostThatCannotReadItsStateGoesByWhatItLastKnew();
    void hostHasNoDescriptorOfTheClientButItsOwn();
    void hostKeepsToTheFolderItWasHandedWhenThePathIsSwapped();
    void everySessionOfTheUserFindsOneStateFolder();
    void stateFolderIsReachedThroughLinksOnlyRootOrTheUserCouldMake_data();
    void stateFolderIsReachedThroughLinksOnlyRootOrTheUserCouldMake();
    void stateFolderThatCannotBeHadSafelyIsRefused_data();
    void stateFolderThatCannotBeHadSafelyIsRefused();
    void terminalSignalsOfTheStartingClientDoNotReachTheHost();
    void cleanupEndsTheHostsAFailedFunctionLeftBehind();

private:
    QString write(const QString &name, const QByteArray &content);
    LoaderState state() const;
    /// The state file as it stands, byte for byte.
    QByteArray stateText() const;
    /// Loads in this process, keeping the reference for cleanup(): the host that the state then
    /// names, none when the load failed.
    std::optional<LoaderState::Host> loadHere();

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
    for (const char *name : LoaderSettings)
        qunsetenv(name);
    for (const int port : loaded_)
        unload_(port, 0);
    loaded_.clear();
    qunsetenv("ZSL_LOADER_STATE_DIR");
    // Whatever a function left running (it failed before it unloaded, or a client of its own
    // still ran) is ended here, by pid, so that the next function starts with none.
    QStringList left;
    for (const pid_t host : HostProcesses::leftBy(::getpid(), dir_->path())) {
        if (!HostProcesses::end(host))
            left.append(QString::number(host));
    }
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("host processes that could not be ended: ") + left.join(u' ')));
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

QByteArray tst_ZslLoader::stateText() const
{
    QFile file(dir_->filePath(QStringLiteral("state/state")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<LoaderState::Host> tst_ZslLoader::loadHere()
{
    const int port = load_(0, 0, 0);
    if (port <= 0) {
        qWarning("ZslLoad gave %d", port);
        return std::nullopt;
    }
    loaded_.append(port);
    return state().host;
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

void tst_ZslLoader::loadStartsTheHostAndUnloadOfTheLastClientStopsIt()
{
    QCOMPARE(count_(0, 0), -11); // nothing loaded yet
    const int port = load_(0, 0, 0);
    QVERIFY2(port > 0, qPrintable(QString::number(port)));
    loaded_.append(port);
    QVERIFY(rootAnswers(port));
    QCOMPARE(count_(0, 0), 1);
    QCOMPARE(childHosts().size(), 1);

    const qint64 host = childHosts().first();
    QCOMPARE(unload_(port, 0), 0);
    loaded_.clear();
    QVERIFY(childHosts().isEmpty());
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(host)));
    QCOMPARE(count_(0, 0), -11);
    QCOMPARE(unload_(port, 0), -13); // nothing left to undo
}

void tst_ZslLoader::aProcessIsOneClientHoweverOftenItLoads()
{
    // Two threads start it at once: one host, one client.
    int first = 0;
    int second = 0;
    std::thread a([&] { first = load_(0, 0, 0); });
    std::thread b([&] { second = load_(0, 0, 0); });
    a.join();
    b.join();
    QVERIFY2(first > 0, qPrintable(QString::number(first)));
    loaded_.append(first);
    QCOMPARE(second, first);
    QCOMPARE(count_(0, 0), 1);
    QCOMPARE(childHosts().size(), 1);
    const qint64 host = childHosts().first();

    // Another process shares it; this one's handler releases while it does, and so keeps its
    // reference (no unload); then the other leaves.
    QProcess other;
    other.start(QStringLiteral(LOADER_CLIENT), {loader_->fileName(), QStringLiteral("unload")});
    QVERIFY(other.waitForReadyRead(20000));
    QCOMPARE(other.readAllStandardOutput().trimmed(), QByteArray("PORT ") + QByteArray::number(first));
    QCOMPARE(count_(0, 0), 2);
    other.closeWriteChannel();
    QVERIFY(other.waitForFinished(20000));
    QCOMPARE(other.exitCode(), 0); // its unload went through
    QCOMPARE(count_(0, 0), 1);

    // This process starts it again: the same service layer, and still one client of it.
    QCOMPARE(load_(0, 0, 0), first);
    QCOMPARE(count_(0, 0), 1);
    QCOMPARE(childHosts(), QList<qint64>{host});

    // Its one unload gives its one reference back: it was the last client, so the host stops.
    QCOMPARE(unload_(first, 0), 0);
    loaded_.clear();
    QCOMPARE(count_(0, 0), -11);
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(host)));
    QCOMPARE(unload_(first, 0), -13);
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

void tst_ZslLoader::recordedHostThatNoLongerRunsIsReplacedOnTheNextLoad_data()
{
    QTest::addColumn<bool>("idTaken"); // another process has the recorded host's id now
    QTest::newRow("its id is another process's now") << true;
    QTest::newRow("it has ended") << false;
}

void tst_ZslLoader::recordedHostThatNoLongerRunsIsReplacedOnTheNextLoad()
{
    QFETCH(bool, idTaken);
    QProcess other;
    ProcessIdentity recorded;
    if (idTaken) {
        other.start(QStandardPaths::findExecutable(QStringLiteral("sleep")), {QStringLiteral("300")});
        QVERIFY(other.waitForStarted(10000));
        ProcessIdentity now;
        QCOMPARE(ProcessIdentity::of(pid_t(other.processId()), &now), ProcessIdentity::Look::Found);
        recorded = ProcessIdentity(now.pid(), now.startTime() + 1);
    } else {
        other.start(QStandardPaths::findExecutable(QStringLiteral("true")), {});
        QVERIFY(other.waitForFinished(10000));
        recorded = ProcessIdentity(pid_t(other.processId()), 1);
    }
    // Where the recorded host served, nothing listens now.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QCOMPARE(::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length), 0);
    ::close(socket);
    QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("state"))));
    const QByteArray id = QByteArray::fromStdString(recorded.toString());
    write(QStringLiteral("state/state"), "zsl-loader-state 1\nhost " + id + " " + QByteArray::number(ntohs(address.sin_port))
                                             + "\nclient " + id + "\n");

    // A new service layer, with this process as its one client; the other process is left alone.
    const std::optional<LoaderState::Host> loaded = loadHere();
    QVERIFY(loaded); // -5: the recorded host taken to run
    QVERIFY(loaded->process.pid() != recorded.pid());
    QVERIFY(rootAnswers(loaded->rootPort));
    QCOMPARE(count_(0, 0), 1);
    if (idTaken) {
        QCOMPARE(other.state(), QProcess::Running);
        other.kill();
        QVERIFY(other.waitForFinished(10000));
    }
}

void tst_ZslLoader::callThatCannotLookAtAProcessChangesNothing_data()
{
    // whose look fails: "self" (the calling client's), "host"; or finds text in no form the
    // kernel writes: "host:garbled"
    QTest::addColumn<QString>("unseen");
    QTest::addColumn<QString>("call");   // "load"; else the client loads, then the look fails at this call
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("a load that cannot look at its own process") << "self" << "load" << QByteArray("FAILED -10");
    QTest::newRow("a load that cannot look at the host") << "host" << "load" << QByteArray("FAILED -10");
    QTest::newRow("a load that cannot read the host's look") << "host:garbled" << "load" << QByteArray("FAILED -10");
    QTest::newRow("an unload that cannot look at its own process") << "self" << "unload" << QByteArray("UNLOAD -10");
    QTest::newRow("a count that cannot look at the host") << "host" << "count" << QByteArray("COUNT -2");
}

void tst_ZslLoader::callThatCannotLookAtAProcessChangesNothing()
{
    QFETCH(QString, unseen);
    QFETCH(QString, call);
    QFETCH(QByteArray, answer);
    // This process's service layer, which the other client's call must leave as it was.
    const std::optional<LoaderState::Host> loaded = loadHere();
    QVERIFY(loaded);
    const UnseenProcesses looks(dir_->filePath(QStringLiteral("unseen")));
    const QStringList hidden = {unseen == QLatin1String("self")
                                    ? unseen
                                    : QString(unseen).replace(QLatin1String("host"), QString::number(loaded->process.pid()))};
    const bool atLoad = call == QLatin1String("load");
    if (atLoad)
        QVERIFY(looks.hide(hidden));
    QByteArray before = stateText();

    QProcess client;
    const QByteArray first = startLoaderClient(client, loader_->fileName(), looks.environment(), atLoad ? QString() : call);
    if (!atLoad) {
        QCOMPARE(first, "PORT " + QByteArray::number(loaded->rootPort));
        QCOMPARE(count_(0, 0), 2);
        QVERIFY(looks.hide(hidden));
        before = stateText();
    }
    client.closeWriteChannel();
    QVERIFY(client.waitForFinished(20000));
    QCOMPARE(atLoad ? first : client.readAllStandardOutput().trimmed(), answer);
    QVERIFY2(looks.refusedLooks() > 0, "no look failed");
    // Nothing recorded, nothing pruned, nothing started or ended.
    QCOMPARE(stateText(), before);
    QCOMPARE(HostProcesses::leftBy(::getpid(), dir_->path()), QList<pid_t>{loaded->process.pid()});
    QVERIFY(rootAnswers(loaded->rootPort));
    QCOMPARE(count_(0, 0), 1); // the other client has ended
}

void tst_ZslLoader::lastUnloadThatCannotLookAtTheHostSignalsNothing()
{
    // The one client, in a process of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZSL_LOADER_STOP_TIMEOUT_MS"), QStringLiteral("2000"));
    QProcess client;
    const QByteArray answer = startLoaderClient(client, loader_->fileName(), environment);
    QVERIFY2(answer.startsWith("PORT "), answer.constData());
    LoaderState loaded = state();
    QVERIFY(loaded.host);
    const ProcessIdentity host = loaded.host->process;

    // The state names another process as the host, one that a stop would signal. The host that
    // served sees another host recorded and ends by itself.
    QProcess named;
    named.start(QStandardPaths::findExecutable(QStringLiteral("sleep")), {QStringLiteral("300")});
    QVERIFY(named.waitForStarted(10000));
    QCOMPARE(ProcessIdentity::of(pid_t(named.processId()), &loaded.host->process), ProcessIdentity::Look::Found);
    {
        const StateFolder folder = StateFolder::open(dir_->filePath(QStringLiteral("state")).toStdString());
        const StateLock lock(folder, 10000);
        QVERIFY(lock.locked());
        QVERIFY(loaded.write(folder));
    }
    QVERIFY(QTest::qWaitFor([&] { return !runs(host); }, 20000));

    // The client can open three more descriptors: enough to look at the state and at the host,
    // not to look at it once the descriptor that pins it for the stop holds one.
    rlimit before {};
    QCOMPARE(::prlimit(pid_t(client.processId()), RLIMIT_NOFILE, nullptr, &before), 0);
    const rlimit tight {limitLeaving(pid_t(client.processId()), 3), before.rlim_max};
    QCOMPARE(::prlimit(pid_t(client.processId()), RLIMIT_NOFILE, &tight, nullptr), 0);
    client.closeWriteChannel();
    QVERIFY(client.waitForFinished(20000));
    QCOMPARE(named.state(), QProcess::Running); // not signalled
    const QByteArray unloaded = client.readAllStandardOutput().trimmed();
    QVERIFY2(unloaded == "UNLOAD -3", (unloaded + " " + client.readAllStandardError()).constData()); // and reported not stopped
    QCOMPARE(count_(0, 0), -11);
    named.kill();
    QVERIFY(named.waitForFinished(10000));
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

void tst_ZslLoader::hostKeepsAClientItCannotLookAtUntilALookTells()
{
    // The host that this process starts cannot look at the pids of the list.
    const UnseenProcesses looks(dir_->filePath(QStringLiteral("unseen")));
    const QProcessEnvironment preloaded = looks.environment();
    QList<QPair<QByteArray, std::optional<QByteArray>>> saved;
    for (const char *name : {"LD_PRELOAD", "ZSL_TEST_UNSEEN_PIDS", "ASAN_OPTIONS"}) {
        saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
        qputenv(name, preloaded.value(QString::fromLatin1(name)).toLocal8Bit());
    }
    const std::optional<LoaderState::Host> loaded = loadHere();
    for (const auto &[name, value] : saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    QVERIFY(loaded);

    QProcess client;
    const QByteArray answer = startLoaderClient(client, loader_->fileName());
    QCOMPARE(answer, "PORT " + QByteArray::number(loaded->rootPort));
    const pid_t clientPid = pid_t(client.processId());
    QVERIFY(looks.hide({QString::number(clientPid)}));
    client.kill();
    QVERIFY(client.waitForFinished(10000));
    const QByteArray entry = "client " + QByteArray::number(clientPid) + ":";

    // Look after look cannot tell: the host keeps the client in the state, and says so once.
    const int before = looks.refusedLooks(clientPid);
    QVERIFY(QTest::qWaitFor([&] {
        return looks.refusedLooks(clientPid) >= before + 4 || !runs(loaded->process) || !stateText().contains(entry);
    }, 20000));
    QVERIFY2(runs(loaded->process), "the host ended");
    QVERIFY2(stateText().contains(entry), stateText().constData());
    QFile log(dir_->filePath(QStringLiteral("state/host.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(log.readAll()).count(QStringLiteral("cannot look at client %1:").arg(clientPid)), 1);

    // Once a look tells, the client is gone.
    QVERIFY(looks.hide({}));
    QVERIFY(QTest::qWaitFor([&] { return !stateText().contains(entry); }, 20000));
    QVERIFY(runs(loaded->process));
    QCOMPARE(count_(0, 0), 1);
}

void tst_ZslLoader::hostEndsWhenItsLastClientProcessEnds()
{
    QProcess client;
    client.start(QStringLiteral(LOADER_CLIENT), {loader_->fileName()});
    QVERIFY(client.waitForReadyRead(20000));
    const QByteArray answer = client.readAllStandardOutput().trimmed();
    QVERIFY2(answer.startsWith("PORT "), answer.constData());
    const LoaderState loaded = state();
    QVERIFY(loaded.host);
    const pid_t host = loaded.host->process.pid();
    QCOMPARE(count_(0, 0), 1);
    client.closeWriteChannel();
    QVERIFY(client.waitForFinished(20000));
    // Nobody unloads: the host notices that its client is gone and ends by itself.
    QVERIFY(QTest::qWaitFor([&] { return !runs(loaded.host->process); }, 20000));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1/exe").arg(host)));
    QCOMPARE(count_(0, 0), -11);
}

void tst_ZslLoader::hostEndsWhenItsStateFolderIsGone()
{
    // Started by a client that has ended since; this process shares it and runs on.
    QProcess first;
    first.start(QStringLiteral(LOADER_CLIENT), {loader_->fileName()});
    QVERIFY(first.waitForReadyRead(20000));
    const QByteArray answer = first.readAllStandardOutput().trimmed();
    QVERIFY2(answer.startsWith("PORT "), answer.constData());
    const std::optional<LoaderState::Host> loaded = loadHere();
    QVERIFY(loaded);
    QCOMPARE(QByteArray::number(loaded->rootPort), answer.mid(5));
    first.kill();
    QVERIFY(first.waitForFinished(10000));
    // Nobody can count or unload it any more: it ends.
    QVERIFY(QDir(dir_->filePath(QStringLiteral("state"))).removeRecursively());
    QVERIFY(QTest::qWaitFor([&] { return !runs(loaded->process); }, 20000));
    loaded_.clear();
    QCOMPARE(count_(0, 0), -11); // a new folder, with nothing loaded
}

void tst_ZslLoader::hostThatCannotReadItsStateGoesByWhatItLastKnew_data()
{
    QTest::addColumn<int>("spare");         // descriptors the host may still open, -1 for any number
    QTest::addColumn<QString>("linked");    // the file of the state folder replaced by a link, if any
    QTest::addColumn<bool>("clientEnds");   // while the host cannot read its state
    QTest::addColumn<QString>("reason");    // in the host's log
    QTest::addColumn<bool>("hostEnds");
    const QString loop = QStringLiteral("Too many levels of symbolic links");
    QTest::newRow("out of descriptors for the lock") << 0 << "" << false << "Too many open files" << false;
    QTest::newRow("out of descriptors for the state file") << 1 << "" << false << "for want of descriptors" << false;
    QTest::newRow("a link in place of the lock, its client running") << -1 << "lock" << false << loop << false;
    QTest::newRow("a link in place of the lock, its client ended") << -1 << "lock" << true << loop << true;
    QTest::newRow("a link in place of the state file, its client running") << -1 << "state" << false << loop << false;
    QTest::newRow("a link in place of the state file, its client ended") << -1 << "state" << true << loop << true;
}

void tst_ZslLoader::hostThatCannotReadItsStateGoesByWhatItLastKnew()
{
    QFETCH(int, spare);
    QFETCH(QString, linked);
    QFETCH(bool, clientEnds);
    QFETCH(QString, reason);
    QFETCH(bool, hostEnds);
    // The host's one client, in a process of its own.
    QProcess client;
    const QByteArray answer = startLoaderClient(client, loader_->fileName());
    QVERIFY2(answer.startsWith("PORT "), answer.constData());
    const LoaderState loaded = state();
    QVERIFY(loaded.host);
    const ProcessIdentity host = loaded.host->process;
    const QByteArray file = QFile::encodeName(dir_->filePath(QStringLiteral("state/") + linked));
    const auto logged = [this](const QString &text) {
        QFile log(dir_->filePath(QStringLiteral("state/host.log")));
        return log.open(QIODevice::ReadOnly) && QString::fromUtf8(log.readAll()).contains(text);
    };

    // From now on the host cannot read its state.
    rlimit before {};
    QCOMPARE(::prlimit(host.pid(), RLIMIT_NOFILE, nullptr, &before), 0);
    if (spare >= 0) {
        const rlimit tight {rlim_t(lowestFreeDescriptor(host.pid()) + spare), before.rlim_max};
        QCOMPARE(::prlimit(host.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
    } else {
        // Renamed over the file, so that the host never finds the name free; what the file held
        // is kept aside.
        QCOMPARE(::link(file.constData(), (file + ".saved").constData()), 0);
        QCOMPARE(::symlink("elsewhere", (file + ".link").constData()), 0);
        QCOMPARE(::rename((file + ".link").constData(), file.constData()), 0);
    }
    const auto repair = [&] {
        return spare >= 0 ? ::prlimit(host.pid(), RLIMIT_NOFILE, &before, nullptr) == 0
                          : ::rename((file + ".saved").constData(), file.constData()) == 0;
    };
    // Its next look fails; it says why, and keeps the clients it knows of.
    QVERIFY(QTest::qWaitFor([&] { return logged(QStringLiteral("cannot look at the loader's state")) || !runs(host); }, 20000));
    QVERIFY2(runs(host), "the host ended");
    QVERIFY(logged(reason));
    if (clientEnds) {
        client.kill();
        QVERIFY(client.waitForFinished(10000));
    }
    if (hostEnds) {
        // None of the clients it last read runs any more: nobody is left to unload it.
        QVERIFY2(QTest::qWaitFor([&] { return !runs(host); }, 20000), "the host still runs");
        QVERIFY(repair());
        QCOMPARE(count_(0, 0), -11);
        return;
    }

    // Once it can read its state again, it serves on for its client.
    QVERIFY(repair());
    QVERIFY(QTest::qWaitFor([&] { return logged(QStringLiteral("can be looked at again")) || !runs(host); }, 20000));
    QVERIFY2(runs(host), "the host ended");
    QVERIFY(rootAnswers(loaded.host->rootPort));
    QCOMPARE(count_(0, 0), 1);
    client.closeWriteChannel();
    QVERIFY(client.waitForFinished(20000));
    QCOMPARE(client.readAllStandardOutput().trimmed(), QByteArray("UNLOAD 0"));
    QVERIFY(!runs(host));
}

void tst_ZslLoader::hostHasNoDescriptorOfTheClientButItsOwn()
{
    // What a careless client holds across exec when it starts the service layer: a file and a
    // listening socket, neither marked close-on-exec.
    const QString held = dir_->filePath(QStringLiteral("held.txt"));
    const int file = ::open(QFile::encodeName(held).constData(), O_RDWR | O_CREAT, 0600);
    QVERIFY(file >= 0);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(listener, 8), 0);
    QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
    struct stat socketInfo {};
    QCOMPARE(::fstat(listener, &socketInfo), 0);

    const std::optional<LoaderState::Host> loaded = loadHere();
    QVERIFY(loaded);
    const pid_t host = loaded->process.pid();

    // Its own: the null device, its log, and the state folder the loader checked; nothing of
    // the client's.
    const QString fds = QStringLiteral("/proc/%1/fd/").arg(host);
    const QByteArray socketName = "socket:[" + QByteArray::number(qulonglong(socketInfo.st_ino)) + "]";
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray target = HostProcesses::linkText(fds + fd);
        QVERIFY2(target != QFile::encodeName(held) && target != socketName, qPrintable(fd + " -> " + target));
    }
    QCOMPARE(HostProcesses::linkText(fds + QStringLiteral("0")), QByteArray("/dev/null"));
    for (const char *fd : {"1", "2"})
        QCOMPARE(HostProcesses::linkText(fds + QLatin1String(fd)), QFile::encodeName(dir_->filePath(QStringLiteral("state/host.log"))));
    QCOMPARE(HostProcesses::linkText(fds + QStringLiteral("4")), QFile::encodeName(dir_->filePath(QStringLiteral("state"))));
    QVERIFY(rootAnswers(loaded->rootPort));

    // The client lets go of its port: it is free, though the host serves on.
    ::close(file);
    ::close(listener);
    const int again = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QCOMPARE(::bind(again, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(again);
    QVERIFY(runs(loaded->process));
}

void tst_ZslLoader::hostKeepsToTheFolderItWasHandedWhenThePathIsSwapped()
{
    // Between the loader's check and the host's start, the checked folder is taken away from its
    // path and one that anybody may write to is put there.
    const QString folder = dir_->filePath(QStringLiteral("state"));
    const QString checked = folder + QStringLiteral(".checked");
    const QString wrapper = write(QStringLiteral("swapping-host"),
                                  "#!/bin/sh\n"
                                  "mv '" + QFile::encodeName(folder) + "' '" + QFile::encodeName(checked) + "' || exit 9\n"
                                  "mkdir -m 0777 '" + QFile::encodeName(folder) + "' || exit 9\n"
                                  "exec '" + QFile::encodeName(InstallFolder) + "/zsl_host_process.exe' \"$@\"\n");
    QVERIFY(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("ZSL_LOADER_HOST_PROGRAM", QFile::encodeName(wrapper));

    const int port = load_(0, 0, 0);
    QVERIFY2(port > 0, qPrintable(QString::number(port))); // -4: the host refused the folder at the path
    QVERIFY(rootAnswers(port));
    LoaderState loaded;
    QCOMPARE(loaded.read(StateFolder::open(checked.toStdString())), LoaderState::ReadResult::Ok);
    QVERIFY(loaded.host);
    const ProcessIdentity host = loaded.host->process;
    // It works in the folder it was handed, and has made nothing at the path.
    QCOMPARE(HostProcesses::linkText(QStringLiteral("/proc/%1/fd/4").arg(host.pid())), QFile::encodeName(checked));
    QVERIFY(QDir(folder).isEmpty());

    QVERIFY(QDir(folder).removeRecursively());
    QCOMPARE(::rename(QFile::encodeName(checked).constData(), QFile::encodeName(folder).constData()), 0);
    QCOMPARE(count_(0, 0), 1);
    QCOMPARE(unload_(port, 0), 0);
    QVERIFY(!runs(host));
}

void tst_ZslLoader::everySessionOfTheUserFindsOneStateFolder()
{
    // A desktop session has a runtime folder of its own, a session under ssh, cron or su may
    // have none or another HOME: the state folder is the same for all of them, the one in the
    // home that the user database names. That home is an empty folder of this test's own.
    const passwd *user = ::getpwuid(::geteuid());
    QVERIFY(user && user->pw_dir);
    const QString home = QString::fromLocal8Bit(user->pw_dir);
    PrivateHome privateHome;
    QString error;
    if (!privateHome.start(home, &error))
        QSKIP(qPrintable(error));

    QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
    desktop.remove(QStringLiteral("ZSL_LOADER_STATE_DIR"));
    QProcessEnvironment remote = desktop;
    desktop.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_->path());
    desktop.insert(QStringLiteral("HOME"), dir_->path());
    remote.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    remote.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));

    QProcess first;
    first.setProcessEnvironment(desktop);
    privateHome.enter(first);
    first.start(QStringLiteral(LOADER_CLIENT), {loader_->fileName(), QStringLiteral("unload")});
    QVERIFY(first.waitForReadyRead(30000));
    const QByteArray started = first.readLine().trimmed();
    QVERIFY2(started.startsWith("PORT "), started.constData());
    const QString folder = privateHome.outside(home + QStringLiteral("/.zsl-loader"));
    QCOMPARE(notTheUsersAlone(folder, ::geteuid()), QString());

    // Another session joins the same service layer: it found the same folder.
    QProcess second;
    second.setProcessEnvironment(remote);
    privateHome.enter(second);
    second.start(QStringLiteral(LOADER_CLIENT), {loader_->fileName(), QStringLiteral("unload")});
    QVERIFY(second.waitForReadyRead(30000));
    QCOMPARE(second.readLine().trimmed(), started);
    for (QProcess *client : {&second, &first}) {
        client->closeWriteChannel();
        QVERIFY(client->waitForFinished(20000));
        QCOMPARE(client->exitCode(), 0);
    }
    QVERIFY(QFileInfo(folder + QStringLiteral("/state")).isFile());
}

void tst_ZslLoader::stateFolderIsReachedThroughLinksOnlyRootOrTheUserCouldMake_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("asNobody"); // run by another user than the one of the test: root's links are not its own

    QTest::newRow("no link") << "plain" << false;
    QTest::newRow("the user's link as the state folder") << "link" << false;
    QTest::newRow("the user's link on the way") << "link on the way" << false;
    QTest::newRow("links to links, relative, through \"..\"") << "chain" << false;
    QTest::newRow("the user's link in root's sticky folder") << "sticky" << false;
    QTest::newRow("root's link on the way") << "root's link" << true;
    QTest::newRow("the user's link in the user's home") << "home link" << true;
}

void tst_ZslLoader::stateFolderIsReachedThroughLinksOnlyRootOrTheUserCouldMake()
{
    QFETCH(QString, setup);
    QFETCH(bool, asNobody);
    if (asNobody && ::geteuid() != 0)
        QSKIP("a state folder of another user needs root"); // the rows of this user's links remain
    const uid_t user = asNobody ? Nobody : ::geteuid();

    // A home on another disk, linked in: `base` holds the links, `target` is where they lead.
    const QString base = dir_->filePath(QStringLiteral("base"));
    const QString target = dir_->filePath(QStringLiteral("target"));
    if (asNobody)
        QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), 0755), 0);
    QVERIFY(makeFolder(base, 0755, ::geteuid()) && makeFolder(target, 0755, user));
    QString folder = target + QStringLiteral("/state");
    const QString expected = folder;
    QString linkInTmp;
    if (setup == QLatin1String("plain")) {
    } else if (setup == QLatin1String("link")) {
        QVERIFY(makeLink(QStringLiteral("../target/state"), base + QStringLiteral("/state"), user));
        folder = base + QStringLiteral("/state");
    } else if (setup == QLatin1String("link on the way") || setup == QLatin1String("root's link")) {
        QVERIFY(makeLink(target, base + QStringLiteral("/way"), setup == QLatin1String("root's link") ? 0 : user));
        folder = base + QStringLiteral("/way/state");
    } else if (setup == QLatin1String("chain")) {
        QVERIFY(makeFolder(base + QStringLiteral("/hop"), 0755, user));
        QVERIFY(makeLink(QStringLiteral("hop/../next"), base + QStringLiteral("/way"), user));
        QVERIFY(makeLink(QStringLiteral("./../target/."), base + QStringLiteral("/next"), user));
        folder = base + QStringLiteral("/way/state");
    } else if (setup == QLatin1String("sticky")) {
        struct stat tmp {};
        const QByteArray temporary = QFile::encodeName(QDir::tempPath());
        if (::stat(temporary.constData(), &tmp) != 0 || tmp.st_uid != 0 || !(tmp.st_mode & S_ISVTX))
            QSKIP("the temporary folder is no sticky folder of root's here");
        linkInTmp = QDir::tempPath() + QLatin1Char('/') + QFileInfo(dir_->path()).fileName() + QStringLiteral("-link");
        QVERIFY(makeLink(target, linkInTmp, user));
        folder = linkInTmp + QStringLiteral("/state");
    } else {
        const QString userHome = base + QStringLiteral("/home");
        QVERIFY(makeFolder(userHome, 0755, user));
        QVERIFY(makeLink(target, userHome + QStringLiteral("/way"), user));
        folder = userHome + QStringLiteral("/way/state");
    }
    const auto removeLink = qScopeGuard([&linkInTmp] {
        if (!linkInTmp.isEmpty())
            QFile::remove(linkInTmp);
    });

    // The folder that the loader makes is the user's alone, whatever the file mode mask says.
    const Umask permissive(0);
    if (asNobody) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZSL_LOADER_STATE_DIR"), folder);
        const ClientOutput client = runLoaderClient(loader_->fileName(), environment, becomeNobody);
        if (!client.started)
            QSKIP("the build cannot be run by another user here");
        QVERIFY2(client.line.startsWith("PORT "), (client.line + " " + client.errors).constData());
    } else {
        qputenv("ZSL_LOADER_STATE_DIR", QFile::encodeName(folder));
        const int port = load_(0, 0, 0);
        QVERIFY2(port > 0, qPrintable(QString::number(port)));
        loaded_.append(port);
        QCOMPARE(count_(0, 0), 1); // and found again
    }
    QCOMPARE(notTheUsersAlone(expected, user), QString());
    QVERIFY(QFileInfo(expected + QStringLiteral("/state")).isFile());
    if (!asNobody) {
        QCOMPARE(unload_(loaded_.takeLast(), 0), 0); // while the links still lead there
        QVERIFY(childHosts().isEmpty());
    }
}

void tst_ZslLoader::stateFolderThatCannotBeHadSafelyIsRefused_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("reason"); // in the loader's message

    QTest::newRow("another user's link") << "foreign link" << "a symbolic link of another user (uid 65534)";
    QTest::newRow("another user's link on the way") << "foreign link on the way" << "a symbolic link of another user";
    QTest::newRow("a link in a folder others may write to") << "link in an open folder" << "others may write";
    QTest::newRow("a link to another user's folder") << "foreign target" << "belongs to another user";
    QTest::newRow("a loop of links") << "loop" << "too many symbolic links";
    QTest::newRow("another user's folder") << "foreign folder" << "belongs to another user";
    QTest::newRow("a folder on the way of another user") << "foreign on the way" << "belongs to another user";
    QTest::newRow("a sticky folder on the way that others may write to, not root's") << "foreign sticky on the way"
                                                                                 << "others may write";
    QTest::newRow("writable by others") << "open" << "others may write";
    QTest::newRow("writable by others on the way") << "open on the way" << "others may write";
    QTest::newRow("a link to root's sticky folder that holds it") << "link to its sticky folder" << "others may write";
    QTest::newRow("writable by its group") << "group" << "others may write";
    QTest::newRow("writable by its group on the way") << "group on the way" << "others may write";
    QTest::newRow("a file") << "file" << "not a folder";
    QTest::newRow("a folder on the way that is missing") << "missing on the way" << "No such file or directory";
    QTest::newRow("a relative path") << "relative" << "absolute";
    QTest::newRow("a path with \"..\"") << "dots" << "holds \"..\"";
}

void tst_ZslLoader::stateFolderThatCannotBeHadSafelyIsRefused()
{
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    if (setup.startsWith(QLatin1String("foreign")) && ::geteuid() != 0)
        QSKIP("a folder or link of another user needs root"); // the rows of wrong mode and links remain

    // What another user, or a careless one, could have put where the state folder is looked for.
    const QString base = dir_->filePath(QStringLiteral("base"));
    const QString target = dir_->filePath(QStringLiteral("target"));
    QVERIFY(makeFolder(base, 0755, ::geteuid()) && makeFolder(target, 0755, ::geteuid()));
    const QString state = base + QStringLiteral("/state");
    const QString way = base + QStringLiteral("/way");
    QString folder = state;
    QString linkInTmp;
    const auto removeLink = qScopeGuard([&linkInTmp] {
        if (!linkInTmp.isEmpty())
            QFile::remove(linkInTmp);
    });
    if (setup == QLatin1String("foreign link")) {
        QVERIFY(makeLink(target, state, Nobody));
    } else if (setup == QLatin1String("foreign link on the way")) {
        QVERIFY(makeLink(target, way, Nobody));
        folder = way + QStringLiteral("/state");
    } else if (setup == QLatin1String("link in an open folder")) {
        QVERIFY(makeFolder(way, 0777, ::geteuid())); // no sticky bit: anyone may swap its links
        QVERIFY(makeLink(target, way + QStringLiteral("/link"), ::geteuid()));
        folder = way + QStringLiteral("/link/state");
    } else if (setup == QLatin1String("foreign target")) {
        QVERIFY(::rmdir(QFile::encodeName(target).constData()) == 0 && makeFolder(target, 0755, Nobody));
        QVERIFY(makeLink(target, way, ::geteuid()));
        folder = way + QStringLiteral("/state");
    } else if (setup == QLatin1String("loop")) {
        QVERIFY(makeLink(QStringLiteral("state"), state, ::geteuid()));
    } else if (setup == QLatin1String("foreign folder")) {
        QVERIFY(makeFolder(state, 0700, Nobody));
    } else if (setup == QLatin1String("foreign on the way")) {
        QVERIFY(makeFolder(way, 0755, Nobody));
        folder = way + QStringLiteral("/state");
    } else if (setup == QLatin1String("foreign sticky on the way")) {
        // Looked for by its owner, who is not root: the sticky bit keeps others from renaming
        // only what they do not own, not from putting names there first.
        QCOMPARE(::chmod(QFile::encodeName(dir_->path()).constData(), 0755), 0);
        QVERIFY(makeFolder(way, 01777, Nobody));
        folder = way + QStringLiteral("/state");
    } else if (setup == QLatin1String("open") || setup == QLatin1String("group")) {
        QVERIFY(makeFolder(state, setup == QLatin1String("open") ? 0777 : 0770, ::geteuid()));
    } else if (setup == QLatin1String("open on the way") || setup == QLatin1String("group on the way")) {
        // No sticky bit: whoever may write to it may swap its entries.
        QVERIFY(makeFolder(way, setup == QLatin1String("open on the way") ? 0777 : 0770, ::geteuid()));
        folder = way + QStringLiteral("/state");
    } else if (setup == QLatin1String("link to its sticky folder")) {
        // Root's sticky folder may lie on the way, but everyone may write to it.
        struct stat tmp {};
        const QByteArray temporary = QFile::encodeName(QDir::tempPath());
        if (::stat(temporary.constData(), &tmp) != 0 || tmp.st_uid != 0 || !(tmp.st_mode & S_ISVTX) || !(tmp.st_mode & S_IWOTH))
            QSKIP("the temporary folder is no sticky folder of root's that everyone may write to here");
        linkInTmp = QDir::tempPath() + QLatin1Char('/') + QFileInfo(dir_->path()).fileName() + QStringLiteral("-here");
        QVERIFY(makeLink(QStringLiteral("."), linkInTmp, ::geteuid()));
        folder = linkInTmp;
    } else if (setup == QLatin1String("missing on the way")) {
        folder = way + QStringLiteral("/state");
    } else if (setup == QLatin1String("file")) {
        write(QStringLiteral("base/state"), "not a folder");
    } else if (setup == QLatin1String("relative")) {
        folder = QStringLiteral("relative-state");
    } else {
        folder = base + QStringLiteral("/../base/state");
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZSL_LOADER_STATE_DIR"), folder);
    const bool asOwner = setup == QLatin1String("foreign sticky on the way");
    const ClientOutput client = runLoaderClient(loader_->fileName(), environment, asOwner ? becomeNobody : nullptr);
    if (asOwner && !client.started)
        QSKIP("the build cannot be run by another user here");
    QCOMPARE(client.line, QByteArray("FAILED -12"));
    QVERIFY2(client.errors.contains("state folder") && client.errors.contains(reason.toUtf8()),
             client.errors.constData());

    qputenv("ZSL_LOADER_STATE_DIR", QFile::encodeName(folder));
    const int port = load_(0, 0, 0);
    if (port > 0)
        loaded_.append(port);
    QCOMPARE(port, -12);
    QCOMPARE(count_(0, 0), -12);
    // Nothing was started, and nothing was made or written where the folder led.
    QVERIFY(childHosts().isEmpty());
    QVERIFY(QDir(target).isEmpty());
    QVERIFY(!QFileInfo::exists(QStringLiteral("relative-state")));
    if (setup.endsWith(QLatin1String("on the way")) || setup == QLatin1String("dots"))
        QVERIFY(!QFileInfo::exists(folder));
}

void tst_ZslLoader::terminalSignalsOfTheStartingClientDoNotReachTheHost()
{
    // The client that starts the host runs as a shell runs a job: in a process group of its own,
    // which is what Ctrl-C and a closing terminal signal.
    QProcess client;
    client.setChildProcessModifier([] { ::setpgid(0, 0); });
    client.start(QStringLiteral(LOADER_CLIENT), {loader_->fileName()});
    QVERIFY(client.waitForReadyRead(20000));
    const QByteArray answer = client.readAllStandardOutput().trimmed();
    QVERIFY2(answer.startsWith("PORT "), answer.constData());
    const int port = answer.mid(5).toInt();
    // This process is the other client, which must keep its service layer.
    QCOMPARE(load_(0, 0, 0), port);
    loaded_.append(port);
    const LoaderState loaded = state();
    QVERIFY(loaded.host);
    const pid_t host = loaded.host->process.pid();
    const pid_t group = pid_t(client.processId());

    QCOMPARE(::kill(-group, SIGINT), 0);
    QVERIFY(client.waitForFinished(20000));
    QCOMPARE(client.exitStatus(), QProcess::CrashExit);
    ::kill(-group, SIGHUP); // and the hang-up of a closing terminal to what is left of the job
    QVERIFY(runs(loaded.host->process));
    QVERIFY(rootAnswers(port));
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


void tst_ZslLoader::cleanupEndsTheHostsAFailedFunctionLeftBehind()
{
    // A function that fails between its load and its record of it: its host would serve this
    // process for as long as it runs. Another host runs for a client of the function's folder.
    const int port = load_(0, 0, 0);
    QVERIFY(port > 0);
    QProcess client;
    client.start(QStringLiteral(LOADER_CLIENT), {loader_->fileName()});
    QVERIFY(client.waitForReadyRead(20000));
    QCOMPARE(client.readAllStandardOutput().trimmed(), QByteArray("PORT ") + QByteArray::number(port));
    const LoaderState loaded = state();
    QVERIFY(loaded.host);

    cleanup();
    QVERIFY2(!runs(loaded.host->process), "the host still runs");
    QVERIFY(HostProcesses::leftBy(::getpid(), dir_->path()).isEmpty());
    client.kill();
    QVERIFY(client.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(tst_ZslLoader)
#include "tst_loader.moc"
