#pragma once
// Everything one test call over loopback needs: a recording server of type Server on its own
// thread, a proxy of type Proxy aimed at it, the bytes each side received (the request on the
// server, the reply on the proxy), and the arguments of the call.
#include "CallArguments.h"
#include "LoopbackServer.h"
#include "ProxyCall.h"
#include "SoapContextSetup.h"
#include "WireCapture.h"

#include <QTest>

template <class Proxy, class Server> struct LoopbackCall
{
    Server server;
    WireCapture request{server};
    LoopbackServer loop{server};
    Proxy proxy{ZslSoap::ContextMode};
    WireCapture reply{proxy};
    CallArguments arguments;

    LoopbackCall() { proxy.soap_endpoint = loop.url(); }

    /// The HTTP Basic credentials the proxy carried into the call (gSOAP clears them after it).
    QString sentUser;
    QString sentPassword;

    Outcome run(const ProxyCall<Proxy> &call)
    {
        sentUser = QString::fromUtf8(proxy.userid);
        sentPassword = QString::fromUtf8(proxy.passwd);
        return call(proxy, arguments);
    }
};

/// The server received exactly one call: this operation, with the call's arguments, and the
/// HTTP Basic credentials the proxy carried (none when it carried none).
template <class Proxy, class Server>
void checkOneCallReceived(const LoopbackCall<Proxy, Server> &fixture, const QString &operation)
{
    QCOMPARE(fixture.server.callCount(), 1);
    QCOMPARE(fixture.server.lastCall().operation, operation);
    QCOMPARE(fixture.server.lastCall().arguments, fixture.arguments.values());
    QCOMPARE(fixture.server.lastCall().user, fixture.sentUser);
    QCOMPARE(fixture.server.lastCall().password, fixture.sentPassword);
}

/// Runs the current row's exchange: the call of its "call" column on the fixture's proxy, which
/// must succeed, and the server must have received exactly the row's "operation" with the call's
/// arguments (checkOneCallReceived). `outcome` is what came back, for the caller's checks of the
/// reply; look at QTest::currentTestFailed() before using it.
template <class Proxy, class Server> void runExchange(LoopbackCall<Proxy, Server> &fixture, Outcome &outcome)
{
    QFETCH(QString, operation);
    QFETCH(ProxyCall<Proxy>, call);
    QVERIFY(fixture.loop.isListening());
    outcome = fixture.run(call);
    QCOMPARE(outcome.result, SOAP_OK);
    checkOneCallReceived(fixture, operation);
}
