// The facade's frame: a body that fails is logged once, as the operation's, and its failure is
// given back for the host (the handler's exception itself, class and stack intact, or code 205
// for anything else) with the lock already released, so that a receiver of the exception signal
// that takes the same lock does not wait for ever.
#include <QtTest>

#include "CaughtFailure.h"
#include "DebugTraceScope.h"
#include "Exceptions/SoapCallException.h"
#include "LibraryStatics.h"
#include "LogCapture.h"
#include "ZslCallback.h"

#include "stdsoap2.h"

#include <stdexcept>

namespace {

// Stands in for an operation of the facade. It hands its trace, the lock and the body to runLocked
// and passes the resulting exception_ptr on untouched, so the tests decide when to report it.
struct Operation
{
    // Logs as a member of the facade would, from this file.
    static std::exception_ptr run(QMutex &mutex, const std::function<void()> &body)
    {
        // Defines zslTrace_, used on the next line. The log check at the end expects the function
        // "Operation::run", so renaming this struct or its method changes that expectation too.
        ZSL_TRACE_STATIC(Operation);
        return CaughtFailure::runLocked(mutex, zslTrace_, body);
    }
};

} // namespace

class tst_CaughtFailure : public QObject
{
    Q_OBJECT

private slots:
    void failureIsLoggedAndReportedOnceWithoutTheLock_data();
    void failureIsLoggedAndReportedOnceWithoutTheLock();
    void bodyThatSucceedsReportsNothing();
};

void tst_CaughtFailure::failureIsLoggedAndReportedOnceWithoutTheLock_data()
{
    // Selects the throw in the body's switch below; the other columns are what must come of it.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("className"); // of the exception the host receives
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("message");
    // Only the start of the logged message, as the test compares with startsWith.
    QTest::addColumn<QString>("logged");

    QTest::newRow("handler exception, its class and stack kept")
        << 0 << QStringLiteral("SoapCallException") << QList<int>{136, 402} << QStringLiteral("passed on")
        << QStringLiteral("### Exception caught! ###\nSoapCallException\n");
    QTest::newRow("standard exception") << 1 << QStringLiteral("UnknownException") << QList<int>{205}
                                        << QStringLiteral("no memory left") << QStringLiteral("### Unknown Exception caught! ###\nno memory left");
    // The thrown text goes to the log alone; the host gets the general message instead.
    QTest::newRow("thrown text") << 2 << QStringLiteral("UnknownException") << QList<int>{205}
                                 << QStringLiteral("Unknown exception")
                                 << QStringLiteral("### Unknown Exception caught! ###\nFailed when calling GetPort() (code: 28)");
    QTest::newRow("anything else") << 3 << QStringLiteral("UnknownException") << QList<int>{205}
                                   << QStringLiteral("Unknown exception") << QStringLiteral("### Unknown Exception caught! ###");
}

void tst_CaughtFailure::failureIsLoggedAndReportedOnceWithoutTheLock()
{
    QFETCH(int, kind);
    QFETCH(QString, className);
    QFETCH(QList<int>, codes);
    QFETCH(QString, message);
    QFETCH(QString, logged);

    QMutex mutex;
    QStringList classes;
    QList<QList<int>> stacks;
    QStringList messages;
    bool lockFree = false;
    // Connected before the body runs, so that a report made too early would show. The direct
    // connection runs the lambda inside the emit, so its results are there when report() returns.
    const QMetaObject::Connection connection = connect(
        &s_callback, &ZslCallback::exceptionSignal, this,
        [&](const ZsuException &e) {
            // tryLock returns false on a mutex still held, where lock() would hang the test on its
            // own thread.
            lockFree = mutex.tryLock();
            if (lockFree)
                mutex.unlock();
            // GCC and Clang put the length before a class name, as in "17SoapCallException"; the
            // digits are removed to leave the bare name.
            classes.append(QString::fromLatin1(typeid(e).name()).remove(QRegularExpression(QStringLiteral("^[0-9]+"))));
            QList<int> stack;
            // Keeps the order of the stack: for kind 0 the 402 given to rethrow must come after
            // 136.
            for (const auto &pair : e.stack())
                stack.append(pair.first);
            stacks.append(stack);
            messages.append(e.message());
        },
        Qt::DirectConnection);

    LogCapture capture;
    const std::exception_ptr failure = Operation::run(mutex, [kind] {
        // No case has a break, because each is meant to be left by an exception.
        switch (kind) {
        case 0:
            SoapCallException(SOAP_EOF).rethrow(402, QStringLiteral("passed on"));
        case 1:
            throw std::length_error("no memory left");
        case 2:
            throw QStringLiteral("Failed when calling GetPort() (code: 28)");
        default:
            throw 42;
        }
    });
    QVERIFY(failure);
    QVERIFY(stacks.isEmpty()); // reported only when asked to
    CaughtFailure::report(failure);
    // The lambda refers to locals of this function while its context object lives on, so the
    // connection must end before they do.
    disconnect(connection);

    QCOMPARE(classes, QStringList{className});
    QCOMPARE(stacks, QList<QList<int>>{codes});
    QCOMPARE(messages, QStringList{message});
    QVERIFY(lockFree);

    const QList<LogRecord> lines = capture.records(LogRecord::Message);
    // The capture spans both run() and report(), so a second log entry by either would make this
    // 2.
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first().level, 2);
    QVERIFY2(lines.first().message.startsWith(logged), qPrintable(lines.first().message));
    QCOMPARE(lines.first().function, QStringLiteral("Operation::run"));
}

void tst_CaughtFailure::bodyThatSucceedsReportsNothing()
{
    QMutex mutex;
    QSignalSpy spy(&s_callback, &ZslCallback::exceptionSignal);
    bool ran = false;
    LogCapture capture;
    // The mutex is held if tryLock fails, so ran becomes true only when the body ran under the
    // lock.
    const std::exception_ptr failure = Operation::run(mutex, [&] { ran = !mutex.tryLock(); });
    QVERIFY(ran); // the body ran with the lock held
    QVERIFY(!failure);
    // A null failure is passed on purpose: report() must then emit nothing.
    CaughtFailure::report(failure);
    QCOMPARE(spy.count(), 0);
    QVERIFY(capture.records(LogRecord::Message).isEmpty());
}

QTEST_GUILESS_MAIN(tst_CaughtFailure)
#include "tst_caughtfailure.moc"
