// Other local processes flood the phone service's callback server with connections that lack its
// token while a firmware update runs: every one of them is refused, none reaches the service or
// the host, and the update still ends with its own progress, in order, and its own result. Among
// them a storm of connections that send nothing, or only the start of a head, each opened again as
// soon as the server closes it: none of the service layer's callbacks, made with its own time-outs,
// is lost behind it.
#include <QtTest>

#include "FaultChecks.h"
#include "LogCapture.h"
#include "OmsiService.h"
#include "PhoneTestBed.h"
#include "ZsuException.h"

#include <QProcess>
#include <QRegularExpression>

#include <future>
#include <memory>
#include <vector>

namespace {

constexpr int Steps = 12;

// An update whose progress steps come a little apart, so that the flood runs beside all of them.
QByteArray slowUpdate()
{
    QByteArray steps;
    for (int i = 1; i <= Steps; ++i)
        steps += (i > 1 ? "," : "") + QByteArray(R"({"activityCode": 2, "activityName": "Flashing", "totalActionProgress": )")
                 + QByteArray::number(i) + R"(, "delayMs": 150})";
    return R"({"omsimodule20:updatePhone": {"progress": [)" + steps + "]}}";
}

} // namespace

class tst_CallbackFlood : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void floodWithoutTheTokenLeavesTheUpdateItsOwn_data();
    void floodWithoutTheTokenLeavesTheUpdateItsOwn();
};

void tst_CallbackFlood::initTestCase()
{
    // The build's registry: the stand-in installation, the host's build number, the handler's
    // settings.
    qputenv("ZSL_REGISTRY_FILE", ZSL_TEST_REGISTRY_FILE);
}

void tst_CallbackFlood::floodWithoutTheTokenLeavesTheUpdateItsOwn_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("processes");
    QTest::addColumn<int>("parallel"); // connections of each process at once
    QTest::newRow("well-formed callbacks under a wrong path") << "requests" << 1 << 4;
    QTest::newRow("random bytes") << "garbage" << 1 << 4;
    // Many more connections than the server has slots for its waiting heads.
    QTest::newRow("storm of silent connections, reopened at once") << "silent" << 4 << 64;
    QTest::newRow("storm of connections sending only \"POST /\", reopened at once") << "partial" << 4 << 64;
}

void tst_CallbackFlood::floodWithoutTheTokenLeavesTheUpdateItsOwn()
{
    QFETCH(QString, mode);
    QFETCH(int, processes);
    QFETCH(int, parallel);
    const bool storm = mode == QLatin1String("silent") || mode == QLatin1String("partial");
    LogCapture log;
    QString token;
    {
        PhoneTestBed bed;
        QVERIFY(bed.start(phoneScenario(slowUpdate())));
        OmsiService *service = bed.initializedService();
        QVERIFY(service);
        token = FaultChecks::tokenOf(bed.handlerUrl());
        QList<ProgressReport> progress;
        QMutex progressMutex;
        int failures = 0;
        QObject receiver;
        QObject::connect(&bed.callback(), &ZslCallback::updateProgress, &receiver, [&](const ProgressReport &report) {
            QMutexLocker locker(&progressMutex);
            progress.append(report);
        }, Qt::DirectConnection);
        QObject::connect(&bed.callback(), &ZslCallback::actionFailed, &receiver, [&](const OmsiActionFailed &) {
            QMutexLocker locker(&progressMutex);
            ++failures;
        }, Qt::DirectConnection);

        // A flood of requests or bytes ends by itself; a storm goes on, every connection held
        // until the server closes it, until the update is over.
        std::vector<std::unique_ptr<QProcess>> floods;
        const QStringList arguments = storm ? QStringList {"--seconds", "120", "--mode", mode, "--reopen", "1",
                                                           "--hold-ms", "120000"}
                                            : QStringList {"--seconds", "2", "--mode", mode};
        for (int i = 0; i < processes; ++i) {
            auto flood = std::make_unique<QProcess>();
            flood->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            flood->start(QStringLiteral(ZSL_CALLBACK_FLOOD), QStringList {"--port", QString::number(bed.omsiPort()),
                                                                          "--parallel", QString::number(parallel)}
                                                                 + arguments);
            QVERIFY(flood->waitForStarted(10000));
            floods.push_back(std::move(flood));
        }
        if (storm) {
            for (auto &flood : floods) {
                QVERIFY(flood->waitForReadyRead(30000));
                QCOMPARE(flood->readLine().trimmed(), QByteArray("ready"));
            }
        }
        auto update = std::async(std::launch::async, [&] { service->updatePhone(QString::fromLatin1(Imei1)); });
        if (storm) {
            QVERIFY2(update.wait_for(std::chrono::seconds(60)) == std::future_status::ready, "the update still waits");
            for (auto &flood : floods)
                flood->kill();
        }
        for (auto &flood : floods)
            QVERIFY(flood->waitForFinished(30000));
        QVERIFY2(update.wait_for(std::chrono::seconds(60)) == std::future_status::ready, "the update still waits");
        try {
            update.get();
        } catch (const ZsuException &e) {
            QFAIL(qPrintable(QStringLiteral("the update failed: ") + e.fullMessage()));
        }

        if (!storm) {
            QCOMPARE(floods.front()->exitCode(), 0);
            // The last line has the counts; "ready" comes before it.
            const QString counts
                = QString::fromLatin1(floods.front()->readAllStandardOutput()).trimmed().split(QLatin1Char('\n')).constLast();
            const QRegularExpressionMatch numbers = QRegularExpression(
                QStringLiteral("^connections (\\d+) refused (\\d+) faults (\\d+) answered (\\d+) failed (\\d+)$")).match(counts);
            QVERIFY2(numbers.hasMatch(), qPrintable(counts));
            qInfo("flood: %s", qPrintable(counts));
            QVERIFY2(numbers.captured(1).toInt() > 0, qPrintable(counts));
            if (mode == QLatin1String("requests")) {
                // Each was answered, and with a refusal: none was taken for a callback of the service.
                QCOMPARE(numbers.captured(3).toInt(), numbers.captured(1).toInt());
                QVERIFY(log.messages().contains(QStringLiteral("Callback refused: its path does not name this server")));
            }
        }
        QMutexLocker locker(&progressMutex);
        QCOMPARE(progress.size(), Steps);
        for (int i = 0; i < Steps; ++i) {
            QCOMPARE(progress.at(i).totalActionProgress_, i + 1);
            QCOMPARE(progress.at(i).id_, bed.actionIdOf(QStringLiteral("omsimodule20:updatePhone")));
        }
        QCOMPARE(failures, 0);
        // The module's own callbacks all went through, none lost on its way in.
        QCOMPARE(bed.emulator().callbacks(QStringLiteral("omsiclient20:progressReport")).size(), Steps);
        for (const QJsonObject &callback : bed.emulator().callbacks())
            QCOMPARE(callback.value("error").toInt(), 0);
    }
    QVERIFY(!token.isEmpty());
    QCOMPARE(FaultChecks::leakedLines(log, {token}), QStringList());
}

QTEST_GUILESS_MAIN(tst_CallbackFlood)
#include "tst_callback_flood.moc"
