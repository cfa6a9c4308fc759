// The callback object: every "send" slot emits its signal with the very record it was given, to
// receivers connected directly and to receivers connected queued (by signature, as a host
// connecting with SIGNAL/SLOT does), and logs the record first where it carries one. The slots
// that the host calls never throw: a receiver's failure is reported once through the exception
// signal instead.
#include <QtTest>

#include "Exceptions/LibraryLoadException.h"
#include "LogCapture.h"
#include "ZslCallback.h"

#include <functional>
#include <stdexcept>

namespace {

template <typename T>
const T &argument(const QVariant &value)
{
    // Some records have no default constructor, so QVariant::value<T>() is not available.
    if (value.metaType() != QMetaType::fromType<T>())
        qFatal("argument of type %s, expected %s", value.metaType().name(), QMetaType::fromType<T>().name());
    return *static_cast<const T *>(value.constData());
}

struct SendCase
{
    const char *slot;
    const char *signal; // SIGNAL() form
    bool logsRecord;
    std::function<void(const ZslCallback &)> send;
    std::function<void(const QList<QVariant> &)> check;
};

const QList<SendCase> &sendCases()
{
    static const QList<SendCase> cases = {
        {"sendUserInteractionRequest", SIGNAL(userInteractionRequest(OmsiUserInteraction)), true,
         [](const ZslCallback &c) {
             c.sendUserInteractionRequest(OmsiUserInteraction("UpdatePhone0103141559" "7", 12, 2, "title",
                                                              "message \xc3\xa4", nullptr, 3));
         },
         [](const QList<QVariant> &args) {
             const auto &r = argument<OmsiUserInteraction>(args.at(0));
             QCOMPARE(r.id_, QStringLiteral("UpdatePhone01031415597"));
             QCOMPARE(r.dialogCode_, 12);
             QCOMPARE(r.dialogMessage_, QStringLiteral("message \u00e4"));
             QCOMPARE(r.choiceSet_, 3);
         }},
        {"sendUserInteractionResult", SIGNAL(userInteractionResult(OmsiUserInteractionResult)), true,
         [](const ZslCallback &c) {
             OmsiUserInteractionResult result;
             result.id_ = QStringLiteral("id-7");
             result.choiceId_ = 4;
             result.textResult_ = QStringLiteral("typed by the user");
             c.sendUserInteractionResult(result);
         },
         [](const QList<QVariant> &args) {
             const auto &r = argument<OmsiUserInteractionResult>(args.at(0));
             QCOMPARE(r.id_, QStringLiteral("id-7"));
             QCOMPARE(r.choiceId_, 4);
             QCOMPARE(r.textResult_, QStringLiteral("typed by the user"));
         }},
        {"sendUpdateProgress", SIGNAL(updateProgress(ProgressReport)), true,
         [](const ZslCallback &c) { c.sendUpdateProgress(ProgressReport("a1", 5, "flashing", 40, 20)); },
         [](const QList<QVariant> &args) {
             const auto &r = argument<ProgressReport>(args.at(0));
             QCOMPARE(r.id_, QStringLiteral("a1"));
             QCOMPARE(r.activityName_, QStringLiteral("flashing"));
             QCOMPARE(r.activityProgress_, 40);
             QCOMPARE(r.totalActionProgress_, 20);
         }},
        {"sendUpdateDlProgress", SIGNAL(updateDlProgress(DlProgressReport)), true,
         [](const ZslCallback &c) { c.sendUpdateDlProgress(DlProgressReport("s1", 2, "loading", 50, 1000, 2000)); },
         [](const QList<QVariant> &args) {
             const auto &r = argument<DlProgressReport>(args.at(0));
             QCOMPARE(r.id_, QStringLiteral("s1"));
             QCOMPARE(r.downloadedSize_, 1000L);
             QCOMPARE(r.totalSize_, 2000L);
         }},
        {"sendActionFailed", SIGNAL(actionFailed(OmsiActionFailed)), true,
         [](const ZslCallback &c) { c.sendActionFailed(OmsiActionFailed("a2", 21018, "(21018)text|more")); },
         [](const QList<QVariant> &args) {
             const auto &r = argument<OmsiActionFailed>(args.at(0));
             QCOMPARE(r.id_, QStringLiteral("a2"));
             QCOMPARE(r.resultCode_, 21018);
             QCOMPARE(r.description_, QStringLiteral("(21018)text|more"));
         }},
        {"sendSelfTestReport", SIGNAL(selfTestReport(OmsiPhoneSelfTest)), true,
         [](const ZslCallback &c) {
             OmsiPhoneSelfTest test;
             test.id_ = QStringLiteral("a3");
             test.testResult_ = 1;
             test.fullResult_ = QStringLiteral("all fine");
             c.sendSelfTestReport(test);
         },
         [](const QList<QVariant> &args) {
             const auto &r = argument<OmsiPhoneSelfTest>(args.at(0));
             QCOMPARE(r.id_, QStringLiteral("a3"));
             QCOMPARE(r.testResult_, 1);
             QCOMPARE(r.fullResult_, QStringLiteral("all fine"));
         }},
        {"sendException", SIGNAL(exceptionSignal(ZsuException)), false,
         [](const ZslCallback &c) {
             ZsuException e(300, QStringLiteral("first"));
             e.setData(206, QStringLiteral("second"), true);
             c.sendException(e);
         },
         [](const QList<QVariant> &args) {
             const auto &e = argument<ZsuException>(args.at(0));
             QCOMPARE(e.stack().size(), 2);
             QCOMPARE(e.firstCode(), 300);
             QCOMPARE(e.code(), 206);
             QCOMPARE(e.message(), QStringLiteral("second"));
         }},
        {"sendDownloadStarted", SIGNAL(downloadStartedSignal()), false,
         [](const ZslCallback &c) { c.sendDownloadStarted(); }, [](const QList<QVariant> &args) { QVERIFY(args.isEmpty()); }},
        {"sendInstallationStarted", SIGNAL(installationStartedSignal()), false,
         [](const ZslCallback &c) { c.sendInstallationStarted(); },
         [](const QList<QVariant> &args) { QVERIFY(args.isEmpty()); }},
        {"sendCancelDownload", SIGNAL(cancelDownloadSignal()), false,
         [](const ZslCallback &c) { c.sendCancelDownload(); }, [](const QList<QVariant> &args) { QVERIFY(args.isEmpty()); }},
        {"sendPhoneUpdateFailed", SIGNAL(phoneUpdateFailedSignal()), false,
         [](const ZslCallback &c) { c.sendPhoneUpdateFailed(); },
         [](const QList<QVariant> &args) { QVERIFY(args.isEmpty()); }},
    };
    return cases;
}

// A receiver that fails in one of the three ways a failure can come: an exception of the
// handler's family with a stack, a standard exception, anything else.
class FailingReceiver : public QObject
{
    Q_OBJECT
public:
    enum Kind { Handler, Standard, Foreign };
    explicit FailingReceiver(Kind kind)
        : kind_(kind)
    {}
    int calls = 0;

public slots:
    void fail()
    {
        ++calls;
        switch (kind_) {
        case Handler:
            LibraryLoadException(QStringLiteral("cause")).rethrow(404, QStringLiteral("passed on"));
        case Standard:
            throw std::runtime_error("disk full");
        case Foreign:
            throw QStringLiteral("a foreign text");
        }
    }

private:
    Kind kind_;
};

QStringList warnings(const LogCapture &capture)
{
    QStringList texts;
    for (const LogRecord &record : capture.records(LogRecord::Message))
        if (record.level == 2)
            texts.append(record.message);
    return texts;
}

} // namespace

class tst_ZslCallback : public QObject
{
    Q_OBJECT

private slots:
    void sendSlotEmitsItsSignalOnce_data();
    void sendSlotEmitsItsSignalOnce();
    void queuedReceiverGetsACopyOfTheRecord_data();
    void queuedReceiverGetsACopyOfTheRecord();
    void slotReportsAFailingReceiverOnceInsteadOfThrowing_data();
    void slotReportsAFailingReceiverOnceInsteadOfThrowing();
    void failingReceiverOfTheExceptionSignalIsOnlyLogged();
};

void tst_ZslCallback::sendSlotEmitsItsSignalOnce_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < sendCases().size(); ++i)
        QTest::newRow(sendCases().at(i).slot) << i;
}

void tst_ZslCallback::sendSlotEmitsItsSignalOnce()
{
    QFETCH(int, index);
    const SendCase &c = sendCases().at(index);
    ZslCallback callback;

    // Every other signal stays silent.
    QList<QSignalSpy *> others;
    for (const SendCase &other : sendCases())
        if (qstrcmp(other.signal, c.signal) != 0)
            others.append(new QSignalSpy(&callback, other.signal));
    QSignalSpy spy(&callback, c.signal);
    QVERIFY(spy.isValid());

    LogCapture capture;
    c.send(callback);

    QCOMPARE(spy.count(), 1);
    c.check(spy.at(0));
    for (QSignalSpy *other : others)
        QCOMPARE(other->count(), 0);
    qDeleteAll(others);

    // The record's own print line comes first; sendException and the plain signals add none.
    const QList<LogRecord> messages = capture.records(LogRecord::Message);
    QCOMPARE(!messages.isEmpty(), c.logsRecord);
    const QString function = QStringLiteral("ZslCallback::%1").arg(QLatin1String(c.slot));
    bool traced = false;
    for (const LogRecord &begin : capture.records(LogRecord::Begin))
        traced = traced || (begin.function == function && begin.file == QStringLiteral(".\\Application\\ZslCallback"));
    QVERIFY(traced);
}

void tst_ZslCallback::queuedReceiverGetsACopyOfTheRecord_data()
{
    sendSlotEmitsItsSignalOnce_data();
}

void tst_ZslCallback::queuedReceiverGetsACopyOfTheRecord()
{
    QFETCH(int, index);
    const SendCase &c = sendCases().at(index);
    ZslCallback callback;
    ZslCallback relay;
    // Connected by signature and queued: Qt must find the argument's type by its name.
    QVERIFY(connect(&callback, c.signal, &relay, c.signal, Qt::QueuedConnection));
    QSignalSpy spy(&relay, c.signal);

    c.send(callback);
    QCOMPARE(spy.count(), 0); // not delivered before the event loop runs
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.count(), 1);
    c.check(spy.at(0));
}

void tst_ZslCallback::slotReportsAFailingReceiverOnceInsteadOfThrowing_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("codes");   // of the reported exception, bottom up
    QTest::addColumn<QString>("message");    // its top message
    QTest::addColumn<QString>("logged");     // in the level-2 line
    const QList<QByteArray> hostCalls = {"sendUserInteractionResult", "sendCancelDownload", "sendPhoneUpdateFailed"};
    for (int i = 0; i < sendCases().size(); ++i) {
        const SendCase &c = sendCases().at(i);
        if (!hostCalls.contains(c.slot))
            continue;
        QTest::addRow("%s, handler exception", c.slot)
            << i << int(FailingReceiver::Handler) << QList<int>{500, 404} << QStringLiteral("passed on")
            << QStringLiteral("### Exception caught! ###\nLibraryLoadException\n...500 :: cause\n...404 :: passed on\n");
        QTest::addRow("%s, standard exception", c.slot)
            << i << int(FailingReceiver::Standard) << QList<int>{205} << QStringLiteral("disk full")
            << QStringLiteral("### Unknown Exception caught! ###\ndisk full");
        QTest::addRow("%s, foreign throw", c.slot)
            << i << int(FailingReceiver::Foreign) << QList<int>{205} << QStringLiteral("Unknown exception")
            << QStringLiteral("### Unknown Exception caught! ###\na foreign text");
    }
}

void tst_ZslCallback::slotReportsAFailingReceiverOnceInsteadOfThrowing()
{
    QFETCH(int, index);
    QFETCH(int, kind);
    QFETCH(QList<int>, codes);
    QFETCH(QString, message);
    QFETCH(QString, logged);
    const SendCase &c = sendCases().at(index);

    ZslCallback callback;
    FailingReceiver receiver{FailingReceiver::Kind(kind)};
    QVERIFY(connect(&callback, c.signal, &receiver, SLOT(fail()), Qt::DirectConnection));
    QList<QList<int>> reported;
    QStringList messages;
    connect(&callback, &ZslCallback::exceptionSignal, this, [&](const ZsuException &e) {
        QList<int> stack;
        for (const auto &pair : e.stack())
            stack.append(pair.first);
        reported.append(stack);
        messages.append(e.message());
    });

    LogCapture capture;
    bool thrown = false;
    try {
        c.send(callback);
    } catch (...) {
        thrown = true;
    }
    QVERIFY(!thrown);
    QCOMPARE(receiver.calls, 1);
    QCOMPARE(reported, QList<QList<int>>{codes});
    QCOMPARE(messages, QStringList{message});
    QCOMPARE(warnings(capture), QStringList{logged});
}

void tst_ZslCallback::failingReceiverOfTheExceptionSignalIsOnlyLogged()
{
    ZslCallback callback;
    FailingReceiver cancelReceiver(FailingReceiver::Standard);
    FailingReceiver exceptionReceiver(FailingReceiver::Handler);
    connect(&callback, &ZslCallback::cancelDownloadSignal, &cancelReceiver, &FailingReceiver::fail);
    connect(&callback, &ZslCallback::exceptionSignal, &exceptionReceiver, &FailingReceiver::fail);

    LogCapture capture;
    bool thrown = false;
    try {
        callback.sendCancelDownload();
        callback.sendException(ZsuException(300, QStringLiteral("direct")));
    } catch (...) {
        thrown = true;
    }
    QVERIFY(!thrown);
    // Once for the cancel receiver's failure, once for the direct call; neither report is
    // reported again.
    QCOMPARE(exceptionReceiver.calls, 2);
    QCOMPARE(warnings(capture).size(), 3);
}

QTEST_GUILESS_MAIN(tst_ZslCallback)
#include "tst_callback.moc"
