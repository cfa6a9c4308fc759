// What a call leaves in a SOAP context: nothing. A proxy of the handler releases everything the
// SOAP library allocated for a call (gSOAP's allocation lists of the context, alist for plain
// data and clist for objects) once the call returns, however it ends: answered, with a fault,
// refused, cut off, or left by an exception of the caller. A callback server releases after each
// call it serves. Data kept instead would grow with every call for as long as the handler runs.
#include <QtTest>

#include "AbstractProxy.h"
#include "LoopbackPort.h"
#include "LoopbackServer.h"
#include "PortManagerProxy.h"
#include "RawPeer.h"
#include "RawSocket.h"
#include "RootProxy.h"
#include "SoapMessage.h"

#include "soapZerloServiceLayerOmsiEx1Proxy.h"
#include "soapZerloServiceLayerOmsiExEvents1Proxy.h"
#include "soapZerloServiceLayerOmsiExEvents1Service.h"
#include "soapZerloServiceLayerPortManager1Service.h"
#include "soapZerloServiceLayerRoot1Service.h"
#include "ZslServiceNames.h"

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

bool holdsCallData(const struct soap &ctx)
{
    return ctx.alist != nullptr || ctx.clist != nullptr;
}

// The root service: one URL for every lookup, or a SOAP fault.
class RootServer : public ZerloServiceLayerRoot1Service
{
public:
    RootServer()
        : ZerloServiceLayerRoot1Service(ZslSoap::ContextMode)
    {}
    std::string url = "http://127.0.0.1:4711/";
    bool fail = false;

    int GetService(const std::string &, std::string &ServerURL) override
    {
        if (fail)
            return soap_receiver_fault(this, "no such service", "the detail of the fault");
        ServerURL = url;
        return SOAP_OK;
    }
    int GetPath(const std::string &, std::string &) override { return SOAP_NO_METHOD; }
};

// The port manager: leases and frees ports, or fails with a SOAP fault.
class PortServer : public ZerloServiceLayerPortManager1Service
{
public:
    PortServer()
        : ZerloServiceLayerPortManager1Service(ZslSoap::ContextMode)
    {}
    bool fail = false;

    int GetPort(int &Result) override
    {
        if (fail)
            return soap_receiver_fault(this, "no ports left", nullptr);
        Result = 50123;
        return SOAP_OK;
    }
    int FreePort(int, int &Result) override
    {
        if (fail)
            return soap_receiver_fault(this, "cannot free", nullptr);
        Result = 0;
        return SOAP_OK;
    }
    int RegisterPort(int, int &) override { return SOAP_NO_METHOD; }
    int GetService(const std::string &, std::string &) override { return SOAP_NO_METHOD; }
    int GetAllServices(const std::string &, struct prt1__GetAllServicesResponse &) override { return SOAP_NO_METHOD; }
};

// An answer to GetService that stops in the middle of its URL, the connection then closed.
RawPeer::Script answerCutOff()
{
    return [](RawPeer &, int fd) {
        const QByteArray whole = RawSocket::httpAnswer(
            "200 OK", "text/xml; charset=utf-8",
            SoapMessage::envelope("<root1:GetServiceResponse><ServerURL>http://127.0.0.1:4711/</ServerURL>"
                                  "</root1:GetServiceResponse>"));
        RawSocket::readHttpMessage(fd);
        RawSocket::sendAll(fd, whole.left(whole.indexOf("127.0.0.1:4711")));
    };
}

// The peers a call may meet; each row of the tables below names one.
enum class Peer { Answering, Faulting, Refusing, CuttingOff };

// One peer of the kind asked for, listening (or refusing) for as long as this object lives.
class PeerFor
{
public:
    template <class Server>
    PeerFor(Peer kind, Server &server)
    {
        switch (kind) {
        case Peer::Answering:
        case Peer::Faulting:
            server.fail = kind == Peer::Faulting;
            loop_ = std::make_unique<LoopbackServer>(server);
            port_ = loop_->port();
            break;
        case Peer::Refusing:
            refusing_ = std::make_unique<RefusingLoopbackPort>();
            port_ = refusing_->port();
            break;
        case Peer::CuttingOff:
            raw_ = std::make_unique<RawPeer>(answerCutOff());
            port_ = raw_->port();
            break;
        }
    }
    int port() const { return port_; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

private:
    std::unique_ptr<LoopbackServer> loop_;
    std::unique_ptr<RefusingLoopbackPort> refusing_;
    std::unique_ptr<RawPeer> raw_;
    int port_ = 0;
};

// What a context holds: whether it has plain data, and the types of the objects in it.
struct Holdings
{
    bool data = false;
    QList<int> objectTypes;
};

// Whether objects of these types are no more than one fault record: a fault and its detail.
bool isAtMostOneFaultRecord(const QList<int> &types)
{
    const qsizetype faults = types.count(SOAP_TYPE_SOAP_ENV__Fault);
    const qsizetype details = types.count(SOAP_TYPE_SOAP_ENV__Detail);
    return faults <= 1 && details <= 1 && faults + details == types.size();
}

Holdings holdings(const struct soap &ctx)
{
    Holdings held;
    held.data = ctx.alist != nullptr;
    for (const soap_clist *object = ctx.clist; object; object = object->next)
        held.objectTypes.append(object->type);
    return held;
}

// A callback-receiving proxy whose server a test can stop, and then look at what stays in its
// context. Its handler notes whether the call's data is in the context while it runs.
class StoppableEventsProxy final
    : public AbstractProxy<ZerloServiceLayerOmsiEx1Proxy, ZerloServiceLayerOmsiExEvents1Service>
{
public:
    StoppableEventsProxy()
        : AbstractProxy(QStringLiteral("http://127.0.0.1:9/"))
    {}
    ~StoppableEventsProxy() override { stopServer(); }

    using AbstractEvents::stopServer;
    const struct soap &server() { return callbackServer(); }
    std::atomic<int> callsHoldingData {0};

    int ProgressReport(const std::string &, int, const std::string &, int, int, int &Result) override
    {
        if (holdsCallData(callbackServer()))
            ++callsHoldingData;
        Result = 0;
        return SOAP_OK;
    }

protected:
    void run() override
    {
        ZSL_TRACE(StoppableEventsProxy);
        serveCallbacks(QStringLiteral("## ZSL test events ##"), zslTrace_);
    }
};

// What the server's context holds once it has served these calls (a URL each) and stopped.
Holdings afterServing(const QStringList &paths, int *callsHoldingData)
{
    StoppableEventsProxy events;
    if (!events.startServer(0))
        return {true, {-1}};
    ZerloServiceLayerOmsiExEvents1Proxy client(ZslSoap::ContextMode);
    for (const QString &path : paths) {
        const std::string url = path.isEmpty() ? events.getServerEndPoint().toStdString()
                                               : QStringLiteral("http://127.0.0.1:%1%2").arg(events.getPort()).arg(path).toStdString();
        client.soap_endpoint = url.c_str();
        int result = -1;
        client.ProgressReport("action-1", 3, "Flashing \xc3\xa4", 50, 25, result);
        soap_destroy(&client);
        soap_end(&client);
        client.soap_endpoint = nullptr;
    }
    events.stopServer();
    *callsHoldingData = events.callsHoldingData;
    return holdings(events.server());
}

} // namespace

Q_DECLARE_METATYPE(Peer)

class tst_CallData : public QObject
{
    Q_OBJECT

private slots:
    void clientCallLeavesNoDataInTheContext_data();
    void clientCallLeavesNoDataInTheContext();
    void callReleasesWhatItsCallerLeftBehind_data();
    void callReleasesWhatItsCallerLeftBehind();
    void callbackServerReleasesEveryServedCall();
};

void tst_CallData::clientCallLeavesNoDataInTheContext_data()
{
    QTest::addColumn<int>("operation"); // 0 GetService, 1 GetPort, 2 FreePort
    QTest::addColumn<Peer>("peer");

    const char *const names[] = {"root lookup", "port lease", "port release"};
    for (int operation = 0; operation < 3; ++operation) {
        QTest::addRow("%s answered", names[operation]) << operation << Peer::Answering;
        QTest::addRow("%s with a fault", names[operation]) << operation << Peer::Faulting;
        QTest::addRow("%s refused", names[operation]) << operation << Peer::Refusing;
    }
    QTest::newRow("root lookup cut off in its answer") << 0 << Peer::CuttingOff;
}

void tst_CallData::clientCallLeavesNoDataInTheContext()
{
    QFETCH(int, operation);
    QFETCH(Peer, peer);

    // Twice each, so that data kept by one call would still be there after the next.
    if (operation == 0) {
        RootServer server;
        PeerFor at(peer, server);
        RootProxy proxy(at.port());
        for (int i = 0; i < 2; ++i) {
            try {
                QCOMPARE(proxy.getIPPortManager(), QString::fromStdString(server.url));
                QCOMPARE(peer, Peer::Answering);
            } catch (const QString &) {
                QVERIFY(peer != Peer::Answering);
            }
            QVERIFY(!holdsCallData(proxy.soapContext()));
        }
    } else {
        PortServer server;
        PeerFor at(peer, server);
        PortManagerProxy proxy(at.url());
        for (int i = 0; i < 2; ++i) {
            if (operation == 1) {
                try {
                    QCOMPARE(proxy.getPort(), 50123);
                    QCOMPARE(peer, Peer::Answering);
                } catch (const QString &) {
                    QVERIFY(peer != Peer::Answering);
                }
            } else {
                proxy.freePort(50123);
            }
            QVERIFY(!holdsCallData(proxy.soapContext()));
        }
    }
}

void tst_CallData::callReleasesWhatItsCallerLeftBehind_data()
{
    QTest::addColumn<Peer>("peer");
    QTest::addColumn<bool>("throwing"); // the caller's code throws once the SOAP call is over

    QTest::newRow("answer, caller returns") << Peer::Answering << false;
    QTest::newRow("answer, caller throws") << Peer::Answering << true;
    QTest::newRow("fault, caller returns") << Peer::Faulting << false;
    QTest::newRow("fault, caller throws") << Peer::Faulting << true;
    QTest::newRow("cut off, caller throws") << Peer::CuttingOff << true;
}

void tst_CallData::callReleasesWhatItsCallerLeftBehind()
{
    QFETCH(Peer, peer);
    QFETCH(bool, throwing);

    RootServer server;
    PeerFor at(peer, server);
    RootProxy proxy(at.port());
    bool heldDuringCall = false;
    bool thrown = false;
    try {
        proxy.call([&](ZerloServiceLayerRoot1Proxy &client) {
            std::string url;
            const int status = client.GetService(ZslServiceNames::PortManager, url);
            // The answer (or the fault) is in the context until the call returns.
            heldDuringCall = holdsCallData(client);
            if (throwing)
                throw std::runtime_error("the caller gives up");
            return status;
        });
    } catch (const std::runtime_error &) {
        thrown = true;
    }
    QCOMPARE(thrown, throwing);
    QVERIFY(heldDuringCall); // else this test would show nothing
    QVERIFY(!holdsCallData(proxy.soapContext()));
}

void tst_CallData::callbackServerReleasesEveryServedCall()
{
    // Served: two callbacks, then one refused for a path without the server's token.
    int held = 0;
    const Holdings served = afterServing({QString(), QString(), QStringLiteral("/not-the-token/")}, &held);
    QCOMPARE(held, 2); // the two callbacks' data was there while they were handled
    // Nothing of them stays. gSOAP keeps the error of a failed accept, such as the one that the
    // stop ended, in the context until the next call: one fault record at most, and it is reused.
    QVERIFY(!served.data);
    QStringList left;
    for (const int type : served.objectTypes)
        left.append(QString::number(type));
    QVERIFY2(isAtMostOneFaultRecord(served.objectTypes), qPrintable(left.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(tst_CallData)
#include "tst_calldata.moc"
