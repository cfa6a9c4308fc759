// The download-manager proxy against the emulated download manager: every request with its
// fields as the download manager receives them, a failed request as SoapCallException, the
// events turned into signals (three login results as one, only the first user group) or passed
// to the host (progress, total -1 without one), the events it does not use answered and
// ignored, sizes the wire cannot carry refused rather than misread, and the variant-package
// folder for ordinary and hostile DORVA URLs.
#include <QtTest>

#include "DownloadManagerProxy.h"
#include "DownloadTestSupport.h"
#include "Exceptions/BadParamException.h"
#include "Exceptions/SoapCallException.h"
#include "NoThrow.h"
#include "Worker.h"
#include "ZslCallback.h"

#include "soapZerloServiceLayerDownloadManagerEvents1Proxy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QSignalSpy>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DownloadTest;

using ProxyCall = std::function<void(DownloadManagerProxy &)>;
Q_DECLARE_METATYPE(ProxyCall)
using PlantKey = std::function<bool(const DownloadTest::TestStateFolder &, const QByteArray &)>;
Q_DECLARE_METATYPE(PlantKey)

namespace {

// Stands for the callback URL of the events server and for the variant-package folder in the
// expected arguments.
const QString EventsUrl = QStringLiteral("<events url>");
const QString Folder = QStringLiteral("<folder>");

const QString DefaultDorvaUrl = QStringLiteral("https://dorva.zerlo.example/releases");

using Events = ZerloServiceLayerDownloadManagerEvents1Proxy;

// Waits until `spy` holds `count` signals. An event may come in before the request that asked
// for it has returned, so those already there count: no wait for one more signal than arrived.
bool arrived(const QSignalSpy &spy, int count = 1)
{
    return QTest::qWaitFor([&] { return spy.size() >= count; }, 20000);
}

} // namespace

class tst_DownloadManagerProxy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void requestsCarryTheirFieldsOnTheWire_data();
    void requestsCarryTheirFieldsOnTheWire();
    void failedRequestThrowsSoapCallException_data();
    void failedRequestThrowsSoapCallException();
    void requestToAnUrlOffTheLoopbackIsNotSent();
    void installPacketIdBeyondTheWireIsRefused();

    void everyLoginResultBecomesTheLoginSignal_data();
    void everyLoginResultBecomesTheLoginSignal();
    void onlyTheFirstUserGroupIsPassedOn_data();
    void onlyTheFirstUserGroupIsPassedOn();
    void resultEventsBecomeTheirSignals();
    void progressReportsReachTheHost();
    void eventsNotUsedAreAnsweredAndIgnored();
    void sizeBeyondTheWireIsRefusedNotMisread();
    void failingReceiverDoesNotReachTheDownloadManager();

    void variantPackageFolderFollowsTheDorvaUrl_data();
    void variantPackageFolderFollowsTheDorvaUrl();
    void variantPackageFoldersDifferWhereOnlyALeftOutPartDiffers_data();
    void variantPackageFoldersDifferWhereOnlyALeftOutPartDiffers();
    void longVariantPackageFolderNamesStayApart();
    void variantPackageFolderNeedsTheDataFolder_data();
    void variantPackageFolderNeedsTheDataFolder();
    void folderKeyIsMadeOnceForTheUserAndKept();
    void folderKeyMadeByManyAtOnceIsOne();
    void unsafeFolderKeyIsNotUsed_data();
    void unsafeFolderKeyIsNotUsed();

private:
    bool start(const QByteArray &scenario = "{}");
    /// Logs in through the proxy and returns the session (empty on failure).
    QString login();
    /// The events server's URL as a client on this machine calls it.
    std::string eventsEndpoint() const;

    // The user's state folder, with a key of the test's own in it.
    std::unique_ptr<TestStateFolder> state_;
    QByteArray key_;
    std::unique_ptr<Fixture> fixture_;
    TestRegistry *registry_ = nullptr;
    LogCapture *log_ = nullptr;
    Emulator *emulator_ = nullptr;
    ZslCallback *callback_ = nullptr;
    std::unique_ptr<DownloadManagerProxy> proxy_;
};

void tst_DownloadManagerProxy::initTestCase()
{
    state_ = std::make_unique<TestStateFolder>();
    key_ = TestStateFolder::randomKey();
    QVERIFY(state_->plantKey(key_));
}

void tst_DownloadManagerProxy::cleanupTestCase()
{
    state_.reset();
}

void tst_DownloadManagerProxy::init()
{
    fixture_ = std::make_unique<Fixture>();
    registry_ = &fixture_->registry;
    log_ = &fixture_->log;
    emulator_ = &fixture_->emulator;
    callback_ = &fixture_->callback;
}

void tst_DownloadManagerProxy::cleanup()
{
    // The token of the callback URL, also where no request named it.
    const QString token = proxy_ ? proxy_->getServerEndPoint().section(QLatin1Char('/'), 3, 3) : QString();
    proxy_.reset();
    const QStringList leaks = fixture_->leaks({token});
    fixture_.reset();
    QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QLatin1Char('\n'))));
}

bool tst_DownloadManagerProxy::start(const QByteArray &scenario)
{
    if (!emulator_->start(scenario))
        return false;
    const int port = emulator_->leasePort();
    proxy_ = std::make_unique<DownloadManagerProxy>(emulator_->downloadManagerUrl(), callback_);
    return port > 0 && proxy_->startServer(port);
}

QString tst_DownloadManagerProxy::login()
{
    QSignalSpy logins(proxy_.get(), &DownloadManagerProxy::loginResultSignal);
    proxy_->login(2100, QStringLiteral("https://zol.zerlo.example/"), DefaultDorvaUrl);
    if (!arrived(logins))
        return QString();
    return logins.first().first().toString();
}

std::string tst_DownloadManagerProxy::eventsEndpoint() const
{
    QString url = proxy_->getServerEndPoint();
    url.replace(QStringLiteral("//localhost:"), QStringLiteral("//127.0.0.1:"));
    return url.toStdString();
}

void tst_DownloadManagerProxy::requestsCarryTheirFieldsOnTheWire_data()
{
    QTest::addColumn<ProxyCall>("call");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QJsonObject>("expected");

    QTest::newRow("user groups, with the callback URL")
        << ProxyCall([](DownloadManagerProxy &p) { p.getUserGroups(); }) << "dwn1:GetUserGroups"
        << QJsonObject{{"CallbackUrl", EventsUrl}, {"Flags", 0}};
    QTest::newRow("login as Login2, no user, with the callback URL")
        << ProxyCall([](DownloadManagerProxy &p) {
               p.login(2100, QStringLiteral("https://zol.example/ä"), QStringLiteral("https://dorva.example/r"));
           })
        << "dwn1:Login2"
        << QJsonObject{{"Application", 2100}, {"UserName", ""}, {"Password", ""}, {"CallbackUrl", EventsUrl},
                       {"ZolUrl", QStringLiteral("https://zol.example/ä")}, {"DorvaUrl", "https://dorva.example/r"},
                       {"Flags", 0}};
    QTest::newRow("logout") << ProxyCall([](DownloadManagerProxy &p) { p.logout(QStringLiteral("S-1")); })
                            << "dwn1:Logout" << QJsonObject{{"SessionID", "S-1"}};
    QTest::newRow("version check")
        << ProxyCall([](DownloadManagerProxy &p) { p.checkVersion(QStringLiteral("S-1"), 2100, QStringLiteral("1.2.0.13")); })
        << "dwn1:CheckVersion"
        << QJsonObject{{"SessionID", "S-1"}, {"InstallPacketType", 2100}, {"InstallPacketVersion", "1.2.0.13"}, {"Flags", 0}};
    QTest::newRow("download, flags 0")
        << ProxyCall([](DownloadManagerProxy &p) { p.downloadPackage(QStringLiteral("S-1"), 4711); }) << "dwn1:Download"
        << QJsonObject{{"SessionID", "S-1"}, {"InstallPacketID", 4711}, {"Flags", 0}};
    QTest::newRow("install, flags 1")
        << ProxyCall([](DownloadManagerProxy &p) { p.install(QStringLiteral("S-1"), 4711); }) << "dwn1:Install"
        << QJsonObject{{"SessionID", "S-1"}, {"InstallPacketID", 4711}, {"Flags", 1}};
    QTest::newRow("variant package, into its folder")
        << ProxyCall([](DownloadManagerProxy &p) {
               p.downloadVariantPackage(QStringLiteral("S-1"), QStringLiteral("RM-100 EU"), DefaultDorvaUrl);
           })
        << "dwn1:DownloadVariantPackage"
        << QJsonObject{{"SessionID", "S-1"}, {"ProductCode", "RM-100 EU"}, {"ProductType", ""},
                       {"DownloadDir", Folder}, {"Options", 0}};
    QTest::newRow("cancel") << ProxyCall([](DownloadManagerProxy &p) { p.cancelDownload(QStringLiteral("S-1")); })
                            << "dwn1:CancelDownload" << QJsonObject{{"SessionID", "S-1"}};
}

void tst_DownloadManagerProxy::requestsCarryTheirFieldsOnTheWire()
{
    QFETCH(ProxyCall, call);
    QFETCH(QString, operation);
    QFETCH(QJsonObject, expected);
    QVERIFY(start());
    ZSL_NO_THROW(call(*proxy_));
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (it.value() == EventsUrl)
            it.value() = proxy_->getServerEndPoint();
        else if (it.value() == Folder)
            it.value() = registry_->defaultDataFolder() + QStringLiteral("/zsl_service_module_00001/vpls/dorva.zerlo.example.releases");
    }
    const QList<QJsonObject> requests = (*emulator_)->requests(operation);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().value("args").toObject(), expected);
    QVERIFY(requests.first().value("authorized").toBool());
    QCOMPARE(emulator_->requestOrder().filter(QStringLiteral("dwn1:")), QStringList{operation});
}

void tst_DownloadManagerProxy::failedRequestThrowsSoapCallException_data()
{
    QTest::addColumn<ProxyCall>("call");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("faultCode");
    QTest::addColumn<int>("code");

    const QList<std::pair<const char *, ProxyCall>> calls = {
        {"dwn1:GetUserGroups", [](DownloadManagerProxy &p) { p.getUserGroups(); }},
        {"dwn1:Login2", [](DownloadManagerProxy &p) { p.login(2100, QString(), QString()); }},
        {"dwn1:Logout", [](DownloadManagerProxy &p) { p.logout(QStringLiteral("S")); }},
        {"dwn1:CheckVersion", [](DownloadManagerProxy &p) { p.checkVersion(QStringLiteral("S"), 2100, QString()); }},
        {"dwn1:Download", [](DownloadManagerProxy &p) { p.downloadPackage(QStringLiteral("S"), 1); }},
        {"dwn1:Install", [](DownloadManagerProxy &p) { p.install(QStringLiteral("S"), 1); }},
        {"dwn1:DownloadVariantPackage",
         [](DownloadManagerProxy &p) { p.downloadVariantPackage(QStringLiteral("S"), QStringLiteral("P"), DefaultDorvaUrl); }},
        {"dwn1:CancelDownload", [](DownloadManagerProxy &p) { p.cancelDownload(QStringLiteral("S")); }},
    };
    for (const auto &[operation, call] : calls) {
        QTest::addRow("%s, server fault", operation) << call << operation << "Server" << 102;
        QTest::addRow("%s, client fault", operation) << call << operation << "Client" << 101;
    }
}

void tst_DownloadManagerProxy::failedRequestThrowsSoapCallException()
{
    QFETCH(ProxyCall, call);
    QFETCH(QString, operation);
    QFETCH(QString, faultCode);
    QFETCH(int, code);
    const QByteArray scenario = QString::fromUtf8(R"({"operations": {"%1": {"fault": {"code": "%2", "string": "refused"}}}})")
                                    .arg(operation, faultCode)
                                    .toUtf8();
    QVERIFY(start(scenario));
    ZSL_NO_THROW(try {
        call(*proxy_);
        QFAIL("no exception");
    } catch (const SoapCallException &e) {
        QCOMPARE(codes(e), QList<int>{code});
    });
    QCOMPARE((*emulator_)->requests(operation).size(), 1);
}

void tst_DownloadManagerProxy::requestToAnUrlOffTheLoopbackIsNotSent()
{
    // Whatever answers there would receive the service-layer credentials.
    DownloadManagerProxy proxy(QStringLiteral("http://192.0.2.1:8080/"), callback_);
    ZSL_NO_THROW(try {
        proxy.getUserGroups();
        QFAIL("no exception");
    } catch (const SoapCallException &e) {
        QCOMPARE(codes(e), QList<int>{SoapCallException(SOAP_TCP_ERROR).code()});
    });
}

void tst_DownloadManagerProxy::installPacketIdBeyondTheWireIsRefused()
{
    QVERIFY(start());
    const long beyond = 4294967296L + 7; // would go out as 7
    ZSL_NO_THROW(QVERIFY_THROWS_EXCEPTION(BadParamException, proxy_->downloadPackage(QStringLiteral("S"), beyond)));
    ZSL_NO_THROW(QVERIFY_THROWS_EXCEPTION(BadParamException, proxy_->install(QStringLiteral("S"), beyond)));
    QVERIFY(emulator_->requestOrder().filter(QStringLiteral("dwn1:")).isEmpty());
}

void tst_DownloadManagerProxy::everyLoginResultBecomesTheLoginSignal_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("LoginResult") << "LoginResult";
    QTest::newRow("Login2Result") << "Login2Result";
    QTest::newRow("Login3Result") << "Login3Result";
}

void tst_DownloadManagerProxy::everyLoginResultBecomesTheLoginSignal()
{
    QFETCH(QString, event);
    QVERIFY(start(QString::fromUtf8(R"({"operations": {"dwn1:Login2": {"sessionId": "S-42", "loginCallback": "%1"}}})")
                      .arg(event)
                      .toUtf8()));
    QSignalSpy logouts(proxy_.get(), &DownloadManagerProxy::logoutResultSignal);
    ZSL_NO_THROW(QCOMPARE(login(), QStringLiteral("S-42")));
    QVERIFY((*emulator_)->waitForCallbacks(QStringLiteral("dwe1:") + event));
    QCOMPARE(logouts.size(), 0);
}

void tst_DownloadManagerProxy::onlyTheFirstUserGroupIsPassedOn_data()
{
    QTest::addColumn<QByteArray>("groups");
    QTest::addColumn<QStringList>("expected"); // name, ZOL URL, DORVA URL, authentication ("1"/"0")
    QTest::newRow("two groups")
        << QByteArray(R"([{"name": "Retail", "zolUrl": "https://zol.example/r", "dorvaUrl": "https://dorva.example/r", "authenticationNeeded": 1},
                          {"name": "Care", "zolUrl": "https://zol.example/c", "dorvaUrl": "https://dorva.example/c"}])")
        << QStringList{"Retail", "https://zol.example/r", "https://dorva.example/r", "1"};
    QTest::newRow("none") << QByteArray("[]") << QStringList{"", "", "", "0"};
}

void tst_DownloadManagerProxy::onlyTheFirstUserGroupIsPassedOn()
{
    QFETCH(QByteArray, groups);
    QFETCH(QStringList, expected);
    QVERIFY(start(R"({"userGroups": )" + groups + "}"));
    QSignalSpy received(proxy_.get(), &DownloadManagerProxy::userGroupsReceivedSignal);
    ZSL_NO_THROW(proxy_->getUserGroups());
    QVERIFY(arrived(received));
    QCOMPARE(received.size(), 1);
    const DlZslUserGroup group = received.first().first().value<DlZslUserGroup>();
    QCOMPARE((QStringList{group.name_, group.zolUrl_, group.dorvaUrl_, group.authenticationNeeded_ ? "1" : "0"}),
             expected);
}

void tst_DownloadManagerProxy::resultEventsBecomeTheirSignals()
{
    QVERIFY(start(R"({"versionCheck": {"newerVersionAvailable": 1, "installPacketId": 4711, "installPacketVersion": "2.0",
                                      "installPacketDescription": "Newer", "installPacketSize": 1000},
                     "operations": {"dwn1:DownloadVariantPackage": {"fail": {"code": 21107, "description": "(21107)Gone"}},
                                    "dwn1:Install": {"sessionId": "S-other"}}})"));
    QString session;
    ZSL_NO_THROW(session = login());
    QVERIFY(!session.isEmpty());

    QSignalSpy checks(proxy_.get(), &DownloadManagerProxy::checkVersionResultSignal);
    ZSL_NO_THROW(proxy_->checkVersion(session, 2100, QStringLiteral("1.0")));
    QVERIFY(arrived(checks));
    const DlCheckVersion check = checks.first().first().value<DlCheckVersion>();
    QCOMPARE(check.sessionId_, session);
    QCOMPARE(check.newerVersionAvailable_, 1L);
    QCOMPARE(check.installPacketId_, 4711L);
    QCOMPARE(check.installPacketVersion_, QStringLiteral("2.0"));
    QCOMPARE(check.installPacketDescription_, QStringLiteral("Newer"));
    QCOMPARE(check.installPacketSize_, 1000L);

    QSignalSpy downloads(proxy_.get(), &DownloadManagerProxy::downloadResultSignal);
    ZSL_NO_THROW(proxy_->downloadPackage(session, 4711));
    QVERIFY(arrived(downloads));
    QCOMPARE(downloads.first(), (QList<QVariant>{session, QVariant::fromValue(4711L)}));

    // The proxy passes on the session an event carries, whichever it is.
    QSignalSpy installs(proxy_.get(), &DownloadManagerProxy::installResultSignal);
    ZSL_NO_THROW(proxy_->install(session, 4711));
    QVERIFY(arrived(installs));
    QCOMPARE(installs.first(), (QList<QVariant>{QStringLiteral("S-other"), QVariant::fromValue(4711L)}));

    QSignalSpy failures(proxy_.get(), &DownloadManagerProxy::actionFailedSignal);
    QSignalSpy variants(proxy_.get(), &DownloadManagerProxy::downloadVariantPackageResultSignal);
    ZSL_NO_THROW(proxy_->downloadVariantPackage(session, QStringLiteral("P"), DefaultDorvaUrl));
    QVERIFY(arrived(failures));
    QCOMPARE(failures.first(), (QList<QVariant>{session, QVariant::fromValue(21107L), QStringLiteral("(21107)Gone")}));
    QVERIFY(log_->messages().contains(QStringLiteral("actionFailed SessionID:%1 Code:21107 Description:(21107)Gone").arg(session)));
    QCOMPARE(variants.size(), 0);

    QSignalSpy logouts(proxy_.get(), &DownloadManagerProxy::logoutResultSignal);
    ZSL_NO_THROW(proxy_->logout(session));
    QVERIFY(arrived(logouts));
    QCOMPARE(logouts.first().first().toString(), session);
}

void tst_DownloadManagerProxy::progressReportsReachTheHost()
{
    QVERIFY(start(R"({"operations": {"dwn1:Install": {"progress": [
        {"activityCode": 3, "activityName": "Unpacking", "activityProgress": 10, "downloadedSize": 100},
        {"activityCode": 4, "activityName": "Installing", "activityProgress": 90, "downloadedSize": 900, "totalSize": 1000}]}}})"));
    QSignalSpy progress(callback_, &ZslCallback::updateDlProgress);
    QSignalSpy installs(proxy_.get(), &DownloadManagerProxy::installResultSignal);
    QString session;
    ZSL_NO_THROW(session = login());
    ZSL_NO_THROW(proxy_->install(session, 1));
    QVERIFY(arrived(installs));
    QCOMPARE(progress.size(), 2);
    const DlProgressReport first = progress.at(0).first().value<DlProgressReport>();
    const DlProgressReport second = progress.at(1).first().value<DlProgressReport>();
    QCOMPARE(first.id_, session);
    QCOMPARE((QList<long>{first.activityCode_, first.activityProgress_, first.downloadedSize_, first.totalSize_}),
             (QList<long>{3, 10, 100, -1}));
    QCOMPARE(first.activityName_, QStringLiteral("Unpacking"));
    QCOMPARE((QList<long>{second.activityCode_, second.activityProgress_, second.downloadedSize_, second.totalSize_}),
             (QList<long>{4, 90, 900, 1000}));
    QCOMPARE(second.activityName_, QStringLiteral("Installing"));
}

void tst_DownloadManagerProxy::eventsNotUsedAreAnsweredAndIgnored()
{
    QVERIFY(start());
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    const QMetaObject &meta = DownloadManagerProxy::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            spies.push_back(std::make_unique<QSignalSpy>(proxy_.get(), meta.method(i)));
    }
    QCOMPARE(spies.size(), size_t(8));
    QSignalSpy progress(callback_, &ZslCallback::updateDlProgress);

    const std::string url = eventsEndpoint();
    const QList<std::pair<const char *, std::function<int(Events &, int &)>>> calls = {
        {"GetVariantIdResult", [](Events &e, int &r) { return e.GetVariantIdResult("S", 7, r); }},
        {"ReportUpdateStatus3Result", [](Events &e, int &r) { return e.ReportUpdateStatus3Result("S", 1, 2, r); }},
        {"GetCandidateTplFilesResult", [](Events &e, int &r) {
             ZslArrayOfStrings none;
             return e.GetCandidateTplFilesResult("S", &none, r);
         }},
        {"GetListOfTplFilesResult", [](Events &e, int &r) {
             ZslArrayOfStrings none;
             return e.GetListOfTplFilesResult("S", &none, r);
         }},
        {"DownloadVariantPackage2Result", [](Events &e, int &r) { return e.DownloadVariantPackage2Result("S", "f", r); }},
        {"GetVariantPackagesInfoResult", [](Events &e, int &r) {
             ZslArrayOfVariantPackageInfo none;
             return e.GetVariantPackagesInfoResult("S", &none, 1, r);
         }},
    };
    for (const auto &[name, call] : calls) {
        Events events(ZslSoap::ContextMode);
        events.soap_endpoint = url.c_str();
        int result = 42;
        QVERIFY2(call(events, result) == SOAP_OK, name);
        QVERIFY2(result == 0, name);
        events.soap_endpoint = nullptr;
    }
    for (const auto &spy : spies)
        QCOMPARE(spy->size(), 0);
    QCOMPARE(progress.size(), 0);
}

void tst_DownloadManagerProxy::sizeBeyondTheWireIsRefusedNotMisread()
{
    // Sizes above 2 GiB, as a peer with wider numbers writes them: the events server refuses the
    // event with a fault (the wire's numbers are 32 bits), so no wrapped number reaches the host.
    QVERIFY(start(R"({"versionCheck": {"newerVersionAvailable": 1, "installPacketId": 9, "installPacketSize": 3000000000},
                     "operations": {"dwn1:Install": {"progress": [
        {"activityCode": 1, "activityProgress": 10, "downloadedSize": 2147483648},
        {"activityCode": 1, "activityProgress": 20, "downloadedSize": 100, "totalSize": 4294967297},
        {"activityCode": 1, "activityProgress": 30, "downloadedSize": 2147483647, "totalSize": 2147483647}]}}})"));
    QSignalSpy progress(callback_, &ZslCallback::updateDlProgress);
    QSignalSpy installs(proxy_.get(), &DownloadManagerProxy::installResultSignal);
    QString session;
    ZSL_NO_THROW(session = login());
    ZSL_NO_THROW(proxy_->install(session, 9));
    QVERIFY(arrived(installs));
    QCOMPARE(progress.size(), 1);
    const DlProgressReport report = progress.first().first().value<DlProgressReport>();
    QCOMPARE((QList<long>{report.activityProgress_, report.downloadedSize_, report.totalSize_}),
             (QList<long>{30, 2147483647, 2147483647}));

    const QList<QJsonObject> reports = (*emulator_)->callbacks(QStringLiteral("dwe1:ProgressReport"))
                                       + (*emulator_)->callbacks(QStringLiteral("dwe1:ProgressReport2"));
    QCOMPARE(reports.size(), 3);
    int refused = 0;
    for (const QJsonObject &record : reports) {
        QVERIFY(!record.contains("refused")); // the emulator wrote the numbers in full
        refused += record.value("error").toInt() != 0 ? 1 : 0;
    }
    QCOMPARE(refused, 2);

    QSignalSpy checks(proxy_.get(), &DownloadManagerProxy::checkVersionResultSignal);
    ZSL_NO_THROW(proxy_->checkVersion(session, 2100, QStringLiteral("1.0")));
    QVERIFY((*emulator_)->waitForCallbacks(QStringLiteral("dwe1:CheckVersionResult")));
    const QJsonObject check = (*emulator_)->callbacks(QStringLiteral("dwe1:CheckVersionResult")).first();
    QCOMPARE(check.value("args").toObject().value("InstallPacketSize").toDouble(), 3000000000.0);
    QVERIFY(check.value("error").toInt() != 0);
    QCOMPARE(checks.size(), 0);
    // Logged once the fault has gone out.
    QTRY_COMPARE(log_->messages().filter(QStringLiteral("Download manager event not taken")).size(), 3);
}

void tst_DownloadManagerProxy::failingReceiverDoesNotReachTheDownloadManager()
{
    // A host whose progress receiver throws: the download manager still gets its successful
    // reply and the next event is served.
    QVERIFY(start(R"({"operations": {"dwn1:Install": {"progress": [{"activityProgress": 10}, {"activityProgress": 20}]}}})"));
    // The receiver runs in the events server's thread, which may still serve one when this
    // function has failed and returned: the count is the receiver's own.
    const auto calls = std::make_shared<std::atomic<int>>(0);
    QObject context;
    connect(callback_, &ZslCallback::updateDlProgress, &context, [calls](const DlProgressReport &) {
        ++*calls;
        throw std::runtime_error("host failure");
    }, Qt::DirectConnection);
    QSignalSpy installs(proxy_.get(), &DownloadManagerProxy::installResultSignal);
    ZSL_NO_THROW(proxy_->install(login(), 1));
    QVERIFY(arrived(installs));
    QCOMPARE(calls->load(), 2);
    for (const QJsonObject &record : (*emulator_)->callbacks(QStringLiteral("dwe1:ProgressReport")))
        QCOMPARE(record.value("error").toInt(), 0);
}

void tst_DownloadManagerProxy::variantPackageFolderFollowsTheDorvaUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name"); // empty: refused

    // `base` cut to leave room for "-" and 16 hex digits of the HMAC of the whole `url` with the
    // user's key; a long `name` with nothing left out, for those of its unkeyed SHA-256.
    const auto hashed = [this](const QString &base, const QString &url) {
        return base.left(183) + QLatin1Char('-') + TestStateFolder::keyedHash(url, key_);
    };
    const auto cut = [](const QString &name) {
        return name.left(183) + QLatin1Char('-') + TestStateFolder::unkeyedHash(name);
    };

    // The service layer's own form, for URLs with nothing to leave out.
    QTest::newRow("host and path") << "https://Host/A/B" << "host.a.b";
    QTest::newRow("trailing slash") << "https://dorva.example/" << "dorva.example.";
    QTest::newRow("host only") << "https://dorva.example" << "dorva.example";
    QTest::newRow("scheme in capitals") << "HTTPS://Dorva.Example/Releases" << "dorva.example.releases";
    QTest::newRow("plain http loses its scheme too") << "http://dorva.example/r" << "dorva.example.r";
    QTest::newRow("dashes and underscores kept") << "https://dorva-eu.example/r_1" << "dorva-eu.example.r_1";
    // Characters that mean something to a path or a shell become "_".
    QTest::newRow("port") << "https://dorva.example:8443/r" << "dorva.example_8443.r";
    QTest::newRow("IPv6 host") << "https://[::1]:8443/r" << "___1__8443.r";
    QTest::newRow("drive") << "c:/windows" << "c_.windows";
    QTest::newRow("shell") << "https://dorva.example/$(rm -rf ~)`x`|y" << "dorva.example.__rm_-rf____x__y";
    QTest::newRow("non-ASCII in the path") << "https://dorva.example/ß" << "dorva.example._";
    QTest::newRow("control characters") << QStringLiteral("https://dorva.example/a\nb\tc%1").arg(QChar(0)) << "dorva.example.a_b_c_";
    // What may carry a secret is left out (credentials: everything up to the last "@" of the
    // authority, whatever it holds), and a hash of the whole URL ends the name.
    const QStringList secretUrls = {
        "https://user:secret@dorva.example/r",
        "https://user:se:cret@dorva.example/r",
        "https://@dorva.example/r",
        "https://dorva.example/r?access_token=secret",
        "https://dorva.example/r?",
        "https://dorva.example/r;jsessionid=secret",
        "https://dorva.example/r#sid=secret",
        "user:secret@dorva.example/r?token=secret",
    };
    for (const QString &url : secretUrls)
        QTest::newRow(qPrintable(url)) << url << hashed("dorva.example.r", url);
    const QString all = QStringLiteral("HTTPS://user:secret@Dorva.Example:8443/R;sid=secret/S?token=secret#frag=secret");
    QTest::newRow("all of them") << all << hashed("dorva.example_8443.r.s", all);
    QTest::newRow("IPv6 host and a query") << "https://[::1]:8443/r?token=secret" << hashed("___1__8443.r", "https://[::1]:8443/r?token=secret");
    QTest::newRow("shell with \";\"") << "https://dorva.example/$(rm -rf ~);`x`|y" << hashed("dorva.example.__rm_-rf___", "https://dorva.example/$(rm -rf ~);`x`|y");
    // Where the "@" may end a password or belong to the path, query or fragment, the authority
    // is left out whole (shown "***"), and what a parser may take for the query or fragment too.
    QTest::newRow("\"#\" in the password") << "http://user:sec#ret@h/" << hashed("___", "http://user:sec#ret@h/");
    QTest::newRow("\"?\" in the password") << "http://user:sec?ret@h/" << hashed("___", "http://user:sec?ret@h/");
    QTest::newRow("\"@\" in the path") << "https://h/a@b/c" << hashed("___.c", "https://h/a@b/c");
    // A URL that Qt finds invalid, or whose authority cannot be read for certain, is left out
    // whole but for its scheme: the name is that of "***" and the hash.
    const QStringList unreadableUrls = {
        "https://user:se@cret@dorva.example/r",
        "http://user:sec/ret@h/",
        "https://dorva.example\\sub\\dir",
        "https://user:secret%40dorva.example/r",
        "https://user:secret\uFF20dorva.example/r",
        "https://dörva.example/ß",
        "https://.",
        "https://...",
        "https://dorva.example\\..\\..\\etc",
        "https://user:secret@../../etc",
    };
    for (const QString &url : unreadableUrls)
        QTest::newRow(qPrintable(url)) << url << hashed("___", url);
    // A name longer than a file system takes is cut, and ends in a hash of the whole name (of
    // the whole URL where something was left out).
    const QString longPath = QString(300, QLatin1Char('a'));
    const QString longName = QStringLiteral("d.") + longPath;
    QTest::newRow("long") << "https://d/" + longPath << cut(longName);
    QTest::newRow("long, with credentials") << "https://user:secret@d/" + longPath
                                            << hashed(longName, "https://user:secret@d/" + longPath);
    QTest::newRow("200 bytes are kept") << "https://d/" + QString(198, QLatin1Char('b')) << "d." + QString(198, QLatin1Char('b'));
    QTest::newRow("scheme inside") << "https://a/https://b" << "a.b";
    // Refused: nothing, or a name that could reach outside the folder.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("scheme only") << "https://" << "";
    QTest::newRow("parent segments") << "https://dorva.example/../../etc" << "";
    QTest::newRow("two slashes") << "https://dorva.example//r" << "";
    QTest::newRow("credentials only") << "https://user@" << "";
    QTest::newRow("query only") << "https://?token=secret" << "";
}

void tst_DownloadManagerProxy::variantPackageFolderFollowsTheDorvaUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    if (name.isEmpty()) {
        ZSL_NO_THROW(QVERIFY_THROWS_EXCEPTION(BadParamException, DownloadManagerProxy::variantPackageFolder(url)));
        return;
    }
    QString folder;
    ZSL_NO_THROW(folder = DownloadManagerProxy::variantPackageFolder(url));
    QCOMPARE(folder, QDir::toNativeSeparators(registry_->defaultDataFolder() + "/zsl_service_module_00001/vpls/" + name));
    QVERIFY(name.toUtf8().size() <= 200);
    for (const char *secret : {"secret", "user", "sec", "ret", "token", "sid", "frag"})
        QVERIFY2(!name.contains(QLatin1String(secret)), secret);
}

void tst_DownloadManagerProxy::variantPackageFoldersDifferWhereOnlyALeftOutPartDiffers_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("behind an \"@\" in the path") << "https://h/a@b/c" << "https://h/x@b/c";
    QTest::newRow("password") << "https://user:one@h/r" << "https://user:two@h/r";
    QTest::newRow("credentials and none") << "https://user:one@h/r" << "https://h/r";
    QTest::newRow("query") << "https://h/r?access_token=1" << "https://h/r?access_token=2";
    QTest::newRow("empty query and none") << "https://h/r?" << "https://h/r";
    QTest::newRow("parameters") << "https://h/r;jsessionid=1" << "https://h/r;jsessionid=2";
    QTest::newRow("fragment") << "https://h/r#sid=1" << "https://h/r#sid=2";
    QTest::newRow("query or fragment") << "https://h/r?a" << "https://h/r#a";
    QTest::newRow("letter case of a token") << "https://h/r?t=Ab" << "https://h/r?t=aB";
    const QString longPath = QString(250, QLatin1Char('x'));
    QTest::newRow("long, query") << "https://h/" + longPath + "?t=1" << "https://h/" + longPath + "?t=2";
}

void tst_DownloadManagerProxy::variantPackageFoldersDifferWhereOnlyALeftOutPartDiffers()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    ZSL_NO_THROW(QVERIFY(DownloadManagerProxy::variantPackageFolder(first) != DownloadManagerProxy::variantPackageFolder(second)));
}

void tst_DownloadManagerProxy::longVariantPackageFolderNamesStayApart()
{
    const QString common = QStringLiteral("https://dorva.example/") + QString(250, QLatin1Char('x'));
    QString first;
    QString second;
    ZSL_NO_THROW(first = DownloadManagerProxy::variantPackageFolder(common + QStringLiteral("/one")));
    ZSL_NO_THROW(second = DownloadManagerProxy::variantPackageFolder(common + QStringLiteral("/two")));
    QVERIFY(first != second);
    QCOMPARE(QFileInfo(first).fileName().size(), 200);
    QCOMPARE(QFileInfo(second).fileName().size(), 200);
}

void tst_DownloadManagerProxy::variantPackageFolderNeedsTheDataFolder_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("dataFolder");
    QTest::addColumn<QString>("expected"); // empty: refused
    QTest::newRow("absent") << false << "" << "";
    QTest::newRow("empty") << true << "" << "";
    QTest::newRow("blank") << true << "   " << "";
    QTest::newRow("with a trailing slash") << true << "/var/lib/zsl/" << "/var/lib/zsl/zsl_service_module_00001/vpls/d.r";
    QTest::newRow("with spaces") << true << "/var/lib/zsl data" << "/var/lib/zsl data/zsl_service_module_00001/vpls/d.r";
}

void tst_DownloadManagerProxy::variantPackageFolderNeedsTheDataFolder()
{
    QFETCH(bool, present);
    QFETCH(QString, dataFolder);
    QFETCH(QString, expected);
    registry_->setDataFolder(present ? std::optional<QString>(dataFolder) : std::nullopt);
    if (expected.isEmpty()) {
        ZSL_NO_THROW(try {
            DownloadManagerProxy::variantPackageFolder(QStringLiteral("https://d/r"));
            QFAIL("no exception");
        } catch (const BadParamException &e) {
            QVERIFY2(e.message().contains(QStringLiteral("data folder")), qPrintable(e.message()));
        });
        return;
    }
    ZSL_NO_THROW(QCOMPARE(DownloadManagerProxy::variantPackageFolder(QStringLiteral("https://d/r")), expected));
}

void tst_DownloadManagerProxy::folderKeyIsMadeOnceForTheUserAndKept()
{
    TestStateFolder fresh;
    const QString url = QStringLiteral("https://user:secret@dorva.example/r");
    const QString base = registry_->defaultDataFolder() + QStringLiteral("/zsl_service_module_00001/vpls/dorva.example.r");

    // A name with nothing left out needs no key.
    QString plain;
    ZSL_NO_THROW(plain = DownloadManagerProxy::variantPackageFolder(QStringLiteral("https://dorva.example/r")));
    QCOMPARE(plain, base);
    QVERIFY(!QFileInfo::exists(fresh.keyFile()));

    QString first;
    ZSL_NO_THROW(first = DownloadManagerProxy::variantPackageFolder(url));
    const QByteArray key = fresh.key();
    QCOMPARE(key.size(), 32);
    QCOMPARE(QFileInfo(fresh.keyFile()).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(first, base + QLatin1Char('-') + TestStateFolder::keyedHash(url, key));
    QVERIFY(!first.endsWith(TestStateFolder::unkeyedHash(url)));
    QVERIFY(log_->messages().filter(QStringLiteral("cannot be had")).isEmpty());

    // Kept: the same key and name again, and the key is the file's, as another process reads it.
    QString again;
    ZSL_NO_THROW(again = DownloadManagerProxy::variantPackageFolder(url));
    QCOMPARE(again, first);
    QCOMPARE(fresh.key(), key);
    const QByteArray other = TestStateFolder::randomKey();
    QVERIFY(fresh.plantKey(other));
    ZSL_NO_THROW(again = DownloadManagerProxy::variantPackageFolder(url));
    QCOMPARE(again, base + QLatin1Char('-') + TestStateFolder::keyedHash(url, other));
}

void tst_DownloadManagerProxy::folderKeyMadeByManyAtOnceIsOne()
{
    TestStateFolder fresh;
    const QString url = QStringLiteral("https://user:secret@dorva.example/r");
    constexpr int count = 8;
    std::atomic<int> ready {0};
    std::vector<QString> folders(count);
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < count; ++i) {
        workers.push_back(std::make_unique<Worker>([&, i] {
            // All at once, as far as the threads can be made to.
            ++ready;
            const QDeadlineTimer deadline(10000);
            while (ready.load() < count && !deadline.hasExpired()) {
            }
            folders[std::size_t(i)] = DownloadManagerProxy::variantPackageFolder(url);
        }));
    }
    for (const auto &worker : workers) {
        QVERIFY(worker->join(20000));
        QCOMPARE(worker->code(), 0);
    }
    const QByteArray key = fresh.key();
    QCOMPARE(key.size(), 32);
    for (const QString &folder : folders)
        QVERIFY2(folder.endsWith(QLatin1Char('-') + TestStateFolder::keyedHash(url, key)), qPrintable(folder));
    // Nothing left of the making.
    QCOMPARE(QDir(fresh.folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("variant-folders.key")});
}

void tst_DownloadManagerProxy::unsafeFolderKeyIsNotUsed_data()
{
    QTest::addColumn<PlantKey>("plant"); // puts a key that must not be used where the handler looks
    QTest::addColumn<bool>("needsRoot");

    const auto elsewhere = [](const TestStateFolder &state) { return state.folder() + QStringLiteral("/../elsewhere.key"); };
    const auto writeFile = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()
               && ::fchmod(file.handle(), 0600) == 0;
    };
    QTest::newRow("a symbolic link to a key of the user's") << PlantKey([=](const TestStateFolder &state, const QByteArray &key) {
        return state.plantKey(key) && QFile::remove(state.keyFile()) && writeFile(elsewhere(state), key)
               && QFile::link(elsewhere(state), state.keyFile());
    }) << false;
    QTest::newRow("a hard link to a key of the user's") << PlantKey([=](const TestStateFolder &state, const QByteArray &key) {
        return state.plantKey(key) && ::link(QFile::encodeName(state.keyFile()).constData(),
                                             QFile::encodeName(elsewhere(state)).constData()) == 0;
    }) << false;
    QTest::newRow("a key of another user's") << PlantKey([](const TestStateFolder &state, const QByteArray &key) {
        return state.plantKey(key) && ::chown(QFile::encodeName(state.keyFile()).constData(), 65534, 65534) == 0;
    }) << true;
    QTest::newRow("a key that others may read") << PlantKey([](const TestStateFolder &state, const QByteArray &key) {
        return state.plantKey(key, 0644);
    }) << false;
    QTest::newRow("a key of the wrong size") << PlantKey([](const TestStateFolder &state, const QByteArray &key) {
        return state.plantKey(key.left(31));
    }) << false;
    QTest::newRow("a named pipe in place of the key") << PlantKey([](const TestStateFolder &state, const QByteArray &key) {
        return state.plantKey(key) && QFile::remove(state.keyFile())
               && ::mkfifo(QFile::encodeName(state.keyFile()).constData(), 0600) == 0;
    }) << false;
    QTest::newRow("a key in a folder that others may write to") << PlantKey([](const TestStateFolder &state, const QByteArray &key) {
        return state.plantKey(key) && ::chmod(QFile::encodeName(state.folder()).constData(), 0777) == 0;
    }) << false;
}

void tst_DownloadManagerProxy::unsafeFolderKeyIsNotUsed()
{
    QFETCH(PlantKey, plant);
    QFETCH(bool, needsRoot);
    if (needsRoot && ::geteuid() != 0)
        QSKIP("only root can make a file of another user's");

    TestStateFolder fresh;
    const QByteArray planted = TestStateFolder::randomKey();
    QVERIFY(plant(fresh, planted));
    const QFileInfo before(fresh.keyFile());
    const QString url = QStringLiteral("https://user:F1rstPw@dorva.example/r");
    const QString other = QStringLiteral("https://user:S3condPw@dorva.example/r");
    QString folder;
    QString again;
    QString otherFolder;
    {
        Worker worker([&] {
            folder = DownloadManagerProxy::variantPackageFolder(url);
            again = DownloadManagerProxy::variantPackageFolder(url);
            otherFolder = DownloadManagerProxy::variantPackageFolder(other);
        });
        if (!worker.join(20000)) {
            // Whatever waits for a writer of the pipe is let go, each time, so that the test ends.
            const QDeadlineTimer deadline(20000);
            while (!worker.join(50) && !deadline.hasExpired()) {
                const int fd = ::open(QFile::encodeName(fresh.keyFile()).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
            QFAIL("the look at the key did not end");
        }
        QCOMPARE(worker.code(), 0);
    }

    // Named with a key of this run: the groups still apart, no hash anyone could try passwords
    // against, the same name within the run.
    const QString base = registry_->defaultDataFolder() + QStringLiteral("/zsl_service_module_00001/vpls/dorva.example.r-");
    QVERIFY2(folder.startsWith(base), qPrintable(folder));
    for (const QByteArray &key : {planted, planted.left(31)})
        QVERIFY2(!folder.endsWith(TestStateFolder::keyedHash(url, key)), qPrintable(folder));
    QVERIFY(!folder.endsWith(TestStateFolder::unkeyedHash(url)));
    QCOMPARE(again, folder);
    QVERIFY(otherFolder != folder);
    // Why, in the log, without the secret; what was there is left as it was.
    const QStringList why = log_->messages().filter(QStringLiteral("The key of the variant-package folder names cannot be had"));
    QVERIFY2(!why.isEmpty() && why.first().contains(fresh.folder()), qPrintable(log_->messages().join(QLatin1Char('\n'))));
    const QStringList leaked = log_->linesHolding({QStringLiteral("F1rstPw"), QStringLiteral("S3condPw")});
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
    const QFileInfo after(fresh.keyFile());
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.size(), before.size());
    if (after.isFile())
        QVERIFY(fresh.key() == planted || fresh.key() == planted.left(31));
}

QTEST_GUILESS_MAIN(tst_DownloadManagerProxy)
#include "tst_download_proxy.moc"
