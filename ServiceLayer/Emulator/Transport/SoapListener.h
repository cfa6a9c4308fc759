#pragma once
// One listening socket of the emulator on 127.0.0.1: a thread accepts connections and hands each
// to a thread of its own, so that calls are served concurrently (the handler calls the extension
// from inside a callback, and a host may answer a user interaction from inside one). The number
// of connections served at once is bounded; accepting waits while all are busy.
#include "Services/ServiceEmulation.h"
#include "State/EmulatorCore.h"
#include "Transport/ThreadSet.h"

#include "stdsoap2.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class SoapListener
{
public:
    /// Serves one connection, on its own thread.
    using Connection = std::function<void()>;
    /// Makes the Connection for the socket just accepted on `master`, copying what it needs of
    /// the listening context; it runs on the accepting thread.
    using ConnectionFactory = std::function<Connection(struct soap &master)>;

    /// Connections served at once, at most.
    static constexpr int MaxConnections = 32;

    SoapListener(EmulatorCore &core, const QString &name, ConnectionFactory factory);
    ~SoapListener();
    SoapListener(const SoapListener &) = delete;
    SoapListener &operator=(const SoapListener &) = delete;

    /// Binds a port the system picks and starts accepting. False (with a message) on failure.
    bool start(QString *error);
    /// Stops accepting; the connections being served end as the core stops.
    void requestStop();
    /// Waits for the accepting thread and every connection thread.
    void join();
    /// Stops listening at once, as for a process that was killed: from now on every connection
    /// to the port is refused. The threads still end through join().
    void stopListening();

    int port() const { return port_; }
    /// "http://127.0.0.1:<port>/"
    QString url() const;

    /// The usual Connection: one request served by a fresh `Emulation` made from the listening
    /// context, its record, then the callbacks it set off.
    template<class Emulation>
    static ConnectionFactory serving(EmulatorCore &core)
    {
        return [&core](struct soap &master) -> Connection {
            auto service = std::make_shared<Emulation>(master, core);
            service->master = SOAP_INVALID_SOCKET;
            return [service, &core] {
                const int rc = service->serve();
                finish(core, *service, rc);
                service->destroy();
            };
        };
    }

    /// Records how a connection ended and starts the callbacks of its request once its answer
    /// has gone out.
    static void finish(EmulatorCore &core, ServiceEmulation &served, int serveResult);

private:
    void acceptLoop();

    EmulatorCore &core_;
    const QString name_;
    ConnectionFactory factory_;
    struct soap master_;
    int port_ = 0;
    std::atomic<bool> stopRequested_{false};
    std::thread acceptThread_;
    ThreadSet connections_;
};
