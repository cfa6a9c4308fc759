// The callback-server thread that the event-receiving proxies run: the start handshake, the bind
// on the loopback interface (a port in use is reported, a port in TIME_WAIT binds again), the
// token in the callback URL without which no call is served, connections of other local processes
// that cannot hold the server (silent, dripping, reopened as soon as they are closed, more than
// there are slots, closed halfway through their heads, or met when descriptors run out): the
// oldest waiting ones make way at once and no others, the listen queue holds what the server has
// not taken yet, the kernel holds connections that send nothing only while such ones come, and a
// waiting head is read while connections keep arriving or after another call; refusals that do not
// flood the log, and stopping: at once when idle, after the call being served otherwise, never held
// up for ever by a silent peer, and closing the connections still waiting.
#include <QtTest>

#include "CallbackGate.h"
#include "LogCapture.h"
#include "LoopbackPort.h"
#include "RawSocket.h"
#include "SoapMessage.h"
#include "TestEventsProxy.h"
#include "WaitingConnection.h"
#include "Worker.h"

#include "soapZerloServiceLayerOmsiExEvents1Proxy.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QSemaphore>

#include <QDir>

#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

// Set in the child run of urlReachesTheServerWhenLocalhostIsIpv6First.
const char Ipv6FirstVariable[] = "ZSL_TEST_LOCALHOST_IPV6_FIRST";

struct CallResult
{
    int status = -1;
    int result = -1;
    QString fault;
};

// One ProgressReport callback, as the service layer makes it, to `url`.
CallResult callProgress(const QByteArray &url, const std::string &actionId = "UpdatePhone01031415591",
                        int timeoutSeconds = 0)
{
    ZerloServiceLayerOmsiExEvents1Proxy peer(ZslSoap::ContextMode);
    peer.soap_endpoint = url.constData();
    if (timeoutSeconds > 0) {
        peer.connect_timeout = timeoutSeconds;
        peer.recv_timeout = timeoutSeconds;
        peer.transfer_timeout = timeoutSeconds;
    }
    CallResult outcome;
    outcome.status = peer.ProgressReport(actionId, 1, "flashing", 10, 5, outcome.result);
    if (outcome.status != SOAP_OK)
        outcome.fault = QString::fromUtf8(peer.soap_fault_string());
    return outcome;
}

QByteArray withHostAndPath(const TestEventsProxy &proxy, const QByteArray &host, const QByteArray &path)
{
    return "http://" + host + ":" + QByteArray::number(proxy.getPort()) + path;
}

QByteArray tokenOf(const TestEventsProxy &proxy)
{
    return proxy.getServerEndPoint().toUtf8().split('/').at(3);
}

// A proxy that leaves stopping to the base entirely: no destructor of its own, and a handler that
// uses nothing of the object but the server context it is called in.
class BaseStoppedProxy final
    : public AbstractProxy<ZerloServiceLayerOmsiEx1Proxy, ZerloServiceLayerOmsiExEvents1Service>
{
public:
    BaseStoppedProxy()
        : AbstractProxy(QStringLiteral("http://127.0.0.1:9/"))
    {}

    static inline QSemaphore entered {0};
    static inline QSemaphore carryOn {0};

    int ProgressReport(const std::string &, int, const std::string &, int, int, int &Result) override
    {
        entered.release();
        carryOn.acquire();
        Result = 0;
        return SOAP_OK;
    }

protected:
    void run() override
    {
        ZSL_TRACE(BaseStoppedProxy);
        serveCallbacks(QStringLiteral("## ZSL test events ##"), zslTrace_);
    }
};

// A ProgressReport callback's envelope, and an HTTP POST of it to `path`.
QByteArray progressEnvelope()
{
    return SoapMessage::envelope("<oee1:ProgressReport><ActionId>a</ActionId><ActivityCode>1</ActivityCode>"
                                 "<ActivityName>n</ActivityName><ActivityProgress>1</ActivityProgress>"
                                 "<TotalActionProgress>1</TotalActionProgress></oee1:ProgressReport>");
}

QByteArray postTo(const QByteArray &path, const QByteArray &body, qsizetype declaredLength)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n"
           "Content-Length: " + QByteArray::number(declaredLength) + "\r\nSOAPAction: \"\"\r\n\r\n" + body;
}

// The texts of the refusals logged one by one, in order.
QStringList refusalsLogged(const LogCapture &capture)
{
    QStringList refusals;
    for (const LogRecord &record : capture.records(LogRecord::Message))
        if (record.message.startsWith(QLatin1String("Callback refused:")))
            refusals.append(record.message);
    return refusals;
}

const QString CrowdedRefusal = QStringLiteral("Callback refused: it waited longest while too many connections sent their heads");
const QString SlowRefusal = QStringLiteral("Callback refused: its HTTP head did not come complete in time");

// How many descriptors this process has open.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// The test's connections to a server, each with the time it was opened and the time the server
// first answered or closed it, on one clock (-1 until then), and what it answered.
class Peers
{
public:
    Peers() { clock_.start(); }
    ~Peers()
    {
        for (const Peer &peer : peers_)
            ::close(peer.fd);
    }
    Peers(const Peers &) = delete;
    Peers &operator=(const Peers &) = delete;

    /// Opens a connection and sends `start`; false if it could not.
    bool open(int port, const QByteArray &start)
    {
        const qint64 opened = clock_.elapsed();
        const int fd = RawSocket::connectTo("127.0.0.1", port);
        if (fd < 0)
            return false;
        // Thousands of them: none is to wait out TIME_WAIT on either side once the test is over.
        RawSocket::resetOnClose(fd);
        peers_.push_back({fd, opened, -1, false, QByteArray()});
        return RawSocket::sendAll(fd, start);
    }
    /// Reads what has come on every connection, waiting at most `ms` for anything.
    void look(int ms = 0)
    {
        std::vector<pollfd> fds;
        std::vector<Peer *> polled;
        for (Peer &peer : peers_) {
            if (!peer.closed) {
                fds.push_back({peer.fd, POLLIN, 0});
                polled.push_back(&peer);
            }
        }
        if (fds.empty() || ::poll(fds.data(), nfds_t(fds.size()), ms) <= 0)
            return;
        const qint64 now = clock_.elapsed();
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents == 0)
                continue;
            Peer &peer = *polled[i];
            if (peer.answered < 0)
                peer.answered = now;
            char buffer[4096];
            const ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                peer.answer.append(buffer, n);
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                peer.closed = true;
        }
    }
    /// Waits (bounded) until connections [from, to) have been answered and closed.
    bool waitAnswered(std::size_t from, std::size_t to, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            bool all = true;
            for (std::size_t i = from; i < to && all; ++i)
                all = peers_[i].closed;
            if (all)
                return true;
            if (deadline.hasExpired())
                return false;
            look(10);
        }
    }
    /// True if connection i was answered before its time for a head could have run out.
    bool answeredEarly(std::size_t i) const
    {
        const Peer &peer = peers_[i];
        return peer.answered >= 0 && peer.answered - peer.opened < ZslSoap::HeadDeadlineMs;
    }
    /// What connection i was answered, and how long after it was opened (-1 if not yet).
    const QByteArray &answer(std::size_t i) const { return peers_[i].answer; }
    qint64 answeredAfter(std::size_t i) const
    {
        return peers_[i].answered < 0 ? -1 : peers_[i].answered - peers_[i].opened;
    }
    std::size_t size() const { return peers_.size(); }
    int fd(std::size_t i) const { return peers_[i].fd; }

private:
    struct Peer
    {
        int fd;
        qint64 opened;
        qint64 answered = -1;
        bool closed = false;
        QByteArray answer;
    };

    QElapsedTimer clock_;
    std::vector<Peer> peers_;
};

// The server held inside a progress call until the test lets it go. The call comes from a thread
// of its own; whatever fails in the test, the call is let go before that thread is waited for.
class HeldCall
{
public:
    /// Holds the progress calls with `actionId` (every one when empty) that `proxy` serves; made
    /// before the server starts.
    explicit HeldCall(TestEventsProxy &proxy, const std::string &actionId = std::string())
        : gate_(std::make_shared<Gate>())
    {
        proxy.onProgress = [gate = gate_, actionId](const std::string &id) {
            if (actionId.empty() || id == actionId) {
                gate->entered.release();
                gate->carryOn.acquire();
            }
        };
    }
    ~HeldCall() { letGo(); }
    HeldCall(const HeldCall &) = delete;
    HeldCall &operator=(const HeldCall &) = delete;

    /// Calls `url` and waits (bounded) until the server is inside the call.
    bool start(const QByteArray &url, const std::string &actionId = "UpdatePhone01031415591")
    {
        caller_ = std::make_unique<Worker>([this, url, actionId] { outcome_ = callProgress(url, actionId); });
        return gate_->entered.tryAcquire(1, 30000);
    }
    /// Lets the server go on with the call; true once the call has come back.
    bool finish()
    {
        letGo();
        return caller_ && caller_->join();
    }
    const CallResult &outcome() const { return outcome_; }

private:
    struct Gate
    {
        QSemaphore entered;
        QSemaphore carryOn;
    };
    void letGo()
    {
        if (!letGo_) {
            letGo_ = true;
            gate_->carryOn.release();
        }
    }

    std::shared_ptr<Gate> gate_;
    bool letGo_ = false;
    CallResult outcome_;
    std::unique_ptr<Worker> caller_;
};

// While it lives, the process cannot open another descriptor but one, which the test's next
// socket takes: the limit is lowered and every number below it taken.
class DescriptorsExhausted
{
public:
    DescriptorsExhausted()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = rlim_t(openDescriptors() + 8);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;)
            taken_.push_back(fd);
        if (!taken_.empty()) {
            ::close(taken_.back());
            taken_.pop_back();
        }
    }
    ~DescriptorsExhausted()
    {
        for (const int fd : taken_)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    bool exhausted() const { return !taken_.empty(); }

private:
    rlimit saved_ {};
    std::vector<int> taken_;
};

// How long the kernel of the server's listening socket holds a connection that has sent nothing
// (TCP_DEFER_ACCEPT; 0: it hands every connection over as it comes), or -1.
int silentHoldOf(TestEventsProxy &proxy)
{
    int seconds = -1;
    socklen_t length = sizeof seconds;
    if (::getsockopt(proxy.server().master, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, &length) != 0)
        return -1;
    return seconds;
}

// CPU time of a thread, in milliseconds.
double threadCpuMs(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

} // namespace

class tst_CallbackServer : public QObject
{
    Q_OBJECT

private slots:
    void serverListensWithATokenInItsUrl();
    void urlReachesTheServerWhenLocalhostIsIpv6First();
    void callIsServedOnlyWithTheToken_data();
    void callIsServedOnlyWithTheToken();
    void callWithoutTheTokenIsRefusedOnItsHead_data();
    void callWithoutTheTokenIsRefusedOnItsHead();
    void startReturnsWhicheverSideIsFirst_data();
    void startReturnsWhicheverSideIsFirst();
    void portInUseIsReported();
    void portInTimeWaitBindsAgain();
    void stopWhileIdle_data();
    void stopWhileIdle();
    void stopDuringACallWaitsForTheCall_data();
    void stopDuringACallWaitsForTheCall();
    void silentPeerCannotHoldTheServer_data();
    void silentPeerCannotHoldTheServer();
    void connectionsWithoutTheTokenCannotHoldTheServer_data();
    void connectionsWithoutTheTokenCannotHoldTheServer();
    void refusalsPastTheFirstFewAreCounted();
    void headThatCameWhileAnotherCallWasServedIsServed();
    void oldestWaitingConnectionsMakeWayAtOnce_data();
    void oldestWaitingConnectionsMakeWayAtOnce();
    void listenQueueHoldsEveryConnectionWhileACallIsServed();
    void kernelHoldsSilentConnectionsOnlyForAWhileAfterOneWasRefused();
    void waitingHeadIsReadWhileConnectionsKeepArriving();
    void peersClosingHalfwayThroughTheirHeadsCostNoCpu();
    void waitingConnectionsKeepTheirSlotsWhenDescriptorsRunOut();
    void stopClosesTheConnectionsStillWaiting_data();
    void stopClosesTheConnectionsStillWaiting();
};

void tst_CallbackServer::serverListensWithATokenInItsUrl()
{
    if (qEnvironmentVariableIsSet(Ipv6FirstVariable)) {
        // Run by the test below: "localhost" must be ::1 first here, or the check proves nothing.
        addrinfo hints {};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        QCOMPARE(::getaddrinfo("localhost", "80", &hints, &found), 0);
        const int family = found->ai_family;
        ::freeaddrinfo(found);
        QCOMPARE(family, AF_INET6);
    }
    LogCapture capture;
    TestEventsProxy first;
    TestEventsProxy second;
    QVERIFY(first.startServer(0));
    QVERIFY(second.startServer(0));
    QVERIFY(first.getPort() > 0);
    QVERIFY(first.getPort() != second.getPort());

    const QRegularExpression form(QStringLiteral("^http://localhost:([1-9][0-9]*)/([0-9a-f]{32})/$"));
    const QRegularExpressionMatch match = form.match(first.getServerEndPoint());
    QVERIFY2(match.hasMatch(), qPrintable(first.getServerEndPoint()));
    QCOMPARE(match.captured(1).toInt(), first.getPort());
    QVERIFY(tokenOf(first) != tokenOf(second));

    // The URL handed out reaches the server, through this machine's resolution of "localhost".
    const CallResult outcome = callProgress(first.getServerEndPoint().toUtf8());
    QCOMPARE(outcome.status, SOAP_OK);
    QCOMPARE(outcome.result, 0);
    QCOMPARE(first.progressCalls.load(), 1);

    bool named = false;
    for (const LogRecord &record : capture.records(LogRecord::ThreadName))
        named = named || record.message == QLatin1String(TestEventsProxy::ThreadName);
    QVERIFY(named);
    QVERIFY(capture.messages().contains(QStringLiteral("receiving soap message")));
}

void tst_CallbackServer::urlReachesTheServerWhenLocalhostIsIpv6First()
{
    // The server listens on 127.0.0.1 only. Where "localhost" resolves to ::1 first, a peer must
    // still get through with the URL it was given: the test above runs again in a mount
    // namespace whose /etc/hosts lists ::1 first.
    QTemporaryFile hosts;
    QVERIFY(hosts.open());
    hosts.write("::1 localhost\n127.0.0.1 localhost\n");
    hosts.flush();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(Ipv6FirstVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("ZSL_LOG_FILE"), QStringLiteral("/dev/null"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("mount --bind \"$0\" /etc/hosts && exec \"$1\" serverListensWithATokenInItsUrl"),
                 hosts.fileName(), QCoreApplication::applicationFilePath()});
    if (!child.waitForStarted(10000))
        QSKIP("unshare is not available");
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput();
    if (!output.contains("Start testing"))
        QSKIP(qPrintable(QStringLiteral("no mount namespace here: %1").arg(QString::fromLocal8Bit(child.readAllStandardError()))));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
}

void tst_CallbackServer::callIsServedOnlyWithTheToken_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("path"); // "%t" stands for the server's token
    QTest::addColumn<bool>("served");
    QTest::newRow("the URL as handed out") << QByteArray("localhost") << QByteArray("/%t/") << true;
    QTest::newRow("by address") << QByteArray("127.0.0.1") << QByteArray("/%t/") << true;
    QTest::newRow("without the last slash") << QByteArray("127.0.0.1") << QByteArray("/%t") << true;
    QTest::newRow("no path") << QByteArray("127.0.0.1") << QByteArray("/") << false;
    QTest::newRow("another path") << QByteArray("localhost") << QByteArray("/callback/") << false;
    QTest::newRow("token and more") << QByteArray("localhost") << QByteArray("/%tx/") << false;
    QTest::newRow("token cut short") << QByteArray("localhost") << QByteArray("/%-/") << false;
    QTest::newRow("token in a later part") << QByteArray("localhost") << QByteArray("/x/%t/") << false;
    QTest::newRow("token in upper case") << QByteArray("localhost") << QByteArray("/%T/") << false;
    QTest::newRow("another server's token") << QByteArray("localhost") << QByteArray("/%o/") << false;
}

void tst_CallbackServer::callIsServedOnlyWithTheToken()
{
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, path);
    QFETCH(bool, served);

    TestEventsProxy proxy;
    TestEventsProxy other;
    QVERIFY(proxy.startServer(0));
    const QByteArray token = tokenOf(proxy);
    path.replace("%t", token).replace("%T", token.toUpper()).replace("%-", token.left(token.size() - 1));
    path.replace("%o", tokenOf(other));

    LogCapture capture;
    const CallResult outcome = callProgress(withHostAndPath(proxy, host, path));
    if (served) {
        QCOMPARE(outcome.status, SOAP_OK);
        QCOMPARE(outcome.result, 0);
        QCOMPARE(proxy.progressCalls.load(), 1);
    } else {
        QCOMPARE(outcome.status, SOAP_CLI_FAULT);
        QCOMPARE(outcome.fault, QStringLiteral("Callback refused: unknown endpoint"));
        QCOMPARE(proxy.progressCalls.load(), 0);
        int refusals = 0;
        for (const LogRecord &record : capture.records(LogRecord::Message))
            if (record.message == QLatin1String("Callback refused: its path does not name this server")) {
                QCOMPARE(record.level, 2);
                QCOMPARE(record.function, QStringLiteral("TestEventsProxy::run"));
                ++refusals;
            }
        QCOMPARE(refusals, 1);
        // The server goes on serving the service layer.
        QCOMPARE(callProgress(proxy.getServerEndPoint().toUtf8()).status, SOAP_OK);
        QCOMPARE(proxy.progressCalls.load(), 1);
    }
    // The token is a secret: no line written by the handler shows it.
    for (const QString &line : capture.lines())
        QVERIFY2(!line.contains(QString::fromLatin1(token), Qt::CaseInsensitive), qPrintable(line));
}

void tst_CallbackServer::callWithoutTheTokenIsRefusedOnItsHead_data()
{
    // Each request is sent only in part and the connection kept open: a server that decides on
    // the head answers at once, one that reads the message first would wait for the rest.
    QTest::addColumn<QByteArray>("request"); // "%t" stands for the server's token
    QTest::addColumn<bool>("servedCallFirst");
    QTest::addColumn<QString>("logged");

    const QByteArray envelope = progressEnvelope();
    const QByteArray half = envelope.left(envelope.size() / 2);
    // Judged on the request line: no header field has come, nor the end of the head.
    QTest::newRow("another path, request line only")
        << QByteArray("POST /callback/ HTTP/1.1\r\n") << false << "Callback refused: its path does not name this server";
    QTest::newRow("another path, body not yet sent")
        << postTo("/callback/", QByteArray(), envelope.size()) << false
        << "Callback refused: its path does not name this server";
    QTest::newRow("another path, half of the body sent")
        << postTo("/%tx/", half, envelope.size()) << false << "Callback refused: its path does not name this server";
    // Without a head the runtime would parse the bytes as the message itself.
    QTest::newRow("no HTTP head, half of the message sent")
        << half << false << "Callback refused: it has no HTTP request head";
    QTest::newRow("no HTTP head, whole message sent") << envelope << false
                                                      << "Callback refused: it has no HTTP request head";
    QTest::newRow("head that goes on past its longest")
        << "POST /%t/ HTTP/1.1\r\n" + QByteArray(20000, 'x') << false << "Callback refused: its HTTP head is too long";
    // A head that stops halfway: the server answers when the head's time is up.
    QTest::newRow("head that stops halfway, with the token")
        << QByteArray("POST /%t/ HTTP/1.1\r\nHost: 127.0.0.1\r\n") << false
        << "Callback refused: its HTTP head did not come complete in time";
    // The runtime keeps the path of the call before until a request line replaces it.
    QTest::newRow("status line after a call that was served")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                      + QByteArray::number(envelope.size()) + "\r\n\r\n" + half)
        << true << "Callback refused: its head is no HTTP request";
}

void tst_CallbackServer::callWithoutTheTokenIsRefusedOnItsHead()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, servedCallFirst);
    QFETCH(QString, logged);

    TestEventsProxy proxy;
    // A server that waited for the rest would still wait when the read below gives up
    // (RawSocket::ReadTimeoutMs), and no answer would have come.
    proxy.server().recv_timeout = 15;
    QVERIFY(proxy.startServer(0));
    const QByteArray token = tokenOf(proxy);
    request.replace("%t", token);
    if (servedCallFirst)
        QCOMPARE(callProgress(proxy.getServerEndPoint().toUtf8()).status, SOAP_OK);
    const int served = proxy.progressCalls.load();

    LogCapture capture;
    const int fd = RawSocket::connectTo("127.0.0.1", proxy.getPort());
    QVERIFY(fd >= 0);
    QVERIFY(RawSocket::sendAll(fd, request));
    const SoapMessage answer(RawSocket::readHttpMessage(fd));
    ::close(fd);

    QCOMPARE(answer.startLine(), QByteArray("HTTP/1.1 500 Internal Server Error"));
    QCOMPARE(answer.faultCode(), QStringLiteral("SOAP-ENV:Client"));
    QCOMPARE(answer.faultString(), QStringLiteral("Callback refused: unknown endpoint"));
    QCOMPARE(proxy.progressCalls.load(), served);
    int refusals = 0;
    for (const LogRecord &record : capture.records(LogRecord::Message)) {
        if (record.message.startsWith(QLatin1String("Callback refused"))) {
            QCOMPARE(record.message, logged);
            QCOMPARE(record.level, 2);
            ++refusals;
        }
    }
    QCOMPARE(refusals, 1);
    for (const QString &line : capture.lines())
        QVERIFY2(!line.contains(QString::fromLatin1(token), Qt::CaseInsensitive), qPrintable(line));
    // The service layer's calls are served as before.
    QCOMPARE(callProgress(proxy.getServerEndPoint().toUtf8()).status, SOAP_OK);
    QCOMPARE(proxy.progressCalls.load(), served + 1);
}

void tst_CallbackServer::startReturnsWhicheverSideIsFirst_data()
{
    QTest::addColumn<int>("delayUs"); // before the server thread binds and reports
    QTest::addColumn<int>("rounds");
    // Without a delay the thread usually reports before startServer() waits; with one, after.
    QTest::newRow("thread reports at once") << 0 << 200;
    QTest::newRow("thread reports late") << 3000 << 20;
}

void tst_CallbackServer::startReturnsWhicheverSideIsFirst()
{
    QFETCH(int, delayUs);
    QFETCH(int, rounds);
    std::atomic<int> listening {0};
    Worker starter([&] {
        for (int i = 0; i < rounds; ++i) {
            TestEventsProxy proxy;
            if (delayUs)
                proxy.beforeLoop = [delayUs] { QThread::usleep(delayUs); };
            if (proxy.startServer(0))
                ++listening;
        }
    });
    QVERIFY2(starter.join(), "startServer() was left waiting");
    QCOMPARE(listening.load(), rounds);
}

void tst_CallbackServer::portInUseIsReported()
{
    LoopbackListener otherProgram;
    TestEventsProxy proxy;
    LogCapture capture;
    QVERIFY(!proxy.startServer(otherProgram.port()));
    QVERIFY(proxy.wait(30000)); // the thread has ended
    const QList<LogRecord> messages = capture.records(LogRecord::Message);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).message, QStringLiteral("error with soap_valid_socket"));
    QCOMPARE(messages.at(0).level, 4);
    QCOMPARE(messages.at(0).function, QStringLiteral("TestEventsProxy::run"));
}

void tst_CallbackServer::portInTimeWaitBindsAgain()
{
    int port = 0;
    {
        TestEventsProxy proxy;
        QVERIFY(proxy.startServer(0));
        port = proxy.getPort();
        // The server ends each call by closing its side first, which leaves it in TIME_WAIT.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(callProgress(proxy.getServerEndPoint().toUtf8()).status, SOAP_OK);
    }
    TestEventsProxy again;
    QVERIFY(again.startServer(port));
    QCOMPARE(again.getPort(), port);
    QCOMPARE(callProgress(again.getServerEndPoint().toUtf8()).status, SOAP_OK);
}

void tst_CallbackServer::stopWhileIdle_data()
{
    QTest::addColumn<bool>("started");
    QTest::newRow("serving") << true;
    QTest::newRow("never started") << false;
}

void tst_CallbackServer::stopWhileIdle()
{
    QFETCH(bool, started);
    auto *proxy = new TestEventsProxy;
    if (started) {
        QVERIFY(proxy->startServer(0));
        QCOMPARE(callProgress(proxy->getServerEndPoint().toUtf8()).status, SOAP_OK);
    }
    Worker destroyer([proxy] { delete proxy; });
    QVERIFY2(destroyer.join(), "an idle server did not stop");
}

void tst_CallbackServer::stopDuringACallWaitsForTheCall_data()
{
    QTest::addColumn<bool>("subclassStops");
    QTest::newRow("the subclass stops first") << true;
    QTest::newRow("only the base stops") << false;
}

void tst_CallbackServer::stopDuringACallWaitsForTheCall()
{
    // While the destructor waits, the call being served still has its server context and its
    // proxy; without a stop in the base, the sanitized build sees them freed under the handler.
    QFETCH(bool, subclassStops);
    QSemaphore *entered = &BaseStoppedProxy::entered;
    QSemaphore *carryOn = &BaseStoppedProxy::carryOn;
    QSemaphore ownEntered;
    QSemaphore ownCarryOn;
    AbstractEvents *proxy = nullptr;
    QByteArray url;
    if (subclassStops) {
        auto *events = new TestEventsProxy;
        entered = &ownEntered;
        carryOn = &ownCarryOn;
        events->onProgress = [&](const std::string &) {
            ownEntered.release();
            ownCarryOn.acquire();
        };
        proxy = events;
    } else {
        proxy = new BaseStoppedProxy;
    }
    QVERIFY(proxy->startServer(0));
    url = proxy->getServerEndPoint().toUtf8();
    CallResult outcome;
    Worker peer([&] { outcome = callProgress(url); });
    QVERIFY(entered->tryAcquire(1, 30000));

    std::atomic<bool> destroyed {false};
    Worker destroyer([&] {
        delete proxy;
        destroyed = true;
    });
    // The destructor waits for the handler; the call is not cut short.
    QTest::qWait(50);
    QVERIFY(!destroyed);
    carryOn->release();
    QVERIFY(destroyer.join());
    QVERIFY(peer.join());
    QCOMPARE(outcome.status, SOAP_OK);
    QCOMPARE(outcome.result, 0);
}

void tst_CallbackServer::silentPeerCannotHoldTheServer_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("the next call is served") << false;
    QTest::newRow("the server stops") << true;
}

void tst_CallbackServer::silentPeerCannotHoldTheServer()
{
    QFETCH(bool, destroy);
    auto proxy = std::make_unique<TestEventsProxy>();
    proxy->server().recv_timeout = 1; // seconds; shorter than the handler's own for a quick test
    QVERIFY(proxy->startServer(0));

    // Connects and sends nothing; the server accepts it and waits for a request that never comes.
    const int silent = RawSocket::connectTo("127.0.0.1", proxy->getPort());
    QVERIFY(silent >= 0);
    QTest::qWait(20);

    if (destroy) {
        Worker destroyer([&] { proxy.reset(); });
        QVERIFY2(destroyer.join(), "a silent peer kept the server from stopping");
    } else {
        const CallResult outcome = callProgress(proxy->getServerEndPoint().toUtf8());
        QCOMPARE(outcome.status, SOAP_OK);
        QCOMPARE(proxy->progressCalls.load(), 1);
    }
    ::close(silent);
}

void tst_CallbackServer::connectionsWithoutTheTokenCannotHoldTheServer_data()
{
    // Another local process's connections, made before the service layer's callback and kept
    // up while it is made.
    QTest::addColumn<QStringList>("flood");
    QTest::newRow("64 silent connections")
        << QStringList {"--mode", "silent", "--parallel", "64", "--reopen", "0", "--hold-ms", "40000"};
    QTest::newRow("16 connections dripping a head")
        << QStringList {"--mode", "drip", "--parallel", "16", "--reopen", "0", "--hold-ms", "40000", "--drip-ms", "100"};
    QTest::newRow("100 silent connections, each reopened once closed")
        << QStringList {"--mode", "silent", "--parallel", "100", "--reopen", "1", "--hold-ms", "40000"};
    // These are handed to the admission at once: they have sent something.
    QTest::newRow("64 connections that sent only \"POST /\"")
        << QStringList {"--mode", "partial", "--parallel", "64", "--reopen", "0", "--hold-ms", "40000"};
    QTest::newRow("100 connections that sent only \"POST /\", each reopened once closed")
        << QStringList {"--mode", "partial", "--parallel", "100", "--reopen", "1", "--hold-ms", "40000"};
}

void tst_CallbackServer::connectionsWithoutTheTokenCannotHoldTheServer()
{
    QFETCH(QStringList, flood);
    TestEventsProxy proxy;
    QVERIFY(proxy.startServer(0));

    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QStringLiteral(ZSL_CALLBACK_FLOOD),
                QStringList {"--port", QString::number(proxy.getPort()), "--seconds", "40"} + flood);
    QVERIFY(other.waitForStarted(10000));
    QVERIFY(other.waitForReadyRead(10000));
    QCOMPARE(other.readLine().trimmed(), QByteArray("ready"));

    // The service layer's callback goes through while they are there. A server that let each of
    // them hold it for its receive time-out would take minutes; the bound is ten times the
    // second or two a callback may take behind them.
    const CallResult outcome = callProgress(proxy.getServerEndPoint().toUtf8(), "UpdatePhone01031415591", 20);
    QCOMPARE(outcome.status, SOAP_OK);
    QCOMPARE(outcome.result, 0);
    QCOMPARE(proxy.progressCalls.load(), 1);
    other.kill();
    QVERIFY(other.waitForFinished(10000));
}

void tst_CallbackServer::refusalsPastTheFirstFewAreCounted()
{
    LogCapture capture;
    int connections = 0;
    {
        TestEventsProxy proxy;
        QVERIFY(proxy.startServer(0));
        QProcess other;
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QStringLiteral(ZSL_CALLBACK_FLOOD), {"--port", QString::number(proxy.getPort()), "--seconds", "2",
                                                         "--parallel", "4", "--mode", "requests"});
        QVERIFY(other.waitForStarted(10000));
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);
        const QString counts = QString::fromLatin1(other.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')).constLast();
        const QRegularExpressionMatch numbers
            = QRegularExpression(QStringLiteral("^connections (\\d+) refused 0 faults (\\d+) answered 0 failed 0$")).match(counts);
        QVERIFY2(numbers.hasMatch(), qPrintable(counts));
        connections = numbers.captured(1).toInt();
        QCOMPARE(numbers.captured(2).toInt(), connections);
        // The server stops here and reports what it still counted.
    }
    int singles = 0;
    long counted = 0;
    const QRegularExpression summary(QStringLiteral("^Callbacks refused: (\\d+) more in (\\d+) s, without this server's token$"));
    for (const LogRecord &record : capture.records(LogRecord::Message)) {
        if (record.message.startsWith(QLatin1String("Callback refused:"))) {
            ++singles;
        } else if (const QRegularExpressionMatch match = summary.match(record.message); match.hasMatch()) {
            QCOMPARE(record.level, 2);
            counted += match.captured(1).toLong();
        }
    }
    // Every refusal is in the log, one by one or in a count; the ones by one are a few a second.
    QVERIFY2(connections > 20, "the flood made too few connections to show anything");
    QCOMPARE(singles + counted, long(connections));
    QVERIFY2(singles <= 3 * 4, qPrintable(QStringLiteral("%1 refusals logged one by one").arg(singles)));
    QVERIFY(counted > 0);
}

void tst_CallbackServer::headThatCameWhileAnotherCallWasServedIsServed()
{
    TestEventsProxy proxy;
    HeldCall first(proxy, "first");
    QVERIFY(proxy.startServer(0));
    const QByteArray url = proxy.getServerEndPoint().toUtf8();

    // The second caller's connection is taken in first, to wait for its head; then the first call
    // comes whole and is served, and the rest of the second head comes meanwhile, unseen by the
    // server until the second's time is up.
    QElapsedTimer clock;
    clock.start();
    const QByteArray envelope = progressEnvelope();
    const QByteArray request = postTo("/" + tokenOf(proxy) + "/", envelope, envelope.size());
    const int second = WaitingConnection::open(proxy.getPort(), request.left(6));
    QVERIFY2(second >= 0, "the server did not take the connection in");
    auto closeSecond = qScopeGuard([second] { ::close(second); });
    const qint64 takenIn = clock.elapsed();
    QVERIFY(first.start(url, "first"));
    QVERIFY(RawSocket::sendAll(second, request.mid(6)));
    // The condition is the time itself: the second's time for its head is over.
    const qint64 over = takenIn + ZslSoap::HeadDeadlineMs + 300;
    if (clock.elapsed() < over)
        QTest::qWait(int(over - clock.elapsed()));
    QVERIFY(first.finish());
    QCOMPARE(first.outcome().status, SOAP_OK);

    // The second head had come in time; it is served, not refused as late.
    const SoapMessage answer(RawSocket::readHttpMessage(second));
    QCOMPARE(answer.startLine(), QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(proxy.progressCalls.load(), 2);
}

void tst_CallbackServer::oldestWaitingConnectionsMakeWayAtOnce_data()
{
    // Every slot is taken by a connection that has sent only "POST /"; then newcomers come, each
    // the same. A connection answered before its own time for a head is up was made to give way.
    QTest::addColumn<int>("newcomers");
    QTest::newRow("one newcomer") << 1;
    // Thirty times as many as there are slots: accepting must not wait for any of them to age.
    QTest::newRow("a burst of newcomers") << 2000;
}

void tst_CallbackServer::oldestWaitingConnectionsMakeWayAtOnce()
{
    QFETCH(int, newcomers);
    TestEventsProxy proxy;
    QVERIFY(proxy.startServer(0));
    Peers peers;
    const int full = int(ZslSoap::MaxWaitingHeads);
    for (int i = 0; i < full; ++i)
        QVERIFY(peers.open(proxy.getPort(), "POST /"));
    for (int i = 0; i < full; ++i)
        QVERIFY2(WaitingConnection::waitTakenIn(peers.fd(std::size_t(i))), "the server did not take the connections in");
    for (int i = 0; i < newcomers; ++i) {
        QVERIFY(peers.open(proxy.getPort(), "POST /"));
        if (i % 16 == 15)
            peers.look();
    }

    // As many made way as came, the oldest first, each at once.
    QVERIFY2(peers.waitAnswered(0, std::size_t(newcomers)), "the oldest waiting connections were not all answered");
    peers.look();
    for (int i = 0; i < newcomers; ++i) {
        QVERIFY2(peers.answeredEarly(std::size_t(i)),
                 qPrintable(QStringLiteral("connection %1 was answered %2 ms after it was opened")
                                .arg(i)
                                .arg(peers.answeredAfter(std::size_t(i)))));
        QVERIFY(peers.answer(std::size_t(i)).contains("Callback refused: unknown endpoint"));
    }
    // No other made way: the newest ones, the newcomer last, still wait.
    for (std::size_t i = std::size_t(newcomers); i < peers.size(); ++i)
        QVERIFY2(!peers.answeredEarly(i), qPrintable(QStringLiteral("connection %1 made way too").arg(i)));

    QCOMPARE(callProgress(proxy.getServerEndPoint().toUtf8()).status, SOAP_OK);
    QCOMPARE(proxy.progressCalls.load(), 1);
}

void tst_CallbackServer::listenQueueHoldsEveryConnectionWhileACallIsServed()
{
    // While the server serves a call it takes no connection in, and the listen queue keeps them
    // for it. Once a queue is full the kernel drops further connection attempts, which their
    // peers make again only a second later, and again: behind a queue as short as the old backlog
    // (100), about a third of these would still be trying.
    TestEventsProxy proxy;
    HeldCall held(proxy);
    QVERIFY(proxy.startServer(0));
    QVERIFY(held.start(proxy.getServerEndPoint().toUtf8()));

    constexpr int Connections = 300;
    std::vector<pollfd> pending;
    auto closeAll = qScopeGuard([&pending] {
        for (const pollfd &p : pending)
            ::close(p.fd);
    });
    for (int i = 0; i < Connections; ++i) {
        const int fd = RawSocket::connectStarted(proxy.getPort());
        QVERIFY(fd >= 0);
        pending.push_back({fd, POLLOUT, 0});
    }
    int established = 0;
    QDeadlineTimer deadline(3000);
    while (established < Connections && !deadline.hasExpired()) {
        established = 0;
        ::poll(pending.data(), nfds_t(pending.size()), 10);
        for (const pollfd &p : pending) {
            int error = 0;
            socklen_t length = sizeof error;
            if ((p.revents & POLLOUT) && ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                ++established;
        }
    }
    QVERIFY2(established == Connections,
             qPrintable(QStringLiteral("%1 of %2 connections established while a call was served").arg(established).arg(Connections)));

    QVERIFY(held.finish());
    QCOMPARE(held.outcome().status, SOAP_OK);
}

void tst_CallbackServer::waitingHeadIsReadWhileConnectionsKeepArriving()
{
    // Another local process keeps making connections faster than the server can take them; a head
    // that was waiting when they began is still read as it comes, between two turns of accepts.
    TestEventsProxy proxy;
    QVERIFY(proxy.startServer(0));
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QStringLiteral(ZSL_CALLBACK_FLOOD), {"--port", QString::number(proxy.getPort()), "--seconds", "60",
                                                     "--parallel", "256", "--mode", "requests"});
    QVERIFY(other.waitForStarted(10000));
    auto endFlood = qScopeGuard([&other] {
        other.kill();
        other.waitForFinished(10000);
    });
    QVERIFY(other.waitForReadyRead(10000));
    QCOMPARE(other.readLine().trimmed(), QByteArray("ready"));

    const QByteArray envelope = progressEnvelope();
    const QByteArray request = postTo("/" + tokenOf(proxy) + "/", envelope, envelope.size());
    const qsizetype requestLine = request.indexOf("\r\n") + 2;
    const int waiting = WaitingConnection::open(proxy.getPort(), request.left(requestLine));
    QVERIFY2(waiting >= 0, "the server did not take the connection in");
    auto closeWaiting = qScopeGuard([waiting] { ::close(waiting); });
    QVERIFY(RawSocket::sendAll(waiting, request.mid(requestLine)));
    // The flood goes on for a minute; a server that took every connection there is before it
    // read another head would answer only when it is over.
    pollfd answer {waiting, POLLIN, 0};
    QVERIFY2(::poll(&answer, 1, 5000) == 1, "the waiting head was not read while connections kept arriving");
    QCOMPARE(SoapMessage(RawSocket::readHttpMessage(waiting)).startLine(), QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(proxy.progressCalls.load(), 1);
}

void tst_CallbackServer::peersClosingHalfwayThroughTheirHeadsCostNoCpu()
{
    // A peer that closes before its head is complete gives its slot back at once; one left
    // waiting would wake the server's poll() again and again until its time is up. The bound is
    // a quarter of the time the peers come and go: a thread that spins takes nearly all of it.
    TestEventsProxy proxy;
    std::atomic<clockid_t> serverClock {CLOCK_THREAD_CPUTIME_ID};
    std::atomic<bool> clockKnown {false};
    proxy.beforeLoop = [&] {
        clockid_t clock;
        if (::pthread_getcpuclockid(::pthread_self(), &clock) == 0) {
            serverClock = clock;
            clockKnown = true;
        }
    };
    QVERIFY(proxy.startServer(0));
    QVERIFY(clockKnown);

    const double cpuBefore = threadCpuMs(serverClock);
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < 75; ++i) {
        const int fd = RawSocket::connectTo("127.0.0.1", proxy.getPort());
        QVERIFY(fd >= 0);
        QVERIFY(RawSocket::sendAll(fd, "POST /"));
        ::close(fd);
        QThread::msleep(20);
    }
    const double cpu = threadCpuMs(serverClock) - cpuBefore;
    const double elapsed = double(wall.elapsed());
    QVERIFY2(cpu < elapsed / 4, qPrintable(QStringLiteral("the server thread took %1 ms of CPU in %2 ms").arg(cpu).arg(elapsed)));
    QCOMPARE(callProgress(proxy.getServerEndPoint().toUtf8()).status, SOAP_OK);
}

void tst_CallbackServer::waitingConnectionsKeepTheirSlotsWhenDescriptorsRunOut()
{
    // Every slot is taken, the first by a head of the service layer still coming, when the
    // process runs out of descriptors and the next call comes: a connection the server cannot
    // take in is no newcomer, and nobody makes way for it. The waiting ones keep their slots
    // until their own time is up, and the call is taken in once a descriptor is free.
    TestEventsProxy proxy;
    QVERIFY(proxy.startServer(0));
    const QByteArray token = tokenOf(proxy);
    LogCapture capture;

    QElapsedTimer clock;
    clock.start();
    const int first = WaitingConnection::open(proxy.getPort(), "POST /" + token + "/ HTTP/1.1\r\n");
    QVERIFY2(first >= 0, "the server did not take the connection in");
    std::vector<int> waiting {first};
    for (const int fd : WaitingConnection::openMany(proxy.getPort(), "POST /", int(ZslSoap::MaxWaitingHeads) - 1))
        waiting.push_back(fd);
    auto closeWaiting = qScopeGuard([&waiting] {
        for (const int fd : waiting)
            ::close(fd);
    });
    QCOMPARE(waiting.size(), ZslSoap::MaxWaitingHeads);

    int next = -1;
    SoapMessage firstAnswer {QByteArray()};
    qint64 firstAnswered = 0;
    {
        DescriptorsExhausted exhausted;
        QVERIFY(exhausted.exhausted());
        // The whole call at once: the server reads it as soon as it can take the connection in.
        next = RawSocket::connectTo("127.0.0.1", proxy.getPort());
        QVERIFY(next >= 0);
        const QByteArray envelope = progressEnvelope();
        QVERIFY(RawSocket::sendAll(next, postTo("/" + token + "/", envelope, envelope.size())));
        firstAnswer = SoapMessage(RawSocket::readHttpMessage(first));
        firstAnswered = clock.elapsed();
    }
    auto closeNext = qScopeGuard([next] { ::close(next); });
    QCOMPARE(firstAnswer.faultString(), QStringLiteral("Callback refused: unknown endpoint"));
    QVERIFY2(firstAnswered >= ZslSoap::HeadDeadlineMs - 5,
             qPrintable(QStringLiteral("the first waiting connection was answered after %1 ms").arg(firstAnswered)));
    QVERIFY(!refusalsLogged(capture).contains(CrowdedRefusal));

    const SoapMessage nextAnswer(RawSocket::readHttpMessage(next));
    QCOMPARE(nextAnswer.startLine(), QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(proxy.progressCalls.load(), 1);
}

void tst_CallbackServer::kernelHoldsSilentConnectionsOnlyForAWhileAfterOneWasRefused()
{
    // Until a connection has stayed silent till it was refused, the kernel hands every one over as
    // it comes, so that the server wakes while the service layer is still writing its head; from
    // then on it keeps those that send nothing to itself for about a second, where they take no
    // slot, until SilentHoldMs have passed without another such refusal.
    TestEventsProxy proxy;
    QVERIFY(proxy.startServer(0));
    QCOMPARE(silentHoldOf(proxy), 0);

    // A head that is too slow is no silence: the kernel could not have held it.
    const int slow = WaitingConnection::open(proxy.getPort(), "POST /");
    QVERIFY2(slow >= 0, "the server did not take the slow connection in");
    const SoapMessage slowRefused(RawSocket::readHttpMessage(slow));
    ::close(slow);
    QCOMPARE(slowRefused.faultString(), QStringLiteral("Callback refused: unknown endpoint"));
    QCOMPARE(silentHoldOf(proxy), 0);

    const int silent = RawSocket::connectTo("127.0.0.1", proxy.getPort());
    QVERIFY(silent >= 0);
    auto closeSilent = qScopeGuard([silent] { ::close(silent); });
    QVERIFY2(WaitingConnection::waitTakenIn(silent), "a connection that sent nothing was not taken in before any was refused");
    const SoapMessage refused(RawSocket::readHttpMessage(silent));
    QCOMPARE(refused.faultString(), QStringLiteral("Callback refused: unknown endpoint"));
    // The server asks for the hold once it has answered.
    QDeadlineTimer asked(10000);
    while (silentHoldOf(proxy) <= 0 && !asked.hasExpired())
        QThread::msleep(5);
    QVERIFY(silentHoldOf(proxy) > 0);

    // The next one that sends nothing stays with the kernel; its first bytes bring it in at once.
    const int held = RawSocket::connectTo("127.0.0.1", proxy.getPort());
    QVERIFY(held >= 0);
    auto closeHeld = qScopeGuard([held] { ::close(held); });
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 400) {
        QVERIFY2(!WaitingConnection::takenIn(held), "a connection that sent nothing was taken in while silent ones came");
        QThread::msleep(5);
    }
    QVERIFY(RawSocket::sendAll(held, "POST /"));
    QVERIFY2(WaitingConnection::waitTakenIn(held), "the held connection was not taken in once it had sent something");
    QCOMPARE(callProgress(proxy.getServerEndPoint().toUtf8()).status, SOAP_OK);

    // Once SilentHoldMs have passed, connections are handed over as they come again.
    QDeadlineTimer released(ZslSoap::SilentHoldMs + 10000);
    while (silentHoldOf(proxy) != 0 && !released.hasExpired())
        QThread::msleep(20);
    QCOMPARE(silentHoldOf(proxy), 0);
    const int later = RawSocket::connectTo("127.0.0.1", proxy.getPort());
    QVERIFY(later >= 0);
    auto closeLater = qScopeGuard([later] { ::close(later); });
    QVERIFY2(WaitingConnection::waitTakenIn(later), "a connection that sent nothing was not taken in once the hold was over");
}

void tst_CallbackServer::stopClosesTheConnectionsStillWaiting_data()
{
    QTest::addColumn<bool>("duringACall");
    // The stop is seen in the accept.
    QTest::newRow("stopped while idle") << false;
    // The stop is seen after the call, between two accepts.
    QTest::newRow("stopped during a call") << true;
}

void tst_CallbackServer::stopClosesTheConnectionsStillWaiting()
{
    QFETCH(bool, duringACall);
    TestEventsProxy proxy;
    HeldCall held(proxy);
    QVERIFY(proxy.startServer(0));

    const int waiting = WaitingConnection::open(proxy.getPort(), "POST /");
    QVERIFY2(waiting >= 0, "the server did not take the connection in");
    auto closeWaiting = qScopeGuard([waiting] { ::close(waiting); });

    if (duringACall)
        QVERIFY(held.start(proxy.getServerEndPoint().toUtf8()));
    Worker stopper([&] { proxy.stop(); });
    if (duringACall) {
        // The stop is requested while the call is served, and seen once it is over.
        QDeadlineTimer requested(30000);
        while (!proxy.stopRequested() && !requested.hasExpired())
            QThread::msleep(1);
        QVERIFY(proxy.stopRequested());
        QVERIFY(held.finish());
        QCOMPARE(held.outcome().status, SOAP_OK);
    }
    QVERIFY2(stopper.join(), "the server did not stop");

    // The proxy and its context are still there; the connection is closed all the same.
    bool closed = false;
    const QByteArray answer = RawSocket::readToEnd(waiting, &closed);
    QVERIFY2(closed, "the waiting connection was left open after the loop ended");
    QCOMPARE(answer, QByteArray());
}

QTEST_GUILESS_MAIN(tst_CallbackServer)
#include "tst_callbackserver.moc"
