// One message crafted to cost a reader as much as possible per byte, of the largest size a
// context takes, must fail soon with a fault that names the limit its shape runs into, for a
// callback server (a request with the token has got past the gate: what the server reads then is
// this) and for a client reading the answer to its call. Each shape is aimed at one limit, so that
// a limit that no longer holds fails the rows of its shapes by name: another limit that stops the
// message later names itself instead. The largest messages of a legitimate shape, at the size
// limit and under a peer's whole namespace table, still read. Each crafted exchange runs in a
// thread of its own and is waited for with a bound ten times the cost a crafted message may have,
// so that a reader without the limits fails this test by its bound (such a reader keeps its thread
// for minutes; the test then leaves it behind).
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "CraftedMessages.h"
#include "LoopbackServer.h"
#include "RawPeer.h"
#include "RawSocket.h"
#include "RecordingDownloadEventsServer.h"
#include "SoapContextSetup.h"
#include "soapZerloServiceLayerPortManager1Proxy.h"
#include "soapZerloServiceLayerRoot1Proxy.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

namespace {

/// Ten times the second that one crafted message may cost.
constexpr auto Bound = std::chrono::seconds(10);

// Runs work in a thread of its own; true if it ended within Bound. Otherwise the thread is left
// running with everything work holds, which the caller must then leave alive too.
bool endsWithinBound(std::function<void()> work)
{
    struct State
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    std::thread([state, work = std::move(work)] {
        work();
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
        state->ended.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(state->mutex);
    return state->ended.wait_for(lock, Bound, [&state] { return state->done; });
}

// The errors a read stopped by a limit ends with: SOAP_OCCURS, or where the runtime was inside a
// tag just then, an end of input or a syntax error.
bool isStop(int error)
{
    return error == SOAP_OCCURS || error == SOAP_EOF || error == SOAP_SYNTAX_ERROR;
}

// The download-events server, keeping the fault text of the last request it failed. Where the read
// ended as an end of input the runtime sends no fault to the peer, so the text is taken from the
// context. Written in the serving thread before the loop records the result: read it after
// LoopbackServer::waitForServed.
class FaultKeepingServer : public RecordingDownloadEventsServer
{
public:
    int serve() override
    {
        const int result = RecordingDownloadEventsServer::serve();
        if (result != SOAP_OK) {
            soap_set_fault(this);
            const char *text = *soap_faultstring(this);
            fault_ = text ? text : "";
        }
        return result;
    }

    const std::string &fault() const { return fault_; }

private:
    std::string fault_;
};

const std::string ServerElement = "dwe1:GetListOfTplFilesResult";
const std::string ServerContent = "<SessionID>s</SessionID>";
const std::string ClientElement = "root1:GetServiceResponse";
const std::string ClientContent = "<ServerURL>http://127.0.0.1:1/</ServerURL>";

// The largest message a context takes, less room for an HTTP head.
constexpr std::size_t Largest = ZslSoap::MaxMessageLength - 4096;

// The count an envelope's only SOAP-encoded array announces.
int announcedCount(const std::string &envelope)
{
    std::smatch match;
    return std::regex_search(envelope, match, std::regex("arrayType=\"[^\"\\[]*\\[([0-9]+)\\]\"")) ? std::stoi(match[1])
                                                                                                : -1;
}

} // namespace

class tst_SoapMessageCost : public QObject
{
    Q_OBJECT
private slots:
    void craftedRequestFailsSoon_data();
    void craftedRequestFailsSoon();
    void craftedAnswerFailsSoon_data();
    void craftedAnswerFailsSoon();
    void largestLegitimateRequestIsServed_data();
    void largestLegitimateRequestIsServed();
    void largestLegitimateAnswerIsRead();
};

void tst_SoapMessageCost::craftedRequestFailsSoon_data()
{
    QTest::addColumn<int>("shape");
    for (std::size_t i = 0; i < CraftedMessages::costly().size(); ++i)
        QTest::newRow(CraftedMessages::costly()[i].name) << int(i);
}

void tst_SoapMessageCost::craftedRequestFailsSoon()
{
    QFETCH(int, shape);
    const CraftedMessages::Shape &crafted = CraftedMessages::costly()[std::size_t(shape)];
    const QByteArray request =
        RawSocket::httpPost(QByteArray::fromStdString(crafted.envelope(ServerElement, ServerContent, Largest)));

    // Left behind, with the thread that serves them, if the server does not fail in time.
    auto handler = std::make_unique<FaultKeepingServer>();
    auto loop = std::make_unique<LoopbackServer>(*handler);
    QVERIFY(loop->isListening());
    const int port = loop->port();
    LoopbackServer *served = loop.get();
    auto answer = std::make_shared<QByteArray>();
    const bool ended = endsWithinBound([port, request, served, answer] {
        const int fd = RawSocket::connectTo("127.0.0.1", port);
        if (fd < 0)
            return;
        RawSocket::sendAll(fd, request); // the server may close before it has all of it
        *answer = RawSocket::readToEnd(fd);
        ::close(fd);
        served->waitForServed(1);
    });
    if (!ended) {
        (void)handler.release();
        (void)loop.release();
        QFAIL("the server was still reading the request after the bound");
    }
    QVERIFY(loop->waitForServed(1));
    const int result = loop->results().front();
    QVERIFY2(isStop(result), qPrintable(QString::number(result)));
    QCOMPARE(handler->callCount(), 0);
    QVERIFY2(handler->fault().find(crafted.limit) != std::string::npos, handler->fault().c_str());
    // A server with time-outs closes without an answer where the read ended as an end of input;
    // otherwise its fault names the limit on the wire too (the peer may have gone by then).
    if (answer->startsWith("HTTP/1.1 5"))
        QVERIFY2(answer->contains(crafted.limit), answer->constData());
}

void tst_SoapMessageCost::craftedAnswerFailsSoon_data()
{
    craftedRequestFailsSoon_data();
}

void tst_SoapMessageCost::craftedAnswerFailsSoon()
{
    QFETCH(int, shape);
    const CraftedMessages::Shape &crafted = CraftedMessages::costly()[std::size_t(shape)];
    const QByteArray answer =
        RawSocket::httpAnswer("200 OK", "text/xml; charset=utf-8",
                              QByteArray::fromStdString(crafted.envelope(ClientElement, ClientContent, Largest)));
    auto peer = std::make_shared<RawPeer>([answer](RawPeer &, int fd) {
        RawSocket::readHttpMessage(fd);
        RawSocket::sendAll(fd, answer); // the client may close before it has all of it
        RawSocket::readToEnd(fd);
    });
    QVERIFY(peer->isListening());

    // The thread holds the proxy and the peer: left behind, they stay alive with it.
    auto root = std::make_shared<ZerloServiceLayerRoot1Proxy>(ZslSoap::ContextMode);
    root->soap_endpoint = peer->url();
    auto error = std::make_shared<int>(SOAP_OK);
    auto fault = std::make_shared<std::string>();
    const bool ended = endsWithinBound([root, peer, error, fault] {
        std::string url;
        *error = root->GetService("http://zerlo.example/servicelayer/portmanager1/", url);
        soap_set_fault(root.get());
        *fault = root->soap_fault_string() ? root->soap_fault_string() : "";
    });
    if (!ended)
        QFAIL("the client was still reading the answer after the bound");
    // The error is the stop's, or where the answer's element itself was cut short, the one of an
    // answer that holds no response (gSOAP then reports the HTTP status); the fault text names
    // the limit either way.
    QVERIFY2(isStop(*error) || *error == 200, qPrintable(QString::number(*error)));
    QVERIFY2(fault->find(crafted.limit) != std::string::npos, fault->c_str());
}

void tst_SoapMessageCost::largestLegitimateRequestIsServed_data()
{
    QTest::addColumn<bool>("typed");
    QTest::newRow("as a gSOAP peer writes it") << false;
    QTest::newRow("every element typed") << true;
}

void tst_SoapMessageCost::largestLegitimateRequestIsServed()
{
    QFETCH(bool, typed);
    const std::string envelope = CraftedMessages::densestCallback(Largest, typed);
    QVERIFY(envelope.size() > Largest - Largest / 100);
    const int packages = announcedCount(envelope);
    QVERIFY(packages > 0);

    FaultKeepingServer handler;
    LoopbackServer loop(handler);
    QVERIFY(loop.isListening());
    const int fd = RawSocket::connectTo("127.0.0.1", loop.port());
    QVERIFY(fd >= 0);
    RawSocket::sendAll(fd, RawSocket::httpPost(QByteArray::fromStdString(envelope))); // judged by the answer
    const QByteArray answer = RawSocket::readHttpMessage(fd);
    ::close(fd);
    QVERIFY(loop.waitForServed(1));
    QVERIFY2(loop.results().front() == SOAP_OK, handler.fault().c_str());
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK"), answer.left(200).constData());
    QCOMPARE(handler.callCount(), 1);
    const QJsonArray received = handler.lastCall().args.value("VariantPackagesInfo").toArray();
    QCOMPARE(received.size(), packages);
    QCOMPARE(received.last().toObject().value("lDorvaReleaseId").toInt(), packages - 1);
}

void tst_SoapMessageCost::largestLegitimateAnswerIsRead()
{
    const std::string envelope = CraftedMessages::largestAnswer(Largest);
    QVERIFY(envelope.size() > Largest - Largest / 100);
    const int urls = announcedCount(envelope);
    QCOMPARE(urls, int(ZslSoap::MaxOccurs) - 1);
    const QByteArray answer =
        RawSocket::httpAnswer("200 OK", "text/xml; charset=utf-8", QByteArray::fromStdString(envelope));
    RawPeer peer([&answer](RawPeer &, int fd) {
        RawSocket::readHttpMessage(fd);
        RawSocket::sendAll(fd, answer);
        RawSocket::readToEnd(fd);
    });
    QVERIFY(peer.isListening());

    ZerloServiceLayerPortManager1Proxy portManager(ZslSoap::ContextMode);
    portManager.soap_endpoint = peer.url();
    prt1__GetAllServicesResponse response;
    const int error = portManager.GetAllServices("http://zerlo.example/servicelayer/root1/", response);
    soap_set_fault(&portManager);
    QVERIFY2(error == SOAP_OK, portManager.soap_fault_string() ? portManager.soap_fault_string() : "");
    QVERIFY(response.ServerURLs);
    QCOMPARE(response.ServerURLs->__size, urls);
    const std::string last = response.ServerURLs->__ptr[urls - 1];
    QVERIFY2(last.rfind("http://127.0.0.1:4714/service-" + std::to_string(urls - 1) + "/", 0) == 0, last.c_str());
}

QTEST_APPLESS_MAIN(tst_SoapMessageCost)
#include "tst_soap_message_cost.moc"
