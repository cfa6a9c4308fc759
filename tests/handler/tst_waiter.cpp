// The waiter in which a request sleeps until its answer comes from a callback thread, and the
// service base around it: an answer before the wait is kept, a wait without an answer ends with
// TimeOutException (200), a wake-up without an answer does not end a wait, an answer that
// belongs to an earlier request never ends a later one's wait, also when threads race, and a long
// wait ends with ServiceLayerStoppedException (210) once its service is seen gone twice in a row.
#include <QtTest>

#include "AbstractService.h"
#include "Exceptions/ServiceLayerStoppedException.h"
#include "Exceptions/TimeOutException.h"
#include "LogCapture.h"
#include "NoThrow.h"
#include "ServiceWaits.h"
#include "SignalWaiter.h"
#include "Worker.h"

#include <QRandomGenerator>
#include <QSemaphore>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace {

// A waiter whose requester a test can wake without an answer, as a spurious wake-up does.
class WakeableWaiter : public SignalWaiter
{
public:
    using SignalWaiter::wakeWithoutAnswer;
};

class TestService : public AbstractService
{
    Q_OBJECT

public:
    void initialize() override {}
    using AbstractService::respond;
    using AbstractService::respondToAny;
};

} // namespace

class tst_SignalWaiter : public QObject
{
    Q_OBJECT

private:
    // Bounded wait until a requester has entered the wait.
    static bool waitUntilBlocked(const SignalWaiter &waiter)
    {
        for (int i = 0; i < 30000; ++i) {
            if (waiter.requesterHasBlocked())
                return true;
            QThread::msleep(1);
        }
        return false;
    }

private slots:
    void answerBeforeWaitIsKept_data();
    void answerBeforeWaitIsKept();
    void answerDuringWaitEndsIt();
    void waitWithoutAnswerTimesOut();
    void wakeUpWithoutAnswerDoesNotEndTheWait();
    void wakeUpsWithoutAnswerStillTimeOut();
    void answerIsTakenOnlyByTheRequestItBelongsTo_data();
    void answerIsTakenOnlyByTheRequestItBelongsTo();
    void lateAnswerNeverEndsALaterRequest();
    void flagsHoldOnlyWhenEveryBitIsSet();
    void releaseLockEndsOnlyARequestThatTakesAnyAnswer_data();
    void releaseLockEndsOnlyARequestThatTakesAnyAnswer();
    void requestTakesAnyOneOfItsExpectations();
    void testRuleShortensTheRequestsWait();
    void waitEndsOnlyWhenTheServiceIsSeenGoneTwiceInARow_data();
    void waitEndsOnlyWhenTheServiceIsSeenGoneTwiceInARow();
};

void tst_SignalWaiter::answerBeforeWaitIsKept_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("respond with the expected id") << 0;
    QTest::newRow("respondToAny") << 1;
    QTest::newRow("stop") << 2;
}

void tst_SignalWaiter::answerBeforeWaitIsKept()
{
    QFETCH(int, how);
    SignalWaiter waiter;
    // stop() names no answer, so it only ends a request that takes any.
    if (how == 2)
        waiter.initialize();
    else
        waiter.initialize(QStringLiteral("Login01031415591"));
    LogCapture capture;
    int stored = 0;
    switch (how) {
    case 0:
        QCOMPARE(waiter.respond(QStringLiteral("Login01031415591"), [&] { stored = 1; }).outcome,
                 SignalWaiter::Accepted);
        break;
    case 1:
        QCOMPARE(waiter.respondToAny([&] { stored = 1; }).outcome, SignalWaiter::Accepted);
        break;
    default:
        waiter.stop();
        stored = 1;
    }
    ZSL_NO_THROW(waiter.waitForSignal(60000)); // returns at once; no time-out would fit a slow machine otherwise
    QCOMPARE(stored, 1);
    QCOMPARE(capture.messages(), QStringList({QStringLiteral("Releasing but not yet blocked"),
                                              QStringLiteral("SOAP answer before block, don't block anymore")}));
    const QList<LogRecord> warnings = capture.records(LogRecord::Message);
    QCOMPARE(warnings.at(0).level, 2);
    QCOMPARE(warnings.at(1).level, 2);
    QCOMPARE(warnings.at(1).function, QStringLiteral("SignalWaiter::waitForSignal"));
    QCOMPARE(warnings.at(1).file, QStringLiteral(".\\Application\\SignalWaiter"));
}

void tst_SignalWaiter::answerDuringWaitEndsIt()
{
    SignalWaiter waiter;
    waiter.initialize(QStringLiteral("GetPhoneInfo01031415592"));
    QString stored;
    Worker requester([&] { waiter.waitForSignal(60000); });
    QVERIFY(waitUntilBlocked(waiter));
    LogCapture capture;
    QCOMPARE(waiter.respond(QStringLiteral("GetPhoneInfo01031415592"), [&] { stored = QStringLiteral("info"); }).outcome,
             SignalWaiter::Accepted);
    QVERIFY(requester.join());
    QCOMPARE(requester.code(), 0);
    QCOMPARE(stored, QStringLiteral("info"));
    QVERIFY(capture.messages().isEmpty()); // a release of a waiting request is no warning
}

void tst_SignalWaiter::waitWithoutAnswerTimesOut()
{
    SignalWaiter waiter;
    waiter.initialize(QStringLiteral("Logout01031415593"));
    ZSL_NO_THROW(try {
        waiter.waitForSignal(20);
        QFAIL("the wait returned without an answer");
    } catch (const TimeOutException &e) {
        QCOMPARE(e.code(), 200);
        QCOMPARE(e.message(), QString());
    });
    // Too late: the answer is taken by nobody and stores nothing.
    bool stored = false;
    QCOMPARE(waiter.respond(QStringLiteral("Logout01031415593"), [&] { stored = true; }).outcome,
             SignalWaiter::NothingExpected);
    QVERIFY(!stored);
}

void tst_SignalWaiter::wakeUpWithoutAnswerDoesNotEndTheWait()
{
    WakeableWaiter waiter;
    waiter.initialize();
    Worker requester([&] { waiter.waitForSignal(60000); });
    QVERIFY(waitUntilBlocked(waiter));
    for (int i = 0; i < 20; ++i) {
        waiter.wakeWithoutAnswer();
        QThread::msleep(1);
    }
    QVERIFY(!requester.finished());
    waiter.stop();
    QVERIFY(requester.join());
    QCOMPARE(requester.code(), 0);
}

void tst_SignalWaiter::wakeUpsWithoutAnswerStillTimeOut()
{
    WakeableWaiter waiter;
    waiter.initialize();
    std::atomic<bool> done {false};
    Worker requester([&] {
        waiter.waitForSignal(50);
        done = true;
    });
    for (int i = 0; i < 1000 && !requester.finished(); ++i) {
        waiter.wakeWithoutAnswer();
        QThread::usleep(200);
    }
    QVERIFY(requester.join());
    QCOMPARE(requester.code(), 200);
    QVERIFY(!done);
}

void tst_SignalWaiter::answerIsTakenOnlyByTheRequestItBelongsTo_data()
{
    QTest::addColumn<bool>("armed");
    QTest::addColumn<QString>("expectation"); // for an armed request; null: any answer
    QTest::addColumn<QString>("answerFor");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("expected");

    QTest::newRow("expected id") << true << QStringLiteral("UpdatePhone01031415594") << QStringLiteral("UpdatePhone01031415594")
                                 << int(SignalWaiter::Accepted) << QString();
    QTest::newRow("other id") << true << QStringLiteral("UpdatePhone01031415594") << QStringLiteral("UpdatePhone01031415593")
                              << int(SignalWaiter::NotExpected) << QStringLiteral("UpdatePhone01031415594");
    QTest::newRow("empty id for a request that has one") << true << QStringLiteral("Login01031415595") << QString()
                                                        << int(SignalWaiter::NotExpected) << QStringLiteral("Login01031415595");
    QTest::newRow("kind of callback") << true << QStringLiteral("CheckVersionResult") << QStringLiteral("CheckVersionResult")
                                      << int(SignalWaiter::Accepted) << QString();
    QTest::newRow("other kind of callback") << true << QStringLiteral("CheckVersionResult") << QStringLiteral("LoginResult")
                                            << int(SignalWaiter::NotExpected) << QStringLiteral("CheckVersionResult");
    QTest::newRow("request that takes any answer") << true << QString() << QStringLiteral("whatever")
                                                   << int(SignalWaiter::Accepted) << QString();
    QTest::newRow("nothing armed") << false << QString() << QString() << int(SignalWaiter::NothingExpected) << QString();
}

void tst_SignalWaiter::answerIsTakenOnlyByTheRequestItBelongsTo()
{
    QFETCH(bool, armed);
    QFETCH(QString, expectation);
    QFETCH(QString, answerFor);
    QFETCH(int, outcome);
    QFETCH(QString, expected);

    SignalWaiter waiter;
    // A fresh waiter is armed for any answer; take that one first so that "nothing armed" holds.
    waiter.stop();
    ZSL_NO_THROW(waiter.waitForSignal(0));
    if (armed) {
        if (expectation.isNull())
            waiter.initialize();
        else
            waiter.initialize(expectation);
    }
    bool stored = false;
    const SignalWaiter::Response response = waiter.respond(answerFor, [&] { stored = true; });
    QCOMPARE(int(response.outcome), outcome);
    QCOMPARE(response.expected, expected);
    QCOMPARE(stored, outcome == SignalWaiter::Accepted);

    // A second answer for the same request is never taken.
    if (outcome == SignalWaiter::Accepted)
        QCOMPARE(waiter.respond(answerFor).outcome, SignalWaiter::NothingExpected);
}

void tst_SignalWaiter::lateAnswerNeverEndsALaterRequest()
{
    // A requester sends requests one after the other, each waiting a few milliseconds at most; a
    // callback thread answers each after a random delay, sometimes too late and sometimes twice.
    // Whatever the interleaving, a wait that returns must have taken its own request's answer.
    TestService service;
    constexpr int Requests = 1500;

    std::mutex queueMutex;
    std::deque<int> queue;
    QSemaphore pending;

    int answerOf = -1; // written inside `take`, read by the requester after its wait
    std::atomic<int> wrong {0};
    std::atomic<int> answered {0};
    std::atomic<int> timedOut {0};

    Worker callbacks([&] {
        QRandomGenerator random(7);
        for (;;) {
            pending.acquire();
            int request;
            {
                std::lock_guard<std::mutex> lock(queueMutex);
                request = queue.front();
                queue.pop_front();
            }
            if (request < 0)
                return;
            const int delay = random.bounded(4);
            if (delay)
                QThread::usleep(delay * 700);
            const QString id = QStringLiteral("GetPhoneInfo0103141559%1").arg(request);
            service.respond(id, [&, request] { answerOf = request; });
            if (random.bounded(5) == 0)
                service.respond(id, [&, request] { answerOf = request; });
            if (random.bounded(7) == 0)
                service.respondToAny(); // a failure report without an id, for whatever is outstanding
        }
    });

    QRandomGenerator random(11);
    for (int i = 0; i < Requests; ++i) {
        answerOf = -1;
        service.initializeSignalWaiter(QStringLiteral("GetPhoneInfo0103141559%1").arg(i));
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            queue.push_back(i);
        }
        pending.release();
        if (random.bounded(3) == 0)
            QThread::usleep(random.bounded(1500)); // sometimes the answer comes before the wait
        try {
            service.waitUntilResponse(random.bounded(1, 3));
            ++answered;
            // The failure report without an id may end the wait without storing an answer.
            if (answerOf != i && answerOf != -1)
                ++wrong;
        } catch (const TimeOutException &) {
            ++timedOut;
        }
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        queue.push_back(-1);
    }
    pending.release();
    QVERIFY(callbacks.join());

    QCOMPARE(wrong.load(), 0);
    QCOMPARE(answered + timedOut, Requests);
}

void tst_SignalWaiter::flagsHoldOnlyWhenEveryBitIsSet()
{
    TestService service;
    QVERIFY(!service.hasFlag(AbstractService::Constructed));
    service.setFlag(AbstractService::Constructed);
    service.setFlag(AbstractService::Initialized);
    QVERIFY(service.hasFlag(AbstractService::Constructed));
    QVERIFY(service.hasFlag(AbstractService::Constructed | AbstractService::Initialized));
    QVERIFY(!service.hasFlag(AbstractService::Constructed | AbstractService::LoggedIn));
    QVERIFY(!service.hasFlag(AbstractService::LoggedIn));
    service.setFlag(AbstractService::LoggedIn);
    QVERIFY(service.hasFlag(AbstractService::Constructed | AbstractService::LoggedIn | AbstractService::Initialized));
    service.unsetFlag(AbstractService::LoggedIn);
    QVERIFY(!service.hasFlag(AbstractService::LoggedIn));
    QVERIFY(service.hasFlag(AbstractService::Constructed | AbstractService::Initialized));
}

void tst_SignalWaiter::releaseLockEndsOnlyARequestThatTakesAnyAnswer_data()
{
    QTest::addColumn<QStringList>("expectations"); // empty: the request takes any answer
    QTest::addColumn<bool>("released");
    QTest::addColumn<QString>("logged");

    QTest::newRow("any answer") << QStringList() << true << QString();
    QTest::newRow("an action id") << QStringList {QStringLiteral("Login01031415596")} << false
                                  << QStringLiteral("Release that names no answer, ignored: the request waits for Login01031415596");
    QTest::newRow("one of two kinds")
        << QStringList {QStringLiteral("CheckVersionResult"), QStringLiteral("ActionFailed")} << false
        << QStringLiteral("Release that names no answer, ignored: the request waits for CheckVersionResult or ActionFailed");
}

void tst_SignalWaiter::releaseLockEndsOnlyARequestThatTakesAnyAnswer()
{
    QFETCH(QStringList, expectations);
    QFETCH(bool, released);
    QFETCH(QString, logged);

    TestService service;
    if (expectations.isEmpty())
        service.initializeSignalWaiter();
    else
        service.initializeSignalWaiter(expectations);
    LogCapture capture;
    // Direct connection: the release runs in the emitting thread, as a callback thread does.
    Worker callback([&] { emit service.releaseLock(); });
    QVERIFY(callback.join());
    Worker requester([&] { service.waitUntilResponse(released ? 60000 : 20); });
    QVERIFY(requester.join());
    QCOMPARE(requester.code(), released ? 0 : 200);
    if (!logged.isEmpty())
        QVERIFY2(capture.messages().contains(logged), qPrintable(capture.messages().join(QLatin1Char('\n'))));

    // With nothing outstanding a release is ignored, and says so.
    LogCapture idle;
    emit service.releaseLock();
    QCOMPARE(idle.messages(), QStringList(QStringLiteral("Release while no request is outstanding, ignored")));
}

void tst_SignalWaiter::requestTakesAnyOneOfItsExpectations()
{
    TestService service;
    const QStringList kinds {QStringLiteral("CheckVersionResult"), QStringLiteral("ActionFailed")};
    for (const QString &kind : kinds) {
        service.initializeSignalWaiter(kinds);
        QCOMPARE(service.respond(QStringLiteral("LoginResult")).outcome, SignalWaiter::NotExpected);
        QCOMPARE(service.respond(kind).outcome, SignalWaiter::Accepted);
        ZSL_NO_THROW(service.waitUntilResponse(0));
        QCOMPARE(service.respond(kind).outcome, SignalWaiter::NothingExpected);
    }
}

void tst_SignalWaiter::testRuleShortensTheRequestsWait()
{
    TestService service;
    QList<unsigned long> asked;
    {
        const ServiceWaits::TestRule rule([&](unsigned long milliseconds) {
            asked.append(milliseconds);
            return 5ul;
        });
        service.initializeSignalWaiter(QStringLiteral("UpdatePhone01031415594"));
        ZSL_NO_THROW(QVERIFY_THROWS_EXCEPTION(TimeOutException, service.waitUntilResponse(86400000)));
    }
    QCOMPARE(asked, QList<unsigned long> {86400000});
    // Without the rule the wait is the request's own again.
    QCOMPARE(ServiceWaits::effective(120000), 120000ul);
}

void tst_SignalWaiter::waitEndsOnlyWhenTheServiceIsSeenGoneTwiceInARow_data()
{
    // What each look at the service sees, in order: 'G' gone, 'S' serving, 'A' the answer comes
    // while the look runs (and the look sees the service gone all the same, as when the service
    // layer ends right after its last callback). Looks beyond the list see it serving.
    QTest::addColumn<QString>("looks");
    QTest::addColumn<unsigned long>("waitMs");
    QTest::addColumn<int>("code");       // what ends the wait; 0: the answer
    QTest::addColumn<int>("looksTaken");

    QTest::newRow("gone twice in a row") << QStringLiteral("GG") << 60000ul << 210 << 2;
    QTest::newRow("a refusal between serving looks is not enough") << QStringLiteral("GSGG") << 60000ul << 210 << 4;
    QTest::newRow("an answer during the confirming look wins") << QStringLiteral("GA") << 60000ul << 0 << 2;
    QTest::newRow("a wait shorter than the interval never looks") << QStringLiteral("GG") << 300ul << 200 << 0;
    QTest::newRow("a serving service leaves the time-out its own") << QString() << 2600ul << 200 << 1;
}

void tst_SignalWaiter::waitEndsOnlyWhenTheServiceIsSeenGoneTwiceInARow()
{
    QFETCH(QString, looks);
    QFETCH(unsigned long, waitMs);
    QFETCH(int, code);
    QFETCH(int, looksTaken);

    SignalWaiter waiter;
    std::atomic<int> taken {0};
    bool stored = false;
    waiter.setServiceCheck([&] {
        const int look = taken++;
        const QChar seen = look < looks.size() ? looks.at(look) : QLatin1Char('S');
        if (seen == QLatin1Char('A'))
            waiter.respond(QStringLiteral("UpdatePhone01031415597"), [&] { stored = true; });
        return seen != QLatin1Char('S');
    });
    waiter.initialize(QStringLiteral("UpdatePhone01031415597"));
    LogCapture capture;
    std::unique_ptr<ZsuException> failure;
    Worker requester([&] {
        try {
            waiter.waitForSignal(waitMs);
        } catch (const ZsuException &e) {
            failure = std::make_unique<ZsuException>(e);
        }
    });
    QVERIFY(requester.join());
    QCOMPARE(failure ? failure->code() : 0, code);
    QCOMPARE(taken.load(), looksTaken);
    QCOMPARE(stored, code == 0);
    if (code == 0)
        return;
    // However it ended without its answer, the request takes none any more.
    QCOMPARE(waiter.respond(QStringLiteral("UpdatePhone01031415597")).outcome, SignalWaiter::NothingExpected);
    if (code == 210) {
        // Told by its own code and text, which the request's layers add their pairs to.
        QCOMPARE(failure->stack().size(), 1);
        QCOMPARE(failure->message(), QStringLiteral("The service layer stopped: it no longer accepts connections"));
        const QStringList messages = capture.messages();
        QVERIFY2(messages.contains(QStringLiteral("The service layer stopped while a request waited for its answer")),
                 qPrintable(messages.join(QLatin1Char('\n'))));
    }
}

QTEST_GUILESS_MAIN(tst_SignalWaiter)
#include "tst_waiter.moc"
