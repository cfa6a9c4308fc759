#pragma once
// The one object through which the handler and its host talk asynchronously. The handler reports
// progress, questions for the user, failures and the start of a download or installation by
// calling a "send" slot, which logs the record and emits the matching signal; the host answers a
// question and cancels a download through two of the same slots, whose signals the handler
// connects to its own receivers.
//
// The slots that the host calls (sendUserInteractionResult, sendCancelDownload,
// sendPhoneUpdateFailed) never throw: a failure below them (the handler sending the answer or the
// cancel on, or a receiver of the host's own) is logged and reported once through
// exceptionSignal. sendException never throws either: a failure of a receiver of exceptionSignal
// is only logged. The other slots are the library's own, called inside its operations and
// callbacks, which end whatever a host's directly connected receiver throws there.
//
// Every record type that crosses a signal is registered with Qt's meta-type system by the
// constructor, so a host may connect queued as well as direct.
#include "Containers/DlProgressReport.h"
#include "Containers/OmsiActionFailed.h"
#include "Containers/OmsiPhoneSelfTest.h"
#include "Containers/ProgressReport.h"
#include "Containers/UserInteraction.h"
#include "Exceptions/ZsuException.h"
#include "ZslExport.h"

#include <QObject>

class ZSL_EXPORT ZslCallback : public QObject
{
    Q_OBJECT

public:
    ZslCallback();
    explicit ZslCallback(QObject *parent);
    virtual ~ZslCallback();

signals:
    void userInteractionRequest(const OmsiUserInteraction &request) const;
    void userInteractionResult(const OmsiUserInteractionResult &result) const;
    void updateProgress(const ProgressReport &progressReport) const;
    void updateDlProgress(const DlProgressReport &DlprogressReport) const;
    void actionFailed(const OmsiActionFailed &omsiActionFailed) const;
    void selfTestReport(const OmsiPhoneSelfTest &selfTest) const;
    void exceptionSignal(const ZsuException &exception) const;
    void downloadStartedSignal() const;
    void installationStartedSignal() const;
    void cancelDownloadSignal() const;
    void phoneUpdateFailedSignal() const;

public slots:
    void sendUserInteractionRequest(const OmsiUserInteraction &request) const;
    /// The host's answer to a question; the handler sends it on at once, in the caller's thread.
    void sendUserInteractionResult(const OmsiUserInteractionResult &result) const;
    void sendUpdateProgress(const ProgressReport &progressReport) const;
    void sendUpdateDlProgress(const DlProgressReport &dlProgressReport) const;
    void sendActionFailed(const OmsiActionFailed &actionFailed) const;
    void sendSelfTestReport(const OmsiPhoneSelfTest &selfTest) const;
    /// Logs nothing: whoever caught the exception has logged it.
    void sendException(const ZsuException &exception) const;
    void sendDownloadStarted() const;
    void sendInstallationStarted() const;
    /// The host's cancel of a running download; the handler acts on it in the caller's thread.
    void sendCancelDownload() const;
    /// Only the host calls this; nothing in the handler does.
    void sendPhoneUpdateFailed() const;

private:
    static void registerMetaTypes();
};
