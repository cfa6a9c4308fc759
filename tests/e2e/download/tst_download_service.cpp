// The download service against the emulated service layer: its construction checks, the
// version check, the package download with its progress and the cached check, the install, the
// firmware download into its variant-package folder, cancels before, during and between
// downloads, stray and foreign events that end nothing, every wait's time-out with its stack of
// codes, and the logout after every compound operation, as the download manager saw them.
#include <QtTest>

#include "DownloadService.h"
#include "DownloadTestSupport.h"
#include "Exceptions/BadParamException.h"
#include "Exceptions/FailureException.h"
#include "Exceptions/NotInitializedException.h"
#include "Exceptions/SoapCallException.h"
#include "Exceptions/TimeOutException.h"
#include "NoThrow.h"
#include "ServiceWaits.h"
#include "ZslCallback.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

using namespace DownloadTest;

using ServiceCall = std::function<void(DownloadService &)>;
// Lets a std::function travel through QVariant, which is how QTest::addColumn and QFETCH carry the
// call that a table row makes. The macro has to stand at global scope, outside the unnamed
// namespace below.
Q_DECLARE_METATYPE(ServiceCall)

namespace {

// The message of the innermost pair, compared through firstMessage(), so it pins the cause and not
// the wrappers around it.
const QString NotInitialized = QStringLiteral("Download service is not yet initialized, can not get connections");
const QString VariantFolder = QStringLiteral("/zsl_service_module_00001/vpls/dorva.zerlo.example.releases");

// A wait that nothing in these tests should reach, however loaded the machine.
constexpr unsigned long LongWaitMs = 20000;
// A wait that a test lets pass.
constexpr unsigned long ShortWaitMs = 300;

// The top pairs of an exception, from the cause up: the last `count`.
QList<int> topCodes(const ZsuException &e, qsizetype count)
{
    // The cause comes first in the list, so the outermost wrappers are at its end. For {200, 408,
    // 408} and a count of 2 the result is {408, 408}. When fewer codes exist than asked for, the
    // start is held at 0 and the whole list is returned, so the comparison fails on its length.
    const QList<int> all = codes(e);
    return all.mid(std::max<qsizetype>(0, all.size() - count));
}

} // namespace

// One object serves every row of every table, so whatever a test changes in the members has to be
// put back by init(). The wait rule and waits() can run on different threads, because downloads
// are also run through Async, and that is why the wait list has a mutex.
class tst_DownloadService : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init() before and cleanup() after each row, not just each function, so every
    // row has its own emulator, log and service.
    void init();
    void cleanup();

    // QtTest fills the table from the slot ending in _data and then runs the slot of the same name
    // once per row. The two names have to stay in step, or the test runs without its data.
    void constructionChecksItsArguments_data();
    void constructionChecksItsArguments();
    void operationsBeforeInitializeFailAndSendNothing_data();
    void operationsBeforeInitializeFailAndSendNothing();

    void versionCheckLogsInChecksAndLogsOut_data();
    void versionCheckLogsInChecksAndLogsOut();
    void userGroupsFailureLeavesTheGroupReceivedBefore();
    void packageDownloadReportsProgressAndUsesTheCachedCheck_data();
    void packageDownloadReportsProgressAndUsesTheCachedCheck();
    void installSendsItsPacketAndLogsOut_data();
    void installSendsItsPacketAndLogsOut();
    void firmwareDownloadGoesIntoTheVariantPackageFolder();
    void firmwareDownloadFailureIsThrownAfterTheLogout_data();
    void firmwareDownloadFailureIsThrownAfterTheLogout();
    void firmwareDownloadIntoAnUnusableFolderIsRefused_data();
    void firmwareDownloadIntoAnUnusableFolderIsRefused();

    void cancelBeforeAFirmwareDownloadSkipsItOnce();
    void cancelBeforeAPackageDownloadSendsNoDownload();
    void cancelDuringADownloadSendsOneCancel_data();
    void cancelDuringADownloadSendsOneCancel();
    void twoCancelsDuringOneDownloadSendTwo();
    void pendingCancelEndsWithTheOperationThatFailed_data();
    void pendingCancelEndsWithTheOperationThatFailed();
    void cancelOfADownloadThatTimesOutEndsWithIt();

    void strayEventsDoNotEndADownload_data();
    void strayEventsDoNotEndADownload();
    void timeOutsCarryTheStackAndLogOut_data();
    void timeOutsCarryTheStackAndLogOut();
    void lateResultOfATimedOutCheckEndsNoLaterCheck();
    void logoutResultOfAnySessionEndsTheLogout_data();
    void logoutResultOfAnySessionEndsTheLogout();

private:
    /// Starts the emulator and makes the service on a leased port (initialized unless told).
    bool start(const QByteArray &scenario = "{}", bool initialize = true);
    /// The dwn1 operations the download manager received, in order, without their prefix.
    QStringList wire() const;
    /// The session the n-th login opened (from 0).
    QString session(int login = 0) const;
    /// Waits until `operation` has been requested `count` times.
    bool requested(const QString &operation, int count = 1) const;
    /// The waits the service asked for so far, by their nominal length.
    QList<unsigned long> waits() const;

    // Owns the registry, log, emulator and callback that the four raw pointers below refer to.
    // Those pointers are valid from init() until cleanup() resets the fixture.
    std::unique_ptr<Fixture> fixture_;
    TestRegistry *registry_ = nullptr;
    LogCapture *log_ = nullptr;
    Emulator *emulator_ = nullptr;
    ZslCallback *callback_ = nullptr;
    // Made by start() and given the fixture's callback as a raw pointer, so it has to be destroyed
    // before the fixture.
    std::unique_ptr<DownloadService> service_;
    // While this lives, the service's waits go through the lambda set in init(), which captures
    // this object.
    std::unique_ptr<ServiceWaits::TestRule> waitRule_;

    // Guards waits_ and shortWait_. It is mutable so that the const waits() can lock it.
    mutable std::mutex waitsMutex_;
    // Nominal lengths in the order the waits were asked for, from the start of the row. A wait's
    // position here is the index that shortWait_ and the tables use.
    QList<unsigned long> waits_;
    // Counted from 0 over the whole row, not per operation, so it matches at most one wait.
    int shortWait_ = -1; // the index of the wait that is let pass, if any
};

void tst_DownloadService::init()
{
    // A new fixture comes first, since the borrowed pointers are taken from it and the tests use
    // only those.
    fixture_ = std::make_unique<Fixture>();
    registry_ = &fixture_->registry;
    log_ = &fixture_->log;
    emulator_ = &fixture_->emulator;
    callback_ = &fixture_->callback;
    {
        // The list and index outlive a row, so a test that set shortWait_ would otherwise shorten
        // a wait of the next row. The lock is released before the rule is installed, because the
        // rule takes the same mutex.
        std::lock_guard<std::mutex> lock(waitsMutex_);
        waits_.clear();
        shortWait_ = -1;
    }
    // Called with the nominal length of each wait and returns the length really waited. Recording
    // the nominal value lets a test check for a wait of hours without living through it.
    waitRule_ = std::make_unique<ServiceWaits::TestRule>([this](unsigned long ms) {
        std::lock_guard<std::mutex> lock(waitsMutex_);
        waits_.append(ms);
        // The wait was just appended, so size() - 1 is its own index: the third wait makes the
        // size 3 and matches a shortWait_ of 2, giving 300 ms. With -1 nothing matches, and the
        // wait is capped at 20 s, so a lost event fails the test instead of hanging it.
        return waits_.size() - 1 == shortWait_ ? ShortWaitMs : std::min(ms, LongWaitMs);
    });
}

void tst_DownloadService::cleanup()
{
    // The service goes first, while the callback it points to and the rule for its waits still
    // exist.
    service_.reset();
    waitRule_.reset();
    // Asked after the service is gone, so that nothing it still holds is counted, and before the
    // fixture that gives the answer is destroyed.
    const QStringList leaks = fixture_->leaks();
    fixture_.reset();
    // Checked last because a failing QVERIFY2 returns at once; placed earlier it would leave the
    // fixture alive.
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
}

bool tst_DownloadService::start(const QByteArray &scenario, bool initialize)
{
    if (!emulator_->start(scenario))
        return false;
    const int port = emulator_->leasePort();
    if (port <= 0)
        return false;
    service_ = std::make_unique<DownloadService>(emulator_->downloadManagerUrl(), port, callback_);
    if (initialize)
        ZSL_NO_THROW_OR_RETURN(false, service_->initialize());
    return true;
}

QStringList tst_DownloadService::wire() const
{
    // Keeps the order in which the requests arrived and drops those with another prefix. The
    // prefix has five characters, so "dwn1:Login2" becomes "Login2".
    QStringList operations;
    for (const QString &operation : emulator_->requestOrder()) {
        if (operation.startsWith(QLatin1String("dwn1:")))
            operations.append(operation.mid(5));
    }
    return operations;
}

QString tst_DownloadService::session(int login) const
{
    // The session is read from the emulator's record of the login, not from the service, so tests
    // can compare what the service sends later with what it was given. Fewer logins than asked for
    // give an empty string instead of an access beyond the list.
    const QList<QJsonObject> logins = (**emulator_).requests(QStringLiteral("dwn1:Login2"));
    return login < logins.size() ? logins.at(login).value("SessionID").toString() : QString();
}

bool tst_DownloadService::requested(const QString &operation, int count) const
{
    // Tests that cancel from outside call this first: it proves the download request is out, so
    // the cancel falls during the download and not before it.
    return (**emulator_).waitForRequests(operation, count);
}

QList<unsigned long> tst_DownloadService::waits() const
{
    // Returns a copy made under the lock, since a download on another thread may be appending
    // meanwhile.
    std::lock_guard<std::mutex> lock(waitsMutex_);
    return waits_;
}

// ---- Construction and initialization ----

void tst_DownloadService::constructionChecksItsArguments_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("refusal"); // empty: accepted

    // An invalid URL is told by its scheme alone: with no "@" to go by, a password may stand
    // anywhere in it.
    QTest::newRow("invalid URL") << "http://[::1" << 40000 << "Invalid URL: http://***";
    QTest::newRow("port 0") << "http://127.0.0.1:9/" << 0 << "Invalid listening port: 0";
    QTest::newRow("port 65536") << "http://127.0.0.1:9/" << 65536 << "Invalid listening port: 65536";
    QTest::newRow("negative port") << "http://127.0.0.1:9/" << -1 << "Invalid listening port: -1";
    QTest::newRow("invalid URL and port: the URL is told") << "http://[::1" << 0 << "Invalid URL: http://***";
    QTest::newRow("invalid URL with secrets") << "http://user:s3cret@[::1/p?token=s3cret" << 40000
                                              << "Invalid URL: http://***";
    QTest::newRow("percent-encoded \"@\"") << "http://user:s3cret%40127.0.0.1:9/p" << 40000 << "Invalid URL: http://***";
    QTest::newRow("full-width \"@\"") << QString::fromUtf8("http://user:s3cret\xef\xbc\xa0" "127.0.0.1:9/p") << 40000
                                      << "Invalid URL: http://***";
    QTest::newRow("small \"@\"") << QString::fromUtf8("http://user:s3cret\xef\xb9\xab" "127.0.0.1:9/p") << 40000
                                 << "Invalid URL: http://***";
    QTest::newRow("other non-ASCII in the authority") << QString::fromUtf8("http://user:s3cret\xc3\xa4" "127.0.0.1:9/p")
                                                      << 40000 << "Invalid URL: http://***";
    QTest::newRow("highest port") << "http://127.0.0.1:9/" << 65535 << "";
    // A port the events server cannot bind does not fail the construction.
    QTest::newRow("port that cannot be bound") << "http://127.0.0.1:9/" << 1 << "";
}

void tst_DownloadService::constructionChecksItsArguments()
{
    QFETCH(QString, url);
    QFETCH(int, port);
    QFETCH(QString, refusal);
    if (refusal.isEmpty()) {
        std::unique_ptr<DownloadService> service;
        ZSL_NO_THROW(service = std::make_unique<DownloadService>(url, port, callback_));
        QVERIFY(service->hasFlag(AbstractService::Constructed));
        QVERIFY(!service->hasFlag(AbstractService::Initialized));
        return;
    }
    ZSL_NO_THROW(try {
        DownloadService service(url, port, callback_);
        QFAIL("constructed");
    } catch (const BadParamException &e) {
        QCOMPARE(pairs(e), (QList<QPair<int, QString>>{{201, refusal}, {209, "Bad params in Download service creation"}}));
    });
    const QStringList leaked = log_->linesHolding({QStringLiteral("s3cret")});
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
}

void tst_DownloadService::operationsBeforeInitializeFailAndSendNothing_data()
{
    QTest::addColumn<ServiceCall>("call");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("user groups") << ServiceCall([](DownloadService &s) {
        DlZslUserGroup group;
        // This stack has no 206, because fetching the user groups needs no login. The operations
        // that log in first carry 206 between the cause and their own code.
        s.getUserGroups(group);
    }) << QList<int>{202, 401};
    QTest::newRow("version check") << ServiceCall([](DownloadService &s) {
        DlCheckVersion result;
        // There is no 401 between 202 and 206, unlike the time-out of the user groups during a
        // login, which gives {200, 401, 206, 408}. The missing initialization is thus noticed
        // before the groups are requested.
        s.isNewerVersionAvailable(QStringLiteral("1.0"), result);
    }) << QList<int>{202, 206, 408};
    QTest::newRow("package download") << ServiceCall([](DownloadService &s) { s.downloadPackage(QStringLiteral("1.0")); })
                                      << QList<int>{202, 206, 402};
    QTest::newRow("install") << ServiceCall([](DownloadService &s) { s.installPackage(4711); }) << QList<int>{202, 206, 404};
    QTest::newRow("firmware download") << ServiceCall([](DownloadService &s) { s.downloadFirmware(QStringLiteral("P")); })
                                       << QList<int>{202, 206, 405};
}

void tst_DownloadService::operationsBeforeInitializeFailAndSendNothing()
{
    QFETCH(ServiceCall, call);
    QFETCH(QList<int>, expected);
    QVERIFY(start("{}", false));
    ZSL_NO_THROW(try {
        call(*service_);
        QFAIL("no exception");
    } catch (const NotInitializedException &e) {
        QCOMPARE(codes(e), expected);
        QCOMPARE(e.firstMessage(), NotInitialized);
    });
    QCOMPARE(wire(), QStringList());
}

// ---- The operations ----

void tst_DownloadService::versionCheckLogsInChecksAndLogsOut_data()
{
    // Holds one of two things: a complete scenario starting with "versionCheck", or only the plan
    // for the CheckVersion operation. The test tells them apart by how the text begins.
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QList<int>>("failure"); // the top codes of the failure; empty: none
    QTest::addColumn<QStringList>("check");  // newer, packet id, version, description, size

    const QByteArray newer = R"({"newerVersionAvailable": 1, "installPacketId": 4711, "installPacketVersion": "2.0.0.1",
                                 "installPacketDescription": "Service layer 2", "installPacketSize": 123456})";
    QTest::newRow("newer version") << R"({"versionCheck": )" + newer + "}" << QList<int>{}
                                   << QStringList{"1", "4711", "2.0.0.1", "Service layer 2", "123456"};
    // The plan names no other field, and those fields must come out as 0 or empty.
    QTest::newRow("no newer version") << QByteArray(R"({"versionCheck": {"newerVersionAvailable": 0}})") << QList<int>{}
                                      << QStringList{"0", "0", "", "", "0"};
    // 408 appears twice because the check step and the operation around it use the same code.
    // Their messages tell them apart, and the test looks at both.
    QTest::newRow("failure reported by the download manager")
        << QByteArray(R"({"fail": {"code": 21109, "description": "(21109)No connection"}})") << QList<int>{408, 408}
        << QStringList();
    // A fault with code "Server" gives 102, while the "Client" fault in the firmware table gives
    // 101.
    QTest::newRow("check refused with a fault")
        << QByteArray(R"({"fault": {"code": "Server", "string": "busy"}})") << QList<int>{102, 408, 408} << QStringList();
}

void tst_DownloadService::versionCheckLogsInChecksAndLogsOut()
{
    QFETCH(QByteArray, plan);
    QFETCH(QList<int>, failure);
    QFETCH(QStringList, check);
    // A plan such as {"fault": ...} is wrapped into {"operations": {"dwn1:CheckVersion": {"fault":
    // ...}}}; one that starts with "versionCheck" is passed on unchanged.
    const QByteArray scenario = plan.startsWith(R"({"versionCheck")")
                                    ? plan
                                    : R"({"operations": {"dwn1:CheckVersion": )" + plan + "}}";
    QVERIFY(start(scenario));
    DlCheckVersion result;
    // A marker to show that the service leaves this field of the caller's object alone. It is
    // checked after the try block, so it covers success and failure.
    result.sessionId_ = QStringLiteral("the caller's");
    try {
        service_->isNewerVersionAvailable(QStringLiteral("1.2.0.13"), result);
        // Reaching this line in a row that expects a failure means that no exception came, so the
        // row fails here.
        QVERIFY(failure.isEmpty());
        QCOMPARE((QStringList{QString::number(result.newerVersionAvailable_), QString::number(result.installPacketId_),
                              result.installPacketVersion_, result.installPacketDescription_,
                              QString::number(result.installPacketSize_)}),
                 check);
    } catch (const ZsuException &e) {
        QVERIFY2(!failure.isEmpty(), qPrintable(e.fullMessage()));
        QCOMPARE(topCodes(e, failure.size()), failure);
        QCOMPARE(e.message(), QStringLiteral("Checking version failed"));
        // The last pair is the operation, the one before it the step that failed. The index cannot
        // go below zero, because the comparison of at least two codes above has already passed.
        QCOMPARE(e.stack().at(e.stack().size() - 2).second, QStringLiteral("download manager check version failed"));
    }
    QCOMPARE(result.sessionId_, QStringLiteral("the caller's"));

    // The same four requests are expected for success and failure, so a failed check must still
    // close the session it opened.
    QCOMPARE(wire(), (QStringList{"GetUserGroups", "Login2", "CheckVersion", "Logout"}));
    // The port is not fixed, so the URL is taken from the first request and then expected
    // unchanged in the login: both have to name the same events server.
    const QString callbackUrl = emulator_->args(QStringLiteral("dwn1:GetUserGroups")).first().value("CallbackUrl").toString();
    QVERIFY(callbackUrl.startsWith(QLatin1String("http://localhost:")));
    // Whole JSON objects are compared, so an argument that is added or left out fails the test as
    // much as a wrong value does.
    QCOMPARE(emulator_->args(QStringLiteral("dwn1:Login2")).first(),
             (QJsonObject{{"Application", 2100}, {"UserName", ""}, {"Password", ""}, {"CallbackUrl", callbackUrl},
                          {"ZolUrl", "https://zol.zerlo.example/"}, {"DorvaUrl", "https://dorva.zerlo.example/releases"},
                          {"Flags", 0}}));
    QCOMPARE(emulator_->args(QStringLiteral("dwn1:CheckVersion")).first(),
             (QJsonObject{{"SessionID", session()}, {"InstallPacketType", 2100}, {"InstallPacketVersion", "1.2.0.13"},
                          {"Flags", 0}}));
    QCOMPARE(emulator_->args(QStringLiteral("dwn1:Logout")).first(), (QJsonObject{{"SessionID", session()}}));
}

void tst_DownloadService::userGroupsFailureLeavesTheGroupReceivedBefore()
{
    const QByteArray scenario = R"({"userGroups": [{"name": "Retail", "zolUrl": "https://zol.example/", "dorvaUrl": "https://dorva.example/", "authenticationNeeded": 1}],
        "operations": {"dwn1:GetUserGroups": [{}, {"fail": {"code": 21109, "description": "(21109)No connection"}}]}})";
    QVERIFY(start(scenario));
    DlZslUserGroup first;
    ZSL_NO_THROW(service_->getUserGroups(first));
    QCOMPARE(first.name_, QStringLiteral("Retail"));
    DlZslUserGroup second;
    ZSL_NO_THROW(try {
        service_->getUserGroups(second);
        QFAIL("no exception");
    } catch (const FailureException &e) {
        QCOMPARE(e.code(), 401);
        QCOMPARE(e.message(), QStringLiteral("Getting user groups failed"));
    });
    QCOMPARE((QStringList{second.name_, second.zolUrl_, second.dorvaUrl_}),
             (QStringList{"Retail", "https://zol.example/", "https://dorva.example/"}));
    QVERIFY(second.authenticationNeeded_);
    QCOMPARE(wire(), (QStringList{"GetUserGroups", "GetUserGroups"}));
}

void tst_DownloadService::packageDownloadReportsProgressAndUsesTheCachedCheck_data()
{
    QTest::addColumn<bool>("checkedBefore");
    QTest::addColumn<QStringList>("expectedWire");
    // The second operation asks for neither the user groups nor the version again, but it does log
    // in again, because the session of the first was closed.
    QTest::newRow("check cached by an earlier version check")
        << true << QStringList{"GetUserGroups", "Login2", "CheckVersion", "Logout", "Login2", "Download", "Logout"};
    // Check and download share one session here, so a single login and logout enclose both.
    QTest::newRow("no check yet") << false << QStringList{"GetUserGroups", "Login2", "CheckVersion", "Download", "Logout"};
}

void tst_DownloadService::packageDownloadReportsProgressAndUsesTheCachedCheck()
{
    QFETCH(bool, checkedBefore);
    QFETCH(QStringList, expectedWire);
    // Even a check that says there is nothing newer names the package that is downloaded.
    QVERIFY(start(R"({"versionCheck": {"newerVersionAvailable": 0, "installPacketId": 4711},
                     "operations": {"dwn1:Download": {"progress": [
        {"activityCode": 1, "activityName": "Downloading", "activityProgress": 10, "downloadedSize": 100},
        {"activityCode": 1, "activityName": "Downloading", "activityProgress": 50, "downloadedSize": 500, "totalSize": 1000},
        {"activityCode": 2, "activityName": "Verifying", "activityProgress": 100, "downloadedSize": 1000, "totalSize": 1000}]}}})"));
    if (checkedBefore) {
        DlCheckVersion check;
        ZSL_NO_THROW(service_->isNewerVersionAvailable(QStringLiteral("1.2.0.13"), check));
    }
    QSignalSpy progress(callback_, &ZslCallback::updateDlProgress);
    int downloadsRequestedAtStart = -1;
    connect(callback_, &ZslCallback::downloadStartedSignal, this, [&] {
        downloadsRequestedAtStart = int(emulator_->args(QStringLiteral("dwn1:Download")).size());
    }, Qt::DirectConnection);

    ZSL_NO_THROW(QVERIFY(service_->downloadPackage(QStringLiteral("9.9"))));

    QCOMPARE(wire(), expectedWire);
    const QString downloadSession = session(checkedBefore ? 1 : 0);
    QCOMPARE(emulator_->args(QStringLiteral("dwn1:Download")).first(),
             (QJsonObject{{"SessionID", downloadSession}, {"InstallPacketID", 4711}, {"Flags", 0}}));
    QCOMPARE(emulator_->args(QStringLiteral("dwn1:Logout")).last(), (QJsonObject{{"SessionID", downloadSession}}));
    QCOMPARE(downloadsRequestedAtStart, 0); // the start is announced before the request goes out
    QCOMPARE(progress.size(), 3);
    QList<QList<long>> received;
    for (const QList<QVariant> &signal : progress) {
        const DlProgressReport report = signal.first().value<DlProgressReport>();
        QCOMPARE(report.id_, downloadSession);
        received.append({report.activityCode_, report.activityProgress_, report.downloadedSize_, report.totalSize_});
    }
    QCOMPARE(received, (QList<QList<long>>{{1, 10, 100, -1}, {1, 50, 500, 1000}, {2, 100, 1000, 1000}}));
}

void tst_DownloadService::installSendsItsPacketAndLogsOut_data()
{
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QList<int>>("failure");
    QTest::newRow("installed") << QByteArray("{}") << QList<int>{};
    // 406 comes from the install step and 404 from the operation around it.
    QTest::newRow("failure reported by the download manager")
        << QByteArray(R"({"fail": {"code": 21110, "description": "(21110)Disk full"}})") << QList<int>{406, 404};
}

void tst_DownloadService::installSendsItsPacketAndLogsOut()
{
    QFETCH(QByteArray, plan);
    QFETCH(QList<int>, failure);
    QVERIFY(start(R"({"operations": {"dwn1:Install": )" + plan + "}}"));
    QSignalSpy started(callback_, &ZslCallback::downloadStartedSignal);
    QSignalSpy installing(callback_, &ZslCallback::installationStartedSignal);
    ZSL_NO_THROW(try {
        service_->installPackage(4711);
        QVERIFY(failure.isEmpty());
    } catch (const FailureException &e) {
        QCOMPARE(topCodes(e, 2), failure);
        QCOMPARE(e.stack().at(e.stack().size() - 2).second, QStringLiteral("download manager install failed"));
    });
    QCOMPARE(wire(), (QStringList{"GetUserGroups", "Login2", "Install", "Logout"}));
    QCOMPARE(emulator_->args(QStringLiteral("dwn1:Install")).first(),
             (QJsonObject{{"SessionID", session()}, {"InstallPacketID", 4711}, {"Flags", 1}}));
    QCOMPARE(started.size() + installing.size(), 0);
}

void tst_DownloadService::firmwareDownloadGoesIntoTheVariantPackageFolder()
{
    QVERIFY(start(R"({"operations": {"dwn1:DownloadVariantPackage": {"progress": [
        {"activityCode": 1, "activityName": "Downloading", "activityProgress": 100, "downloadedSize": 2048, "totalSize": 2048}]}}})"));
    QSignalSpy started(callback_, &ZslCallback::downloadStartedSignal);
    QSignalSpy progress(callback_, &ZslCallback::updateDlProgress);
    ZSL_NO_THROW(QVERIFY(service_->downloadFirmware(QStringLiteral("059B1T2 EU"))));
    QCOMPARE(wire(), (QStringList{"GetUserGroups", "Login2", "DownloadVariantPackage", "Logout"}));
    QCOMPARE(emulator_->args(QStringLiteral("dwn1:DownloadVariantPackage")).first(),
             (QJsonObject{{"SessionID", session()}, {"ProductCode", "059B1T2 EU"}, {"ProductType", ""},
                          {"DownloadDir", registry_->defaultDataFolder() + VariantFolder}, {"Options", 0}}));
    QCOMPARE(started.size(), 1);
    QCOMPARE(progress.size(), 1);
    QCOMPARE(progress.first().first().value<DlProgressReport>().totalSize_, 2048L);
}

void tst_DownloadService::firmwareDownloadFailureIsThrownAfterTheLogout_data()
{
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QList<int>>("failure");
    QTest::newRow("failure reported by the download manager")
        << QByteArray(R"({"fail": {"code": 21111, "description": "(21111)No such product"}})") << QList<int>{403, 405};
    // A "Client" fault adds 101 beneath the two wrappers; a failure reported by event has just the
    // wrappers compared.
    QTest::newRow("request refused with a fault")
        << QByteArray(R"({"fault": {"code": "Client", "string": "bad product"}})") << QList<int>{101, 403, 405};
}

void tst_DownloadService::firmwareDownloadFailureIsThrownAfterTheLogout()
{
    QFETCH(QByteArray, plan);
    QFETCH(QList<int>, failure);
    QVERIFY(start(R"({"operations": {"dwn1:DownloadVariantPackage": )" + plan + "}}"));
    try {
        service_->downloadFirmware(QStringLiteral("P"));
        QFAIL("no exception");
    } catch (const ZsuException &e) {
        QCOMPARE(topCodes(e, failure.size()), failure);
        QCOMPARE(e.message(), QStringLiteral("Downloading firmware failed"));
    }
    // Read after the exception has arrived, so the logout was already received by then. The
    // original failure is passed on and not replaced by anything from the logout.
    QCOMPARE(wire(), (QStringList{"GetUserGroups", "Login2", "DownloadVariantPackage", "Logout"}));
}

void tst_DownloadService::firmwareDownloadIntoAnUnusableFolderIsRefused_data()
{
    QTest::addColumn<QString>("dorvaUrl");
    QTest::addColumn<bool>("dataFolder");
    QTest::newRow("no data folder") << "https://dorva.zerlo.example/releases" << false;
    // The parts of this URL would climb out of the data folder if they were used as a path, so it
    // must be refused and not shortened or cleaned up.
    QTest::newRow("DORVA URL that leaves the folder") << "https://dorva.example/../../../etc" << true;
    QTest::newRow("no DORVA URL") << "" << true;
}

void tst_DownloadService::firmwareDownloadIntoAnUnusableFolderIsRefused()
{
    QFETCH(QString, dorvaUrl);
    QFETCH(bool, dataFolder);
    if (!dataFolder)
        registry_->setDataFolder(std::nullopt);
    const QByteArray scenario =
        QString::fromUtf8(R"({"userGroups": [{"name": "G", "zolUrl": "https://zol.example/", "dorvaUrl": "%1"}]})").arg(dorvaUrl).toUtf8();
    QVERIFY(start(scenario));
    QSignalSpy started(callback_, &ZslCallback::downloadStartedSignal);
    ZSL_NO_THROW(try {
        service_->downloadFirmware(QStringLiteral("P"));
        QFAIL("no exception");
    } catch (const BadParamException &e) {
        QCOMPARE(codes(e), (QList<int>{201, 403, 405}));
    });
    QCOMPARE(wire(), (QStringList{"GetUserGroups", "Login2", "Logout"}));
    QCOMPARE(started.size(), 0);
}

// ---- Cancels ----

void tst_DownloadService::cancelBeforeAFirmwareDownloadSkipsItOnce()
{
    QVERIFY(start("{}", false));
    // Before the service is initialized, as when the host cancelled before it existed.
    ZSL_NO_THROW(service_->cancelDownload());
    ZSL_NO_THROW(service_->initialize());
    ZSL_NO_THROW(QVERIFY(!service_->downloadFirmware(QStringLiteral("P"))));
    QCOMPARE(wire(), QStringList());
    // The cancel was that download's; the next one runs.
    ZSL_NO_THROW(QVERIFY(service_->downloadFirmware(QStringLiteral("P"))));
    QCOMPARE(wire(), (QStringList{"GetUserGroups", "Login2", "DownloadVariantPackage", "Logout"}));
}

void tst_DownloadService::cancelBeforeAPackageDownloadSendsNoDownload()
{
    QVERIFY(start());
    QSignalSpy started(callback_, &ZslCallback::downloadStartedSignal);
    ZSL_NO_THROW(service_->cancelDownload());
    ZSL_NO_THROW(QVERIFY(!service_->downloadPackage(QStringLiteral("1.0"))));
    QCOMPARE(wire(), (QStringList{"GetUserGroups", "Login2", "CheckVersion", "Logout"}));
    QCOMPARE(started.size(), 1);
    ZSL_NO_THROW(QVERIFY(service_->downloadPackage(QStringLiteral("1.0"))));
    QCOMPARE(wire().mid(4), (QStringList{"Login2", "Download", "Logout"}));
}

void tst_DownloadService::cancelDuringADownloadSendsOneCancel_data()
{
    QTest::addColumn<bool>("firmware");
    QTest::addColumn<QString>("onCancel");
    QTest::addColumn<bool>("expected");
    // A cancel is only a request, and the event that follows decides. A failure after it means
    // cancelled and returns false without an exception; a result means the download was completed
    // first and returns true.
    QTest::newRow("package, failure after the cancel") << false << "fail" << false;
    QTest::newRow("package, result after the cancel") << false << "result" << true;
    QTest::newRow("firmware, failure after the cancel") << true << "fail" << false;
    QTest::newRow("firmware, result after the cancel") << true << "result" << true;
}

void tst_DownloadService::cancelDuringADownloadSendsOneCancel()
{
    QFETCH(bool, firmware);
    QFETCH(QString, onCancel);
    QFETCH(bool, expected);
    const QString operation = firmware ? QStringLiteral("DownloadVariantPackage") : QStringLiteral("Download");
    QVERIFY(start(QString::fromUtf8(R"({"operations": {"dwn1:%1": [{"waitForCancel": true, "onCancel": "%2"}]}})")
                      .arg(operation, onCancel)
                      .toUtf8()));
    Async<bool> download([&] {
        return firmware ? service_->downloadFirmware(QStringLiteral("P")) : service_->downloadPackage(QStringLiteral("1.0"));
    });
    QVERIFY(requested(QStringLiteral("dwn1:") + operation));
    ZSL_NO_THROW(service_->cancelDownload());
    QVERIFY(download.finishes());
    ZSL_NO_THROW(QCOMPARE(download.get(), expected));
    QCOMPARE(emulator_->args(QStringLiteral("dwn1:CancelDownload")), (QList<QJsonObject>{{{"SessionID", session()}}}));
    QCOMPARE(wire().mid(wire().indexOf(operation)), (QStringList{operation, "CancelDownload", "Logout"}));
    // Nothing of the cancel is left for the next download.
    ZSL_NO_THROW(QVERIFY(firmware ? service_->downloadFirmware(QStringLiteral("P"))
                                  : service_->downloadPackage(QStringLiteral("1.0"))));
    QCOMPARE(wire().count(QStringLiteral("CancelDownload")), 1);
}

void tst_DownloadService::twoCancelsDuringOneDownloadSendTwo()
{
    QVERIFY(start(R"({"operations": {"dwn1:DownloadVariantPackage": {"waitForCancel": true, "waitForCancels": 2}}})"));
    Async<bool> download([&] { return service_->downloadFirmware(QStringLiteral("P")); });
    QVERIFY(requested(QStringLiteral("dwn1:DownloadVariantPackage")));
    ZSL_NO_THROW(service_->cancelDownload());
    ZSL_NO_THROW(service_->cancelDownload());
    QVERIFY(download.finishes());
    ZSL_NO_THROW(QVERIFY(!download.get()));
    QCOMPARE(wire(), (QStringList{"GetUserGroups", "Login2", "DownloadVariantPackage", "CancelDownload", "CancelDownload",
                                  "Logout"}));
}

void tst_DownloadService::pendingCancelEndsWithTheOperationThatFailed_data()
{
    QTest::addColumn<QByteArray>("operations");
    QTest::addColumn<QList<int>>("failure");
    // In these rows the operation fails before the point where a package download uses up a
    // pending cancel, so the cancel has to be dropped by the failure itself.
    QTest::newRow("login refused") << QByteArray(R"({"dwn1:Login2": [{"fault": {"string": "down"}}]})")
                                   << QList<int>{102, 206, 402};
    QTest::newRow("login failed") << QByteArray(R"({"dwn1:Login2": [{"fail": {"code": 21109, "description": "(21109)x"}}]})")
                                  << QList<int>{206, 402};
    // 405 is here the step inside the package download and 402 the operation, whereas a firmware
    // download has 405 as its outermost code. The position of a code matters as much as its value.
    QTest::newRow("version check failed")
        << QByteArray(R"({"dwn1:CheckVersion": [{"fail": {"code": 21109, "description": "(21109)x"}}]})")
        << QList<int>{408, 405, 402};
}

void tst_DownloadService::pendingCancelEndsWithTheOperationThatFailed()
{
    QFETCH(QByteArray, operations);
    QFETCH(QList<int>, failure);
    QVERIFY(start(R"({"operations": )" + operations + "}"));
    ZSL_NO_THROW(service_->cancelDownload());
    try {
        service_->downloadPackage(QStringLiteral("1.0"));
        QFAIL("no exception");
    } catch (const ZsuException &e) {
        QCOMPARE(topCodes(e, failure.size()), failure);
    }
    // A later, unrelated download is not cancelled by it.
    const qsizetype before = wire().size();
    ZSL_NO_THROW(QVERIFY(service_->downloadFirmware(QStringLiteral("P"))));
    QVERIFY(wire().mid(before).contains(QStringLiteral("DownloadVariantPackage")));
}

void tst_DownloadService::cancelOfADownloadThatTimesOutEndsWithIt()
{
    // The download manager takes the cancel but never answers: the download times out.
    QVERIFY(start(R"({"operations": {"dwn1:Download": [{"waitForCancel": true, "onCancel": "none"}]}})"));
    {
        std::lock_guard<std::mutex> lock(waitsMutex_);
        shortWait_ = 3; // user groups, login, version check, then the download
    }
    Async<bool> download([&] { return service_->downloadPackage(QStringLiteral("1.0")); });
    QVERIFY(requested(QStringLiteral("dwn1:Download")));
    ZSL_NO_THROW(service_->cancelDownload());
    QVERIFY(download.finishes());
    ZSL_NO_THROW(QVERIFY_THROWS_EXCEPTION(TimeOutException, download.get()));
    QCOMPARE(waits().value(3), DownloadService::DownloadWaitMs);
    ZSL_NO_THROW(QVERIFY(service_->downloadPackage(QStringLiteral("1.0"))));
    QCOMPARE(wire().count(QStringLiteral("Download")), 2);
    QCOMPARE(wire().count(QStringLiteral("CancelDownload")), 1);
}

// ---- Pairing ----

void tst_DownloadService::strayEventsDoNotEndADownload_data()
{
    QTest::addColumn<QByteArray>("stray");
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("sentBefore"); // events of the kind sent before the stray
    // The fetch before the login has already caused one such event, so the test must see a second
    // one before it knows that the stray was delivered.
    QTest::newRow("user groups") << QByteArray(R"({"event": "GetUserGroupsResult"})") << "GetUserGroupsResult" << 1;
    QTest::newRow("login result") << QByteArray(R"({"event": "LoginResult"})") << "LoginResult" << 0;
    QTest::newRow("logout result of the session") << QByteArray(R"({"event": "LogoutResult"})") << "LogoutResult" << 0;
    QTest::newRow("version check") << QByteArray(R"({"event": "CheckVersionResult"})") << "CheckVersionResult" << 0;
    // The right session with the wrong kind of result: a package result must not end a firmware
    // download.
    QTest::newRow("package download result of the session") << QByteArray(R"({"event": "DownloadResult"})")
                                                             << "DownloadResult" << 0;
    // The right kind with the wrong session. Together with the row above it shows that both have
    // to match.
    QTest::newRow("own result, of another session")
        << QByteArray(R"({"event": "DownloadVariantPackageResult", "sessionId": "dl-session-99"})")
        << "DownloadVariantPackageResult" << 0;
    QTest::newRow("failure of another session")
        << QByteArray(R"({"event": "ActionFailed", "sessionId": "dl-session-99"})") << "ActionFailed" << 0;
    // An empty session is not a wildcard for a failure, though it is accepted for a logout result.
    QTest::newRow("failure of no session") << QByteArray(R"({"event": "ActionFailed", "sessionId": ""})") << "ActionFailed" << 0;
}

void tst_DownloadService::strayEventsDoNotEndADownload()
{
    QFETCH(QByteArray, stray);
    QFETCH(QString, event);
    QFETCH(int, sentBefore);
    // The download waits for a cancel; a stray taken as its answer would end it before.
    QVERIFY(start(R"({"operations": {"dwn1:DownloadVariantPackage": {"strays": [)" + stray
                  + R"(], "waitForCancel": true, "onCancel": "fail"}}})"));
    Async<bool> download([&] { return service_->downloadFirmware(QStringLiteral("P")); });
    QVERIFY((**emulator_).waitForCallbacks(QStringLiteral("dwe1:") + event, sentBefore + 1));
    // Time enough for a download that the stray had ended to return.
    QVERIFY(!download.finishes(200));
    ZSL_NO_THROW(service_->cancelDownload());
    QVERIFY(download.finishes());
    ZSL_NO_THROW(QVERIFY(!download.get())); // cancelled, so the stray ended nothing
    QCOMPARE(wire(), (QStringList{"GetUserGroups", "Login2", "DownloadVariantPackage", "CancelDownload", "Logout"}));
    QVERIFY2(!log_->messages().filter(QRegularExpression(QStringLiteral("^%1.* ignored: ").arg(event))).isEmpty(),
             qPrintable(log_->messages().filter(QStringLiteral("ignored")).join(QLatin1Char('\n'))));
}

void tst_DownloadService::timeOutsCarryTheStackAndLogOut_data()
{
    QTest::addColumn<QString>("silent"); // the operation whose result never comes
    QTest::addColumn<ServiceCall>("call");
    // Position of the wait to shorten: user groups 0, login 1, then the operation's own step at 2.
    // It is 3 for a package download, which checks the version first, and for the logout after a
    // check.
    QTest::addColumn<int>("waitIndex");
    // The length the service must ask for, so that a result wait and a download wait cannot be
    // exchanged unnoticed.
    QTest::addColumn<unsigned long>("nominal");
    QTest::addColumn<QList<int>>("expected"); // empty: no failure
    QTest::addColumn<QStringList>("expectedWire");

    const ServiceCall check = [](DownloadService &s) {
        DlCheckVersion result;
        s.isNewerVersionAvailable(QStringLiteral("1.0"), result);
    };
    const unsigned long minutes = DownloadService::ResultWaitMs;
    const unsigned long hours = DownloadService::DownloadWaitMs;
    QTest::newRow("user groups") << "GetUserGroups" << ServiceCall([](DownloadService &s) {
        DlZslUserGroup group;
        s.getUserGroups(group);
    }) << 0 << minutes << QList<int>{200, 401} << QStringList{"GetUserGroups"};
    // The same silence as in the row above, but met on the way to a login, so 206 and 408 are
    // added on top. No session was opened, hence no logout.
    QTest::newRow("user groups for a login") << "GetUserGroups" << check << 0 << minutes << QList<int>{200, 401, 206, 408}
                                             << QStringList{"GetUserGroups"};
    // The login was requested but its result never came, so the service has no session that it
    // could log out of.
    QTest::newRow("login") << "Login2" << check << 1 << minutes << QList<int>{200, 206, 408}
                           << QStringList{"GetUserGroups", "Login2"};
    QTest::newRow("version check") << "CheckVersion" << check << 2 << minutes << QList<int>{200, 408, 408}
                                   << QStringList{"GetUserGroups", "Login2", "CheckVersion", "Logout"};
    QTest::newRow("install") << "Install" << ServiceCall([](DownloadService &s) { s.installPackage(1); }) << 2 << minutes
                             << QList<int>{200, 406, 404} << QStringList{"GetUserGroups", "Login2", "Install", "Logout"};
    // The version check takes index 2, which moves the download's wait to 3.
    QTest::newRow("package download") << "Download"
                                      << ServiceCall([](DownloadService &s) { s.downloadPackage(QStringLiteral("1.0")); })
                                      << 3 << hours << QList<int>{200, 405, 402}
                                      << QStringList{"GetUserGroups", "Login2", "CheckVersion", "Download", "Logout"};
    QTest::newRow("firmware download") << "DownloadVariantPackage"
                                       << ServiceCall([](DownloadService &s) { s.downloadFirmware(QStringLiteral("P")); })
                                       << 2 << hours << QList<int>{200, 403, 405}
                                       << QStringList{"GetUserGroups", "Login2", "DownloadVariantPackage", "Logout"};
    // A logout that gets no answer is no failure of the operation.
    QTest::newRow("logout") << "Logout" << check << 3 << minutes << QList<int>{}
                            << QStringList{"GetUserGroups", "Login2", "CheckVersion", "Logout"};
}

void tst_DownloadService::timeOutsCarryTheStackAndLogOut()
{
    QFETCH(QString, silent);
    QFETCH(ServiceCall, call);
    QFETCH(int, waitIndex);
    QFETCH(unsigned long, nominal);
    QFETCH(QList<int>, expected);
    QFETCH(QStringList, expectedWire);
    QVERIFY(start(QString::fromUtf8(R"({"operations": {"dwn1:%1": {"callback": false}}})").arg(silent).toUtf8()));
    {
        std::lock_guard<std::mutex> lock(waitsMutex_);
        shortWait_ = waitIndex;
    }
    ZSL_NO_THROW(try {
        call(*service_);
        QVERIFY(expected.isEmpty());
    } catch (const TimeOutException &e) {
        QCOMPARE(codes(e), expected);
    });
    QCOMPARE(waits().value(waitIndex), nominal);
    QCOMPARE(wire(), expectedWire);
}

void tst_DownloadService::lateResultOfATimedOutCheckEndsNoLaterCheck()
{
    // The first check's result comes after its wait has passed, while the second check waits
    // for its own (of another session), which comes later still.
    QVERIFY(start(R"({"operations": {"dwn1:CheckVersion": [
        {"delayMs": 1000, "versionCheck": {"newerVersionAvailable": 1, "installPacketId": 1, "installPacketVersion": "late"}},
        {"delayMs": 2500, "versionCheck": {"newerVersionAvailable": 0, "installPacketId": 2, "installPacketVersion": "own"}}]}})"));
    {
        std::lock_guard<std::mutex> lock(waitsMutex_);
        shortWait_ = 2;
    }
    DlCheckVersion first;
    ZSL_NO_THROW(
        QVERIFY_THROWS_EXCEPTION(TimeOutException, service_->isNewerVersionAvailable(QStringLiteral("1.0"), first)));
    DlCheckVersion second;
    ZSL_NO_THROW(service_->isNewerVersionAvailable(QStringLiteral("1.0"), second));
    QCOMPARE(second.installPacketVersion_, QStringLiteral("own"));
    QCOMPARE(second.installPacketId_, 2L);

    QVERIFY((**emulator_).waitForCallbacks(QStringLiteral("dwe1:CheckVersionResult"), 2));
    const QList<QJsonObject> results = (**emulator_).callbacks(QStringLiteral("dwe1:CheckVersionResult"));
    QCOMPARE(results.size(), 2);
    QCOMPARE(results.at(0).value("args").toObject().value("SessionID").toString(), session(0));
    QVERIFY(!log_->messages().filter(QStringLiteral("CheckVersionResult of session \"%1\" ignored").arg(session(0))).isEmpty());
}

void tst_DownloadService::logoutResultOfAnySessionEndsTheLogout_data()
{
    QTest::addColumn<QString>("answeredSession");
    QTest::addColumn<ServiceCall>("call");
    QTest::addColumn<QStringList>("expectedWire");

    const ServiceCall check = [](DownloadService &s) {
        DlCheckVersion result;
        s.isNewerVersionAvailable(QStringLiteral("1.0"), result);
    };
    // A failing QVERIFY returns from the lambda only. The test is still marked as failed, but it
    // goes on with the checks after the call.
    const ServiceCall firmware = [](DownloadService &s) { QVERIFY(s.downloadFirmware(QStringLiteral("P"))); };
    const QStringList checkWire{"GetUserGroups", "Login2", "CheckVersion", "Logout"};
    QTest::newRow("another session, after a version check") << "someone-else" << check << checkWire;
    QTest::newRow("an empty session, after a version check") << "" << check << checkWire;
    QTest::newRow("another session, after a firmware download")
        << "someone-else" << firmware << QStringList{"GetUserGroups", "Login2", "DownloadVariantPackage", "Logout"};
}

void tst_DownloadService::logoutResultOfAnySessionEndsTheLogout()
{
    QFETCH(QString, answeredSession);
    QFETCH(ServiceCall, call);
    QFETCH(QStringList, expectedWire);
    const QJsonObject plan{{"dwn1:Logout", QJsonObject{{"sessionId", answeredSession}}}};
    QVERIFY(start(QJsonDocument(QJsonObject{{"operations", plan}}).toJson()));

    ZSL_NO_THROW(call(*service_));
    QCOMPARE(wire(), expectedWire);
    QCOMPARE(emulator_->args(QStringLiteral("dwn1:Logout")).first(), (QJsonObject{{"SessionID", session()}}));
    // Recorded once the handler has answered it, which may be just after the logout returned.
    QVERIFY((**emulator_).waitForCallbacks(QStringLiteral("dwe1:LogoutResult")));
    const QList<QJsonObject> results = (**emulator_).callbacks(QStringLiteral("dwe1:LogoutResult"));
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().value("args").toObject().value("SessionID").toString(), answeredSession);
    // The result ended the logout's wait: no time-out, nothing ignored.
    QCOMPARE(log_->messages().filter(QStringLiteral("Exception caught")), QStringList());
    QCOMPARE(log_->messages().filter(QStringLiteral("LogoutResult")).filter(QStringLiteral("ignored")), QStringList());

    // The next operation opens a session of its own and ends it the same way.
    DlCheckVersion again;
    ZSL_NO_THROW(service_->isNewerVersionAvailable(QStringLiteral("1.0"), again));
    QCOMPARE(wire().mid(expectedWire.size()), (QStringList{"Login2", "CheckVersion", "Logout"}));
    QCOMPARE(log_->messages().filter(QStringLiteral("Exception caught")), QStringList());
}

QTEST_GUILESS_MAIN(tst_DownloadService)
#include "tst_download_service.moc"
