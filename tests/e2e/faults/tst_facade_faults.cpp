// Faults of the service layer seen from the host: through the facade, with the real loader
// starting the stand-in host process, whatever the service layer does (it is killed in the middle
// of a listing, an update or a download, it takes a request and never answers, it answers and
// never calls back, it sends duplicate, late and foreign callbacks, it calls back a port the
// handler has given back, another local process floods a callback server), the host gets its
// answer within seconds: false with exactly one exception signal and its whole stack, or true
// where the operation still succeeded, with every progress report of its own, in order. After
// each fault releaseInstance leaves no host process, no leased port and no thread of the handler
// behind, and a new requestInstance works. No log line holds the credentials, a callback token
// or the user's own words.
#include <QtTest>

#include "Containers/DlCheckVersion.h"
#include "Containers/DlProgressReport.h"
#include "Containers/OmsiActionFailed.h"
#include "Containers/ProgressReport.h"
#include "Containers/UserInteraction.h"
#include "Exceptions/ZsuException.h"
#include "FacadeScenario.h"
#include "LogCapture.h"
#include "PhoneInfo.h"
#include "ServiceWaits.h"
#include "StandInInstallation.h"
#include "ZslCallback.h"
#include "ZslHandler.h"
#include "FaultChecks.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Codes = QList<int>;
using namespace FaultChecks;
using FacadeScenario::Imei;

namespace {

// The user's own words in an answer: never to be logged.
const QString FreeText = QStringLiteral("my own words 4711");

QJsonObject operations(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// What reached the host through the callback object, from whatever thread; it answers every
// question with choice 1 and the user's own words, from inside the callback, as a host may.
class Host : public QObject
{
public:
    Host()
        : progress_(ZslHandler::getCallback())
    {
        ZslCallback *callback = ZslHandler::getCallback();
        connect(callback, &ZslCallback::exceptionSignal, this, [this](const ZsuException &e) {
            Codes codes;
            for (const auto &pair : e.stack())
                codes.append(pair.first);
            QMutexLocker locker(&mutex_);
            exceptions_.append(codes);
        }, Qt::DirectConnection);
        connect(callback, &ZslCallback::actionFailed, this, [this](const OmsiActionFailed &) {
            QMutexLocker locker(&mutex_);
            ++actionFailures_;
        }, Qt::DirectConnection);
        connect(callback, &ZslCallback::userInteractionRequest, this, [callback](const OmsiUserInteraction &question) {
            OmsiUserInteractionResult answer;
            answer.id_ = question.id_;
            answer.choiceId_ = 1;
            answer.textResult_ = FreeText;
            callback->sendUserInteractionResult(answer);
        }, Qt::DirectConnection);
    }
    QList<Codes> exceptions() const
    {
        QMutexLocker locker(&mutex_);
        return exceptions_;
    }
    QList<int> progress() const { return progress_.all(); }
    int actionFailures() const
    {
        QMutexLocker locker(&mutex_);
        return actionFailures_;
    }

private:
    mutable QMutex mutex_;
    QList<Codes> exceptions_;
    ProgressHeard progress_;
    int actionFailures_ = 0;
};

enum Op { GetPhoneInfo, UpdatePhone, CheckVersion, DownloadFirmware };

bool run(ZslHandler &handler, Op op)
{
    switch (op) {
    case GetPhoneInfo: {
        PhoneInfo info;
        return handler.getPhoneInfo(info);
    }
    case UpdatePhone:
        return handler.updatePhone(Imei);
    case CheckVersion: {
        DlCheckVersion version;
        return handler.checkVersion(version);
    }
    case DownloadFirmware:
        return handler.downloadFirmware(QStringLiteral("059X1K2"));
    }
    return false;
}

// What the service layer does while the operation runs.
enum Ending {
    Stays,      // it stays there (whatever its scenario makes it do)
    KilledHere  // the test kills its process with SIGKILL once `awaited` is in its record
};

} // namespace

class tst_FacadeFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hostGetsItsAnswerWhateverTheServiceLayerDoes_data();
    void hostGetsItsAnswerWhateverTheServiceLayerDoes();
    void lateResultToAPortGivenBackLeavesTheNextOperationItsOwn();
    void floodOfCallbacksWithoutTheTokenLeavesTheUpdateItsOwn();

private:
    /// A handler on a service layer running `scenario`, made with the handler's threads counted.
    ZslHandler *start(const QJsonObject &scenario);
    /// After the fault: the release leaves nothing behind, a new handler works, the log is clean.
    void releaseLeavesNothingAndANewHandlerWorks();

    std::unique_ptr<StandInInstallation> install_;
    std::unique_ptr<LogCapture> log_;
    int threadsBefore_ = 0;
};

void tst_FacadeFaults::init()
{
    install_ = std::make_unique<StandInInstallation>();
    QVERIFY2(install_->isValid(), qPrintable(install_->error()));
    log_ = std::make_unique<LogCapture>();
}

void tst_FacadeFaults::cleanup()
{
    ZslHandler::releaseInstance();
    log_.reset();
    install_.reset();
}

ZslHandler *tst_FacadeFaults::start(const QJsonObject &scenario)
{
    install_->useScenario(scenario);
    threadsBefore_ = threadCount();
    return ZslHandler::requestInstance();
}

void tst_FacadeFaults::releaseLeavesNothingAndANewHandlerWorks()
{
    const bool hostLived = !install_->hostProcesses().isEmpty();
    ZslHandler::releaseInstance();
    QTRY_VERIFY_WITH_TIMEOUT(install_->hostProcesses().isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threadsBefore_, 20000);
    // Every port leased for a callback server: nothing listens there any more, and a service
    // layer that lived to see the release got each one back.
    const QList<QJsonObject> leases = install_->requests(QStringLiteral("prt1:GetPort"));
    QVERIFY(!leases.isEmpty());
    QList<int> freed;
    for (const QJsonObject &release : install_->requests(QStringLiteral("prt1:FreePort")))
        freed.append(release.value("args").toObject().value("Port").toInt());
    for (const QJsonObject &lease : leases) {
        const int port = lease.value("port").toInt();
        QVERIFY2(!acceptsConnections(port), qPrintable(QString::number(port)));
        if (hostLived)
            QVERIFY2(freed.contains(port), qPrintable(QString::number(port)));
    }

    // Nothing secret in the log: the credentials, the token of each callback URL given out, and
    // the user's own words.
    const QStringList tokens = callbackTokens([this](const QString &operation) { return install_->requests(operation); });
    QCOMPARE(leakedLines(*log_, tokens, {FreeText}), QStringList());

    // A fresh service layer for a fresh handler.
    install_->useScenario(FacadeScenario::scenario());
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    DlCheckVersion version;
    QVERIFY(handler->checkVersion(version));
    QCOMPARE(version.installPacketId_, 4711);
    ZslHandler::releaseInstance();
    QTRY_VERIFY_WITH_TIMEOUT(install_->hostProcesses().isEmpty(), 20000);
}

void tst_FacadeFaults::hostGetsItsAnswerWhateverTheServiceLayerDoes_data()
{
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("awaited");
    QTest::addColumn<bool>("result");
    QTest::addColumn<Codes>("codes");     // of the one exception signal (none when the result is true)
    QTest::addColumn<QList<int>>("progress"); // what the host was told, in order
    // What the service layer's record shows of the fault: "died", "hung <operation>", "looked" (a
    // look at a service that was there), or "<operation> <count>" callbacks delivered.
    QTest::addColumn<QStringList>("wire");

    QTest::newRow("killed during the listing of an update")
        << QByteArray(R"({"omsimodule20:getAllConnections": {"die": {}}})") << int(UpdatePhone) << int(Stays)
        << QString() << false << Codes{210, 300, 304, 303} << QList<int>{}
        << QStringList{"died"};
    QTest::newRow("killed during an update, after some progress")
        << QByteArray(R"({"omsimodule20:updatePhone": {"progress": [{"totalActionProgress": 10}, {"totalActionProgress": 40},
                                                                   {"totalActionProgress": 90}], "die": {"afterStep": 1}}})")
        << int(UpdatePhone) << int(Stays) << QString() << false << Codes{210, 303} << QList<int>{10, 40}
        << QStringList{"died", "omsiclient20:progressReport 2"};
    QTest::newRow("killed during a firmware download, after some progress")
        << QByteArray(R"({"dwn1:DownloadVariantPackage": {"progress": [{"downloadedSize": 10}, {"downloadedSize": 20}],
                                                          "die": {"afterStep": 0}}})")
        << int(DownloadFirmware) << int(Stays) << QString() << false << Codes{210, 403, 405} << QList<int>{10}
        << QStringList{"died", "dwe1:ProgressReport 1"};
    QTest::newRow("killed by the test while the phone information is awaited")
        << QByteArray(R"({"omsimodule20:getPhoneInfo": {"callback": false}})") << int(GetPhoneInfo) << int(KilledHere)
        << QStringLiteral("omsimodule20:getPhoneInfo") << false << Codes{210, 302} << QList<int>{}
        << QStringList{"omsiclient20:getPhoneInfoResult 0"};
    QTest::newRow("killed by the test while the version check is awaited")
        << QByteArray(R"({"dwn1:CheckVersion": {"callback": false}})") << int(CheckVersion) << int(KilledHere)
        << QStringLiteral("dwn1:CheckVersion") << false << Codes{210, 408, 408} << QList<int>{}
        << QStringList{"dwe1:CheckVersionResult 0"};
    QTest::newRow("takes the request and never answers, then is killed")
        << QByteArray(R"({"omsimodule20:getPhoneInfo": {"hang": true}})") << int(GetPhoneInfo) << int(KilledHere)
        << QStringLiteral("omsimodule20:getPhoneInfo") << false << Codes{136, 302} << QList<int>{}
        << QStringList{"hung omsimodule20:getPhoneInfo"};
    QTest::newRow("answers and never calls back")
        << QByteArray(R"({"omsimodule20:getPhoneInfo": {"callback": false}})") << int(GetPhoneInfo) << int(Stays)
        << QString() << false << Codes{200, 302} << QList<int>{}
        << QStringList{"looked", "omsiclient20:getPhoneInfoResult 0"};
    QTest::newRow("duplicate, late and foreign callbacks during an update")
        << QByteArray(R"({"omsimodule20:getPhoneInfo": {"repeat": 2, "repeatDelayMs": 300},
                          "omsimodule20:updatePhone": {
                              "strays": [{"callback": "actionFailed", "actionId": "UpdatePhone_foreign",
                                          "fail": {"code": 21018, "description": "(21018)not yours"}},
                                         {"callback": "updatePhoneResult", "actionId": "UpdatePhone_foreign"},
                                         {"callback": "getPhoneInfoResult", "actionId": "GetPhoneInfo_foreign"}],
                              "progress": [{"totalActionProgress": 10, "delayMs": 400}, {"totalActionProgress": 60},
                                           {"totalActionProgress": 100}],
                              "userInteraction": {"afterStep": 0, "dialogCode": 3, "title": "Battery", "texts": ["Yes"],
                                                  "expect": {"choiceId": 1}},
                              "repeat": 2}})")
        << int(UpdatePhone) << int(Stays) << QString() << true << Codes{} << QList<int>{10, 60, 100}
        << QStringList{"omsiclient20:actionFailed 1", "omsiclient20:updatePhoneResult 3", "omsiclient20:getPhoneInfoResult 3",
                       "omsiclient20:userInteraction 1"};
    QTest::newRow("duplicate and foreign events during a firmware download")
        << QByteArray(R"({"dwn1:DownloadVariantPackage": {
                              "strays": [{"event": "ActionFailed", "sessionId": "someone-else"},
                                         {"event": "DownloadVariantPackageResult", "sessionId": "someone-else"},
                                         {"event": "LogoutResult", "sessionId": "someone-else"}],
                              "progress": [{"downloadedSize": 10}, {"downloadedSize": 20}], "repeat": 2}})")
        << int(DownloadFirmware) << int(Stays) << QString() << true << Codes{} << QList<int>{10, 20}
        << QStringList{"dwe1:ActionFailed 1", "dwe1:DownloadVariantPackageResult 3", "dwe1:LogoutResult 2"};
}

void tst_FacadeFaults::hostGetsItsAnswerWhateverTheServiceLayerDoes()
{
    QFETCH(QByteArray, plan);
    QFETCH(int, op);
    QFETCH(int, ending);
    QFETCH(QString, awaited);
    QFETCH(bool, result);
    QFETCH(Codes, codes);
    QFETCH(QList<int>, progress);
    QFETCH(QStringList, wire);

    // The waits stay far longer than the test's patience, except that a result that never
    // comes from a service layer that stays is waited for a little longer than the first look.
    const bool timesOut = !codes.isEmpty() && codes.first() == 200;
    const ServiceWaits::TestRule rule([timesOut](unsigned long ms) {
        return std::min(ms, timesOut ? NoAnswerWaitMs : RequestPatienceMs);
    });
    Host host;
    ZslHandler *handler = start(FacadeScenario::scenario(operations(plan)));
    QVERIFY(handler);
    auto outcome = std::async(std::launch::async, [&] { return run(*handler, Op(op)); });
    if (ending == KilledHere) {
        QVERIFY(QTest::qWaitFor([&] { return !install_->requests(awaited).isEmpty(); }, 20000));
        const QList<qint64> hosts = install_->hostProcesses();
        QCOMPARE(hosts.size(), 1);
        QCOMPARE(::kill(pid_t(hosts.first()), SIGKILL), 0);
    }
    QVERIFY2(outcome.wait_for(std::chrono::seconds(60)) == std::future_status::ready, "the operation still waits");
    QCOMPARE(outcome.get(), result);
    if (result)
        QCOMPARE(host.exceptions(), QList<Codes>());
    else
        QCOMPARE(host.exceptions(), QList<Codes>{codes});
    QCOMPARE(host.progress(), progress);
    QCOMPARE(host.actionFailures(), 0); // no failure of another request reached the host as its own
    const QList<QJsonObject> events = install_->recorded(QStringLiteral("event"));
    const auto eventCount = [&](const char *event) {
        return std::count_if(events.begin(), events.end(),
                             [event](const QJsonObject &e) { return e.value("event").toString() == QLatin1String(event); });
    };
    for (const QString &item : wire) {
        if (item == QLatin1String("died")) {
            QCOMPARE(eventCount("died"), 1);
        } else if (item == QLatin1String("looked")) {
            QVERIFY(eventCount("unserved connection") >= 1);
        } else if (item.startsWith(QLatin1String("hung "))) {
            const QList<QJsonObject> requests = install_->requests(item.mid(5));
            QVERIFY(!requests.isEmpty() && requests.last().value("hung").toBool());
        } else {
            // Delivered to the handler, which answered each of them (a repeat of the result may
            // come after the operation has returned).
            const QString operation = item.section(QLatin1Char(' '), 0, 0);
            const int count = item.section(QLatin1Char(' '), 1, 1).toInt();
            QTRY_COMPARE_WITH_TIMEOUT(install_->recorded(QStringLiteral("callback"), operation).size(), count, 10000);
            for (const QJsonObject &callback : install_->recorded(QStringLiteral("callback"), operation))
                QCOMPARE(callback.value("error").toInt(), 0);
        }
    }
    releaseLeavesNothingAndANewHandlerWorks();
}

void tst_FacadeFaults::lateResultToAPortGivenBackLeavesTheNextOperationItsOwn()
{
    // The firmware download's result comes twice, the second time after the facade has released
    // the download service and its port; the next operation's service is waiting by then.
    const ServiceWaits::TestRule rule([](unsigned long ms) { return std::min(ms, RequestPatienceMs); });
    Host host;
    ZslHandler *handler = start(FacadeScenario::scenario(operations(R"({
        "dwn1:DownloadVariantPackage": {"repeat": 2, "repeatDelayMs": 1500},
        "dwn1:CheckVersion": {"delayMs": 3000}})")));
    QVERIFY(handler);
    QVERIFY(handler->downloadFirmware(QStringLiteral("059X1K2")));
    DlCheckVersion version;
    QVERIFY(handler->checkVersion(version));
    QCOMPARE(version.installPacketId_, 4711);
    QCOMPARE(host.exceptions(), QList<Codes>());

    QVERIFY(QTest::qWaitFor([&] { return install_->recorded(QStringLiteral("callback"),
                                                            QStringLiteral("dwe1:DownloadVariantPackageResult")).size() == 2; },
                            20000));
    const QList<QJsonObject> results = install_->recorded(QStringLiteral("callback"), QStringLiteral("dwe1:DownloadVariantPackageResult"));
    QCOMPARE(results.at(0).value("error").toInt(), 0);
    QVERIFY(results.at(1).value("error").toInt() != 0); // nobody there, or another server's door
    releaseLeavesNothingAndANewHandlerWorks();
}

void tst_FacadeFaults::floodOfCallbacksWithoutTheTokenLeavesTheUpdateItsOwn()
{
    const ServiceWaits::TestRule rule([](unsigned long ms) { return std::min(ms, RequestPatienceMs); });
    Host host;
    QJsonArray steps;
    QList<int> expected;
    for (int i = 1; i <= 10; ++i) {
        steps.append(QJsonObject{{"totalActionProgress", i * 10}, {"delayMs", 150}});
        expected.append(i * 10);
    }
    ZslHandler *handler = start(FacadeScenario::scenario(QJsonObject{{"omsimodule20:updatePhone", QJsonObject{{"progress", steps}}}}));
    QVERIFY(handler);
    // The phone service (and its callback servers) are there once the first phone operation ran.
    QMap<QString, bool> imeis{{Imei, false}};
    handler->getUdpSupportInfo(imeis);
    QVERIFY(imeis.value(Imei));
    QList<QProcess *> floods;
    for (const QJsonObject &lease : install_->requests(QStringLiteral("prt1:GetPort"))) {
        auto *flood = new QProcess(this);
        flood->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        flood->start(QStringLiteral(ZSL_CALLBACK_FLOOD), {"--port", QString::number(lease.value("port").toInt()),
                                                          "--seconds", "2", "--parallel", "2"});
        QVERIFY(flood->waitForStarted(10000));
        floods.append(flood);
    }
    QVERIFY(handler->updatePhone(Imei));
    for (QProcess *flood : floods) {
        QVERIFY(flood->waitForFinished(30000));
        QCOMPARE(flood->exitCode(), 0);
        delete flood;
    }
    QCOMPARE(host.exceptions(), QList<Codes>());
    QCOMPARE(host.progress(), expected);
    releaseLeavesNothingAndANewHandlerWorks();
}

QTEST_GUILESS_MAIN(tst_FacadeFaults)
#include "tst_facade_faults.moc"
