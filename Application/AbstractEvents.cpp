#include "AbstractEvents.h"

#include "CWindowsUtils.h"
#include "CallbackGate.h"
#include "SoapContextSetup.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Bytes of randomness in a callback URL's token.
constexpr int TokenBytes = 16;
// How often startServer() checks that the thread it waits for still runs (milliseconds).
constexpr qint64 StartCheckInterval = 200;

int localPort(SOAP_SOCKET socket)
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return 0;
}

} // namespace

AbstractEvents::AbstractEvents()
    : QThread(nullptr)
{
    ZSL_TRACE(AbstractEvents);
    QByteArray random(TokenBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(random.data()),
                                         reinterpret_cast<quint32 *>(random.data() + random.size()));
    token_ = random.toHex();

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
}

AbstractEvents::~AbstractEvents()
{
    ZSL_TRACE(AbstractEvents);
    stopServer();
    if (wakeRead_ >= 0)
        ::close(wakeRead_);
    if (wakeWrite_ >= 0)
        ::close(wakeWrite_);
}

bool AbstractEvents::startServer(int port)
{
    ZSL_TRACE(AbstractEvents);
    if (started_) {
        // One server thread per object.
        QMutexLocker locker(&startMutex_);
        return listening_;
    }
    started_ = true;
    port_ = port;
    {
        QMutexLocker locker(&startMutex_);
        bindFinished_ = false;
        listening_ = false;
    }
    start(QThread::InheritPriority);
    QMutexLocker locker(&startMutex_);
    // The flag is tested under the mutex: a report made before this wait begins is not lost. A
    // thread that could not be created, or that ended without its report, reports nothing: look
    // at it now and then rather than wait for a report that never comes.
    while (!bindFinished_) {
        if (!serverStarted_.wait(&startMutex_, QDeadlineTimer(StartCheckInterval)) && !bindFinished_
            && !isRunning()) {
            ZSL_LOG_ERROR(QStringLiteral("callback server thread did not start"));
            return false;
        }
    }
    return listening_;
}

QString AbstractEvents::getServerEndPoint() const
{
    ZSL_TRACE(AbstractEvents);
    return QStringLiteral("http://localhost:%1/%2/").arg(port_).arg(QString::fromLatin1(token_));
}

int AbstractEvents::getPort() const
{
    ZSL_TRACE(AbstractEvents);
    return port_;
}

void AbstractEvents::stopServer()
{
    ZSL_TRACE(AbstractEvents);
    if (!stopRequested_.exchange(true) && wakeWrite_ >= 0) {
        const char wake = 1;
        // The pipe is never read: it stays readable, so every later wait sees the stop too.
        while (::write(wakeWrite_, &wake, 1) < 0 && errno == EINTR) {
        }
    }
    wait();
}

void AbstractEvents::reportBind(bool listening, int port)
{
    QMutexLocker locker(&startMutex_);
    if (listening)
        port_ = port;
    listening_ = listening;
    bindFinished_ = true;
    serverStarted_.wakeAll();
}

void AbstractEvents::log(CDebugInfo::eDebugType level, const QString &message) const
{
    // The file, line and function of the run() that drives the loop.
    loopTrace_->log(level, message);
}

void AbstractEvents::serveCallbacks(struct soap &server, const ServerCalls &calls, const QString &threadName,
                                    const DebugTraceScope &trace)
{
    CWindowsUtils::setThreadName(threadName);
    ZSL_TRACE(AbstractEvents);
    loopTrace_ = &trace;

    // A call without this server's token is refused before gSOAP reads any of it: accept() returns
    // only connections whose HTTP head has come and carries the token, waits without polling, and
    // wakes for a stop.
    ZslSoap::RefusalReport report;
    report.refused = [this](ZslSoap::CallbackRefusal why) { logRefusal(why); };
    report.refusedMore = [this](unsigned long count, int seconds) { logRefusals(count, seconds); };
    ZslSoap::admitOnlyWithToken(&server, token_.toStdString(), std::move(report));
    ZslSoap::acceptOnlyWithToken(&server, wakeRead_);

    SOAP_SOCKET master = stopRequested_ || wakeRead_ < 0 ? SOAP_INVALID_SOCKET
                                                         : calls.bind(ZslSoap::LoopbackHost, port_, Backlog);
    if (soap_valid_socket(master) && !ZslSoap::prepareListeningSocket(master)) {
        soap_closesocket(master);
        server.master = master = SOAP_INVALID_SOCKET;
    }
    // The connections take the listening socket's buffer sizes: the accept need not set them again.
    server.sndbuf = 0;
    server.rcvbuf = 0;
    reportBind(soap_valid_socket(master), soap_valid_socket(master) ? localPort(master) : 0);
    if (!soap_valid_socket(master)) {
        if (!stopRequested_)
            log(CDebugInfo::eError, QStringLiteral("error with soap_valid_socket"));
        return;
    }

    while (!stopRequested_) {
        if (soap_valid_socket(soap_accept(&server))) {
            log(CDebugInfo::eInformation, QStringLiteral("receiving soap message"));
            calls.serve();
            soap_destroy(&server);
            soap_end(&server);
        } else if (!stopRequested_) {
            // Not a connection and not a stop (say, out of descriptors): wait a little, but wake
            // for a stop, rather than try again at once.
            pollfd wake {wakeRead_, POLLIN, 0};
            ::poll(&wake, 1, 100);
        }
    }
    // The connections still waiting for their heads go with the loop, not with the context.
    ZslSoap::endAdmission(&server);
    // No more connections queue up for a server that is gone.
    soap_closesocket(server.master);
    server.master = SOAP_INVALID_SOCKET;
}

void AbstractEvents::logRefusal(ZslSoap::CallbackRefusal why) const
{
    ZSL_TRACE(AbstractEvents);
    switch (why) {
    case ZslSoap::CallbackRefusal::NoHttpHead:
        log(CDebugInfo::eWarning, QStringLiteral("Callback refused: it has no HTTP request head"));
        break;
    case ZslSoap::CallbackRefusal::NotARequest:
        log(CDebugInfo::eWarning, QStringLiteral("Callback refused: its head is no HTTP request"));
        break;
    case ZslSoap::CallbackRefusal::WrongPath:
        log(CDebugInfo::eWarning, QStringLiteral("Callback refused: its path does not name this server"));
        break;
    case ZslSoap::CallbackRefusal::HeadTooLong:
        log(CDebugInfo::eWarning, QStringLiteral("Callback refused: its HTTP head is too long"));
        break;
    case ZslSoap::CallbackRefusal::HeadTooSlow:
        log(CDebugInfo::eWarning, QStringLiteral("Callback refused: its HTTP head did not come complete in time"));
        break;
    case ZslSoap::CallbackRefusal::Crowded:
        log(CDebugInfo::eWarning,
            QStringLiteral("Callback refused: it waited longest while too many connections sent their heads"));
        break;
    }
}

void AbstractEvents::logRefusals(unsigned long count, int seconds) const
{
    log(CDebugInfo::eWarning, QStringLiteral("Callbacks refused: %1 more in %2 s, without this server's token")
                                  .arg(count)
                                  .arg(seconds));
}
