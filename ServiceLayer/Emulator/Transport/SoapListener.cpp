#include "SoapListener.h"

#include "Transport/EmulatorSoapSetup.h"
#include "SoapContextSetup.h"

#include <chrono>

#include <sys/socket.h>

SoapListener::SoapListener(EmulatorCore &core, const QString &name, ConnectionFactory factory)
    : core_(core)
    , name_(name)
    , factory_(std::move(factory))
    , master_(ZslSoap::ContextMode)
{
    EmulatorSoapSetup::prepareServer(&master_, core.sockets());
}

SoapListener::~SoapListener()
{
    requestStop();
    join();
    soap_destroy(&master_);
    soap_end(&master_);
}

bool SoapListener::start(QString *error)
{
    port_ = EmulatorSoapSetup::bindLoopback(&master_, 0);
    if (port_ <= 0) {
        if (error)
            *error = QStringLiteral("cannot listen for the %1 on 127.0.0.1 (SOAP error %2)").arg(name_).arg(master_.error);
        return false;
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

QString SoapListener::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port_);
}

void SoapListener::requestStop()
{
    stopRequested_ = true;
    connections_.wake();
}

void SoapListener::stopListening()
{
    requestStop();
    // A listening socket that is shut down refuses every later connection; the accepting thread
    // wakes with an error and sees the stop.
    if (soap_valid_socket(master_.master))
        ::shutdown(master_.master, SHUT_RDWR);
}

void SoapListener::join()
{
    if (acceptThread_.joinable())
        acceptThread_.join();
    connections_.joinAll();
}

void SoapListener::acceptLoop()
{
    bool reported = false;
    while (!stopRequested_) {
        if (!soap_valid_socket(soap_accept(&master_))) {
            // errnum 0: the accept time-out passed, which is the chance to look at the stop flag.
            if (master_.errnum != 0 && !stopRequested_ && !reported) {
                core_.message(QStringLiteral("%1: accepting a connection failed (error %2)").arg(name_).arg(master_.errnum));
                reported = true;
            }
            if (master_.errnum != 0)
                core_.sleepFor(50);
            continue;
        }
        if (stopRequested_) {
            soap_closesock(&master_);
            break;
        }
        Connection connection = factory_(master_);
        // The connection's context owns the socket from now on.
        master_.socket = SOAP_INVALID_SOCKET;
        // A connection not started because the emulator stops is closed with its context.
        connections_.start(std::move(connection), MaxConnections, [this] { return stopRequested_.load(); });
    }
}

void SoapListener::finish(EmulatorCore &core, ServiceEmulation &served, int serveResult)
{
    served.finishRequest(serveResult);
    if (!served.handledRequest())
        return;
    // Callbacks go out only after the answer did; with no answer, there is nothing to follow it.
    std::vector<ServiceEmulation::Job> jobs = served.takeDeferred();
    if (serveResult != SOAP_OK)
        return;
    for (ServiceEmulation::Job &job : jobs)
        core.startJob(std::move(job));
}
