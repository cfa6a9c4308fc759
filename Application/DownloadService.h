#pragma once
// The service layer's download manager as blocking operations: the user's group, whether a newer
// service layer is available, downloading and installing its package, downloading firmware (a
// variant package) and cancelling a running download.
//
// Each step sends one request through the proxy and sleeps in the waiter until the event that
// answers it arrives (its own result, or a failure of the same session), or the step's time
// passes (TimeOutException). An event of another kind, or of another session once the session
// is known, ends nothing and is logged; only the logout's result is taken by its kind alone,
// whatever session it names. The compound operations log in, run their step and log
// out again on every exit. Every operation adds its own code and text to a failure that passes
// through it.
//
// The request operations are called from one thread at a time; cancelDownload() may come from
// any other thread while one of them runs.
#include "AbstractService.h"
#include "Containers/DlCheckVersion.h"
#include "Containers/DlZslUserGroup.h"
#include "DownloadManagerProxy.h"
#include "Exceptions/FailureException.h"
#include "ZslCallback.h"
#include "ZslPointer.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DownloadService : public AbstractService
{
    Q_OBJECT

public:
    /// Product id that the handler logs in and checks versions with.
    static constexpr int ProductId = 2100;
    /// Wait for the user groups, login, logout, version check and install results.
    static constexpr unsigned long ResultWaitMs = 120000;
    /// Wait for the results of a download and of a variant-package download.
    static constexpr unsigned long DownloadWaitMs = 7200000;

    /// `url`: the download manager's endpoint; `port`: the port leased for its events server.
    /// BadParamException, with (209, "Bad params in Download service creation") on top, for an
    /// invalid URL or a port outside 1 to 65535. An events server that cannot bind does not fail
    /// the construction (its requests then get no answer).
    DownloadService(const QString &url, int port, ZslCallback *callback);
    ~DownloadService() override;

    void initialize() override;

    /// The user's group; a group received earlier stays in `group` if the request fails.
    void getUserGroups(DlZslUserGroup &group);
    /// Logs in, checks `version` (the service layer's own), logs out; every field of `result`
    /// but its session id is filled from the check.
    void isNewerVersionAvailable(const QString &version, DlCheckVersion &result);
    /// Logs in, downloads the package that the (cached) version check names, logs out. False
    /// when the download was cancelled.
    bool downloadPackage(const QString &version);
    /// Logs in, installs the package, logs out.
    void installPackage(long installPacketId);
    /// Logs in, downloads the variant package of `productCode`, logs out; false at once, without
    /// logging in, when a cancel is pending, and false when the download was cancelled.
    bool downloadFirmware(const QString &productCode);
    /// Marks the cancel and cancels a running download. A cancel while nothing downloads is
    /// kept for the next download operation, which takes it up; every download operation
    /// forgets it when it ends, however it ends.
    void cancelDownload();
    /// Forgets a cancel that is pending: one that came after the download it was meant for had
    /// ended, which must not fail the next one.
    void forgetCancel();

private slots:
    void userGroupsReceived(const DlZslUserGroup &zslUserGroup);
    void loginResult(const QString &sessionId);
    void logoutResult(const QString &sessionId);
    void checkVersionResult(const DlCheckVersion &version);
    void downloadResult(const QString &sessionId, long installPacketId);
    void installResult(const QString &sessionId, long installPacketId);
    void downloadVariantPackageResult(const QString &sessionId);
    void actionFailed(const QString &sessionId, long code, const QString &description);

private:
    void login();
    /// Never throws: a failure is logged.
    void logout();
    void checkVersion(const QString &version);
    bool download(const QString &version);
    void install(long installPacketId);
    bool downloadVariantPackage(const QString &productCode);

    /// login(), then `step`, then logout() on every exit.
    template <class Step>
    auto inSession(Step &&step) -> decltype(step());
    /// One request: arms the waiter for `expected`, sends, waits up to `waitMs`, throws the
    /// failure that ended the wait.
    void request(const QStringList &expected, unsigned long waitMs, const std::function<void()> &send);
    /// One download request (under the cancel rules); true when its result came, false when it
    /// was cancelled.
    bool runDownload(const QString &resultEvent, const std::function<void()> &send);
    /// Leaves the waiter armed for nothing, after a request that could not be sent: no late
    /// event may then store anything for it.
    void disarm();
    /// NotInitializedException unless initialize() has run.
    void requireInitialized() const;
    /// Offers an event to the outstanding request, as each of `answersFor` in turn (an event
    /// kind, or a kind and its session, see inSessionAnswer) until one is taken; `store` keeps
    /// the answer. Logs an event that no request takes.
    bool answer(const QStringList &answersFor, const std::function<void()> &store = {});
    /// The answer a request of session `sessionId` waits for: `event` of that session.
    static QString inSessionAnswer(const QString &event, const QString &sessionId);

    ZslPointer<DownloadManagerProxy> downloadManagerProxy_;
    std::unique_ptr<DlZslUserGroup> userGroup_;
    std::unique_ptr<DlCheckVersion> versionCheck_;
    QString sessionId_;
    bool failed_ = false;
    FailureException lastFailure_;
    bool cancelled_ = false;
    bool downloading_ = false;
    QString downloadSessionId_; // the session of the running download, for a cancel
    ZslPointer<ZslCallback> callback_;
    QMutex cancelMutex_; // guards cancelled_, downloading_, downloadSessionId_ and the sending of
                         // Download, DownloadVariantPackage and CancelDownload
};
