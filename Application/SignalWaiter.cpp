#include "SignalWaiter.h"

#include "DebugTraceScope.h"
#include "Exceptions/ServiceLayerStoppedException.h"
#include "Exceptions/TimeOutException.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

SignalWaiter::SignalWaiter(QObject *parent)
    : QObject(parent)
{
    ZSL_TRACE(SignalWaiter);
    initialize();
}

SignalWaiter::~SignalWaiter()
{
    ZSL_TRACE(SignalWaiter);
}

void SignalWaiter::initialize()
{
    ZSL_TRACE(SignalWaiter);
    arm(true, QStringList());
}

void SignalWaiter::initialize(const QString &expectation)
{
    ZSL_TRACE(SignalWaiter);
    arm(false, QStringList(expectation));
}

void SignalWaiter::initialize(const QStringList &expectations)
{
    ZSL_TRACE(SignalWaiter);
    arm(false, expectations);
}

void SignalWaiter::arm(bool anyAnswer, const QStringList &expectations)
{
    QMutexLocker locker(&mutex_);
    blocked_ = false;
    released_ = false;
    expecting_ = true;
    anyAnswer_ = anyAnswer;
    expectations_ = expectations;
}

bool SignalWaiter::requesterHasBlocked() const
{
    QMutexLocker locker(&mutex_);
    return blocked_;
}

void SignalWaiter::wakeWithoutAnswer()
{
    QMutexLocker locker(&mutex_);
    condition_.wakeAll();
}

void SignalWaiter::setServiceCheck(ServiceCheck check)
{
    ZSL_TRACE(SignalWaiter);
    QMutexLocker locker(&mutex_);
    serviceCheck_ = std::move(check);
}

void SignalWaiter::abandonRequest()
{
    // Too late for this request: no answer may end it, nor a later one, any more.
    expecting_ = false;
    expectations_.clear();
}

void SignalWaiter::waitForSignal(unsigned long milliseconds)
{
    ZSL_TRACE(SignalWaiter);
    QMutexLocker locker(&mutex_);
    if (released_) {
        ZSL_LOG_WARNING(QStringLiteral("SOAP answer before block, don't block anymore"));
        blocked_ = false;
        return;
    }
    blocked_ = true;
    const QDeadlineTimer deadline = milliseconds == Forever
                                        ? QDeadlineTimer(QDeadlineTimer::Forever)
                                        : QDeadlineTimer(qint64(milliseconds));
    const ServiceCheck check = serviceCheck_;
    QDeadlineTimer nextLook(check ? qint64(ServiceCheckIntervalMs) : qint64(0));
    int goneSeen = 0; // looks in a row that saw the service gone
    // A wake-up that finds no answer (spurious, or meant for nobody) waits on for the rest.
    while (!released_) {
        const bool lookFirst = check && nextLook < deadline;
        if (condition_.wait(&mutex_, lookFirst ? nextLook : deadline) || released_)
            continue;
        if (!lookFirst) {
            abandonRequest();
            throw TimeOutException();
        }
        bool gone = false;
        locker.unlock();
        try {
            gone = check();
        } catch (...) {
            gone = false; // a look that fails tells nothing
        }
        locker.relock();
        if (released_)
            break;
        if (!gone) {
            goneSeen = 0;
            nextLook = QDeadlineTimer(qint64(ServiceCheckIntervalMs));
            continue;
        }
        if (++goneSeen < 2) {
            ZSL_LOG_WARNING(QStringLiteral("The service waited for refuses connections, looking again"));
            nextLook = QDeadlineTimer(qint64(ServiceCheckConfirmMs));
            continue;
        }
        abandonRequest();
        ZSL_LOG_WARNING(QStringLiteral("The service layer stopped while a request waited for its answer"));
        throw ServiceLayerStoppedException();
    }
}

SignalWaiter::Response SignalWaiter::respond(const QString &answerFor, const std::function<void()> &take)
{
    ZSL_TRACE(SignalWaiter);
    bool early = false;
    const Response response = answer(false, answerFor, take, &early);
    if (early)
        ZSL_LOG_WARNING(QStringLiteral("Releasing but not yet blocked"));
    return response;
}

SignalWaiter::Response SignalWaiter::respondToAny(const std::function<void()> &take)
{
    ZSL_TRACE(SignalWaiter);
    bool early = false;
    const Response response = answer(true, QString(), take, &early);
    if (early)
        ZSL_LOG_WARNING(QStringLiteral("Releasing but not yet blocked"));
    return response;
}

void SignalWaiter::stop()
{
    ZSL_TRACE(SignalWaiter);
    bool early = false;
    const Response response = answer(false, QString(), {}, &early);
    if (response.outcome == NothingExpected)
        ZSL_LOG_WARNING(QStringLiteral("Release while no request is outstanding, ignored"));
    else if (response.outcome == NotExpected)
        ZSL_LOG_WARNING(QStringLiteral("Release that names no answer, ignored: the request waits for %1")
                            .arg(response.expected));
    else if (early)
        ZSL_LOG_WARNING(QStringLiteral("Releasing but not yet blocked"));
}

SignalWaiter::Response SignalWaiter::answer(bool forAny, const QString &answerFor,
                                            const std::function<void()> &take, bool *early)
{
    QMutexLocker locker(&mutex_);
    Response response;
    if (!expecting_)
        return response;
    if (!forAny && !anyAnswer_ && (answerFor.isNull() || !expectations_.contains(answerFor))) {
        response.outcome = NotExpected;
        response.expected = expectations_.join(QStringLiteral(" or "));
        return response;
    }
    if (take)
        take();
    expecting_ = false;
    expectations_.clear();
    released_ = true;
    // Nobody waits yet: the requester finds released_ set when it comes to wait.
    *early = !blocked_;
    if (blocked_)
        condition_.wakeAll();
    response.outcome = Accepted;
    return response;
}
