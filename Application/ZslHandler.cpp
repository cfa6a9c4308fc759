#include "ZslHandler.h"

#include "CaughtFailure.h"
#include "Containers/DlCheckVersion.h"
#include "DebugTraceScope.h"
#include "DownloadService.h"
#include "LibraryStatics.h"
#include "OmsiService.h"
#include "PhoneInfo.h"
#include "RootService.h"
#include "ZslCallback.h"

#include <QMutexLocker>


namespace {

ZslHandler *s_instance = nullptr;

// A member operation: `body` under the handler's lock, its result the operation's; a failure is
// logged there, sent to the host once the lock is free again, and gives false.
template <class Body>
bool operate(QMutex &mutex, const DebugTraceScope &trace, Body &&body)
{
    bool result = false;
    CaughtFailure::report(CaughtFailure::runLocked(mutex, trace, [&] { result = body(); }));
    return result;
}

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
    delete handler; // which ends whatever fails while the service layer is released
}

ZslCallback *ZslHandler::getCallback()
{
    ZSL_TRACE_STATIC(ZslHandler);
    return &s_callback;
}

void ZslHandler::setLanguage(const QString &language)
{
    ZSL_TRACE_STATIC(ZslHandler);
    try {
        s_language = language;
    } catch (...) {
        CaughtFailure::report(ZSL_LOG_CAUGHT()); // no memory for a copy: nothing may reach the host
    }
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

bool ZslHandler::getPhoneInfo(PhoneInfo &info)
{
    ZSL_TRACE(ZslHandler);
    return operate(mutex_, zslTrace_, [&] {
        rootService_->omsiService()->getPhoneInfo(info, QString()); // the first listed connection
        return true;
    });
}

bool ZslHandler::updatePhone(const QString &imei)
{
    ZSL_TRACE(ZslHandler);
    return operate(mutex_, zslTrace_, [&] {
        rootService_->omsiService()->updatePhone(imei);
        return true;
    });
}

bool ZslHandler::checkVersion(DlCheckVersion &version)
{
    ZSL_TRACE(ZslHandler);
    return operate(mutex_, zslTrace_, [&] {
        DownloadService *service = rootService_->downloadService();
        service->isNewerVersionAvailable(rootService_->getZslVersion(), version);
        return true;
    });
}

bool ZslHandler::downloadZsl()
{
    ZSL_TRACE(ZslHandler);
    return operate(mutex_, zslTrace_, [&] {
        const RootService::DownloadOperation download(*rootService_);
        DownloadService *service = rootService_->downloadService();
        return service->downloadPackage(rootService_->getZslVersion());
    });
}

bool ZslHandler::installZsl(long installPacketId)
{
    ZSL_TRACE(ZslHandler);
    return operate(mutex_, zslTrace_, [&] {
        rootService_->downloadService()->installPackage(installPacketId);
        return true;
    });
}

bool ZslHandler::downloadFirmware(const QString &productCode)
{
    ZSL_TRACE(ZslHandler);
    return operate(mutex_, zslTrace_, [&] {
        const RootService::DownloadOperation download(*rootService_);
        const bool downloaded = rootService_->downloadService()->downloadFirmware(productCode);
        // After a download that returned, true or false; one that failed leaves the service.
        rootService_->releaseDownloadService();
        return downloaded;
    });
}

bool ZslHandler::getNetworkAddresses(QString &zolUrl, QString &dorvaUrl)
{
    ZSL_TRACE(ZslHandler);
    return operate(mutex_, zslTrace_, [&] { return rootService_->getNetworkAddresses(zolUrl, dorvaUrl); });
}

void ZslHandler::getUdpSupportInfo(QMap<QString, bool> &imeis)
{
    ZSL_TRACE(ZslHandler);
    operate(mutex_, zslTrace_, [&] {
        rootService_->omsiService()->getUdpInfo(imeis);
        return true;
    });
}
