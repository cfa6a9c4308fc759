#include "AbstractService.h"

#include "DebugTraceScope.h"
#include "ServiceWaits.h"

AbstractService::AbstractService(QObject *parent)
    : QObject(parent)
    , signalWaiter_(nullptr)
{
    ZSL_TRACE(AbstractService);
    connect(this, &AbstractService::releaseLock, &signalWaiter_, &SignalWaiter::stop,
            Qt::DirectConnection);
}

AbstractService::~AbstractService()
{
    ZSL_TRACE(AbstractService);
}

bool AbstractService::hasFlag(Flags flag) const
{
    ZSL_TRACE(AbstractService);
    const int bits = int(flag);
    return (flags_.load() & bits) == bits;
}

void AbstractService::setFlag(Flags flag)
{
    ZSL_TRACE(AbstractService);
    flags_.fetch_or(int(flag));
}

void AbstractService::unsetFlag(Flags flag)
{
    ZSL_TRACE(AbstractService);
    flags_.fetch_and(~int(flag));
}

void AbstractService::initializeSignalWaiter()
{
    ZSL_TRACE(AbstractService);
    signalWaiter_.initialize();
}

void AbstractService::initializeSignalWaiter(const QString &expectation)
{
    ZSL_TRACE(AbstractService);
    signalWaiter_.initialize(expectation);
}

void AbstractService::initializeSignalWaiter(const QStringList &expectations)
{
    ZSL_TRACE(AbstractService);
    signalWaiter_.initialize(expectations);
}

void AbstractService::waitUntilResponse(unsigned long milliseconds)
{
    ZSL_TRACE(AbstractService);
    signalWaiter_.waitForSignal(ServiceWaits::effective(milliseconds));
}

SignalWaiter::Response AbstractService::respond(const QString &answerFor,
                                                const std::function<void()> &take)
{
    ZSL_TRACE(AbstractService);
    return signalWaiter_.respond(answerFor, take);
}

SignalWaiter::Response AbstractService::respondToAny(const std::function<void()> &take)
{
    ZSL_TRACE(AbstractService);
    return signalWaiter_.respondToAny(take);
}
