// A service layer that goes away while a request of the phone or the download service waits for
// its callback: the wait ends within seconds, with ServiceLayerStoppedException (210) under the
// operation's own pairs, instead of at its time-out of minutes or hours. Only the look at the
// service's endpoint ends it: a service layer that stays there but never calls back leaves the
// request its time-out. The service layer runs in the test's process, where it dies as its
// scenario says (it stops listening and cuts every connection, as the system does for a killed
// process) or the test stops it once the request has gone out; or it runs as the host program,
// which its scenario kills, or the test kills with SIGKILL at a point seen in its record.
#include <QtTest>

#include "DownloadService.h"
#include "DownloadTestSupport.h"
#include "FaultChecks.h"
#include "Exceptions/ZsuException.h"
#include "LogCapture.h"
#include "LoopbackPort.h"
#include "NoThrow.h"
#include "OmsiService.h"
#include "PhoneTestBed.h"
#include "ServiceLayerUnderTest.h"
#include "ServiceLayerWatch.h"
#include "ServiceWaits.h"
#include "ZslServiceNames.h"

#include <algorithm>
#include <functional>
#include <future>
#include <memory>

using Codes = QList<int>;

namespace {

// What the service layer does while the request waits.
enum Ending {
    Dies,  // the scenario's death
    Ended, // the test ends it (stops it, or kills its process) once the request and its
           // progress so far are out
    Stays  // it stays, and never calls back
};

enum Operation { ReadPhoneInfo, UpdatePhone, CheckVersion, DownloadPackage, DownloadFirmware };

Codes codesOf(const ZsuException &e)
{
    Codes codes;
    for (const QPair<int, QString> &pair : e.stack())
        codes.append(pair.first);
    return codes;
}

// Runs `operation` in a thread of its own; its future gives what it threw (null when it returned).
std::future<std::shared_ptr<ZsuException>> launch(std::function<void()> operation)
{
    return std::async(std::launch::async, [operation = std::move(operation)]() -> std::shared_ptr<ZsuException> {
        try {
            operation();
        } catch (const ZsuException &e) {
            return std::make_shared<ZsuException>(e);
        }
        return nullptr;
    });
}

} // namespace

class tst_ServiceLayerGone : public QObject
{
    Q_OBJECT
private slots:
    void watchTellsAServingEndpointFromAGoneOne_data();
    void watchTellsAServingEndpointFromAGoneOne();
    void waitEndsSoonAfterTheServiceLayerHasGone_data();
    void waitEndsSoonAfterTheServiceLayerHasGone();
};

void tst_ServiceLayerGone::watchTellsAServingEndpointFromAGoneOne_data()
{
    QTest::addColumn<QString>("endpoint"); // "listening", "refusing" or a URL of its own
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("seen");
    QTest::addColumn<bool>("watchable");

    QTest::newRow("a port that listens") << "listening" << "127.0.0.1" << int(ServiceLayerWatch::Serving) << true;
    QTest::newRow("a port that listens, by name") << "listening" << "localhost" << int(ServiceLayerWatch::Serving) << true;
    QTest::newRow("a port nobody listens on") << "refusing" << "127.0.0.1" << int(ServiceLayerWatch::Gone) << true;
    // Never looked at: the handler calls no URL off the loopback interface.
    QTest::newRow("a host elsewhere") << "http://192.0.2.1:8080/" << QString() << int(ServiceLayerWatch::Unknown) << false;
    QTest::newRow("no http URL") << "ftp://127.0.0.1:21/" << QString() << int(ServiceLayerWatch::Unknown) << false;
}

void tst_ServiceLayerGone::watchTellsAServingEndpointFromAGoneOne()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, host);
    QFETCH(int, seen);
    QFETCH(bool, watchable);
    LoopbackListener listener;
    RefusingLoopbackPort refusing;
    QString url = endpoint;
    if (endpoint == QLatin1String("listening"))
        url = QStringLiteral("http://%1:%2/").arg(host).arg(listener.port());
    else if (endpoint == QLatin1String("refusing"))
        url = QStringLiteral("http://%1:%2/").arg(host).arg(refusing.port());
    const ServiceLayerWatch watch(url);
    QCOMPARE(watch.canWatch(), watchable);
    QCOMPARE(int(watch.look()), seen);
}

void tst_ServiceLayerGone::waitEndsSoonAfterTheServiceLayerHasGone_data()
{
    QTest::addColumn<bool>("hostProcess");
    QTest::addColumn<QByteArray>("operations");
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("awaited");    // for Ended: the request out before the end
    QTest::addColumn<int>("progressBefore"); // progress reports the host gets before the end
    QTest::addColumn<Codes>("codes");

    struct Case
    {
        const char *name;
        QByteArray operations;
        Operation operation;
        Ending ending;
        QString awaited;
        int progressBefore;
        Codes codes;
        bool inHostProcessToo;
    };
    const QList<Case> cases = {
        {"phone: dies during the listing for an update", R"({"omsimodule20:getAllConnections": {"die": {}}})", UpdatePhone,
         Dies, QString(), 0, {210, 300, 304, 303}, false},
        {"phone: ended while the phone information is awaited", R"({"omsimodule20:getPhoneInfo": {"callback": false}})",
         ReadPhoneInfo, Ended, QStringLiteral("omsimodule20:getPhoneInfo"), 0, {210, 302}, false},
        {"phone: ended during the listing for an update", R"({"omsimodule20:getAllConnections": {"callback": false}})",
         UpdatePhone, Ended, QStringLiteral("omsimodule20:getAllConnections"), 0, {210, 300, 304, 303}, true},
        // The call itself fails at once (SOAP_EOF, 136): its connection goes with the service layer.
        {"phone: ended while its listing request hangs unanswered", R"({"omsimodule20:getAllConnections": {"hang": true}})",
         UpdatePhone, Ended, QStringLiteral("omsimodule20:getAllConnections"), 0, {136, 300, 304, 303}, true},
        {"phone: dies during an update, after some progress",
         R"({"omsimodule20:updatePhone": {"progress": [{"totalActionProgress": 10}, {"totalActionProgress": 40},
                                                      {"totalActionProgress": 90}], "die": {"afterStep": 1}}})",
         UpdatePhone, Dies, QString(), 2, {210, 303}, true},
        {"phone: ended during an update, after some progress",
         R"({"omsimodule20:updatePhone": {"progress": [{"totalActionProgress": 10},
                                                      {"totalActionProgress": 40, "delayMs": 600000}]}})",
         UpdatePhone, Ended, QStringLiteral("omsimodule20:updatePhone"), 2, {210, 303}, false},
        {"phone: a module that stays but never calls back", R"({"omsimodule20:updatePhone": {"callback": false}})",
         UpdatePhone, Stays, QString(), 0, {200, 303}, false},
        {"download: dies during the version check", R"({"dwn1:CheckVersion": {"die": {}}})", CheckVersion, Dies, QString(), 0,
         {210, 408, 408}, false},
        {"download: ended during a held package download",
         R"({"dwn1:Download": {"progress": [{"downloadedSize": 10}], "waitForCancel": true, "waitForCancelMs": 600000}})",
         DownloadPackage, Ended, QStringLiteral("dwn1:Download"), 1, {210, 405, 402}, true},
        {"download: dies during a firmware download, after some progress",
         R"({"dwn1:DownloadVariantPackage": {"progress": [{"downloadedSize": 10}, {"downloadedSize": 20}],
                                            "die": {"afterStep": 0}}})",
         DownloadFirmware, Dies, QString(), 1, {210, 403, 405}, true},
        {"download: a download manager that stays but never calls back", R"({"dwn1:DownloadVariantPackage": {"callback": false}})",
         DownloadFirmware, Stays, QString(), 0, {200, 403, 405}, false},
    };
    for (const Case &c : cases) {
        for (const bool hostProcess : {false, true}) {
            if (hostProcess && !c.inHostProcessToo)
                continue;
            QTest::addRow("%s (%s)", c.name, hostProcess ? "host process" : "in process")
                << hostProcess << c.operations << int(c.operation) << int(c.ending) << c.awaited << c.progressBefore
                << c.codes;
        }
    }
}

void tst_ServiceLayerGone::waitEndsSoonAfterTheServiceLayerHasGone()
{
    QFETCH(bool, hostProcess);
    QFETCH(QByteArray, operations);
    QFETCH(int, operation);
    QFETCH(int, ending);
    QFETCH(QString, awaited);
    QFETCH(int, progressBefore);
    QFETCH(Codes, codes);
    const bool phone = operation == ReadPhoneInfo || operation == UpdatePhone;

    DownloadTest::TestRegistry registry; // the data folder of a firmware download
    LogCapture log;
    // The request's own waits stay well beyond the moment the service layer is seen gone; a
    // service layer that stays gets one a little longer than the first look.
    const ServiceWaits::TestRule rule([ending](unsigned long ms) {
        return std::min(ms, ending == Stays ? FaultChecks::NoAnswerWaitMs : FaultChecks::RequestPatienceMs);
    });
    const std::unique_ptr<ServiceLayerUnderTest> serviceLayer = ServiceLayerUnderTest::make(hostProcess);
    QVERIFY(serviceLayer->start(phone ? phoneScenario(operations) : R"({"operations": )" + operations + "}"));
    ZslCallback callback;
    int progress = 0;
    QMutex progressMutex;
    QObject receiver;
    const auto count = [&] {
        QMutexLocker locker(&progressMutex);
        ++progress;
    };
    QObject::connect(&callback, &ZslCallback::updateProgress, &receiver, count, Qt::DirectConnection);
    QObject::connect(&callback, &ZslCallback::updateDlProgress, &receiver, count, Qt::DirectConnection);

    std::unique_ptr<OmsiService> omsi;
    std::unique_ptr<DownloadService> download;
    if (phone) {
        const int omsiPort = serviceLayer->leasePort();
        const int omsiExPort = serviceLayer->leasePort();
        QVERIFY(omsiPort > 0 && omsiExPort > 0);
        omsi = std::make_unique<OmsiService>(serviceLayer->serviceUrl(ZslServiceNames::OmsiModule), omsiPort, omsiExPort,
                                             &callback, retailGroup(), QStringLiteral("ger"));
        ZSL_NO_THROW(omsi->initialize());
    } else {
        const int port = serviceLayer->leasePort();
        QVERIFY(port > 0);
        download = std::make_unique<DownloadService>(serviceLayer->serviceUrl(ZslServiceNames::DownloadManager), port,
                                                     &callback);
        ZSL_NO_THROW(download->initialize());
    }
    auto outcome = launch([&] {
        switch (Operation(operation)) {
        case ReadPhoneInfo: {
            PhoneInfo info;
            omsi->getPhoneInfo(info, QString());
            break;
        }
        case UpdatePhone:
            omsi->updatePhone(QString::fromLatin1(Imei1));
            break;
        case CheckVersion: {
            DlCheckVersion version;
            download->isNewerVersionAvailable(QStringLiteral("1.2.0.13"), version);
            break;
        }
        case DownloadPackage:
            download->downloadPackage(QStringLiteral("1.2.0.13"));
            break;
        case DownloadFirmware:
            download->downloadFirmware(QStringLiteral("RM-100"));
            break;
        }
    });
    if (ending == Ended) {
        QVERIFY(serviceLayer->waitFor(QStringLiteral("request"), awaited));
        const QString progressCallback = phone ? QStringLiteral("omsiclient20:progressReport")
                                               : QStringLiteral("dwe1:ProgressReport");
        if (progressBefore > 0)
            QVERIFY(serviceLayer->waitFor(QStringLiteral("callback"), progressCallback, progressBefore));
        serviceLayer->end();
    }
    QVERIFY2(outcome.wait_for(std::chrono::seconds(60)) == std::future_status::ready, "the request still waits");
    const std::shared_ptr<ZsuException> failure = outcome.get();
    QVERIFY2(failure, "the request returned without its answer");
    QCOMPARE(codesOf(*failure), codes);
    {
        QMutexLocker locker(&progressMutex);
        QCOMPARE(progress, progressBefore);
    }
    if (ending == Stays)
        QVERIFY(serviceLayer->recordsOf(QStringLiteral("event")).size() >= 1); // it was looked at, and seen serving
    else
        QVERIFY(serviceLayer->wasKilled());
    // Going away now ends at once too: the logout finds nobody (or the module that stays).
    omsi.reset();
    download.reset();

    // Nothing secret in the log: the credentials and the token of each callback URL given out.
    const QStringList tokens = FaultChecks::callbackTokens(
        [&](const QString &op) { return serviceLayer->recordsOf(QStringLiteral("request"), op); });
    QVERIFY(!tokens.isEmpty());
    QCOMPARE(FaultChecks::leakedLines(log, tokens), QStringList());
}

QTEST_GUILESS_MAIN(tst_ServiceLayerGone)
#include "tst_servicelayer_gone.moc"
