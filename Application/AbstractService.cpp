#include "AbstractService.h"

#include "DebugTraceScope.h"
#include "ServiceLayerWatch.h"
#include "ServiceWaits.h"

#include <memory>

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

void AbstractService::watchServiceLayerAt(const QString &url)
{
    ZSL_TRACE(AbstractService);
    const auto watch = std::make_shared<const ServiceLayerWatch>(url);
    if (!watch->canWatch()) {
        ZSL_LOG_WARNING(QStringLiteral("The service's endpoint cannot be watched: its waits end only by answer or time-out"));
        signalWaiter_.setServiceCheck({});
        return;
    }
    signalWaiter_.setServiceCheck([watch] { return watch->look() == ServiceLayerWatch::Gone; });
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
