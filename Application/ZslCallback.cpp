#include "ZslCallback.h"

#include "CaughtFailure.h"
#include "DebugTraceScope.h"

#include <QMetaType>

#include <functional>

namespace {

// The work of a slot that the host calls: it does so from its own code, often from inside a
// callback in the library's own thread, so nothing thrown below (the handler sending the answer
// or the cancel on, or a receiver of the host's own) leaves the slot. A failure is logged and
// sent to the host once through the exception signal. No lock of the library is held here.
void deliver(const ZslCallback &callback, const DebugTraceScope &zslTrace_, const std::function<void()> &work)
{
    std::exception_ptr failure;
    try {
        work();
    } catch (...) {
        failure = ZSL_LOG_CAUGHT();
    }
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const ZsuException &e) {
        callback.sendException(e);
    } catch (...) {
        // ZSL_LOG_CAUGHT() gives only ZsuExceptions.
    }
}

} // namespace

ZslCallback::ZslCallback()
    : ZslCallback(nullptr)
{
}

ZslCallback::ZslCallback(QObject *parent)
    : QObject(parent)
{
    ZSL_TRACE(ZslCallback);
    registerMetaTypes();
}

ZslCallback::~ZslCallback()
{
    ZSL_TRACE(ZslCallback);
}

void ZslCallback::registerMetaTypes()
{
    // Under their own names as well, so that a host connecting by signature (SIGNAL/SLOT) and
    // queued finds them.
    qRegisterMetaType<OmsiUserInteraction>("OmsiUserInteraction");
    qRegisterMetaType<OmsiUserInteractionResult>("OmsiUserInteractionResult");
    qRegisterMetaType<ProgressReport>("ProgressReport");
    qRegisterMetaType<DlProgressReport>("DlProgressReport");
    qRegisterMetaType<OmsiActionFailed>("OmsiActionFailed");
    qRegisterMetaType<OmsiPhoneSelfTest>("OmsiPhoneSelfTest");
    qRegisterMetaType<ZsuException>("ZsuException");
}

void ZslCallback::sendUserInteractionRequest(const OmsiUserInteraction &request) const
{
    ZSL_TRACE(ZslCallback);
    request.print();
    emit userInteractionRequest(request);
}

void ZslCallback::sendUserInteractionResult(const OmsiUserInteractionResult &result) const
{
    ZSL_TRACE(ZslCallback);
    deliver(*this, zslTrace_, [&] {
        result.print();
        emit userInteractionResult(result);
    });
}

void ZslCallback::sendUpdateProgress(const ProgressReport &progressReport) const
{
    ZSL_TRACE(ZslCallback);
    progressReport.print();
    emit updateProgress(progressReport);
}

void ZslCallback::sendUpdateDlProgress(const DlProgressReport &dlProgressReport) const
{
    ZSL_TRACE(ZslCallback);
    dlProgressReport.print();
    emit updateDlProgress(dlProgressReport);
}

void ZslCallback::sendActionFailed(const OmsiActionFailed &actionFailed) const
{
    ZSL_TRACE(ZslCallback);
    actionFailed.print();
    emit this->actionFailed(actionFailed);
}

void ZslCallback::sendSelfTestReport(const OmsiPhoneSelfTest &selfTest) const
{
    ZSL_TRACE(ZslCallback);
    selfTest.print();
    emit selfTestReport(selfTest);
}

void ZslCallback::sendException(const ZsuException &exception) const
{
    ZSL_TRACE(ZslCallback);
    try {
        emit exceptionSignal(exception);
    } catch (...) {
        ZSL_LOG_CAUGHT(); // only logged: reporting it would call the same receivers again
    }
}

void ZslCallback::sendDownloadStarted() const
{
    ZSL_TRACE(ZslCallback);
    emit downloadStartedSignal();
}

void ZslCallback::sendInstallationStarted() const
{
    ZSL_TRACE(ZslCallback);
    emit installationStartedSignal();
}

void ZslCallback::sendCancelDownload() const
{
    ZSL_TRACE(ZslCallback);
    deliver(*this, zslTrace_, [&] {
        emit cancelDownloadSignal();
    });
}

void ZslCallback::sendPhoneUpdateFailed() const
{
    ZSL_TRACE(ZslCallback);
    deliver(*this, zslTrace_, [&] {
        emit phoneUpdateFailedSignal();
    });
}
