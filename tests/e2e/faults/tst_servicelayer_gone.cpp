// A service layer that goes away while a request of the phone or the download service waits for
// its callback: the wait ends within seconds, with ServiceLayerStoppedException (210) under the
// operation's own pairs, instead of at its time-out of minutes or hours. Only the look at the
// service's endpoint ends it: a service layer that stays there but never calls back leaves the
// request its time-out. The emulator runs in the test's process; it dies where its scenario says
// (it stops listening and cuts every connection, as the system does for a killed process), or
// the test stops it once the request has gone out.
#include <QtTest>

#include "DownloadService.h"
#include "DownloadTestSupport.h"
#include "Exceptions/ZsuException.h"
#include "LogCapture.h"
#include "LoopbackPort.h"
#include "OmsiService.h"
#include "PhoneTestBed.h"
#include "ServiceLayerWatch.h"
#include "ServiceWaits.h"

#include <algorithm>
#include <functional>
#include <future>
#include <memory>

using Codes = QList<int>;

namespace {

const char DefaultUser[] = "Ganvel_Tropik_Wumse_Haldyro";
const char DefaultPassword[] = "Brimwell_Fodex_Quarnig_Tzylo";

// What the service layer does while the request waits.
enum Ending {
    Dies,    // the scenario's death
    Stopped, // the test stops the emulator once the request (and its progress so far) is out
    Stays    // it stays, and never calls back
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

// The connections the emulator took that carried no request: the handler's looks at the service.
int unservedConnections(const ServiceLayerEmulator &emulator)
{
    const QList<QJsonObject> records = emulator.records();
    return int(std::count_if(records.begin(), records.end(), [](const QJsonObject &record) {
        return record.value("kind").toString() == QLatin1String("event")
               && record.value("event").toString() == QLatin1String("unserved connection");
    }));
}

// The token in a callback URL "http://localhost:<port>/<token>/".
QString tokenOf(const QString &callbackUrl)
{
    return callbackUrl.section(QLatin1Char('/'), 3, 3);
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

private:
    void runPhone(const QByteArray &operations, Operation operation, Ending ending, const QString &awaited,
                  int progressBefore, const Codes &codes);
    void runDownload(const QByteArray &operations, Operation operation, Ending ending, const QString &awaited,
                     int progressBefore, const Codes &codes);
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
    QTest::addColumn<bool>("phone"); // else the download service
    QTest::addColumn<QByteArray>("operations");
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("awaited");    // for Stopped: the request out before the stop
    QTest::addColumn<int>("progressBefore"); // progress reports the host gets before the end
    QTest::addColumn<Codes>("codes");

    QTest::newRow("phone: dies during the listing for an update")
        << true << QByteArray(R"({"omsimodule20:getAllConnections": {"die": {}}})") << int(UpdatePhone) << int(Dies)
        << QString() << 0 << Codes{210, 300, 304, 303};
    QTest::newRow("phone: stopped while the phone information is awaited")
        << true << QByteArray(R"({"omsimodule20:getPhoneInfo": {"callback": false}})") << int(ReadPhoneInfo) << int(Stopped)
        << QStringLiteral("omsimodule20:getPhoneInfo") << 0 << Codes{210, 302};
    QTest::newRow("phone: dies during an update, after some progress")
        << true
        << QByteArray(R"({"omsimodule20:updatePhone": {"progress": [{"totalActionProgress": 10}, {"totalActionProgress": 40},
                                                                   {"totalActionProgress": 90}], "die": {"afterStep": 1}}})")
        << int(UpdatePhone) << int(Dies) << QString() << 2 << Codes{210, 303};
    QTest::newRow("phone: stopped during an update, after some progress")
        << true
        << QByteArray(R"({"omsimodule20:updatePhone": {"progress": [{"totalActionProgress": 10},
                                                                   {"totalActionProgress": 40, "delayMs": 600000}]}})")
        << int(UpdatePhone) << int(Stopped) << QStringLiteral("omsimodule20:updatePhone") << 2 << Codes{210, 303};
    QTest::newRow("phone: a module that stays but never calls back")
        << true << QByteArray(R"({"omsimodule20:updatePhone": {"callback": false}})") << int(UpdatePhone) << int(Stays)
        << QString() << 0 << Codes{200, 303};
    QTest::newRow("download: dies during the version check")
        << false << QByteArray(R"({"dwn1:CheckVersion": {"die": {}}})") << int(CheckVersion) << int(Dies) << QString() << 0
        << Codes{210, 408, 408};
    QTest::newRow("download: stopped during a held package download")
        << false
        << QByteArray(R"({"dwn1:Download": {"progress": [{"downloadedSize": 10}], "waitForCancel": true,
                                            "waitForCancelMs": 600000}})")
        << int(DownloadPackage) << int(Stopped) << QStringLiteral("dwn1:Download") << 1 << Codes{210, 405, 402};
    QTest::newRow("download: dies during a firmware download, after some progress")
        << false
        << QByteArray(R"({"dwn1:DownloadVariantPackage": {"progress": [{"downloadedSize": 10}, {"downloadedSize": 20}],
                                                          "die": {"afterStep": 0}}})")
        << int(DownloadFirmware) << int(Dies) << QString() << 1 << Codes{210, 403, 405};
    QTest::newRow("download: a download manager that stays but never calls back")
        << false << QByteArray(R"({"dwn1:DownloadVariantPackage": {"callback": false}})") << int(DownloadFirmware)
        << int(Stays) << QString() << 0 << Codes{200, 403, 405};
}

void tst_ServiceLayerGone::waitEndsSoonAfterTheServiceLayerHasGone()
{
    QFETCH(bool, phone);
    QFETCH(QByteArray, operations);
    QFETCH(int, operation);
    QFETCH(int, ending);
    QFETCH(QString, awaited);
    QFETCH(int, progressBefore);
    QFETCH(Codes, codes);
    if (phone)
        runPhone(operations, Operation(operation), Ending(ending), awaited, progressBefore, codes);
    else
        runDownload(operations, Operation(operation), Ending(ending), awaited, progressBefore, codes);
}

void tst_ServiceLayerGone::runPhone(const QByteArray &operations, Operation operation, Ending ending,
                                    const QString &awaited, int progressBefore, const Codes &codes)
{
    LogCapture log;
    QString token;
    {
        PhoneTestBed bed;
        // The request's own waits stay far longer than the test's patience; a service layer
        // that stays gets one a little longer than the first look.
        bed.setWaits([ending](unsigned long ms) { return std::min(ms, ending == Stays ? 3000ul : 120000ul); });
        QVERIFY(bed.start(phoneScenario(operations)));
        OmsiService *service = bed.initializedService();
        QVERIFY(service);
        token = tokenOf(bed.handlerUrl());
        QList<ProgressReport> progress;
        QMutex progressMutex;
        QObject receiver;
        QObject::connect(&bed.callback(), &ZslCallback::updateProgress, &receiver, [&](const ProgressReport &report) {
            QMutexLocker locker(&progressMutex);
            progress.append(report);
        }, Qt::DirectConnection);

        auto outcome = launch([&] {
            if (operation == ReadPhoneInfo) {
                PhoneInfo info;
                service->getPhoneInfo(info, QString());
            } else {
                service->updatePhone(QString::fromLatin1(Imei1));
            }
        });
        if (ending == Stopped) {
            QVERIFY(bed.emulator().waitForRequests(awaited));
            if (progressBefore > 0)
                QVERIFY(bed.emulator().waitForCallbacks(QStringLiteral("omsiclient20:progressReport"), progressBefore));
            bed.emulator().stop();
        }
        QVERIFY2(outcome.wait_for(std::chrono::seconds(60)) == std::future_status::ready, "the request still waits");
        const std::shared_ptr<ZsuException> failure = outcome.get();
        QVERIFY2(failure, "the request returned without its answer");
        QCOMPARE(codesOf(*failure), codes);
        {
            QMutexLocker locker(&progressMutex);
            QCOMPARE(progress.size(), progressBefore);
        }
        if (ending == Stays)
            QVERIFY(unservedConnections(bed.emulator()) >= 1); // it was looked at, and seen serving
        // Going away now ends at once too: the logout finds nobody (or the module that stays).
        bed.destroyService();
    }
    QVERIFY(!token.isEmpty());
    QCOMPARE(DownloadTest::linesWithSecrets(log, {QString::fromLatin1(DefaultUser), QString::fromLatin1(DefaultPassword), token}),
             QStringList());
}

void tst_ServiceLayerGone::runDownload(const QByteArray &operations, Operation operation, Ending ending,
                                       const QString &awaited, int progressBefore, const Codes &codes)
{
    DownloadTest::Fixture fixture;
    const ServiceWaits::TestRule rule([ending](unsigned long ms) { return std::min(ms, ending == Stays ? 3000ul : 120000ul); });
    QVERIFY(fixture.emulator.start(R"({"operations": )" + operations + "}"));
    const int port = fixture.emulator.leasePort();
    QVERIFY(port > 0);
    QList<DlProgressReport> progress;
    QMutex progressMutex;
    QObject receiver;
    QObject::connect(&fixture.callback, &ZslCallback::updateDlProgress, &receiver, [&](const DlProgressReport &report) {
        QMutexLocker locker(&progressMutex);
        progress.append(report);
    }, Qt::DirectConnection);
    {
        DownloadService service(fixture.emulator.downloadManagerUrl(), port, &fixture.callback);
        service.initialize();
        auto outcome = launch([&] {
            if (operation == CheckVersion) {
                DlCheckVersion version;
                service.isNewerVersionAvailable(QStringLiteral("1.2.0.13"), version);
            } else if (operation == DownloadPackage) {
                service.downloadPackage(QStringLiteral("1.2.0.13"));
            } else {
                service.downloadFirmware(QStringLiteral("RM-100"));
            }
        });
        if (ending == Stopped) {
            QVERIFY(fixture.emulator->waitForRequests(awaited));
            if (progressBefore > 0)
                QVERIFY(fixture.emulator->waitForCallbacks(QStringLiteral("dwe1:ProgressReport"), progressBefore));
            fixture.emulator->stop();
        }
        QVERIFY2(outcome.wait_for(std::chrono::seconds(60)) == std::future_status::ready, "the request still waits");
        const std::shared_ptr<ZsuException> failure = outcome.get();
        QVERIFY2(failure, "the request returned without its answer");
        QCOMPARE(codesOf(*failure), codes);
        {
            QMutexLocker locker(&progressMutex);
            QCOMPARE(progress.size(), progressBefore);
        }
        if (ending == Stays)
            QVERIFY(unservedConnections(*fixture.emulator) >= 1);
    }
    QCOMPARE(fixture.leaks(), QStringList());
}

QTEST_GUILESS_MAIN(tst_ServiceLayerGone)
#include "tst_servicelayer_gone.moc"
