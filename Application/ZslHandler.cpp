#include "ZslHandler.h"

#include "CaughtFailure.h"
#include "DebugTraceScope.h"
#include "LibraryStatics.h"
#include "RootService.h"
#include "ZslCallback.h"

#include <QMutexLocker>


namespace {

ZslHandler *s_instance = nullptr;

} // namespace

ZslHandler::ZslHandler()
{
    ZSL_TRACE(ZslHandler);
    // Qt 6 reads 8-bit strings as UTF-8, and the callback object has registered every type that
    // crosses its signals: nothing is left to set up here.
}

ZslHandler::~ZslHandler()
{
    ZSL_TRACE(ZslHandler);
    QMutexLocker locker(&mutex_);
    try {
        delete rootService_;
    } catch (...) {
        ZSL_LOG_CAUGHT(); // only logged: the host has let the handler go
    }
    rootService_ = nullptr;
}

ZslHandler *ZslHandler::requestInstance()
{
    ZSL_TRACE_STATIC(ZslHandler);
    if (s_instance)
        return s_instance;
    ZslHandler *handler = nullptr;
    std::exception_ptr failure;
    try {
        handler = new ZslHandler;
        failure = handler->connect();
    } catch (...) {
        failure = ZSL_LOG_CAUGHT();
    }
    if (failure) {
        // Gone before the host hears of the failure, so that nothing can reach it any more.
        delete handler;
        CaughtFailure::report(failure);
        return nullptr;
    }
    s_instance = handler;
    return s_instance;
}

void ZslHandler::releaseInstance()
{
    ZSL_TRACE_STATIC(ZslHandler);
    ZslHandler *handler = s_instance;
    s_instance = nullptr;
    delete handler;
}

ZslCallback *ZslHandler::getCallback()
{
    ZSL_TRACE_STATIC(ZslHandler);
    return &s_callback;
}

void ZslHandler::setLanguage(const QString &language)
{
    ZSL_TRACE_STATIC(ZslHandler);
    s_language = language;
}

std::exception_ptr ZslHandler::connect()
{
    ZSL_TRACE(ZslHandler);
    return CaughtFailure::runLocked(mutex_, zslTrace_, [this] {
        if (!rootService_) {
            rootService_ = new RootService(s_language, &s_callback, nullptr);
            rootService_->initialize();
        }
    });
}
