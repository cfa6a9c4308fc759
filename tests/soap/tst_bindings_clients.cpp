// How a client proxy ends a call that goes wrong, against peers that misbehave on purpose: the
// result is the gSOAP error of the failing step, the out-parameter is left alone when the request
// never got out and reset once it has been sent, and the connection is closed. Also: every
// generated class comes with the project's context settings, each call has its own connection,
// credentials go with the call they were set for, and a peer that closes during a large request
// does not take the process down.
#include <QtTest>

#include "LoopbackPort.h"
#include "RawPeer.h"
#include "RawSocket.h"
#include "SoapContextSetup.h"
#include "SoapMessage.h"
#include "soapClientInterfaceSOAPBindingProxy.h"
#include "soapClientInterfaceSOAPBindingService.h"
#include "soapModuleInterfaceSOAPBindingProxy.h"
#include "soapModuleInterfaceSOAPBindingService.h"
#include "soapZerloServiceLayerDownloadManager1Proxy.h"
#include "soapZerloServiceLayerDownloadManager1Service.h"
#include "soapZerloServiceLayerDownloadManagerEvents1Proxy.h"
#include "soapZerloServiceLayerDownloadManagerEvents1Service.h"
#include "soapZerloServiceLayerOmsiEx1Proxy.h"
#include "soapZerloServiceLayerOmsiEx1Service.h"
#include "soapZerloServiceLayerOmsiExEvents1Proxy.h"
#include "soapZerloServiceLayerOmsiExEvents1Service.h"
#include "soapZerloServiceLayerPortManager1Proxy.h"
#include "soapZerloServiceLayerPortManager1Service.h"
#include "soapZerloServiceLayerRoot1Proxy.h"
#include "soapZerloServiceLayerRoot1Service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

namespace {

// A peer's script appends this to the bytes the peer keeps when a connection has ended. The tests
// count its occurrences, so it must not be part of anything else that is kept.
const QByteArray ClosedMark = "<client closed>";

QByteArray answer(const QByteArray &status, const QByteArray &body)
{
    // For answers that claim to be SOAP. Rows that need another content type call httpAnswer
    // themselves.
    return RawSocket::httpAnswer(status, "text/xml; charset=utf-8", body);
}

QByteArray fault(const QByteArray &code, const QByteArray &text)
{
    // Both parts are pasted in unescaped, so callers must pass text that is valid inside XML. The
    // code brings its own prefix, which lets a row use one such as x:Odd.
    return SoapMessage::envelope("<SOAP-ENV:Fault><faultcode>" + code + "</faultcode><faultstring>" + text +
                                 "</faultstring></SOAP-ENV:Fault>");
}

// A SOAP 1.1 fault as another SOAP stack writes it: the envelope namespace under its own prefix.
QByteArray faultUnderPrefix(const QByteArray &prefix, const QByteArray &code, const QByteArray &text)
{
    // The prefix is applied to the elements but not to the code: ("soap", "soap:Server", ...)
    // gives soap:Fault with the faultcode soap:Server, and a caller may pass a code with a
    // different prefix.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + prefix + ":Envelope xmlns:" + prefix
           + "=\"http://schemas.xmlsoap.org/soap/envelope/\"><" + prefix + ":Body><" + prefix
           + ":Fault><faultcode>" + code + "</faultcode><faultstring>" + text + "</faultstring></" + prefix
           + ":Fault></" + prefix + ":Body></" + prefix + ":Envelope>";
}

// An HTTP answer head that declares `length` bytes of body, followed by `body`.
QByteArray declaringLength(const QByteArray &status, qulonglong length, const QByteArray &body)
{
    // The declared length is not compared with the body, so the two may disagree: a row below
    // declares 1 << 40 bytes and sends the four bytes of "<x/>".
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: "
           + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n" + body;
}

// A correct answer to GetService. The URL in it is just a value to compare with, and nothing
// connects to it.
const QByteArray GoodAnswer =
    answer("200 OK", SoapMessage::envelope("<root1:GetServiceResponse><ServerURL>http://127.0.0.1:1/</ServerURL>"
                                           "</root1:GetServiceResponse>"));

// Waits (bounded) until the peer has kept count marks.
bool waitForMarks(const RawPeer &peer, int count)
{
    // The peer's script may still be running when the client's call has returned, hence the
    // polling. 2000 rounds of 5 ms limit the wait to about ten seconds.
    for (int i = 0; i < 2000 && peer.kept().count(ClosedMark) < count; ++i)
        QTest::qSleep(5);
    // The loop also ends when there are more marks than asked for, and then this comparison fails:
    // one connection too many is an error too.
    return peer.kept().count(ClosedMark) == count;
}

// Scripts end by waiting for the client to close its end, and note that it did.
void awaitClose(RawPeer &peer, int fd)
{
    // No mark is kept unless the end of the connection was really seen. A client that leaves its
    // socket open therefore makes waitForMarks run out and the test fail.
    bool closed = false;
    RawSocket::readToEnd(fd, &closed);
    if (closed)
        peer.keep(ClosedMark);
}

RawPeer::Script answerAndAwaitClose(const QByteArray &bytes)
{
    // The bytes are captured by value because the script runs after this function has returned.
    // The whole request is read before answering, so the client is not still writing when the
    // answer arrives; the peer then keeps its end open, which leaves the closing to the client.
    return [bytes](RawPeer &peer, int fd) {
        RawSocket::readHttpMessage(fd);
        RawSocket::sendAll(fd, bytes);
        awaitClose(peer, fd);
    };
}

// A URL on 127.0.0.1 that refuses every connection while the object lives.
class RefusingPort
{
public:
    // The URL is built from the port, so port_ must stay declared before url_: members are
    // initialised in the order of their declaration.
    RefusingPort() : url_("http://127.0.0.1:" + QByteArray::number(port_.port()) + "/") {}
    // The pointer is valid as long as this object lives. A proxy given it as its endpoint must not
    // make calls after that.
    const char *url() const { return url_.constData(); }

private:
    RefusingLoopbackPort port_;
    QByteArray url_;
};

// The settings a context was constructed with.
struct Settings
{
    // settingsOf fills this by position, so the order of the fields here and of the values there
    // must change together. Most neighbours convert into each other, and a swap would compile.
    soap_mode mode, imode, omode;
    unsigned int maxlevel;
    size_t maxoccurs;
    ULONG64 recvMaxlength;
    int connectTimeout, sendTimeout, recvTimeout, transferTimeout, socketFlags, bindFlags;
};
using SettingsOf = std::function<Settings()>;

template <class Context> Settings settingsOf()
{
    // The context exists just for this call and its settings are copied out. That gives proxies
    // and servers, which are unrelated types to the test, one common result.
    Context context(ZslSoap::ContextMode);
    return {context.mode,
            context.imode,
            context.omode,
            context.maxlevel,
            context.maxoccurs,
            context.recv_maxlength,
            context.connect_timeout,
            context.send_timeout,
            context.recv_timeout,
            context.transfer_timeout,
            context.socket_flags,
            context.bind_flags};
}

} // namespace

// Most tests run a real proxy against a RawPeer whose script decides byte by byte what the proxy
// gets. Out-parameters start with a recognisable value ("untouched" or 4711), which shows
// afterwards whether the proxy left them alone or reset them. Where closing matters, the script
// leaves marks that the test waits for.
class tst_ClientBindings : public QObject
{
    Q_OBJECT
private slots:
    void everyGeneratedClassIsSetUp_data();
    void everyGeneratedClassIsSetUp();
    void failedCallReportsErrorAndResetsAnswer_data();
    void failedCallReportsErrorAndResetsAnswer();
    void answerWithMoreIdsThanTheLimitFails();
    void refusedConnectionLeavesAnswerAlone();
    void missingEndpointFallsBackToDefault();
    void everyCallHasItsOwnConnection();
    void credentialsGoWithTheCallTheyWereSetFor();
    void peerClosingDuringLargeRequestEndsCallQuietly();
};

void tst_ClientBindings::everyGeneratedClassIsSetUp_data()
{
    // The column holds a function and not its result, so the context is constructed while its own
    // row is being tested.
    QTest::addColumn<SettingsOf>("settings");
    // Tells which set of time-outs applies, those for servers or those for clients.
    QTest::addColumn<bool>("server");

    QTest::newRow("root proxy") << SettingsOf(settingsOf<ZerloServiceLayerRoot1Proxy>) << false;
    QTest::newRow("port manager proxy") << SettingsOf(settingsOf<ZerloServiceLayerPortManager1Proxy>) << false;
    QTest::newRow("download manager proxy") << SettingsOf(settingsOf<ZerloServiceLayerDownloadManager1Proxy>) << false;
    QTest::newRow("OMSI extension proxy") << SettingsOf(settingsOf<ZerloServiceLayerOmsiEx1Proxy>) << false;
    QTest::newRow("OMSI module proxy") << SettingsOf(settingsOf<ModuleInterfaceSOAPBindingProxy>) << false;
    QTest::newRow("download events proxy")
        << SettingsOf(settingsOf<ZerloServiceLayerDownloadManagerEvents1Proxy>) << false;
    QTest::newRow("OMSI extension events proxy")
        << SettingsOf(settingsOf<ZerloServiceLayerOmsiExEvents1Proxy>) << false;
    QTest::newRow("OMSI client proxy") << SettingsOf(settingsOf<ClientInterfaceSOAPBindingProxy>) << false;
    QTest::newRow("root server") << SettingsOf(settingsOf<ZerloServiceLayerRoot1Service>) << true;
    QTest::newRow("port manager server") << SettingsOf(settingsOf<ZerloServiceLayerPortManager1Service>) << true;
    QTest::newRow("download manager server")
        << SettingsOf(settingsOf<ZerloServiceLayerDownloadManager1Service>) << true;
    QTest::newRow("OMSI extension server") << SettingsOf(settingsOf<ZerloServiceLayerOmsiEx1Service>) << true;
    QTest::newRow("OMSI module server") << SettingsOf(settingsOf<ModuleInterfaceSOAPBindingService>) << true;
    QTest::newRow("download events server")
        << SettingsOf(settingsOf<ZerloServiceLayerDownloadManagerEvents1Service>) << true;
    QTest::newRow("OMSI extension events server")
        << SettingsOf(settingsOf<ZerloServiceLayerOmsiExEvents1Service>) << true;
    QTest::newRow("OMSI client server") << SettingsOf(settingsOf<ClientInterfaceSOAPBindingService>) << true;
}

void tst_ClientBindings::everyGeneratedClassIsSetUp()
{
    QFETCH(SettingsOf, settings);
    QFETCH(bool, server);

    const Settings s = settings();
    // gSOAP keeps separate flags for reading and writing beside the common mode, so all three are
    // compared.
    QCOMPARE(s.mode, ZslSoap::ContextMode);
    QCOMPARE(s.imode, ZslSoap::ContextMode);
    QCOMPARE(s.omode, ZslSoap::ContextMode);
    // These limits bound what a message from outside can make the process do: how deep it may
    // nest, how many items an array may have and how long it may be.
    QCOMPARE(s.maxlevel, ZslSoap::MaxNestingLevel);
    QCOMPARE(s.maxoccurs, ZslSoap::MaxOccurs);
    QCOMPARE(s.recvMaxlength, ZslSoap::MaxMessageLength);
    // The test with the large request relies on this flag: it turns a write to a closed connection
    // into an error return.
    QCOMPARE(s.socketFlags, MSG_NOSIGNAL);
    if (server) {
        QCOMPARE(s.recvTimeout, ZslSoap::ServerReceiveTimeout);
        QCOMPARE(s.sendTimeout, ZslSoap::ServerSendTimeout);
        QCOMPARE(s.transferTimeout, ZslSoap::ServerTransferTimeout);
        // Compared under a mask, so further bind flags may be set without failing the test.
        QCOMPARE(s.bindFlags & SO_REUSEADDR, SO_REUSEADDR);
    } else {
        // The connect time-out is checked for proxies alone, as a server accepts connections and
        // does not open them.
        QCOMPARE(s.connectTimeout, ZslSoap::ClientConnectTimeout);
        QCOMPARE(s.recvTimeout, ZslSoap::ClientReceiveTimeout);
        QCOMPARE(s.sendTimeout, ZslSoap::ClientSendTimeout);
        QCOMPARE(s.transferTimeout, ZslSoap::ClientTransferTimeout);
    }
    // In gSOAP a time-out of zero means waiting without limit and a negative one counts
    // microseconds. The comparisons above would accept either if the constants were changed to it.
    QVERIFY(s.recvTimeout > 0 && s.sendTimeout > 0 && s.transferTimeout > 0);
}

void tst_ClientBindings::failedCallReportsErrorAndResetsAnswer_data()
{
    // The script runs once per connection, and the test makes two calls per row, so a script must
    // not depend on being run a single time.
    QTest::addColumn<RawPeer::Script>("script");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("faultString"); // null: not checked

    const QByteArray good = GoodAnswer;
    // The script returns without sending anything. It keeps the mark itself, since here the peer
    // ends the connection and there is no close by the client to wait for.
    QTest::newRow("closed before answering") << RawPeer::Script([](RawPeer &peer, int fd) {
        RawSocket::readHttpMessage(fd);
        peer.keep(ClosedMark);
    }) << int(SOAP_EOF) << QString();
    // The answer is cut just before the Body element: the HTTP head and the start of the envelope
    // arrive, the rest does not.
    QTest::newRow("closed mid-answer") << RawPeer::Script([good](RawPeer &peer, int fd) {
        RawSocket::readHttpMessage(fd);
        RawSocket::sendAll(fd, good.left(good.indexOf("<SOAP-ENV:Body")));
        peer.keep(ClosedMark);
    }) << int(SOAP_EOF) << QString();
    // The same cut, but the connection ends with a reset and not with an orderly close. The caller
    // gets the same error for both.
    QTest::newRow("reset mid-answer") << RawPeer::Script([good](RawPeer &peer, int fd) {
        RawSocket::readHttpMessage(fd);
        RawSocket::sendAll(fd, good.left(good.indexOf("<SOAP-ENV:Body")));
        RawSocket::resetOnClose(fd);
        peer.keep(ClosedMark);
    }) << int(SOAP_EOF) << QString();
    QTest::newRow("server fault") << answerAndAwaitClose(answer("500 Internal Server Error",
                                                                fault("SOAP-ENV:Server", "no such service")))
                                  << int(SOAP_SVR_FAULT) << "no such service";
    QTest::newRow("client fault") << answerAndAwaitClose(
                                         answer("500 Internal Server Error", fault("SOAP-ENV:Client", "bad request")))
                                  << int(SOAP_CLI_FAULT) << "bad request";
    // A code that is neither Server nor Client gives the general fault error, and its text is
    // still passed on.
    QTest::newRow("other fault code") << answerAndAwaitClose(answer("500 Internal Server Error", fault("x:Odd", "odd")))
                                      << int(SOAP_FAULT) << "odd";
    // The fault's class comes from its code's namespace, whatever prefix the peer gives it.
    QTest::newRow("server fault under the prefix soap")
        << answerAndAwaitClose(
               answer("500 Internal Server Error", faultUnderPrefix("soap", "soap:Server", "no such service")))
        << int(SOAP_SVR_FAULT) << "no such service";
    QTest::newRow("client fault under the prefix soapenv")
        << answerAndAwaitClose(
               answer("500 Internal Server Error", faultUnderPrefix("soapenv", "soapenv:Client", "bad request")))
        << int(SOAP_CLI_FAULT) << "bad request";
    QTest::newRow("client fault under the prefix soap")
        << answerAndAwaitClose(answer("500 Internal Server Error", faultUnderPrefix("soap", "soap:Client", "bad")))
        << int(SOAP_CLI_FAULT) << "bad";
    // The replacement hits just the opening tag, because the closing one reads "</faultcode>". The
    // local name is Client, but x is bound to a foreign namespace, so the result is the general
    // SOAP_FAULT and not SOAP_CLI_FAULT.
    QTest::newRow("fault code in another namespace under the envelope's prefix")
        << answerAndAwaitClose(answer("500 Internal Server Error",
                                      faultUnderPrefix("soap", "x:Client", "odd").replace(
                                          "<faultcode>", "<faultcode xmlns:x=\"urn:elsewhere\">")))
        << int(SOAP_FAULT) << "odd";
    // A declared length above the message limit ends the call before anything is allocated for
    // the body; one at the limit is read.
    QTest::newRow("error status declaring more than the limit")
        << answerAndAwaitClose(declaringLength("500 Internal Server Error", 1ull << 40, "<x/>")) << int(SOAP_EOF)
        << QString();
    // The smallest length that must be refused. Together with the next row it pins the limit to
    // the exact byte.
    QTest::newRow("answer declaring one byte more than the limit")
        << answerAndAwaitClose(declaringLength("200 OK", ZslSoap::MaxMessageLength + 1, "<x/>")) << int(SOAP_EOF)
        << QString();
    // The body really has the declared length. It is accepted and read, and as it holds no SOAP,
    // the HTTP status 500 becomes the result.
    QTest::newRow("error status declaring the limit")
        << answerAndAwaitClose(declaringLength("500 Internal Server Error", ZslSoap::MaxMessageLength,
                                               QByteArray(int(ZslSoap::MaxMessageLength), 'x')))
        << 500 << QString();
    // An HTTP status is returned as the error number itself, so 404 is expected as it stands.
    QTest::newRow("HTTP error") << answerAndAwaitClose(RawSocket::httpAnswer("404 Not Found", "text/html", "<html/>"))
                                << 404 << QString();
    QTest::newRow("HTTP error without SOAP")
        << answerAndAwaitClose(RawSocket::httpAnswer("500 Internal Server Error", "text/plain", "oops")) << 500
        << QString();
    // A 2xx answer that is no SOAP envelope fails with its HTTP status.
    QTest::newRow("XML that is not SOAP")
        << answerAndAwaitClose(RawSocket::httpAnswer("200 OK", "text/html", "<html><body>hi</body></html>")) << 200
        << QString();
    QTest::newRow("plain text") << answerAndAwaitClose(RawSocket::httpAnswer("200 OK", "text/plain", "hello")) << 200
                                << QString();
    QTest::newRow("no body") << answerAndAwaitClose(answer("200 OK", QByteArray())) << 200 << QString();
    // The envelope is well formed but holds the answer to a different request. Neither GetService
    // nor GetPort may take it for its own, so both calls of the test end with a tag mismatch.
    QTest::newRow("answer of another operation")
        << answerAndAwaitClose(answer("200 OK", SoapMessage::envelope("<root1:GetPathResponse><Path>/x</Path>"
                                                                      "</root1:GetPathResponse>")))
        << int(SOAP_TAG_MISMATCH)
        << "Validation constraint violation: tag name or namespace mismatch in element 'root1:GetPathResponse'";
    // An envelope without any element in its body is told apart from an answer without a body,
    // which gives 200 in the row above.
    QTest::newRow("empty SOAP body") << answerAndAwaitClose(answer("200 OK", SoapMessage::envelope(QByteArray())))
                                     << int(SOAP_NO_TAG) << QString();
    // The proxy's receive time-out is shortened to one second for this row.
    QTest::newRow("no answer at all") << RawPeer::Script([](RawPeer &peer, int fd) {
        // Nothing is sent after the request has been read. The peer then waits until the client
        // gives up and closes, which the client reports as an end of input.
        RawSocket::readHttpMessage(fd);
        awaitClose(peer, fd);
    }) << int(SOAP_EOF) << QString();
}

void tst_ClientBindings::failedCallReportsErrorAndResetsAnswer()
{
    QFETCH(RawPeer::Script, script);
    QFETCH(int, error);
    QFETCH(QString, faultString);

    // One peer serves both calls below, which is why two connections and two marks are expected at
    // the end.
    RawPeer peer(script);
    QVERIFY(peer.isListening());

    ZerloServiceLayerRoot1Proxy root(ZslSoap::ContextMode);
    root.soap_endpoint = peer.url();
    // Set for all rows, although just the silent peer needs it. With the default the row would
    // last as long as the normal receive time-out.
    root.recv_timeout = 1;
    std::string url = "untouched";
    QCOMPARE(root.GetService("http://zerlo.example/servicelayer/portmanager1/", url), error);
    // The request did go out, so the old value must not survive: a caller that overlooks the error
    // would take it for the answer.
    QCOMPARE(url, std::string());
    // The test is for null and not for empty, so a row could also demand an empty fault text.
    if (!faultString.isNull())
        QCOMPARE(QString::fromUtf8(root.soap_fault_string()), faultString);

    // The same failure through another proxy and with a number as out-parameter, which has to go
    // from 4711 to 0.
    ZerloServiceLayerPortManager1Proxy ports(ZslSoap::ContextMode);
    ports.soap_endpoint = peer.url();
    ports.recv_timeout = 1;
    int port = 4711;
    const int portError = ports.GetPort(port);
    if (error == SOAP_TAG_MISMATCH) // a GetServiceResponse is another operation's answer here too
        QCOMPARE(portError, int(SOAP_TAG_MISMATCH));
    else
        QCOMPARE(portError, error);
    QCOMPARE(port, 0);

    // One connection per call: a failed call is not silently repeated.
    QCOMPARE(peer.accepted(), 2);
    // Both calls closed their connections (or the peer closed it first).
    QVERIFY(waitForMarks(peer, 2));
}

void tst_ClientBindings::answerWithMoreIdsThanTheLimitFails()
{
    QByteArray ids;
    // Twice the limit, each with an id of its own (s0, s1, ...), so the count is passed well
    // before the body ends.
    for (int i = 0; i < 2 * int(ZslSoap::MaxReferences); ++i)
        ids += "<s id=\"s" + QByteArray::number(i) + "\" xsi:type=\"xsd:string\">v</s>";
    // The response element itself is correct and comes first. What makes the call fail is the run
    // of elements with ids after it.
    RawPeer peer(answerAndAwaitClose(answer(
        "200 OK", SoapMessage::envelope("<root1:GetServiceResponse><ServerURL>u</ServerURL></root1:GetServiceResponse>"
                                        + ids))));
    QVERIFY(peer.isListening());
    ZerloServiceLayerRoot1Proxy root(ZslSoap::ContextMode);
    root.soap_endpoint = peer.url();
    std::string url = "untouched";
    const int error = root.GetService("http://zerlo.example/servicelayer/portmanager1/", url);
    // The read stops where the count passes the limit; where the runtime was skipping an element
    // just then, it reports the stop as an end of input.
    QVERIFY2(error == SOAP_OCCURS || error == SOAP_EOF, qPrintable(QString::number(error)));
    // The answer did contain the URL "u", but a call that fails must not hand out a part of it.
    QCOMPARE(url, std::string());
    QVERIFY(waitForMarks(peer, 1));
}

void tst_ClientBindings::refusedConnectionLeavesAnswerAlone()
{
    // The object must live until the last call below, as it both holds the port and owns the URL
    // text.
    RefusingPort refusing;
    ZerloServiceLayerRoot1Proxy root(ZslSoap::ContextMode);
    root.soap_endpoint = refusing.url();
    std::string url = "untouched";
    QCOMPARE(root.GetService("http://zerlo.example/servicelayer/portmanager1/", url), int(SOAP_TCP_ERROR));
    // No request was sent, so the value from before the call stays. This is the opposite of the
    // reset after a failed answer.
    QCOMPARE(url, std::string("untouched"));

    // The same rule for another service and for a number as result.
    ZerloServiceLayerDownloadManager1Proxy downloads(ZslSoap::ContextMode);
    downloads.soap_endpoint = refusing.url();
    int result = 4711;
    QCOMPARE(downloads.Logout("session-1", result), int(SOAP_TCP_ERROR));
    QCOMPARE(result, 4711);
}

void tst_ClientBindings::missingEndpointFallsBackToDefault()
{
    ZerloServiceLayerRoot1Proxy root(ZslSoap::ContextMode);
    // A new proxy has no endpoint of its own; the default comes in during the call.
    QVERIFY(!root.soap_endpoint);
    std::string url = "untouched";
    // The default endpoint names port 0, which nothing can listen on.
    QCOMPARE(root.GetService("http://zerlo.example/servicelayer/portmanager1/", url), int(SOAP_TCP_ERROR));
    QCOMPARE(url, std::string("untouched"));
    // The call stores the default in the proxy, so later calls on the same object use it too.
    QCOMPARE(QByteArray(root.soap_endpoint), QByteArray("http://127.0.0.1:0"));
}

void tst_ClientBindings::everyCallHasItsOwnConnection()
{
    RawPeer peer([](RawPeer &p, int fd) {
        // The request is kept so that its header can be counted after the calls.
        p.keep(RawSocket::readHttpMessage(fd));
        RawSocket::sendAll(fd, GoodAnswer);
        awaitClose(p, fd);
    });
    QVERIFY(peer.isListening());
    ZerloServiceLayerRoot1Proxy root(ZslSoap::ContextMode);
    root.soap_endpoint = peer.url();
    // The same proxy makes both calls, so a connection kept from the first one would be noticed.
    for (int call = 0; call < 2; ++call) {
        std::string url;
        QCOMPARE(root.GetService("http://zerlo.example/servicelayer/portmanager1/", url), SOAP_OK);
        QCOMPARE(url, std::string("http://127.0.0.1:1/"));
    }
    QCOMPARE(peer.accepted(), 2);
    // The line end is part of the search text, so the header's value must be exactly "close". Two
    // requests give a count of 2.
    QCOMPARE(peer.kept().count("Connection: close\r\n"), 2);
    QVERIFY(waitForMarks(peer, 2));
}

void tst_ClientBindings::credentialsGoWithTheCallTheyWereSetFor()
{
    RawPeer peer([](RawPeer &p, int fd) {
        // The zero byte separates the requests, as an HTTP message with XML in it does not contain
        // one.
        p.keep(RawSocket::readHttpMessage(fd) + '\0');
        RawSocket::sendAll(fd, GoodAnswer);
    });
    QVERIFY(peer.isListening());
    ZerloServiceLayerRoot1Proxy root(ZslSoap::ContextMode);
    root.soap_endpoint = peer.url();
    std::string url;

    // gSOAP holds plain pointers here, so the strings must live until the call has been made;
    // literals do.
    root.userid = "first";
    root.passwd = "one";
    QCOMPARE(root.GetService("a", url), SOAP_OK);
    root.userid = "second";
    // The password contains a two-byte UTF-8 character. Its bytes must go into the Base64 text
    // unchanged.
    root.passwd = "t\xc3\xa4o";
    QCOMPARE(root.GetService("b", url), SOAP_OK);
    // gSOAP forgets the credentials when it reads an answer; a call that does not set them again
    // goes without.
    QVERIFY(!root.userid && !root.passwd);
    // Nothing is set before this third call, on the same proxy that has just sent credentials
    // twice.
    QCOMPARE(root.GetService("c", url), SOAP_OK);

    // No waiting is needed: the peer keeps a request before it answers, so after three successful
    // calls all three are there.
    const QList<QByteArray> requests = peer.kept().split('\0');
    // Three requests with a separator after each split into four parts, the last one empty.
    QCOMPARE(requests.size(), 4);
    QCOMPARE(SoapMessage(requests[0]).header("Authorization"), "Basic " + QByteArray("first:one").toBase64());
    QCOMPARE(SoapMessage(requests[1]).header("Authorization"), "Basic " + QByteArray("second:t\xc3\xa4o").toBase64());
    // A null value means that the header is missing, which an empty value would not show.
    QVERIFY(SoapMessage(requests[2]).header("Authorization").isNull());
}

void tst_ClientBindings::peerClosingDuringLargeRequestEndsCallQuietly()
{
    // The peer closes the connection as soon as it is accepted, while the request (larger than
    // the socket buffers) is still being written; its end answers the rest with a reset. Without
    // MSG_NOSIGNAL the next write raises SIGPIPE and ends the process.
    RawPeer peer([](RawPeer &, int) {});
    QVERIFY(peer.isListening());
    ZerloServiceLayerRoot1Proxy root(ZslSoap::ContextMode);
    root.soap_endpoint = peer.url();
    std::string url = "untouched";
    // 8 MiB in a single string parameter, so the write cannot finish before the peer has closed.
    const std::string huge(8 * 1024 * 1024, 'x');
    const int error = root.GetService(huge, url);
    // Which of the two errors comes back depends on when the reset reaches the client, so both are
    // accepted. That the process gets here at all is the main point of the test.
    QVERIFY2(error == SOAP_EOF || error == SOAP_TCP_ERROR, qPrintable(QString::number(error)));
    // The request did not get out completely, so this counts as not sent and the value stays as it
    // was.
    QCOMPARE(url, std::string("untouched"));
}

// As no application object exists, the peers and proxies here have to work without a Qt event
// loop.
QTEST_APPLESS_MAIN(tst_ClientBindings)
#include "tst_bindings_clients.moc"
