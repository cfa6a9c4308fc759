#pragma once
// The thread of a callback server: the small SOAP server through which the service layer delivers
// the results of the handler's requests. A class that receives callbacks derives from this by way
// of AbstractProxy<T, Server>, which also makes it the generated server, and runs the one loop in
// run() (see AbstractProxy.h).
//
// The owner calls startServer(port), which returns once the bind is over, and hands the service
// layer getServerEndPoint(). That URL carries a token drawn for this server alone; the server
// refuses, with a SOAP fault, every connection whose HTTP request line does not carry it, before
// gSOAP reads a byte of it (ZslSoap::acceptOnlyWithToken), so that no other local process can pass
// itself off as the service layer, reach the SOAP layer's reading, or hold the serving thread. The
// URL is therefore a secret: never log it. Refusals are logged, the first few each second one by
// one and the rest as a count per interval.
//
// The loop waits in accept() without polling (one poll() over the listening socket, the stop pipe
// and the connections whose heads are still arriving); stopServer() wakes it at once through a
// pipe, and otherwise takes effect after the call being served, whose reading and writing the
// server's receive and send time-outs bound.
#include "CallbackGate.h"
#include "DebugTraceScope.h"

#include "stdsoap2.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <limits>

class AbstractEvents : public QThread
{
    Q_OBJECT

public:
    /// The listen queue's length asked for: listen() takes the system's largest
    /// (net.core.somaxconn) in place of any larger one.
    static constexpr int Backlog = std::numeric_limits<int>::max();

    AbstractEvents();
    /// Stops the server thread if a derived class has not (it must, see above).
    ~AbstractEvents() override;

    /// Starts the callback server's thread and returns once its bind on 127.0.0.1 at `port` is
    /// over. True if the server listens; a failed bind is logged (level 4) and gives false, and
    /// the owner goes on without a callback server. A thread that cannot be started, or that ends
    /// without binding, gives false too, rather than a wait for ever. Port 0 lets the system
    /// choose one, which getPort() then gives.
    bool startServer(int port);

    /// "http://localhost:%1/<token>/": the callback URL for the service layer. Never log it.
    QString getServerEndPoint() const;

    /// The callback server's port.
    int getPort() const;

protected:
    /// The server loop, for run(): names the thread, binds `server` on the loopback interface,
    /// reports the end of the bind to startServer(), then accepts and serves one call at a time,
    /// releasing each call's data, until stopServer(). The loop's log lines carry the file and
    /// function of `trace` (the caller's run()).
    template <class Server>
    void serveCallbacks(Server &server, const QString &threadName, const DebugTraceScope &trace)
    {
        ServerCalls calls;
        calls.bind = [&server](const char *host, int port, int backlog) { return server.bind(host, port, backlog); };
        calls.serve = [&server] { return server.serve(); };
        serveCallbacks(static_cast<struct soap &>(server), calls, threadName, trace);
    }

    /// Ends the server loop and waits for its thread: at once when it is idle, else after the
    /// call being served. Returns at once if the thread never ran; may be called again.
    void stopServer();
    /// True once stopServer() has been called.
    bool isStopRequested() const { return stopRequested_; }

private:
    struct ServerCalls
    {
        std::function<SOAP_SOCKET(const char *, int, int)> bind;
        std::function<int()> serve;
    };

    void serveCallbacks(struct soap &server, const ServerCalls &calls, const QString &threadName,
                        const DebugTraceScope &trace);
    void reportBind(bool listening, int port);
    void log(CDebugInfo::eDebugType level, const QString &message) const;
    void logRefusal(ZslSoap::CallbackRefusal why) const;
    void logRefusals(unsigned long count, int seconds) const;

    int port_ = 0;
    bool started_ = false; // startServer() has run (owner's thread only)
    QWaitCondition serverStarted_;
    QMutex startMutex_;       // the mutex of serverStarted_; guards bindFinished_ and listening_
    bool bindFinished_ = false;
    bool listening_ = false;

    std::atomic<bool> stopRequested_ {false};
    int wakeRead_ = -1;  // readable once a stop is requested
    int wakeWrite_ = -1;

    QByteArray token_;   // in the callback URL's path; never logged

    // Used by the server thread only, while the loop runs.
    const DebugTraceScope *loopTrace_ = nullptr;
};
