// One message crafted to cost a reader as much as possible per byte, of the largest size a
// context takes, must fail soon with an error that names the limit it ran into, for a callback
// server (a request with the token has got past the gate: what the server reads then is this) and
// for a client reading the answer to its call. The largest message of a legitimate shape still
// reads. Each exchange runs in a thread of its own and is waited for with a bound ten times the
// cost a crafted message may have, so that a reader without the limits fails this test by its
// bound (such a reader keeps its thread for minutes; the test then leaves it behind).
#include <QtTest>

#include "CraftedMessages.h"
#include "LoopbackServer.h"
#include "RawPeer.h"
#include "RawSocket.h"
#include "RecordingDownloadEventsServer.h"
#include "SoapContextSetup.h"
#include "soapZerloServiceLayerRoot1Proxy.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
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

const std::string ServerElement = "dwe1:GetListOfTplFilesResult";
const std::string ServerContent = "<SessionID>s</SessionID>";
const std::string ClientElement = "root1:GetServiceResponse";
const std::string ClientContent = "<ServerURL>http://127.0.0.1:1/</ServerURL>";

// The largest message a context takes, less room for an HTTP head.
constexpr std::size_t Largest = ZslSoap::MaxMessageLength - 4096;

} // namespace

class tst_SoapMessageCost : public QObject
{
    Q_OBJECT
private slots:
    void craftedRequestFailsSoon_data();
    void craftedRequestFailsSoon();
    void craftedAnswerFailsSoon_data();
    void craftedAnswerFailsSoon();
    void largestLegitimateRequestIsServed();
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
    const QByteArray request = RawSocket::httpPost(QByteArray::fromStdString(
        CraftedMessages::costly()[std::size_t(shape)].envelope(ServerElement, ServerContent, Largest)));

    // Left behind, with the thread that serves them, if the server does not fail in time.
    auto handler = std::make_unique<RecordingDownloadEventsServer>();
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
    // A server with time-outs closes without an answer where the read ended as an end of input;
    // otherwise it answers with a fault that names the limit (the peer may have gone by then).
    if (answer->startsWith("HTTP/1.1 5"))
        QVERIFY2(answer->contains("than the limit"), answer->constData());
}

void tst_SoapMessageCost::craftedAnswerFailsSoon_data()
{
    craftedRequestFailsSoon_data();
}

void tst_SoapMessageCost::craftedAnswerFailsSoon()
{
    QFETCH(int, shape);
    const QByteArray answer = RawSocket::httpAnswer(
        "200 OK", "text/xml; charset=utf-8",
        QByteArray::fromStdString(CraftedMessages::costly()[std::size_t(shape)].envelope(ClientElement, ClientContent, Largest)));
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
    QVERIFY2(fault->find("than the limit") != std::string::npos, fault->c_str());
}

void tst_SoapMessageCost::largestLegitimateRequestIsServed()
{
    // A list at the count limit, each item typed, under an envelope that declares twice the
    // handler's namespaces: within every limit.
    const int items = int(ZslSoap::MaxOccurs) - 1;
    RecordingDownloadEventsServer handler;
    LoopbackServer loop(handler);
    QVERIFY(loop.isListening());
    const QByteArray request = RawSocket::httpPost(QByteArray::fromStdString(
        CraftedMessages::legitimate(ServerElement, ServerContent, "TplList", items)));
    const int fd = RawSocket::connectTo("127.0.0.1", loop.port());
    QVERIFY(fd >= 0);
    QVERIFY(RawSocket::sendAll(fd, request));
    const QByteArray answer = RawSocket::readHttpMessage(fd);
    ::close(fd);
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK"), answer.left(200).constData());
    QCOMPARE(handler.callCount(), 1);
    QVERIFY(handler.lastCall().arguments.join(' ').contains("file-" + QString::number(items - 1)));
}

QTEST_APPLESS_MAIN(tst_SoapMessageCost)
#include "tst_soap_message_cost.moc"
