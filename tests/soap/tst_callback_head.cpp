// The callback servers' judgement of an HTTP head as its bytes arrive: the same verdict whether
// the head comes whole or a byte at a time, refused as soon as its start shows it, admitted only
// once it is complete; the check on gSOAP's own reading of the head, which refuses the same heads
// for a server that accepts without the admission; the admission's bound on waiting connections
// when the oldest, made to give way, proves to be whole; and the throttle that keeps a flood of
// refusals out of the log.
#include <QtTest>

#include "CallbackGate.h"
#include "CallbackHead.h"
#include "LoopbackServer.h"
#include "RawSocket.h"
#include "RecordingOmsiExEventsServer.h"
#include "RefusalThrottle.h"
#include "SoapMessage.h"
#include "WaitingConnection.h"

#include <QElapsedTimer>
#include <QSemaphore>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

using ZslSoap::CallbackHead;
using ZslSoap::CallbackRefusal;

// Both enum types travel through QFETCH columns, so they must be registered as metatypes, at
// global scope and ahead of the first addColumn that uses them.
Q_DECLARE_METATYPE(CallbackHead::Verdict)
Q_DECLARE_METATYPE(CallbackRefusal)

namespace {

// The length matters to the rows below: left(31) drops exactly one of its 32 characters, and the
// cut at 40 bytes is counted from it.
const std::string Token = "0123456789abcdef0123456789abcdef";

// Builds a request whose path is taken as given, so the caller supplies the slash or leaves it
// out. The five bytes of "<body" match the Content-Length and stand after the blank line, so every
// full request also tests that body bytes leave the verdict on the head alone.
QByteArray post(const QByteArray &path, const QByteArray &lineEnd = "\r\n")
{
    return "POST " + path + " HTTP/1.1" + lineEnd + "Host: 127.0.0.1" + lineEnd + "Content-Length: 5" + lineEnd
           + lineEnd + "<body";
}

// A whole ProgressReport callback to `path`.
QByteArray progressCallTo(const QByteArray &path, const QByteArray &actionId = "a")
{
    const QByteArray envelope = SoapMessage::envelope(
        "<oee1:ProgressReport><ActionId>" + actionId + "</ActionId><ActivityCode>1</ActivityCode><ActivityName>n</ActivityName>"
        "<ActivityProgress>1</ActivityProgress><TotalActionProgress>1</TotalActionProgress></oee1:ProgressReport>");
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: "
           + QByteArray::number(envelope.size()) + "\r\nSOAPAction: \"\"\r\n\r\n" + envelope;
}

// One exchange over a connection of its own: the bytes sent, the answer read.
SoapMessage exchange(int port, const QByteArray &request)
{
    const int fd = RawSocket::connectTo("127.0.0.1", port);
    if (fd < 0)
        return SoapMessage(QByteArray());
    RawSocket::sendAll(fd, request);
    const SoapMessage answer(RawSocket::readHttpMessage(fd));
    ::close(fd);
    return answer;
}

} // namespace

class tst_CallbackHead : public QObject
{
    Q_OBJECT

private slots:
    void headIsJudgedAlikeHoweverItArrives_data();
    void headIsJudgedAlikeHoweverItArrives();
    void refusalComesWithTheFirstBytesThatShowIt_data();
    void refusalComesWithTheFirstBytesThatShowIt();
    void admittedHeadKeepsTheBytesAfterIt();
    void checkOnGsoapsReadingRefusesWithoutTheAdmission_data();
    void checkOnGsoapsReadingRefusesWithoutTheAdmission();
    void oldestAdmittedAsItMakesWayLeavesTheNewcomerItsSlot();
    void refusalsPastAFewASecondAreCountedForTheirInterval();

private:
    void makeWayWithTheOldestWhole(bool *tooLate);
};

void tst_CallbackHead::headIsJudgedAlikeHoweverItArrives_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<CallbackHead::Verdict>("verdict");
    QTest::addColumn<CallbackRefusal>("refusal");

    const QByteArray t = QByteArray::fromStdString(Token);
    const auto admitted = CallbackHead::Verdict::Admitted;
    const auto refused = CallbackHead::Verdict::Refused;
    const auto incomplete = CallbackHead::Verdict::Incomplete;
    // A filler for rows that end admitted or incomplete: the test compares the refusal only where
    // the verdict is Refused.
    const auto any = CallbackRefusal::NoHttpHead;
    QTest::newRow("the token's path") << post("/" + t + "/") << admitted << any;
    QTest::newRow("the token alone") << post("/" + t) << admitted << any;
    QTest::newRow("the token and a query") << post("/" + t + "?x=1") << admitted << any;
    QTest::newRow("lines ended by LF alone") << post("/" + t + "/", "\n") << admitted << any;
    QTest::newRow("blank lines before the request line") << "\r\n \r\n" + post("/" + t + "/") << admitted << any;
    // "POST /" takes 6 bytes, the token 32, the closing slash and the blank one each: the cut at
    // 40 falls just before "HTTP/1.1". The right path has arrived in full, yet nothing is
    // admitted.
    QTest::newRow("head not yet complete") << post("/" + t + "/").left(40) << incomplete << any;
    QTest::newRow("another path") << post("/callback/") << refused << CallbackRefusal::WrongPath;
    QTest::newRow("the token with more after it") << post("/" + t + "x/") << refused << CallbackRefusal::WrongPath;
    // A prefix of the token must not pass, just as the row above shows that a longer path starting
    // with it must not.
    QTest::newRow("the token cut short") << post("/" + t.left(31) + "/") << refused << CallbackRefusal::WrongPath;
    QTest::newRow("no slash before the token") << post(t + "/") << refused << CallbackRefusal::WrongPath;
    QTest::newRow("the message without a head") << QByteArray("<?xml version=\"1.0\"?><Envelope/>") << refused
                                                << CallbackRefusal::NoHttpHead;
    QTest::newRow("a status line") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << refused
                                   << CallbackRefusal::NotARequest;
    QTest::newRow("no protocol version") << QByteArray("POST /" + t + "/\r\n\r\n") << refused
                                         << CallbackRefusal::NotARequest;
    QTest::newRow("no method") << QByteArray("/" + t + "/ HTTP/1.1\r\n\r\n") << refused << CallbackRefusal::NoHttpHead;
    // The request line is good and no line end follows the 20000 bytes, so only the length of the
    // head can end the wait.
    QTest::newRow("header fields without end") << "POST /" + t + "/ HTTP/1.1\r\n" + QByteArray(20000, 'x') << refused
                                               << CallbackRefusal::HeadTooLong;
    // Blanks before the request line are skipped, but they still count towards the length;
    // otherwise a peer could send them for ever.
    QTest::newRow("blanks without end") << QByteArray(20000, ' ') << refused << CallbackRefusal::HeadTooLong;
}

void tst_CallbackHead::headIsJudgedAlikeHoweverItArrives()
{
    QFETCH(QByteArray, bytes);
    QFETCH(CallbackHead::Verdict, verdict);
    QFETCH(CallbackRefusal, refusal);

    CallbackHead whole(Token);
    whole.take(bytes.constData(), size_t(bytes.size()));
    CallbackHead byByte(Token);
    // Bytes keep coming after the verdict is reached, for instance the header lines after a wrong
    // path, so this also shows that later input does not change a verdict or its reason.
    for (const char c : std::as_const(bytes))
        byByte.take(&c, 1);
    for (const CallbackHead *head : {&whole, &byByte}) {
        QCOMPARE(head->verdict(), verdict);
        if (verdict == CallbackHead::Verdict::Refused)
            QCOMPARE(head->refusal(), refusal);
    }
}

void tst_CallbackHead::refusalComesWithTheFirstBytesThatShowIt_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<CallbackRefusal>("refusal");
    QTest::newRow("first byte of an XML message") << QByteArray("  <") << CallbackRefusal::NoHttpHead;
    QTest::newRow("request line of another path") << QByteArray("POST /callback/ HTTP/1.1\r\n")
                                                  << CallbackRefusal::WrongPath;
    QTest::newRow("status line") << QByteArray("HTTP/1.1 200 OK\n") << CallbackRefusal::NotARequest;
}

// Each row ends with the deciding byte. For "  <" two blanks leave the verdict open and the third
// byte refuses; a request or status line is judged only at its LF, so even a wrong path stays
// Incomplete up to the CR.
void tst_CallbackHead::refusalComesWithTheFirstBytesThatShowIt()
{
    QFETCH(QByteArray, start);
    QFETCH(CallbackRefusal, refusal);
    CallbackHead head(Token);
    // Nothing of it is known before the last of these bytes, everything after it.
    head.take(start.constData(), size_t(start.size() - 1));
    QCOMPARE(head.verdict(), CallbackHead::Verdict::Incomplete);
    head.take(start.constData() + start.size() - 1, 1);
    QCOMPARE(head.verdict(), CallbackHead::Verdict::Refused);
    QCOMPARE(head.refusal(), refusal);
}

void tst_CallbackHead::admittedHeadKeepsTheBytesAfterIt()
{
    const QByteArray bytes = post("/" + QByteArray::fromStdString(Token) + "/");
    CallbackHead head(Token);
    // The cut at 30 falls inside the token, after 24 of its characters, so the path has to be
    // matched across two reads.
    head.take(bytes.constData(), 30);
    head.take(bytes.constData() + 30, size_t(bytes.size() - 30));
    QCOMPARE(head.verdict(), CallbackHead::Verdict::Admitted);
    // These bytes come after admission and must still be appended to what was received.
    head.take("more>", 5);
    // Everything read goes to gSOAP, in order, head and body alike.
    QCOMPARE(QByteArray::fromStdString(head.received()), bytes + "more>");
}

void tst_CallbackHead::checkOnGsoapsReadingRefusesWithoutTheAdmission_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("servedCallFirst");
    QTest::addColumn<CallbackRefusal>("refusal");
    const QByteArray t = QByteArray::fromStdString(Token);
    const QByteArray call = progressCallTo("/" + t + "/");
    const QByteArray envelope = call.mid(call.indexOf("\r\n\r\n") + 4);
    QTest::newRow("another path") << progressCallTo("/callback/") << false << CallbackRefusal::WrongPath;
    QTest::newRow("the token with more after it") << progressCallTo("/" + t + "x/") << false << CallbackRefusal::WrongPath;
    QTest::newRow("the token in a later part") << progressCallTo("/x/" + t + "/") << false << CallbackRefusal::WrongPath;
    // gSOAP would parse the bytes as the message itself.
    QTest::newRow("no HTTP head") << envelope << false << CallbackRefusal::NoHttpHead;
    // gSOAP keeps the path of the call before until a request line replaces it.
    QTest::newRow("status line after a call that was served")
        << "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(envelope.size())
               + "\r\n\r\n" + envelope
        << true << CallbackRefusal::NotARequest;
}

void tst_CallbackHead::checkOnGsoapsReadingRefusesWithoutTheAdmission()
{
    // A server that accepts with gSOAP's own accept, with only the check on its reading in front.
    QFETCH(QByteArray, request);
    QFETCH(bool, servedCallFirst);
    QFETCH(CallbackRefusal, refusal);
    RecordingOmsiExEventsServer server;
    std::mutex mutex;
    std::vector<CallbackRefusal> reported;
    ZslSoap::RefusalReport report;
    report.refused = [&](CallbackRefusal why) {
        std::lock_guard<std::mutex> lock(mutex);
        reported.push_back(why);
    };
    ZslSoap::admitOnlyWithToken(&server, Token, report);
    LoopbackServer loop(server);
    QVERIFY(loop.isListening());

    int served = 0;
    if (servedCallFirst) {
        const SoapMessage answer = exchange(loop.port(), progressCallTo("/" + QByteArray::fromStdString(Token) + "/"));
        QCOMPARE(answer.startLine(), QByteArray("HTTP/1.1 200 OK"));
        QVERIFY(loop.waitForServed(++served));
    }
    const SoapMessage answer = exchange(loop.port(), request);
    QVERIFY(loop.waitForServed(++served));
    QCOMPARE(answer.faultCode(), QStringLiteral("SOAP-ENV:Client"));
    QCOMPARE(answer.faultString(), QStringLiteral("Callback refused: unknown endpoint"));
    // No handler saw it.
    QCOMPARE(server.callCount(), servedCallFirst ? 1 : 0);
    std::lock_guard<std::mutex> lock(mutex);
    QCOMPARE(reported, std::vector<CallbackRefusal> {refusal});
}

void tst_CallbackHead::oldestAdmittedAsItMakesWayLeavesTheNewcomerItsSlot()
{
    // All slots are taken, and the oldest, whose head has just come whole unseen, is to make way
    // for a newcomer: it is served, the newcomer takes its slot all the same, and nobody else
    // makes way, so that the slots are full again and the next newcomer displaces the next oldest
    // at once. For the head to come unseen, the server is held inside the report of a refusal,
    // after its poll and before its accepts.
    //
    // It all has to happen within the oldest connection's time for its head. A machine too busy
    // for that leaves the run unjudged, and it is made again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        bool tooLate = false;
        makeWayWithTheOldestWhole(&tooLate);
        if (QTest::currentTestFailed() || !tooLate)
            return;
    }
    QFAIL("every run took longer than a connection's time for its head: the machine was too busy to judge it");
}

void tst_CallbackHead::makeWayWithTheOldestWhole(bool *tooLate)
{
    RecordingOmsiExEventsServer server;
    QSemaphore inCall;
    QSemaphore endCall;
    QSemaphore inReport;
    QSemaphore endReport;
    std::atomic<int> wrongPaths {0};
    server.setOnCall([&](const CallRecorder::Call &call) {
        if (call.args.value(QLatin1String("ActionId")).toString() == QLatin1String("held")) {
            inCall.release();
            endCall.acquire();
        }
    });
    ZslSoap::RefusalReport report;
    report.refused = [&](CallbackRefusal why) {
        if (why == CallbackRefusal::WrongPath && wrongPaths++ == 0) {
            inReport.release();
            endReport.acquire();
        }
    };
    LoopbackServer loop(server, Token, report);
    QVERIFY(loop.isListening());
    std::vector<int> peers;
    auto cleanUp = qScopeGuard([&] {
        endCall.release();
        endReport.release();
        for (const int fd : peers)
            ::close(fd);
    });
    auto open = [&peers](int fd) {
        if (fd >= 0)
            peers.push_back(fd);
        return fd;
    };

    QElapsedTimer clock;
    clock.start();
    const QByteArray call = progressCallTo("/" + QByteArray::fromStdString(Token) + "/");
    const qsizetype requestLine = call.indexOf("\r\n") + 2;
    const int oldest = open(WaitingConnection::open(loop.port(), call.left(requestLine)));
    QVERIFY(oldest >= 0);
    const qint64 nextOldestOpened = clock.elapsed();
    // One slot is left free for the call that holds the server: it may be taken in before its
    // bytes have come, and must then find a slot without anyone making way for it.
    for (const int fd : WaitingConnection::openMany(loop.port(), "POST /", int(ZslSoap::MaxWaitingHeads) - 2))
        open(fd);
    const std::size_t waiting = ZslSoap::MaxWaitingHeads - 1;
    QCOMPARE(peers.size(), waiting);
    const int nextOldest = peers.at(1);
    const int newest = peers.back();

    const int held = open(RawSocket::connectTo("127.0.0.1", loop.port()));
    QVERIFY(held >= 0);
    QVERIFY(RawSocket::sendAll(held, progressCallTo("/" + QByteArray::fromStdString(Token) + "/", "held")));
    QVERIFY(inCall.tryAcquire(1, 10000));
    // While the call is served: the newest shows a wrong path, and three newcomers come, two for
    // the free slots and one that finds them all taken.
    QVERIFY(RawSocket::sendAll(newest, "x HTTP/1.1\r\n"));
    std::vector<int> newcomers;
    for (int i = 0; i < 3; ++i) {
        newcomers.push_back(open(RawSocket::connectTo("127.0.0.1", loop.port())));
        QVERIFY(newcomers.back() >= 0);
        QVERIFY(RawSocket::sendAll(newcomers.back(), "POST /"));
    }
    for (const int fd : {newest, newcomers.at(0), newcomers.at(1), newcomers.at(2)})
        QVERIFY(WaitingConnection::waitDelivered(fd));
    endCall.release();
    QVERIFY2(inReport.tryAcquire(1, 10000), "the wrong path was not refused");
    // The server looked at the waiting connections' deadlines last before this report.
    if (clock.elapsed() >= ZslSoap::HeadDeadlineMs) {
        *tooLate = true;
        return;
    }
    QVERIFY(RawSocket::sendAll(oldest, call.mid(requestLine)));
    QVERIFY(WaitingConnection::waitDelivered(oldest));
    endReport.release();

    QCOMPARE(SoapMessage(RawSocket::readHttpMessage(held)).startLine(), QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(SoapMessage(RawSocket::readHttpMessage(newest)).faultString(), QStringLiteral("Callback refused: unknown endpoint"));
    QCOMPARE(SoapMessage(RawSocket::readHttpMessage(oldest)).startLine(), QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(server.waitFor(QStringLiteral("ProgressReport"), 2));
    for (std::size_t i = 1; i + 1 < waiting; ++i)
        QVERIFY2(WaitingConnection::quiet(peers.at(i)), qPrintable(QStringLiteral("waiting connection %1 was answered").arg(i)));
    for (const int fd : newcomers)
        QVERIFY2(WaitingConnection::quiet(fd), "a newcomer found no slot");

    // The slots are full: one more newcomer, and the next oldest makes way, before its own time.
    // Judged only where that time leaves room to tell the two apart.
    if (clock.elapsed() - nextOldestOpened > ZslSoap::HeadDeadlineMs / 2) {
        *tooLate = true;
        return;
    }
    QVERIFY(open(RawSocket::connectTo("127.0.0.1", loop.port())) >= 0);
    QVERIFY(RawSocket::sendAll(peers.back(), "POST /"));
    QCOMPARE(SoapMessage(RawSocket::readHttpMessage(nextOldest)).faultString(), QStringLiteral("Callback refused: unknown endpoint"));
    QVERIFY2(clock.elapsed() - nextOldestOpened < ZslSoap::HeadDeadlineMs,
             "the next oldest was answered only when its time was up");
    QVERIFY(WaitingConnection::quiet(peers.at(2)));
}

void tst_CallbackHead::refusalsPastAFewASecondAreCountedForTheirInterval()
{
    using ZslSoap::RefusalThrottle;
    RefusalThrottle throttle;
    int seconds = 0;
    // A whole number of seconds in milliseconds, so the flood, one refusal every 10 ms, fills
    // exactly 12 seconds, each with its own allowance of singles.
    const std::int64_t start = 1'000'000;
    int singles = 0;
    // A flood of 100 a second for 12 seconds.
    for (int i = 0; i < 1200; ++i)
        singles += throttle.take(start + i * 10) ? 1 : 0;
    QCOMPARE(singles, 12 * RefusalThrottle::SinglesPerSecond);
    // The first SinglesPerSecond refusals are let through singly, so the next one, 10 ms apart
    // from its neighbours, is the first counted. The interval runs from there, and the later
    // refusals do not push its end back.
    const std::int64_t firstCounted = start + (RefusalThrottle::SinglesPerSecond) * 10;
    QCOMPARE(throttle.nextDue(), firstCounted + RefusalThrottle::SummaryIntervalMs);
    QCOMPARE(throttle.due(throttle.nextDue() - 1, false, seconds), 0ul);
    // The count of the interval, then nothing until more are counted.
    const unsigned long counted = throttle.due(start + 12000, false, seconds);
    QCOMPARE(counted, 1200ul - singles);
    // Slightly less than 12 seconds have passed since the first counted refusal; the span is given
    // as 12.
    QCOMPARE(seconds, 12);
    // With nothing counted there is no due time, and -1 says so; even the forced call below then
    // yields 0.
    QCOMPARE(throttle.nextDue(), std::int64_t(-1));
    QCOMPARE(throttle.due(start + 60000, true, seconds), 0ul);
    // At the end (the server stops), whatever was counted is given at once.
    for (int i = 0; i < 10; ++i)
        throttle.take(start + 70000);
    // All ten fall in one millisecond, so the singles are used up first and the rest are counted.
    // The flag true gives the count without waiting for the interval, and the span is reported as
    // 1 second although no time has passed.
    QCOMPARE(throttle.due(start + 70000, true, seconds), 10ul - RefusalThrottle::SinglesPerSecond);
    QCOMPARE(seconds, 1);
}

QTEST_GUILESS_MAIN(tst_CallbackHead)
#include "tst_callback_head.moc"
