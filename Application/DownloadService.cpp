#include "DownloadService.h"

#include "DebugTraceScope.h"
#include "Exceptions/BadParamException.h"
#include "Exceptions/NotInitializedException.h"
#include "FailureCodes.h"
#include "GuardedOperation.h"
#include "Exceptions/UnknownException.h"
#include "RedactedUrl.h"
#include "RuntimeTypeName.h"

#include <QMutexLocker>
#include <QUrl>

#include <exception>
#include <typeinfo>

namespace {

// The events that answer the requests; a request of a session waits for its event of that
// session (DownloadService::inSessionAnswer), except the logout, which takes its result by kind.
const QString UserGroupsEvent = QStringLiteral("GetUserGroupsResult");
const QString LoginEvent = QStringLiteral("LoginResult");
const QString LogoutEvent = QStringLiteral("LogoutResult");
const QString CheckVersionEvent = QStringLiteral("CheckVersionResult");
const QString DownloadEvent = QStringLiteral("DownloadResult");
const QString InstallEvent = QStringLiteral("InstallResult");
const QString VariantDownloadEvent = QStringLiteral("DownloadVariantPackageResult");
// Waited for in two forms: bare by the user group and login requests, which have no session yet,
// and tied to a session by the others.
const QString FailureEvent = QStringLiteral("ActionFailed");

} // namespace

// The guard is built before login(), so logout() also runs after a login that failed; its own flag
// test then decides whether a request goes out. The step's return value is complete before the
// guard is destroyed, so a logout that overwrites failed_ or lastFailure_ cannot change the
// result.
template <class Step>
auto DownloadService::inSession(Step &&step) -> decltype(step())
{
    // logout() never throws, so it may run while a failure is on its way out.
    struct LogoutAtExit
    {
        DownloadService *service;
        ~LogoutAtExit() { service->logout(); }
    } logoutAtExit{this};
    login();
    return step();
}

DownloadService::DownloadService(const QString &url, int port, ZslCallback *callback)
    : AbstractService(nullptr)
    , lastFailure_(0, QString())
    , callback_(callback)
{
    ZSL_TRACE(DownloadService);
    GuardedOperation::run(zslTrace_, FailureCodes::DownloadServiceCreation, tr("Bad params in Download service creation"), [&] {
        if (!QUrl(url).isValid())
            throw BadParamException(tr("Invalid URL: %1").arg(RedactedUrl::ofInvalid(url)));
        if (port < 1 || port > 65535)
            throw BadParamException(tr("Invalid listening port: %1").arg(port));
        // The download manager's endpoint tells, during a long wait, whether the service layer
        // is still there.
        watchServiceLayerAt(url);
        downloadManagerProxy_ = new DownloadManagerProxy(url, callback);
        downloadManagerProxy_.setOwner(true);
        downloadManagerProxy_->startServer(port);
        DownloadManagerProxy *proxy = downloadManagerProxy_;
        connect(proxy, &DownloadManagerProxy::actionFailedSignal, this, &DownloadService::actionFailed,
                Qt::DirectConnection);
        connect(proxy, &DownloadManagerProxy::userGroupsReceivedSignal, this, &DownloadService::userGroupsReceived,
                Qt::DirectConnection);
        connect(proxy, &DownloadManagerProxy::loginResultSignal, this, &DownloadService::loginResult,
                Qt::DirectConnection);
        connect(proxy, &DownloadManagerProxy::logoutResultSignal, this, &DownloadService::logoutResult,
                Qt::DirectConnection);
        connect(proxy, &DownloadManagerProxy::checkVersionResultSignal, this, &DownloadService::checkVersionResult,
                Qt::DirectConnection);
        connect(proxy, &DownloadManagerProxy::downloadResultSignal, this, &DownloadService::downloadResult,
                Qt::DirectConnection);
        connect(proxy, &DownloadManagerProxy::installResultSignal, this, &DownloadService::installResult,
                Qt::DirectConnection);
        connect(proxy, &DownloadManagerProxy::downloadVariantPackageResultSignal, this,
                &DownloadService::downloadVariantPackageResult, Qt::DirectConnection);
        setFlag(Constructed);
    });
}

DownloadService::~DownloadService()
{
    ZSL_TRACE(DownloadService);
    // The proxy first: once its events server has stopped, no slot runs on a half-destroyed
    // service.
    delete static_cast<DownloadManagerProxy *>(downloadManagerProxy_);
}

void DownloadService::initialize()
{
    ZSL_TRACE(DownloadService);
    failed_ = false;
    setFlag(Initialized);
}

// ---- Operations ----

void DownloadService::getUserGroups(DlZslUserGroup &group)
{
    ZSL_TRACE(DownloadService);
    GuardedOperation::run(zslTrace_, FailureCodes::GetUserGroups, tr("Getting user groups failed"), [&] {
        // Handed out before the initialization check and the request, so the caller has the cached
        // group even when either of them throws. The copy after the request replaces it with the
        // fresh one.
        if (userGroup_)
            group = *userGroup_;
        requireInitialized();
        // Sent even when a group is cached: this call refreshes the cache, while login() is
        // content with what is there.
        request({UserGroupsEvent, FailureEvent}, ResultWaitMs, [&] { downloadManagerProxy_->getUserGroups(); });
        if (userGroup_)
            group = *userGroup_;
    });
}

void DownloadService::isNewerVersionAvailable(const QString &version, DlCheckVersion &result)
{
    ZSL_TRACE(DownloadService);
    GuardedOperation::run(zslTrace_, FailureCodes::CheckVersion, tr("Checking version failed"), [&] {
        // Asks anew each time and so replaces the cached check, which also settles the package
        // that a later downloadPackage() fetches.
        inSession([&] { checkVersion(version); });
        if (versionCheck_) {
            // The session id stays the caller's.
            result.newerVersionAvailable_ = versionCheck_->newerVersionAvailable_;
            result.installPacketId_ = versionCheck_->installPacketId_;
            result.installPacketVersion_ = versionCheck_->installPacketVersion_;
            result.installPacketDescription_ = versionCheck_->installPacketDescription_;
            result.installPacketSize_ = versionCheck_->installPacketSize_;
        }
    });
}

namespace {

// Forgets a cancel when the download operation it was meant for ends, however it ends, so that
// it never cancels a later, unrelated download.
class ForgetCancel
{
public:
    ForgetCancel(QMutex &mutex, bool &cancelled)
        : mutex_(mutex)
        , cancelled_(cancelled)
    {}
    ~ForgetCancel()
    {
        // cancelDownload() writes the flag from another thread, hence the lock. The mutex must not
        // be held by this thread when the guard goes out of scope, as a QMutex is not recursive by
        // default.
        QMutexLocker locker(&mutex_);
        cancelled_ = false;
    }
    // A copy would clear the flag at the end of its own life, possibly while the download still
    // runs.
    ForgetCancel(const ForgetCancel &) = delete;
    ForgetCancel &operator=(const ForgetCancel &) = delete;

private:
    QMutex &mutex_;
    bool &cancelled_;
};

} // namespace

// Meant for the time between downloads. Called while a cancelled download is still ending, it
// would make runDownload() see no cancel and throw the resulting failure instead of returning
// false.
void DownloadService::forgetCancel()
{
    ZSL_TRACE(DownloadService);
    QMutexLocker locker(&cancelMutex_);
    cancelled_ = false;
}

bool DownloadService::downloadPackage(const QString &version)
{
    ZSL_TRACE(DownloadService);
    return GuardedOperation::run(zslTrace_, FailureCodes::DownloadPackage, tr("Download and install packet failed"), [&] {
        // Declared outside the session, so it is destroyed after the logout: a cancel that arrives
        // while logging out is forgotten too. A cancel already pending here does not prevent the
        // login; it is noticed in runDownload(), which then returns false.
        const ForgetCancel forget(cancelMutex_, cancelled_);
        return inSession([&] { return download(version); });
    });
}

void DownloadService::installPackage(long installPacketId)
{
    ZSL_TRACE(DownloadService);
    GuardedOperation::run(zslTrace_, FailureCodes::InstallPackage, tr("Download and install packet failed"),
            [&] { inSession([&] { install(installPacketId); }); });
}

bool DownloadService::downloadFirmware(const QString &productCode)
{
    ZSL_TRACE(DownloadService);
    return GuardedOperation::run(zslTrace_, FailureCodes::Download, tr("Downloading firmware failed"), [&] {
        const ForgetCancel forget(cancelMutex_, cancelled_);
        {
            // The inner scope frees the mutex before the session starts. runDownload() locks it
            // again in this same thread, and would deadlock if it were still held; on the early
            // return it is also free before the ForgetCancel guard locks it.
            QMutexLocker locker(&cancelMutex_);
            if (cancelled_) {
                ZSL_LOG_INFO(QStringLiteral("Firmware download cancelled before it began"));
                return false;
            }
        }
        return inSession([&] { return downloadVariantPackage(productCode); });
    });
}

void DownloadService::cancelDownload()
{
    ZSL_TRACE(DownloadService);
    // A failure of the cancel request goes to whoever cancelled, with its code and text added
    // here and nowhere else.
    GuardedOperation::run(zslTrace_, FailureCodes::CancelDownload, tr("download manager downloadVariantPackage failed"), [&] {
        // Held through the sending, so the download cannot be marked as ended between the test of
        // downloading_ and the request. If the request throws, cancelled_ stays set, and a failure
        // that then ends the download still counts as a cancel.
        QMutexLocker locker(&cancelMutex_);
        cancelled_ = true;
        if (downloading_)
            downloadManagerProxy_->cancelDownload(downloadSessionId_);
        else
            ZSL_LOG_INFO(QStringLiteral("Nothing is downloading: the cancel is kept for the next download"));
    });
}

// ---- Steps ----

void DownloadService::login()
{
    ZSL_TRACE(DownloadService);
    GuardedOperation::run(zslTrace_, FailureCodes::Login, tr("download manager login failed"), [&] {
        requireInitialized();
        // The scratch object only satisfies the signature: the group is read from userGroup_,
        // which the slot fills. A group cached by an earlier call saves this round trip.
        if (!userGroup_) {
            DlZslUserGroup scratch;
            getUserGroups(scratch);
        }
        if (!userGroup_)
            throw UnknownException(tr("No user group received from the download manager"));
        // A copy of its own, since the slot replaces the cached object from the server thread.
        const DlZslUserGroup group = *userGroup_;
        // Both names are bare because the session id is known only once the login result brings
        // it.
        request({LoginEvent, FailureEvent}, ResultWaitMs,
                [&] { downloadManagerProxy_->login(ProductId, group.zolUrl_, group.dorvaUrl_); });
    });
}

// Runs from a destructor, where an escaping exception would end the program, so everything is
// caught here. After a failed logout, LoggedIn and sessionId_ keep their values, since only
// logoutResult() clears them; the next login result overwrites the id.
void DownloadService::logout()
{
    ZSL_TRACE(DownloadService);
    try {
        if (!hasFlag(Flags(LoggedIn) | Initialized))
            return;
        // Copied because logoutResult() clears sessionId_ in the server thread.
        const QString session = sessionId_;
        // The logout's result is taken by its kind: the session it carries is not read.
        request({LogoutEvent, inSessionAnswer(FailureEvent, session)}, ResultWaitMs,
                [&] { downloadManagerProxy_->logout(session); });
    } catch (const ZsuException &e) {
        ZSL_LOG_WARNING(QStringLiteral("### Exception caught! ###\n%1").arg(e.fullMessage()));
    } catch (...) {
        ZSL_LOG_WARNING(QStringLiteral("### Unknown Exception caught! ###"));
    }
}

void DownloadService::checkVersion(const QString &version)
{
    ZSL_TRACE(DownloadService);
    GuardedOperation::run(zslTrace_, FailureCodes::CheckVersion, tr("download manager check version failed"), [&] {
        requireInitialized();
        // One copy serves both the awaited names and the request, so the answer is matched against
        // the session that was really sent.
        const QString session = sessionId_;
        request({inSessionAnswer(CheckVersionEvent, session), inSessionAnswer(FailureEvent, session)}, ResultWaitMs,
                [&] { downloadManagerProxy_->checkVersion(session, ProductId, version); });
    });
}

void DownloadService::install(long installPacketId)
{
    ZSL_TRACE(DownloadService);
    GuardedOperation::run(zslTrace_, FailureCodes::Install, tr("download manager install failed"), [&] {
        requireInitialized();
        const QString session = sessionId_;
        request({inSessionAnswer(InstallEvent, session), inSessionAnswer(FailureEvent, session)}, ResultWaitMs,
                [&] { downloadManagerProxy_->install(session, installPacketId); });
    });
}

bool DownloadService::download(const QString &version)
{
    ZSL_TRACE(DownloadService);
    return GuardedOperation::run(zslTrace_, FailureCodes::Download, tr("download manager download failed"), [&] {
        requireInitialized();
        // The package is the one the cached check names, whatever `version` is now.
        if (!versionCheck_)
            checkVersion(version);
        // Reached when the request ended without a failure and yet stored no check; without this
        // test the next line would dereference null.
        if (!versionCheck_)
            throw UnknownException(tr("No version check received from the download manager"));
        const long packet = versionCheck_->installPacketId_;
        // The host hears of the start before runDownload() looks for a pending cancel, so a start
        // may be announced for a download that is never sent.
        callback_->sendDownloadStarted();
        return runDownload(DownloadEvent, [&] { downloadManagerProxy_->downloadPackage(sessionId_, packet); });
    });
}

bool DownloadService::downloadVariantPackage(const QString &productCode)
{
    ZSL_TRACE(DownloadService);
    return GuardedOperation::run(zslTrace_, FailureCodes::DownloadVariantPackage, tr("download manager downloadVariantPackage failed"), [&] {
        requireInitialized();
        // login() normally leaves a group behind; the test protects the dereference below.
        if (!userGroup_)
            throw UnknownException(tr("No user group received from the download manager"));
        const QString dorvaUrl = userGroup_->dorvaUrl_;
        // A folder that cannot be made refuses the download before the host hears of its start.
        DownloadManagerProxy::variantPackageFolder(dorvaUrl);
        callback_->sendDownloadStarted();
        return runDownload(VariantDownloadEvent, [&] {
            downloadManagerProxy_->downloadVariantPackage(sessionId_, productCode, dorvaUrl);
        });
    });
}

void DownloadService::request(const QStringList &expected, unsigned long waitMs, const std::function<void()> &send)
{
    ZSL_TRACE(DownloadService);
    // Cleared before the waiter is armed: cleared later, it could wipe out a failure that had just
    // arrived, and not cleared at all, an old failure would be thrown for this request.
    failed_ = false;
    // Armed before sending, because the answer can arrive in the server thread before send()
    // returns and would otherwise be ignored as unexpected.
    initializeSignalWaiter(expected);
    try {
        send();
    } catch (...) {
        disarm();
        throw;
    }
    waitUntilResponse(waitMs);
    // Throws a copy, so a later failure stored in lastFailure_ leaves the exception in flight as
    // it is.
    if (failed_)
        throw lastFailure_;
}

bool DownloadService::runDownload(const QString &resultEvent, const std::function<void()> &send)
{
    ZSL_TRACE(DownloadService);
    failed_ = false;
    {
        // Held while the request goes out, so that a cancel coming meanwhile finds it running
        // and the two requests never share the client at once.
        QMutexLocker locker(&cancelMutex_);
        // Tested under the same lock as the sending, which leaves no gap: a cancel comes either
        // before this test and stops the request, or after the lock is released and finds
        // downloading_ set.
        if (cancelled_) {
            ZSL_LOG_INFO(QStringLiteral("Download cancelled before it was sent"));
            return false;
        }
        const QString session = sessionId_;
        initializeSignalWaiter(QStringList{inSessionAnswer(resultEvent, session), inSessionAnswer(FailureEvent, session)});
        try {
            send();
        } catch (...) {
            disarm();
            throw;
        }
        // Set only after a successful send; when send() throws, a later cancel therefore finds
        // nothing running and sends no request.
        downloading_ = true;
        downloadSessionId_ = session;
    }
    // Ends the download and reads the cancel under one lock. A cancel that gets the mutex first
    // belongs to this download; one that comes later finds nothing running.
    const auto endDownload = [this] {
        QMutexLocker locker(&cancelMutex_);
        downloading_ = false;
        return cancelled_;
    };
    try {
        // The mutex is free during this wait of up to 7200000 ms, two hours, so that
        // cancelDownload() can get in.
        waitUntilResponse(DownloadWaitMs);
    } catch (...) {
        // After a timeout too the download must be marked as ended, or a later cancel would be
        // sent for it.
        endDownload();
        throw;
    }
    const bool cancelled = endDownload();
    // Success is tested first: a download that completed despite a cancel still returns true.
    if (!failed_)
        return true;
    // A cancelled download ends with the download manager's failure: that is no failure here.
    if (cancelled)
        return false;
    throw lastFailure_;
}

void DownloadService::disarm()
{
    ZSL_TRACE(DownloadService);
    initializeSignalWaiter(QStringList());
}

void DownloadService::requireInitialized() const
{
    ZSL_TRACE(DownloadService);
    if (!hasFlag(Initialized))
        throw NotInitializedException(tr("Download service is not yet initialized, can not get connections"));
}

QString DownloadService::inSessionAnswer(const QString &event, const QString &sessionId)
{
    // For event InstallResult and session 42 this gives: InstallResult of session "42". The
    // requests and the slots both build their names here, so the two sides agree to the letter.
    return QStringLiteral("%1 of session \"%2\"").arg(event, sessionId);
}

bool DownloadService::answer(const QStringList &answersFor, const std::function<void()> &store)
{
    ZSL_TRACE(DownloadService);
    SignalWaiter::Response response;
    for (const QString &answerFor : answersFor) {
        // Stops at the first name that gets any outcome but NotExpected, so one event is not
        // offered again once it has been dealt with.
        response = respond(answerFor, store);
        if (response.outcome != SignalWaiter::NotExpected)
            break;
    }
    if (response.outcome == SignalWaiter::Accepted)
        return true;
    // The log names the first entry, so callers must pass at least one. The else branch also
    // covers outcomes other than NotExpected.
    if (response.outcome == SignalWaiter::NotExpected && !response.expected.isEmpty())
        ZSL_LOG_WARNING(QStringLiteral("%1 ignored: the outstanding request waits for %2")
                            .arg(answersFor.first(), response.expected));
    else
        ZSL_LOG_WARNING(QStringLiteral("%1 ignored: no request is outstanding").arg(answersFor.first()));
    return false;
}

// ---- Events (in the proxy's server thread) ----

void DownloadService::userGroupsReceived(const DlZslUserGroup &zslUserGroup)
{
    ZSL_TRACE(DownloadService);
    // Asked for outside any session.
    answer({UserGroupsEvent}, [&] { userGroup_ = std::make_unique<DlZslUserGroup>(zslUserGroup); });
}

void DownloadService::loginResult(const QString &sessionId)
{
    ZSL_TRACE(DownloadService);
    // The session is the one this result opens.
    answer({LoginEvent}, [&] {
        // Flag and id are set together in the store step, so a login result that no request waits
        // for leaves the current session untouched.
        setFlag(LoggedIn);
        sessionId_ = sessionId;
    });
}

void DownloadService::logoutResult(const QString &sessionId)
{
    ZSL_TRACE(DownloadService);
    // Whatever session it names, it answers the logout outstanding (and nothing else).
    Q_UNUSED(sessionId)
    answer({LogoutEvent}, [&] {
        sessionId_.clear();
        unsetFlag(LoggedIn);
    });
}

void DownloadService::checkVersionResult(const DlCheckVersion &version)
{
    ZSL_TRACE(DownloadService);
    // Printed before it is offered, so a result that ends up ignored is in the log as well.
    version.print();
    answer({inSessionAnswer(CheckVersionEvent, version.sessionId_)},
           [&] { versionCheck_ = std::make_unique<DlCheckVersion>(version); });
}

void DownloadService::downloadResult(const QString &sessionId, long installPacketId)
{
    ZSL_TRACE(DownloadService);
    ZSL_LOG_INFO(QStringLiteral("sessionId:%1 installPacketId:%2").arg(sessionId).arg(installPacketId));
    // The session alone decides the match; the packet id is only logged. There is nothing to
    // store, as the arrival itself is the result.
    answer({inSessionAnswer(DownloadEvent, sessionId)});
}

void DownloadService::installResult(const QString &sessionId, long installPacketId)
{
    ZSL_TRACE(DownloadService);
    ZSL_LOG_INFO(QStringLiteral("sessionId:%1 installPacketId:%2").arg(sessionId).arg(installPacketId));
    answer({inSessionAnswer(InstallEvent, sessionId)});
}

void DownloadService::downloadVariantPackageResult(const QString &sessionId)
{
    ZSL_TRACE(DownloadService);
    ZSL_LOG_INFO(QStringLiteral("sessionId:%1").arg(sessionId));
    answer({inSessionAnswer(VariantDownloadEvent, sessionId)});
}

void DownloadService::actionFailed(const QString &sessionId, long code, const QString &description)
{
    ZSL_TRACE(DownloadService);
    ZSL_LOG_INFO(QStringLiteral("sessionId:%1 Code:%2 Description:%3").arg(sessionId).arg(code).arg(description));
    // Built before the event is offered, so the description is parsed outside the store step, even
    // for a failure that is then ignored.
    const FailureException failure(int(code), description);
    // A failure of the session answers a request of the session; the requests made outside any
    // session (user groups, login) take a failure of any.
    answer({inSessionAnswer(FailureEvent, sessionId), FailureEvent}, [&] {
        // With a login outstanding, a failure of session 7 is first offered as ActionFailed of
        // session "7", which is not expected, and then as plain ActionFailed, which is taken.
        // request() or runDownload() reads both members after waking.
        lastFailure_ = failure;
        failed_ = true;
    });
}
