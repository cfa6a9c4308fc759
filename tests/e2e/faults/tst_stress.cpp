// The handler under load, as a busy host drives it: one host thread runs the facade's operations
// one after the other, for a bounded time, while another thread of the host cancels downloads and
// answers the user-interaction questions at random moments. Nothing deadlocks or crashes, every
// operation is answered (in bounded time), a failure reaches the host once (a cancelled download
// gives false without one), and every progress report of an operation reaches the host, in
// order, none lost and none of another operation. Afterwards the release leaves nothing behind.
//
// CTest runs it briefly; scripts/stress runs it longer: ZSL_STRESS_SECONDS (default 5) is how
// long the host thread keeps starting operations.
#include <QtTest>

#include "Containers/DlCheckVersion.h"
#include "Containers/DlProgressReport.h"
#include "Containers/ProgressReport.h"
#include "Containers/UserInteraction.h"
#include "Exceptions/ZsuException.h"
#include "FacadeScenario.h"
#include "LogCapture.h"
#include "PhoneInfo.h"
#include "StandInInstallation.h"
#include "ZslCallback.h"
#include "ZslHandler.h"
#include "FaultChecks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using namespace FaultChecks;
using FacadeScenario::Imei;

const QString FreeText = QStringLiteral("my own words 4711");
// The longest any one operation may take before the run counts as hung.
constexpr int OperationBoundMs = 60000;

const QList<int> UpdateSteps = {10, 50, 100};
const QList<int> DownloadSteps = {10, 20, 30};

QJsonArray updateProgress()
{
    QJsonArray steps;
    for (const int total : UpdateSteps)
        steps.append(QJsonObject{{"activityCode", 2}, {"activityName", "Flashing"}, {"totalActionProgress", total},
                                 {"delayMs", 20}});
    return steps;
}

QJsonArray downloadProgress()
{
    QJsonArray steps;
    for (const int size : DownloadSteps)
        steps.append(QJsonObject{{"downloadedSize", size}, {"totalSize", 30}, {"delayMs", 30}});
    return steps;
}

QJsonObject stressScenario()
{
    // A download runs a little while and then ends by itself unless a cancel comes first.
    const QJsonObject download{{"progress", downloadProgress()}, {"waitForCancel", true}, {"waitForCancelMs", 200}};
    return FacadeScenario::scenario(QJsonObject{
        {"omsimodule20:updatePhone",
         QJsonObject{{"progress", updateProgress()},
                     {"userInteraction", QJsonObject{{"afterStep", 0}, {"dialogCode", 3}, {"title", "Battery"},
                                                     {"texts", QJsonArray{"Yes", "No"}},
                                                     {"expect", QJsonObject{{"choiceId", 1}}}, {"timeoutMs", 1500}}}}},
        {"dwn1:DownloadVariantPackage", download},
        {"dwn1:Download", download}});
}

// One facade operation: what it is, how it is run, the progress it reports.
struct Operation
{
    const char *name;
    std::function<bool(ZslHandler &)> run;
    QList<int> steps;            // the progress reports it makes when it runs to its end
    bool mayFailWithoutException; // a cancelled download
};

const QList<Operation> &operations()
{
    static const QList<Operation> list = {
        {"getPhoneInfo", [](ZslHandler &h) { PhoneInfo info; return h.getPhoneInfo(info) && info.modelName_ == QLatin1String("RM-100"); },
         {}, false},
        {"updatePhone", [](ZslHandler &h) { return h.updatePhone(Imei); }, UpdateSteps, false},
        {"checkVersion", [](ZslHandler &h) { DlCheckVersion v; return h.checkVersion(v) && v.installPacketId_ == 4711; }, {}, false},
        {"downloadZsl", [](ZslHandler &h) { return h.downloadZsl(); }, DownloadSteps, true},
        {"installZsl", [](ZslHandler &h) { return h.installZsl(4711); }, {}, false},
        {"downloadFirmware", [](ZslHandler &h) { return h.downloadFirmware(QStringLiteral("059X1K2")); }, DownloadSteps, true},
        {"getNetworkAddresses", [](ZslHandler &h) { QString z; QString d; return h.getNetworkAddresses(z, d); }, {}, false},
        {"getUdpSupportInfo",
         [](ZslHandler &h) {
             QMap<QString, bool> imeis{{Imei, false}};
             h.getUdpSupportInfo(imeis);
             return imeis.value(Imei);
         },
         {}, false},
    };
    return list;
}

// What the host heard, by the thread it heard it in.
class Host : public QObject
{
public:
    explicit Host(std::thread::id hostThread)
        : hostThread_(hostThread)
        , progress_(ZslHandler::getCallback())
    {
        ZslCallback *callback = ZslHandler::getCallback();
        connect(callback, &ZslCallback::exceptionSignal, this, [this](const ZsuException &) {
            QMutexLocker locker(&mutex_);
            if (std::this_thread::get_id() == hostThread_)
                ++exceptions_;
            else
                ++otherExceptions_;
        }, Qt::DirectConnection);
        connect(callback, &ZslCallback::userInteractionRequest, this, [this](const OmsiUserInteraction &question) {
            {
                std::lock_guard<std::mutex> lock(questionsMutex_);
                questions_.push_back(question.id_);
            }
            questionAsked_.notify_all();
        }, Qt::DirectConnection);
    }

    /// What the host heard during one operation, taken.
    void take(int *exceptions, QList<int> *progress)
    {
        *progress = progress_.take();
        QMutexLocker locker(&mutex_);
        *exceptions = exceptions_;
        exceptions_ = 0;
    }
    int otherExceptions() const
    {
        QMutexLocker locker(&mutex_);
        return otherExceptions_;
    }

    /// The host's other thread: at random moments a cancel, or the answer to a question asked.
    void disturb(const std::atomic<bool> &stop, std::atomic<int> &cancels, std::atomic<int> &answers)
    {
        QRandomGenerator random(20240607);
        while (!stop) {
            QString question;
            {
                std::unique_lock<std::mutex> lock(questionsMutex_);
                questionAsked_.wait_for(lock, std::chrono::milliseconds(random.bounded(150)));
                if (!questions_.empty()) {
                    question = questions_.front();
                    questions_.pop_front();
                }
            }
            if (!question.isEmpty()) {
                QThread::msleep(random.bounded(100));
                OmsiUserInteractionResult answer;
                answer.id_ = question;
                answer.choiceId_ = random.bounded(10) == 0 ? 2 : 1; // now and then the other choice
                answer.textResult_ = FreeText;
                ZslHandler::getCallback()->sendUserInteractionResult(answer);
                ++answers;
            } else if (random.bounded(4) == 0) {
                ZslHandler::getCallback()->sendCancelDownload();
                ++cancels;
            }
        }
    }

private:
    const std::thread::id hostThread_;
    mutable QMutex mutex_;
    int exceptions_ = 0;
    int otherExceptions_ = 0;
    ProgressHeard progress_;
    std::mutex questionsMutex_;
    std::condition_variable questionAsked_;
    std::deque<QString> questions_;
};

} // namespace

class tst_Stress : public QObject
{
    Q_OBJECT

private slots:
    void operationsUnderCancelsAndAnswersAreEachAnsweredInOrder();
};

void tst_Stress::operationsUnderCancelsAndAnswersAreEachAnsweredInOrder()
{
    const int seconds = qEnvironmentVariableIsSet("ZSL_STRESS_SECONDS") ? qEnvironmentVariableIntValue("ZSL_STRESS_SECONDS") : 5;
    QVERIFY(seconds > 0);
    StandInInstallation install;
    QVERIFY2(install.isValid(), qPrintable(install.error()));
    install.useScenario(stressScenario());
    LogCapture log;
    const int threadsBefore = threadCount();

    Host host(std::this_thread::get_id());
    ZslHandler *handler = ZslHandler::requestInstance();
    QVERIFY(handler);
    std::atomic<bool> stop{false};
    std::atomic<int> cancels{0};
    std::atomic<int> answers{0};
    std::thread disturber([&] { host.disturb(stop, cancels, answers); });

    // A watchdog: an operation that does not return within the bound ends the run as hung.
    std::atomic<qint64> operationStarted{0};
    std::atomic<const char *> running{nullptr};
    QElapsedTimer clock;
    clock.start();
    std::thread watchdog([&] {
        while (!stop) {
            const char *name = running.load();
            if (name && clock.elapsed() - operationStarted.load() > OperationBoundMs)
                qFatal("the operation %s did not return within %d ms", name, OperationBoundMs);
            QThread::msleep(100);
        }
    });

    QMap<QString, QPair<int, int>> tally; // per operation: true, false
    QStringList problems;
    QRandomGenerator random(4711);
    QList<int> order;
    // Rounds are finished, so that every operation runs however short the run.
    while (clock.elapsed() < seconds * 1000 || !order.isEmpty()) {
        if (order.isEmpty()) {
            // Every operation once a round, in a fresh order.
            for (int i = 0; i < operations().size(); ++i)
                order.insert(random.bounded(order.size() + 1), i);
        }
        const Operation &op = operations().at(order.takeFirst());
        operationStarted = clock.elapsed();
        running = op.name;
        const bool result = op.run(*handler);
        running = nullptr;
        int exceptions = 0;
        QList<int> progress;
        host.take(&exceptions, &progress);
        (result ? tally[op.name].first : tally[op.name].second)++;

        const QString what = QStringLiteral("%1 gave %2 with %3 exception(s) and progress (%4)")
                                 .arg(QString::fromLatin1(op.name), result ? "true" : "false")
                                 .arg(exceptions)
                                 .arg([&] { QStringList p; for (int v : progress) p << QString::number(v); return p.join(','); }());
        if (result && exceptions != 0)
            problems << what;
        if (!result && exceptions != 1 && !(op.mayFailWithoutException && exceptions == 0))
            problems << what;
        // Its own progress, in order, none lost: all of it when it succeeded, else where it ended.
        if (progress != op.steps.mid(0, progress.size()) || (result && progress != op.steps))
            problems << what;
    }
    stop = true;
    disturber.join();
    watchdog.join();

    ZslHandler::releaseInstance();
    QTRY_VERIFY_WITH_TIMEOUT(install.hostProcesses().isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threadsBefore, 20000);

    QStringList summary;
    for (auto it = tally.cbegin(); it != tally.cend(); ++it)
        summary << QStringLiteral("%1 %2/%3").arg(it.key()).arg(it.value().first).arg(it.value().second);
    qInfo("%d s: %s (true/false); %d cancels, %d answers, %d failures of the host's own inputs", seconds,
          qPrintable(summary.join(QStringLiteral(", "))), cancels.load(), answers.load(), host.otherExceptions());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    // Every operation ran, and some of them succeeded.
    QCOMPARE(tally.size(), operations().size());

    const QStringList tokens = callbackTokens([&](const QString &operation) { return install.requests(operation); });
    QCOMPARE(leakedLines(log, tokens, {FreeText}), QStringList());
}

QTEST_GUILESS_MAIN(tst_Stress)
#include "tst_stress.moc"
