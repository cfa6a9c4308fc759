// The frame shared by the handler's three callback servers, over real loopback connections: what
// a caller gets for an element the interface does not have, for broken or hostile requests and
// for a second request on one connection (each time the server stays up and serves the next
// good call); the SOAP Header echo; listening on 127.0.0.1 only; binding a just-released port
// again; a handler's failure; and a peer that goes away before its reply.
#include <QtTest>

#include "CallbackServers.h"
#include "LoopbackServer.h"
#include "RawSocket.h"
#include "SoapContextSetup.h"
#include "SoapMessage.h"
#include "soapZerloServiceLayerDownloadManagerEvents1Proxy.h"
#include "soapZerloServiceLayerOmsiExEvents1Proxy.h"
#include "soapZerloServiceLayerOmsiExEvents1Service.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

const QString NotImplemented = QStringLiteral("Method '%1' not implemented: method name or namespace not recognized");

// A well-formed call of each interface, and the handler it reaches.
QByteArray goodCall(CallbackInterface server)
{
    switch (server) {
    case CallbackInterface::DownloadEvents:
        return "<dwe1:LoginResult><SessionID>session-1</SessionID></dwe1:LoginResult>";
    case CallbackInterface::OmsiExEvents:
        return "<oee1:WriteQueuedSettingsFilesToPhoneAsyncResult><ActionId>action-1</ActionId>"
               "</oee1:WriteQueuedSettingsFilesToPhoneAsyncResult>";
    case CallbackInterface::OmsiClient:
        return "<omsiclient20:logoutResult><actionID>action-2</actionID></omsiclient20:logoutResult>";
    }
    return QByteArray();
}

// How a test peer ends its request: it sends it and waits; it also shuts down its sending side
// (the server then sees the end of the stream, and gSOAP takes a peer that did so as gone and
// sends it no fault); or it goes silent with its connection open.
enum class End { Wait, HalfClose, Stall };

// Sends bytes on a new connection and returns everything the server sends back before it closes.
QByteArray exchange(int port, const QByteArray &request, End end = End::Wait, bool *closed = nullptr)
{
    const int fd = RawSocket::connectTo("127.0.0.1", port);
    if (fd < 0)
        return QByteArray();
    RawSocket::sendAll(fd, request);
    if (end == End::HalfClose)
        ::shutdown(fd, SHUT_WR);
    const QByteArray answer = RawSocket::readToEnd(fd, closed);
    ::close(fd);
    return answer;
}

// The server still answers a good call with 200 and hands it to its handler.
template <class Server> void checkServesGoodCall(Server &server, const LoopbackServer &loop, CallbackInterface which)
{
    const int before = server.callCount();
    const SoapMessage answer(exchange(loop.port(), RawSocket::httpPost(SoapMessage::envelope(goodCall(which)))));
    QCOMPARE(answer.startLine(), QByteArray("HTTP/1.1 200 OK"));
    QVERIFY(answer.bodyElement().localName.endsWith(QLatin1String("Response")));
    QCOMPARE(server.callCount(), before + 1);
}

} // namespace

Q_DECLARE_METATYPE(End)

class tst_ServerBindings : public QObject
{
    Q_OBJECT
private slots:
    void unknownElementIsAnsweredWithNotImplementedFault_data();
    void unknownElementIsAnsweredWithNotImplementedFault();
    void badRequestIsRejectedAndServerStaysUp_data();
    void badRequestIsRejectedAndServerStaysUp();
    void connectionCarriesOneCallOnly_data();
    void connectionCarriesOneCallOnly();
    void soapHeaderIsEchoedEmpty_data();
    void soapHeaderIsEchoedEmpty();
    void handlerFailureIsAnsweredWithFault();
    void handlerLeftAloneAnswersNoMethodFault();
    void serverListensOnLoopbackOnly();
    void callbackUrlNamingLocalhostReachesServer();
    void releasedPortBindsAgainAtOnce();
    void peerGoneBeforeReplyLeavesServerServing();
};

void tst_ServerBindings::unknownElementIsAnsweredWithNotImplementedFault_data()
{
    QTest::addColumn<CallbackInterface>("server");
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<QString>("received");

    QTest::newRow("client callback at download events")
        << CallbackInterface::DownloadEvents
        << QByteArray("<omsiclient20:progressReport><actionID>a</actionID></omsiclient20:progressReport>")
        << "omsiclient20:progressReport";
    QTest::newRow("download request at download events")
        << CallbackInterface::DownloadEvents << QByteArray("<dwn1:Login2><Application>1</Application></dwn1:Login2>")
        << "dwn1:Login2";
    QTest::newRow("module request at OMSI client")
        << CallbackInterface::OmsiClient
        << QByteArray("<omsimodule20:userInteractionResult><sessionID>s</sessionID>"
                      "</omsimodule20:userInteractionResult>")
        << "omsimodule20:userInteractionResult";
    QTest::newRow("download events name in extension events namespace")
        << CallbackInterface::OmsiExEvents
        << QByteArray("<oee1:LoginResult><SessionID>s</SessionID></oee1:LoginResult>") << "oee1:LoginResult";
    QTest::newRow("right name in a foreign namespace")
        << CallbackInterface::DownloadEvents
        << QByteArray("<x:LoginResult xmlns:x=\"urn:elsewhere\"><SessionID>s</SessionID></x:LoginResult>")
        << "x:LoginResult";
    QTest::newRow("unknown operation") << CallbackInterface::OmsiExEvents << QByteArray("<oee1:NoSuchCall/>")
                                       << "oee1:NoSuchCall";
}

void tst_ServerBindings::unknownElementIsAnsweredWithNotImplementedFault()
{
    QFETCH(CallbackInterface, server);
    QFETCH(QByteArray, element);
    QFETCH(QString, received);

    withCallbackServer(server, [&](auto &handler) {
        LoopbackServer loop(handler);
        QVERIFY(loop.isListening());
        const SoapMessage answer(exchange(loop.port(), RawSocket::httpPost(SoapMessage::envelope(element))));
        QCOMPARE(answer.startLine(), QByteArray("HTTP/1.1 500 Internal Server Error"));
        QCOMPARE(answer.faultCode(), QStringLiteral("SOAP-ENV:Client"));
        QCOMPARE(answer.faultString(), NotImplemented.arg(received));
        QCOMPARE(handler.callCount(), 0);
        QVERIFY(loop.waitForServed(1));
        QCOMPARE(loop.results().front(), SOAP_NO_METHOD);
        checkServesGoodCall(handler, loop, server);
    });
}

void tst_ServerBindings::badRequestIsRejectedAndServerStaysUp_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<End>("end");
    QTest::addColumn<bool>("faultExpected"); // false: the server closes without an answer

    const QByteArray call = SoapMessage::envelope(goodCall(CallbackInterface::DownloadEvents));
    const QByteArray post = RawSocket::httpPost(call);
    QTest::newRow("not HTTP") << QByteArray("\x01\x02\x03 garbage\r\n\r\n") << End::Wait << false;
    QTest::newRow("head cut short") << QByteArray("POST / HTTP/1.1\r\nContent-Le") << End::HalfClose << false;
    QTest::newRow("body cut short") << post.left(post.size() - 40) << End::HalfClose << false;
    QTest::newRow("member of the wrong type")
        << RawSocket::httpPost(SoapMessage::envelope(
               "<dwe1:Login3Result><SessionID>s</SessionID><ActionId>seven</ActionId></dwe1:Login3Result>"))
        << End::Wait << true;
    // An XML error or an early end makes gSOAP read on to the end of the message; a server with
    // time-outs answers an end of input by closing, not with a fault.
    QTest::newRow("broken XML") << RawSocket::httpPost(QByteArray(call).replace("session-1", "a < b")) << End::Wait
                                << false;
    QTest::newRow("XML cut short") << RawSocket::httpPost(call.left(call.indexOf("</SessionID>"))) << End::Wait
                                   << false;
    // A POST whose XML is no SOAP envelope is closed without an answer.
    QTest::newRow("no envelope") << RawSocket::httpPost("<html><body>hello</body></html>") << End::Wait << false;
    QTest::newRow("empty body") << RawSocket::httpPost(SoapMessage::envelope(QByteArray())) << End::Wait << true;
    QTest::newRow("HTTP GET") << QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") << End::Wait << true;

    // One string member that makes the message larger than the limit, sent with its length and
    // without one.
    const qsizetype member = call.indexOf("session-1");
    const QByteArray head = call.left(member);
    const QByteArray tail = call.mid(member);
    const QByteArray filler(int(ZslSoap::MaxMessageLength), 'x');
    QTest::newRow("body above the limit") << RawSocket::httpPost(head + filler + tail) << End::Wait << false;
    QByteArray chunked = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
                         "Transfer-Encoding: chunked\r\nSOAPAction: \"\"\r\n\r\n";
    for (const QByteArray &piece : {head, filler, tail})
        chunked += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    chunked += "0\r\n\r\n";
    QTest::newRow("chunked body above the limit") << chunked << End::Wait << false;

    QTest::newRow("peer stalls mid-request") << post.left(post.size() / 2) << End::Stall << false;

    // A head that declares more than the limit ends the request before anything is allocated for
    // its body (gSOAP allocates the declared length at once for the body of an error status).
    QTest::newRow("error status line declaring a terabyte")
        << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 1099511627776\r\n\r\n<x/>") << End::Wait << false;
    QTest::newRow("request declaring one byte more than the limit")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: " + QByteArray::number(ZslSoap::MaxMessageLength + 1)
                      + "\r\n\r\n" + call)
        << End::HalfClose << false;

    // More ids and references than the limit: refused as soon as the count passes it.
    QByteArray items;
    QByteArray targets;
    for (int i = 0; i < int(ZslSoap::MaxReferences); ++i) {
        items += "<i href=\"#s" + QByteArray::number(i) + "\"/>";
        targets += "<s id=\"s" + QByteArray::number(i) + "\">v</s>";
    }
    QTest::newRow("more ids and references than the limit")
        << RawSocket::httpPost(SoapMessage::envelope("<dwe1:GetListOfTplFilesResult><SessionID>s</SessionID><TplList>"
                                                     + items + "</TplList></dwe1:GetListOfTplFilesResult>" + targets))
        << End::Wait << true;
}

void tst_ServerBindings::badRequestIsRejectedAndServerStaysUp()
{
    QFETCH(QByteArray, request);
    QFETCH(End, end);
    QFETCH(bool, faultExpected);

    RecordingDownloadEventsServer handler;
    // The stalled peer is let go after the receive time-out; one second keeps the test short.
    handler.recv_timeout = 1;
    LoopbackServer loop(handler);
    QVERIFY(loop.isListening());

    bool closed = false;
    const SoapMessage answer(exchange(loop.port(), request, end, &closed));
    QVERIFY(closed);
    if (faultExpected) {
        QVERIFY2(answer.startLine().startsWith("HTTP/1.1 4") || answer.startLine().startsWith("HTTP/1.1 5"),
                 answer.startLine().constData());
    } else {
        QVERIFY2(answer.startLine().isEmpty(), answer.startLine().constData());
    }
    QCOMPARE(handler.callCount(), 0);
    checkServesGoodCall(handler, loop, CallbackInterface::DownloadEvents);
}

void tst_ServerBindings::connectionCarriesOneCallOnly_data()
{
    QTest::addColumn<QByteArray>("extraHeaders");
    QTest::newRow("plain") << QByteArray();
    QTest::newRow("keep-alive asked for") << QByteArray("Connection: keep-alive\r\n");
}

void tst_ServerBindings::connectionCarriesOneCallOnly()
{
    QFETCH(QByteArray, extraHeaders);

    RecordingDownloadEventsServer handler;
    LoopbackServer loop(handler);
    QVERIFY(loop.isListening());
    const QByteArray post =
        RawSocket::httpPost(SoapMessage::envelope(goodCall(CallbackInterface::DownloadEvents)), extraHeaders);

    bool closed = false;
    const QByteArray answers = exchange(loop.port(), post + post, End::Wait, &closed);
    QVERIFY(closed);
    QCOMPARE(answers.count("HTTP/1.1 "), 1);
    QCOMPARE(SoapMessage(answers).header("Connection"), QByteArray("close"));
    QCOMPARE(handler.callCount(), 1);
    checkServesGoodCall(handler, loop, CallbackInterface::DownloadEvents);
}

void tst_ServerBindings::soapHeaderIsEchoedEmpty_data()
{
    QTest::addColumn<bool>("withHeader");
    QTest::addColumn<QByteArray>("headerContent");
    QTest::addColumn<bool>("headerExpected");

    QTest::newRow("no header") << false << QByteArray() << false;
    QTest::newRow("empty header") << true << QByteArray() << true;
    QTest::newRow("header with an entry")
        << true << QByteArray("<x:trace xmlns:x=\"urn:elsewhere\">42</x:trace>") << true;
}

void tst_ServerBindings::soapHeaderIsEchoedEmpty()
{
    QFETCH(bool, withHeader);
    QFETCH(QByteArray, headerContent);
    QFETCH(bool, headerExpected);

    RecordingOmsiClientServer handler;
    LoopbackServer loop(handler);
    QVERIFY(loop.isListening());
    const QByteArray request =
        SoapMessage::envelope(goodCall(CallbackInterface::OmsiClient), headerContent, withHeader);
    const SoapMessage answer(exchange(loop.port(), RawSocket::httpPost(request)));

    QCOMPARE(answer.startLine(), QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(answer.bodyElement().qualifiedName, QStringLiteral("omsiclient20:logoutResultResponse"));
    QCOMPARE(answer.hasSoapHeader(), headerExpected);
    QVERIFY(answer.soapHeaderEntries().isEmpty());
    QCOMPARE(handler.callCount(), 1);
}

void tst_ServerBindings::handlerFailureIsAnsweredWithFault()
{
    RecordingDownloadEventsServer handler;
    handler.setResult(SOAP_FAULT);
    LoopbackServer loop(handler);
    QVERIFY(loop.isListening());

    ZerloServiceLayerDownloadManagerEvents1Proxy caller(ZslSoap::ContextMode);
    caller.soap_endpoint = loop.url();
    int result = 7;
    QCOMPARE(caller.LoginResult("session-1", result), SOAP_CLI_FAULT);
    QCOMPARE(result, 0);
    QCOMPARE(handler.callCount(), 1);

    handler.setResult(SOAP_OK);
    QCOMPARE(caller.LoginResult("session-2", result), SOAP_OK);
    QCOMPARE(handler.callCount(), 2);
}

void tst_ServerBindings::handlerLeftAloneAnswersNoMethodFault()
{
    ZerloServiceLayerOmsiExEvents1Service plain(ZslSoap::ContextMode);
    LoopbackServer loop(plain);
    QVERIFY(loop.isListening());

    ZerloServiceLayerOmsiExEvents1Proxy caller(ZslSoap::ContextMode);
    caller.soap_endpoint = loop.url();
    int result = 7;
    QCOMPARE(caller.ActionFailed("action-1", 5, "broken", result), SOAP_CLI_FAULT);
    QVERIFY2(QString::fromUtf8(caller.soap_fault_string()).startsWith(QLatin1String("Method '")),
             caller.soap_fault_string());
    QVERIFY(loop.waitForServed(1));
    QCOMPARE(loop.results().front(), SOAP_NO_METHOD);
}

void tst_ServerBindings::serverListensOnLoopbackOnly()
{
    RecordingOmsiExEventsServer handler;
    LoopbackServer loop(handler);
    QVERIFY(loop.isListening());

    const int local = RawSocket::connectTo("127.0.0.1", loop.port());
    QVERIFY(local >= 0);
    ::close(local);
    // Linux routes all of 127.0.0.0/8 to the loopback interface: a server listening on every
    // address would accept here.
    QCOMPARE(RawSocket::connectTo("127.0.0.2", loop.port()), -1);
    QCOMPARE(errno, ECONNREFUSED);
    QCOMPARE(RawSocket::connectTo("::1", loop.port()), -1);
}

void tst_ServerBindings::callbackUrlNamingLocalhostReachesServer()
{
    RecordingDownloadEventsServer handler;
    LoopbackServer loop(handler);
    QVERIFY(loop.isListening());

    // The callback URLs the handler hands out name "localhost", which may resolve to ::1 first.
    const QByteArray url = "http://localhost:" + QByteArray::number(loop.port()) + "/";
    ZerloServiceLayerDownloadManagerEvents1Proxy caller(ZslSoap::ContextMode);
    caller.soap_endpoint = url.constData();
    int result = 7;
    QCOMPARE(caller.LogoutResult("session-1", result), SOAP_OK);
    QCOMPARE(result, 0);
    QCOMPARE(handler.callCount(), 1);
}

void tst_ServerBindings::releasedPortBindsAgainAtOnce()
{
    // The kernel keeps a closed connection in TIME_WAIT only while its table of them has room;
    // other work on the machine (a connect storm, say) can fill it for a minute, and the port is
    // then free without SO_REUSEADDR, which would make the check below prove nothing.
    for (int attempt = 0; attempt < 5; ++attempt) {
        int port = -1;
        {
            RecordingDownloadEventsServer first;
            LoopbackServer loop(first);
            QVERIFY(loop.isListening());
            port = loop.port();
            // The server closes the served connection first, which leaves it waiting in TIME_WAIT.
            checkServesGoodCall(first, loop, CallbackInterface::DownloadEvents);
        }

        // Without SO_REUSEADDR the port is still taken.
        const int plain = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(port));
        const int plainBind = ::bind(plain, reinterpret_cast<sockaddr *>(&address), sizeof address);
        const int plainError = errno;
        ::close(plain);
        if (plainBind == 0)
            continue; // no TIME_WAIT was kept for it
        QCOMPARE(plainError, EADDRINUSE);

        RecordingDownloadEventsServer second;
        QVERIFY(soap_valid_socket(second.bind(nullptr, port, LoopbackServer::Backlog)));
        QCOMPARE(RawSocket::localPort(second.master), port);
        return;
    }
    QFile sockets(QStringLiteral("/proc/net/sockstat"));
    QByteArray tcp;
    if (sockets.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : sockets.readAll().split('\n')) {
            if (line.startsWith("TCP:"))
                tcp = line;
        }
    }
    QSKIP(qPrintable(QStringLiteral("the system keeps no connection in TIME_WAIT now (%1)").arg(QString::fromLatin1(tcp))));
}

void tst_ServerBindings::peerGoneBeforeReplyLeavesServerServing()
{
    RecordingDownloadEventsServer handler;
    std::atomic<bool> peerGone{false};
    // The handler runs while the caller waits for the reply; hold it until the caller has closed
    // the connection, so that the reply goes to a socket nobody reads (a write there must fail
    // quietly: no SIGPIPE).
    std::atomic<bool> inHandler{false};
    handler.setOnCall([&peerGone, &inHandler](const CallRecorder::Call &) {
        inHandler = true;
        for (int i = 0; i < 1000 && !peerGone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    LoopbackServer loop(handler);
    QVERIFY(loop.isListening());

    const int fd = RawSocket::connectTo("127.0.0.1", loop.port());
    QVERIFY(fd >= 0);
    QVERIFY(RawSocket::sendAll(
        fd, RawSocket::httpPost(SoapMessage::envelope(goodCall(CallbackInterface::DownloadEvents)))));
    for (int i = 0; i < 1000 && !inHandler; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QVERIFY(inHandler);
    ::close(fd);
    peerGone = true;

    QVERIFY(loop.waitForServed(1));
    QCOMPARE(handler.callCount(), 1);
    handler.setOnCall(nullptr);
    checkServesGoodCall(handler, loop, CallbackInterface::DownloadEvents);
}

QTEST_APPLESS_MAIN(tst_ServerBindings)
#include "tst_bindings_servers.moc"
