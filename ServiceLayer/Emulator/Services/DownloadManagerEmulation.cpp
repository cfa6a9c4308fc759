#include "DownloadManagerEmulation.h"

#include "Scenario/EmulatorRecorder.h"
#include "Services/CallbackCourse.h"
#include "Services/WireText.h"
#include "State/EmulatorCore.h"

#include "soapZerloServiceLayerDownloadManagerEvents1Proxy.h"

#include <QJsonArray>

#include <vector>

namespace {

using Events = ZerloServiceLayerDownloadManagerEvents1Proxy;
using Behaviour = EmulatorScenario::Behaviour;
using Failure = EmulatorScenario::Failure;

// The returned closure keeps its own copies of url and sessionId, so it can be handed to
// CallbackCourse::run as the failure part or called on the spot, as sendStrays() does.
std::function<void(CallbackSender &, const Failure &)> failureTo(const QString &url, const QString &sessionId)
{
    return [url, sessionId](CallbackSender &sender, const Failure &failure) {
        sender.send<Events>(url, QStringLiteral("dwe1:ActionFailed"),
                            {{QStringLiteral("SessionID"), sessionId},
                             {QStringLiteral("Code"), failure.code},
                             {QStringLiteral("Description"), failure.description}},
                            [&](Events &events) {
                                // Receives the client's answer to the event, which is not looked
                                // at; what goes back to the sender is the return code of the
                                // generated call. The other event lambdas below do the same.
                                int result = 0;
                                return events.ActionFailed(sessionId.toStdString(), failure.code,
                                                           failure.description.toStdString(), result);
                            });
    };
}

// The arguments of a request about an install packet (Download, Install).
QJsonObject packetRequest(const std::string &sessionId, int installPacketId, int flags)
{
    return {{QStringLiteral("SessionID"), wireText(sessionId)},
            {QStringLiteral("InstallPacketID"), installPacketId},
            {QStringLiteral("Flags"), flags}};
}

// A size as the generated call takes it: itself, or 0 with the whole number in `wide`.
int wireSize(const char *element, qint64 size, WideNumbers::Numbers &wide)
{
    if (!WideNumbers::isWide(size))
        return int(size);
    // The element name goes along with the number because one event can hold two such sizes: a
    // progress report whose DownloadedSize and TotalSize are both wide adds two entries to the
    // same list.
    wide.append({QByteArray(element), size});
    return 0;
}

// Sends one step as ProgressReport, or as ProgressReport2 when the scenario gives a total size.
// The JSON args keep the full sizes while the generated call gets them through wireSize(), so for
// a wide size the args show the number and the call itself carries 0.
void sendProgress(CallbackSender &sender, const QString &url, const QString &sessionId,
                  const EmulatorScenario::ProgressStep &step)
{
    QJsonObject args{{QStringLiteral("SessionID"), sessionId},
                     {QStringLiteral("ActivityCode"), step.activityCode},
                     {QStringLiteral("ActivityName"), step.activityName},
                     {QStringLiteral("ActivityProgress"), step.activityProgress},
                     {QStringLiteral("DownloadedSize"), step.downloadedSize}};
    WideNumbers::Numbers wide;
    const int downloaded = wireSize("DownloadedSize", step.downloadedSize, wide);
    // Only an absent total selects the event without TotalSize; a total of 0 counts as given.
    if (!step.totalSize) {
        sender.send<Events>(url, QStringLiteral("dwe1:ProgressReport"), args, [&](Events &events) {
            int result = 0;
            return events.ProgressReport(sessionId.toStdString(), step.activityCode, step.activityName.toStdString(),
                                         step.activityProgress, downloaded, result);
        }, wide);
        return;
    }
    args.insert(QStringLiteral("TotalSize"), *step.totalSize);
    // Has to come before the send below, which takes the list as its last argument: a wide total
    // joins a wide DownloadedSize that may already be in it.
    const int total = wireSize("TotalSize", *step.totalSize, wide);
    sender.send<Events>(url, QStringLiteral("dwe1:ProgressReport2"), args, [&](Events &events) {
        int result = 0;
        return events.ProgressReport2(sessionId.toStdString(), step.activityCode, step.activityName.toStdString(),
                                      step.activityProgress, downloaded, total, result);
    }, wide);
}

// ---- The result events, as the download manager sends them ----

void sendLoginResult(CallbackSender &sender, const QString &url, const QString &sessionId, const QString &callback,
                     int actionId)
{
    // The callback name picks the event, not the request, so a scenario can answer a Login2 with a
    // LoginResult. A name other than the first two is sent as Login3Result.
    QJsonObject args{{QStringLiteral("SessionID"), sessionId}};
    const std::string id = sessionId.toStdString();
    if (callback == QLatin1String("LoginResult")) {
        sender.send<Events>(url, QStringLiteral("dwe1:LoginResult"), args, [&](Events &events) {
            int result = 0;
            return events.LoginResult(id, result);
        });
    } else if (callback == QLatin1String("Login2Result")) {
        sender.send<Events>(url, QStringLiteral("dwe1:Login2Result"), args, [&](Events &events) {
            int result = 0;
            return events.Login2Result(id, result);
        });
    } else {
        // Only this event carries an ActionId. Login and Login2 pass 0, so a Login for which the
        // scenario names Login3Result reports ActionId 0.
        args.insert(QStringLiteral("ActionId"), actionId);
        sender.send<Events>(url, QStringLiteral("dwe1:Login3Result"), args, [&](Events &events) {
            int result = 0;
            return events.Login3Result(id, actionId, result);
        });
    }
}

// Does not look the session up, because a successful Logout has closed it before this is sent; url
// and sessionId come from the target taken beforehand.
void sendLogoutResult(CallbackSender &sender, const QString &url, const QString &sessionId)
{
    sender.send<Events>(url, QStringLiteral("dwe1:LogoutResult"), {{QStringLiteral("SessionID"), sessionId}},
                        [&](Events &events) {
                            int result = 0;
                            return events.LogoutResult(sessionId.toStdString(), result);
                        });
}

// Builds the groups twice, as JSON for the args and as gSOAP structures for the call. The
// generated array type takes an array of pointers, so the items live in one vector and a second
// one points into it; both have to stay in place while the call is made.
void sendUserGroups(CallbackSender &sender, const QString &url, const QString &sessionId,
                    const QList<EmulatorScenario::UserGroup> &userGroups)
{
    QJsonArray groups;
    // Sized up front and filled in place. Growing it item by item could move the items and leave
    // the addresses collected below dangling.
    std::vector<ct1__ZslUserGroup> wire(size_t(userGroups.size()));
    std::vector<ct1__ZslUserGroup *> pointers;
    for (qsizetype i = 0; i < userGroups.size(); ++i) {
        const EmulatorScenario::UserGroup &group = userGroups.at(i);
        ct1__ZslUserGroup &item = wire[size_t(i)];
        item.Name = group.name.toStdString();
        item.ZolUrl = group.zolUrl.toStdString();
        item.DorvaUrl = group.dorvaUrl.toStdString();
        item.AuthenticationNeeded = group.authenticationNeeded;
        pointers.push_back(&item);
        groups.append(QJsonObject{{QStringLiteral("Name"), group.name},
                                  {QStringLiteral("ZolUrl"), group.zolUrl},
                                  {QStringLiteral("DorvaUrl"), group.dorvaUrl},
                                  {QStringLiteral("AuthenticationNeeded"), group.authenticationNeeded}});
    }
    sender.send<Events>(url, QStringLiteral("dwe1:GetUserGroupsResult"),
                        {{QStringLiteral("SessionID"), sessionId}, {QStringLiteral("UserGroups"), groups}},
                        [&](Events &events) {
                            ZslArrayOfUserGroups array;
                            // With no groups the array is still passed, as a null pointer with
                            // size 0; with two groups the size is 2 and it points at the first of
                            // two item pointers.
                            array.__ptr = pointers.empty() ? nullptr : pointers.data();
                            array.__size = int(pointers.size());
                            int result = 0;
                            return events.GetUserGroupsResult(sessionId.toStdString(), &array, result);
                        });
}

// Every value apart from the session id comes from the scenario's VersionCheck. A wide packet size
// is whole in the args and 0 in the call, with the number in the list given to the sender.
void sendVersionCheck(CallbackSender &sender, const QString &url, const QString &sessionId,
                      const EmulatorScenario::VersionCheck &check)
{
    WideNumbers::Numbers wide;
    const int size = wireSize("InstallPacketSize", check.installPacketSize, wide);
    sender.send<Events>(url, QStringLiteral("dwe1:CheckVersionResult"),
                        {{QStringLiteral("SessionID"), sessionId},
                         {QStringLiteral("NewerVersionAvailable"), check.newerVersionAvailable},
                         {QStringLiteral("InstallPacketID"), check.installPacketId},
                         {QStringLiteral("InstallPacketVersion"), check.installPacketVersion},
                         {QStringLiteral("InstallPacketDescription"), check.installPacketDescription},
                         {QStringLiteral("InstallPacketSize"), check.installPacketSize}},
                        [&](Events &events) {
                            int result = 0;
                            return events.CheckVersionResult(sessionId.toStdString(), check.newerVersionAvailable,
                                                             check.installPacketId,
                                                             check.installPacketVersion.toStdString(),
                                                             check.installPacketDescription.toStdString(), size,
                                                             result);
                        }, wide);
}

// The packet id is up to the caller: Download passes the one requested, a stray the one in the
// scenario's versionCheck.
void sendDownloadResult(CallbackSender &sender, const QString &url, const QString &sessionId, int installPacketId)
{
    sender.send<Events>(url, QStringLiteral("dwe1:DownloadResult"),
                        {{QStringLiteral("SessionID"), sessionId}, {QStringLiteral("InstallPacketID"), installPacketId}},
                        [&](Events &events) {
                            int result = 0;
                            return events.DownloadResult(sessionId.toStdString(), installPacketId, result);
                        });
}

// Has the same shape as the download result under its own event name, and its packet id likewise
// comes from the request or, for a stray, from versionCheck.
void sendInstallResult(CallbackSender &sender, const QString &url, const QString &sessionId, int installPacketId)
{
    sender.send<Events>(url, QStringLiteral("dwe1:InstallResult"),
                        {{QStringLiteral("SessionID"), sessionId}, {QStringLiteral("InstallPacketID"), installPacketId}},
                        [&](Events &events) {
                            int result = 0;
                            return events.InstallResult(sessionId.toStdString(), installPacketId, result);
                        });
}

// Unlike the packet results, the file and variant come from the scenario for the real result and
// for a stray alike, since the request names a product and not a file.
void sendVariantResult(CallbackSender &sender, const QString &url, const QString &sessionId, const QString &file,
                       int variant)
{
    sender.send<Events>(url, QStringLiteral("dwe1:DownloadVariantPackageResult"),
                        {{QStringLiteral("SessionID"), sessionId},
                         {QStringLiteral("VplFileName"), file},
                         {QStringLiteral("VariantId"), variant}},
                        [&](Events &events) {
                            int result = 0;
                            return events.DownloadVariantPackageResult(sessionId.toStdString(), file.toStdString(),
                                                                       variant, result);
                        });
}

// The scenario's strays of a request whose callbacks carry `sessionId`, in order; each carries
// the scenario's data for its kind.
void sendStrays(CallbackSender &sender, const QString &url, const QString &sessionId, const Behaviour &behaviour)
{
    for (const EmulatorScenario::StrayEvent &stray : behaviour.strays) {
        // A stray may name another session; otherwise it carries the id that the request's own
        // callbacks carry.
        const QString session = stray.sessionId.value_or(sessionId);
        // Names are matched exactly, and one that matches none of the branches goes out as
        // ActionFailed with the stray's own failure, not the behaviour's. The 0 given to the login
        // branch is unused, as LoginResult has no ActionId.
        if (stray.event == QLatin1String("GetUserGroupsResult"))
            sendUserGroups(sender, url, session, behaviour.userGroups);
        else if (stray.event == QLatin1String("LoginResult"))
            sendLoginResult(sender, url, session, stray.event, 0);
        else if (stray.event == QLatin1String("LogoutResult"))
            sendLogoutResult(sender, url, session);
        else if (stray.event == QLatin1String("CheckVersionResult"))
            sendVersionCheck(sender, url, session, behaviour.versionCheck);
        else if (stray.event == QLatin1String("DownloadResult"))
            sendDownloadResult(sender, url, session, behaviour.versionCheck.installPacketId);
        else if (stray.event == QLatin1String("InstallResult"))
            sendInstallResult(sender, url, session, behaviour.versionCheck.installPacketId);
        else if (stray.event == QLatin1String("DownloadVariantPackageResult"))
            sendVariantResult(sender, url, session, behaviour.vplFileName, behaviour.variantId);
        else
            failureTo(url, session)(sender, stray.failure);
    }
}

// The behaviour's progress steps, each followed by its pause; `keepGoing` false ends them early,
// and so does the service layer's death after a step.
bool sendSteps(EmulatorCore &core, CallbackSender &sender, const QString &url, const QString &sessionId,
               const Behaviour &behaviour, const std::function<bool()> &keepGoing)
{
    // Steps count from 0, so a dieAfterStep of 1 strikes after the second report. False tells the
    // caller that the whole course is over, true that it goes on to what follows the steps.
    for (int i = 0; i < behaviour.progress.size(); ++i) {
        const EmulatorScenario::ProgressStep &step = behaviour.progress.at(i);
        if (core.stopping())
            return false;
        // Returns true although steps are left, because deferDownload() still has to decide what a
        // cancelled download sends. A false here would end its job without the onCancel answer.
        if (!keepGoing())
            return true;
        sendProgress(sender, url, sessionId, step);
        // Checked before the step's pause, so that death follows the report at once.
        if (CallbackCourse::diesAfterStep(core, behaviour, i))
            return false;
        // The pause spaces this report from the next one or, after the last step, from what
        // follows. A cancel that comes meanwhile is noticed at the next keepGoing() call.
        if (step.delayMs > 0 && !core.sleepFor(step.delayMs))
            return false;
    }
    return true;
}

} // namespace

DownloadManagerEmulation::DownloadManagerEmulation(const struct soap &master, EmulatorCore &core)
    : ZerloServiceLayerDownloadManager1Service(master)
    , ServiceEmulation(*this, core)
{
}

// The work function runs here, before the request returns, so it may capture the request's
// parameters by reference. Only what it defers needs copies of its own.
int DownloadManagerEmulation::serveInSession(const char *operation, const QJsonObject &args,
                                             const std::string &sessionId, int &Result, const SessionWork &work)
{
    Behaviour behaviour;
    // A non-zero code goes back as it stands, before the session is looked up and with Result
    // untouched.
    if (const int rc = begin(this, operation, args, behaviour))
        return rc;
    const QString id = wireText(sessionId);
    if (!core_.downloadSessions().exists(id)) {
        // Nobody to call back: the answer alone tells, as the download manager's Result does.
        note(QStringLiteral("unknownSession"), true);
        // The refusal travels in Result, not in a fault, and the scenario can replace the -1. The
        // work function is not called, so no event follows.
        Result = behaviour.result.value_or(-1);
        return SOAP_OK;
    }
    Result = behaviour.result.value_or(0);
    // The URL is looked up under the id the request sent, before the work can close that session.
    // The scenario's sessionId replaces only the id the events carry: for a request of session 1
    // and a scenario id of 2, events go to the URL of session 1 and carry 2.
    work(behaviour, {core_.downloadSessions().callbackUrl(id), behaviour.sessionId.value_or(id)});
    return SOAP_OK;
}

// The job copies the behaviour, the target and both functions, because the request's own objects
// may be gone when it runs. It refers to the core and not to this object, so it does not depend on
// the service object, but the core has to outlive the job.
void DownloadManagerEmulation::deferCourse(const Behaviour &behaviour, const CallbackTarget &target, Steps before,
                                           Send result)
{
    EmulatorCore &core = core_;
    defer([&core, behaviour, target, before, result] {
        const auto steps = [&](CallbackSender &sender) {
            // Strays go out once, ahead of progress and result: they belong to the before part, so
            // repeat does not multiply them, and a scenario without callbacks or with a death
            // before the first one skips them too.
            sendStrays(sender, target.url, target.sessionId, behaviour);
            // An empty function counts as success and must not be called, since calling an empty
            // std::function throws.
            return !before || before(sender, target);
        };
        CallbackCourse::run(core, behaviour, steps, failureTo(target.url, target.sessionId),
                            [&](CallbackSender &sender) { result(sender, target); });
    });
}

// The common body of the three logins: it opens the session and sets Result, and the event that
// tells the client its session id follows from a deferred job. An empty callback URL is answered
// with a fault, as that event would have nowhere to go.
int DownloadManagerEmulation::login(const char *operation, const QJsonObject &args, const std::string &callbackUrl,
                                    int actionId, int &Result)
{
    Behaviour behaviour;
    if (const int rc = begin(this, operation, args, behaviour))
        return rc;
    const QString url = wireText(callbackUrl);
    if (url.isEmpty())
        return answerFault(this, true, QStringLiteral("No CallbackUrl"));
    QString sessionId = behaviour.sessionId.value_or(QString());
    // A login that is to fail opens no session, and its ActionFailed carries the scenario's id as
    // given. Otherwise the id that open() returns is the one to use from here on, not the one
    // passed in.
    if (!behaviour.fail)
        sessionId = core_.downloadSessions().open(sessionId, url);
    note(QStringLiteral("SessionID"), sessionId);
    Result = behaviour.result.value_or(0);
    // Without a loginCallback in the scenario the event follows the request: mid(5) cuts the five
    // characters of the dwn1: prefix, so dwn1:Login2 becomes Login2 and then Login2Result. An
    // operation with a prefix of another length would give a wrong name.
    QString callback = behaviour.loginCallback;
    if (callback.isEmpty())
        callback = QString::fromLatin1(operation).mid(5) + QStringLiteral("Result");
    // The empty braces mean that there are no progress steps. The lambda copies callback and
    // actionId, which are locals of this call.
    deferCourse(behaviour, {url, sessionId}, {}, [callback, actionId](CallbackSender &sender, const CallbackTarget &to) {
        sendLoginResult(sender, to.url, to.sessionId, callback, actionId);
    });
    return SOAP_OK;
}

// The password enters the args only through maskedPassword(), and login() gets it in no other
// form; keep to that when adding arguments. The 0 fills the place of the ActionId that this
// request lacks.
int DownloadManagerEmulation::Login(int Application, const std::string &UserName, const std::string &Password,
                                    const std::string &CallbackUrl, int Flags, int &Result)
{
    return login("dwn1:Login",
                 {{QStringLiteral("Application"), Application},
                  {QStringLiteral("UserName"), wireText(UserName)},
                  {QStringLiteral("Password"), EmulatorRecorder::maskedPassword(wireText(Password))},
                  {QStringLiteral("CallbackUrl"), wireText(CallbackUrl)},
                  {QStringLiteral("Flags"), Flags}},
                 CallbackUrl, 0, Result);
}

// The two extra URLs travel in the args alone. The events go to CallbackUrl, as for Login, and the
// event name follows from the operation string.
int DownloadManagerEmulation::Login2(int Application, const std::string &UserName, const std::string &Password,
                                     const std::string &CallbackUrl, const std::string &ZolUrl,
                                     const std::string &DorvaUrl, int Flags, int &Result)
{
    return login("dwn1:Login2",
                 {{QStringLiteral("Application"), Application},
                  {QStringLiteral("UserName"), wireText(UserName)},
                  {QStringLiteral("Password"), EmulatorRecorder::maskedPassword(wireText(Password))},
                  {QStringLiteral("CallbackUrl"), wireText(CallbackUrl)},
                  {QStringLiteral("ZolUrl"), wireText(ZolUrl)},
                  {QStringLiteral("DorvaUrl"), wireText(DorvaUrl)},
                  {QStringLiteral("Flags"), Flags}},
                 CallbackUrl, 0, Result);
}

// ActionId goes into the args and also to login() itself, so that Login3Result can return the
// value the client sent.
int DownloadManagerEmulation::Login3(int Application, const std::string &UserName, const std::string &Password,
                                     const std::string &CallbackUrl, int ActionId, const std::string &ZolUrl,
                                     const std::string &DorvaUrl, int Flags, int &Result)
{
    return login("dwn1:Login3",
                 {{QStringLiteral("Application"), Application},
                  {QStringLiteral("UserName"), wireText(UserName)},
                  {QStringLiteral("Password"), EmulatorRecorder::maskedPassword(wireText(Password))},
                  {QStringLiteral("CallbackUrl"), wireText(CallbackUrl)},
                  {QStringLiteral("ActionId"), ActionId},
                  {QStringLiteral("ZolUrl"), wireText(ZolUrl)},
                  {QStringLiteral("DorvaUrl"), wireText(DorvaUrl)},
                  {QStringLiteral("Flags"), Flags}},
                 CallbackUrl, ActionId, Result);
}

int DownloadManagerEmulation::Logout(const std::string &SessionID, int &Result)
{
    return serveInSession("dwn1:Logout", {{QStringLiteral("SessionID"), wireText(SessionID)}}, SessionID, Result,
                          [&](const Behaviour &behaviour, const CallbackTarget &target) {
        // Closed now and not when LogoutResult is sent, so a following request with this id finds
        // no session. The target already holds the callback URL, so the event can still be
        // delivered. A logout that is to fail leaves the session open.
        if (!behaviour.fail)
            core_.downloadSessions().close(wireText(SessionID));
        deferCourse(behaviour, target, {}, [](CallbackSender &sender, const CallbackTarget &to) {
            sendLogoutResult(sender, to.url, to.sessionId);
        });
    });
}

// Brings its own callback URL and no session id, so it cannot use serveInSession() and makes the
// same begin() and URL checks as login().
int DownloadManagerEmulation::GetUserGroups(const std::string &CallbackUrl, int Flags, int &Result)
{
    Behaviour behaviour;
    if (const int rc = begin(this, "dwn1:GetUserGroups",
                             {{QStringLiteral("CallbackUrl"), wireText(CallbackUrl)}, {QStringLiteral("Flags"), Flags}},
                             behaviour))
        return rc;
    const QString url = wireText(CallbackUrl);
    if (url.isEmpty())
        return answerFault(this, true, QStringLiteral("No CallbackUrl"));
    Result = behaviour.result.value_or(0);
    // Asked outside any session: the result carries none unless the scenario names one.
    const QList<EmulatorScenario::UserGroup> userGroups = behaviour.userGroups;
    // The lambda takes a copy of the group list, since the behaviour is a local that ends with
    // this request.
    deferCourse(behaviour, {url, behaviour.sessionId.value_or(QString())}, {},
                [userGroups](CallbackSender &sender, const CallbackTarget &to) {
        sendUserGroups(sender, to.url, to.sessionId, userGroups);
    });
    return SOAP_OK;
}

int DownloadManagerEmulation::CheckVersion(const std::string &SessionID, int InstallPacketType,
                                           const std::string &InstallPacketVersion, int Flags, int &Result)
{
    // InstallPacketVersion is not compared with anything here; it goes into the args, and whether
    // a newer version exists is read from the scenario's versionCheck.
    const QJsonObject args{{QStringLiteral("SessionID"), wireText(SessionID)},
                           {QStringLiteral("InstallPacketType"), InstallPacketType},
                           {QStringLiteral("InstallPacketVersion"), wireText(InstallPacketVersion)},
                           {QStringLiteral("Flags"), Flags}};
    return serveInSession("dwn1:CheckVersion", args, SessionID, Result,
                          [&](const Behaviour &behaviour, const CallbackTarget &target) {
        // Copied out so that the deferred lambda holds just the check; the behaviour reference is
        // good only while the request runs.
        const EmulatorScenario::VersionCheck check = behaviour.versionCheck;
        deferCourse(behaviour, target, {}, [check](CallbackSender &sender, const CallbackTarget &to) {
            sendVersionCheck(sender, to.url, to.sessionId, check);
        });
    });
}

// Does the delay, the death check and the strays itself instead of using deferCourse(), because a
// cancel has to be looked for between the steps and before the result. The sessionId is the one
// the client sent, not target.sessionId, which the scenario may have replaced: CancelDownload
// looks downloads up by the client's id.
void DownloadManagerEmulation::deferDownload(const Behaviour &behaviour, const CallbackTarget &target,
                                             const QString &sessionId, Send result)
{
    // Registered now, so that a cancel that comes before the first callback finds it.
    const int token = core_.downloads().begin(sessionId);
    EmulatorCore &core = core_;
    defer([&core, behaviour, target, token, result] {
        // Ends the registration on every way out of the job, including the early returns below.
        // Without it a later cancel for the session could still find a download that is over.
        struct Finish
        {
            EmulatorCore &core;
            int token;
            ~Finish() { core.downloads().end(token); }
        } finish{core, token};
        // These checks keep the order of CallbackCourse::run: no callbacks, delay, death, and only
        // then the first event.
        if (!behaviour.callback && !behaviour.dieAfterStep)
            return;
        CallbackSender sender(core);
        if (behaviour.delayMs > 0 && !core.sleepFor(behaviour.delayMs))
            return;
        if (CallbackCourse::diesBeforeCallbacks(core, behaviour) || !behaviour.callback)
            return;
        sendStrays(sender, target.url, target.sessionId, behaviour);
        // Asks the core anew at each call, so a cancel that arrives in another request is seen by
        // the running job.
        const auto running = [&] { return !core.downloads().cancelled(token); };
        if (!sendSteps(core, sender, target.url, target.sessionId, behaviour, running))
            return;
        // Holds the result back for the wanted number of cancels, with waitForCancelMs as the
        // limit: with waitForCancels 2, a single cancel does not end the wait. Whether the
        // download counts as cancelled is asked separately below.
        if (behaviour.waitForCancel)
            core.waitUntil([&] { return core.downloads().cancels(token) >= behaviour.waitForCancels; },
                           behaviour.waitForCancelMs);
        if (core.stopping())
            return;
        const auto sendResult = [&](CallbackSender &to) { result(to, target); };
        // A cancelled download always leaves the job here. Depending on onCancel it sends
        // cancelFailure or the normal result, once and regardless of repeat; another value sends
        // nothing.
        if (!running()) {
            if (behaviour.onCancel == QLatin1String("fail"))
                failureTo(target.url, target.sessionId)(sender, behaviour.cancelFailure);
            else if (behaviour.onCancel == QLatin1String("result"))
                sendResult(sender);
            return;
        }
        // The rest of the course runs on a copy without the delay, which was waited out above: a
        // delayMs of 500 would otherwise add another 500 ms after the last step. The failure,
        // repeat and repeat pause stay in force.
        Behaviour rest = behaviour;
        rest.delayMs = 0;
        rest.dieAfterStep.reset(); // not a second time
        // The before part is empty because strays and progress have already been sent.
        CallbackCourse::run(core, rest, {}, failureTo(target.url, target.sessionId), sendResult);
    });
}

int DownloadManagerEmulation::Download(const std::string &SessionID, int InstallPacketID, int Flags, int &Result)
{
    return serveInSession("dwn1:Download", packetRequest(SessionID, InstallPacketID, Flags), SessionID, Result,
                          [&](const Behaviour &behaviour, const CallbackTarget &target) {
        // InstallPacketID is copied into the lambda, which belongs to the deferred job. The
        // client's SessionID is passed beside the target to register the download for cancelling.
        deferDownload(behaviour, target, wireText(SessionID), [InstallPacketID](CallbackSender &sender,
                                                                              const CallbackTarget &to) {
            sendDownloadResult(sender, to.url, to.sessionId, InstallPacketID);
        });
    });
}

// Takes the plain deferCourse() and registers nothing in downloads(), so CancelDownload has no
// hold on an install and its steps are told to keep going throughout.
int DownloadManagerEmulation::Install(const std::string &SessionID, int InstallPacketID, int Flags, int &Result)
{
    return serveInSession("dwn1:Install", packetRequest(SessionID, InstallPacketID, Flags), SessionID, Result,
                          [&](const Behaviour &behaviour, const CallbackTarget &target) {
        EmulatorCore &core = core_;
        // Copies the behaviour because the steps run in the deferred job. A false from
        // sendSteps(), on a stop or a death, ends the course without an InstallResult.
        const auto steps = [&core, behaviour](CallbackSender &sender, const CallbackTarget &to) {
            return sendSteps(core, sender, to.url, to.sessionId, behaviour, [] { return true; });
        };
        deferCourse(behaviour, target, steps, [InstallPacketID](CallbackSender &sender, const CallbackTarget &to) {
            sendInstallResult(sender, to.url, to.sessionId, InstallPacketID);
        });
    });
}

// Follows the same course as Download, with progress and cancelling. The result takes its file
// name and variant id from the scenario; the product and directory go no further than the args.
int DownloadManagerEmulation::DownloadVariantPackage(const std::string &SessionID, const std::string &ProductCode,
                                                     const std::string &ProductType, const std::string &DownloadDir,
                                                     int Options, int &Result)
{
    const QJsonObject args{{QStringLiteral("SessionID"), wireText(SessionID)},
                           {QStringLiteral("ProductCode"), wireText(ProductCode)},
                           {QStringLiteral("ProductType"), wireText(ProductType)},
                           {QStringLiteral("DownloadDir"), wireText(DownloadDir)},
                           {QStringLiteral("Options"), Options}};
    return serveInSession("dwn1:DownloadVariantPackage", args, SessionID, Result,
                          [&](const Behaviour &behaviour, const CallbackTarget &target) {
        const QString file = behaviour.vplFileName;
        const int variant = behaviour.variantId;
        deferDownload(behaviour, target, wireText(SessionID), [file, variant](CallbackSender &sender,
                                                                            const CallbackTarget &to) {
            sendVariantResult(sender, to.url, to.sessionId, file, variant);
        });
    });
}

// Bypasses serveInSession(), so an unknown session is not refused here, and no event of its own
// follows. The effect shows in the download's job, which sees the cancel at its next check and
// answers as onCancel says.
int DownloadManagerEmulation::CancelDownload(const std::string &SessionID, int &Result)
{
    Behaviour behaviour;
    if (const int rc = begin(this, "dwn1:CancelDownload", {{QStringLiteral("SessionID"), wireText(SessionID)}}, behaviour))
        return rc;
    const int cancelled = core_.downloads().cancel(wireText(SessionID));
    note(QStringLiteral("cancelled"), cancelled);
    // Does not depend on the number noted above: with nothing to cancel the answer is still 0
    // unless the scenario sets another.
    Result = behaviour.result.value_or(0);
    return SOAP_OK;
}

// The parameters are unnamed because nothing reads them, and Result is left alone: what
// notEmulated() returns is the whole answer. The operations from here down to SetProxy work the
// same way.
int DownloadManagerEmulation::GetVariantId(const std::string &, const std::string &, const std::string &, int, int &)
{
    return notEmulated(this, "dwn1:GetVariantId");
}

// The list has to match the generated virtual method type by type. The header declares it
// override, so one string too few stops the build.
int DownloadManagerEmulation::ReportUpdateStatus3(
    const std::string &, const std::string &, const std::string &, int, const std::string &, const std::string &,
    const std::string &, const std::string &, const std::string &, const std::string &, const std::string &,
    const std::string &, const std::string &, int, const std::string &, const std::string &, const std::string &,
    const std::string &, int, const std::string &, const std::string &, const std::string &, const std::string &,
    const std::string &, const std::string &, const std::string &, const std::string &, const std::string &,
    const std::string &, const std::string &, int, int, const std::string &, const std::string &, const std::string &,
    int, int &)
{
    return notEmulated(this, "dwn1:ReportUpdateStatus3");
}

int DownloadManagerEmulation::ReportUpdateStatus3Simple(
    const std::string &, const std::string &, const std::string &, const std::string &, const std::string &, int,
    const std::string &, const std::string &, const std::string &, int, const std::string &, const std::string &,
    const std::string &, const std::string &, const std::string &, const std::string &, const std::string &,
    const std::string &, const std::string &, int, const std::string &, const std::string &, const std::string &,
    const std::string &, int, const std::string &, const std::string &, const std::string &, const std::string &,
    const std::string &, const std::string &, const std::string &, const std::string &, const std::string &,
    const std::string &, const std::string &, int, int, const std::string &, const std::string &, const std::string &,
    int, int &)
{
    return notEmulated(this, "dwn1:ReportUpdateStatus3Simple");
}

// Compares nothing. The verdict that CheckVersion reports comes from the scenario and does not
// pass through here.
int DownloadManagerEmulation::CompareVersions(const std::string &, const std::string &, int &)
{
    return notEmulated(this, "dwn1:CompareVersions");
}

int DownloadManagerEmulation::GetVariantPackagesInfo(const std::string &, const std::string &, const std::string &,
                                                     const std::string &, int, int, int, int &)
{
    return notEmulated(this, "dwn1:GetVariantPackagesInfo");
}

// Shares nothing with DownloadVariantPackage: it looks up no session and registers no download, so
// CancelDownload would find none from it.
int DownloadManagerEmulation::DownloadVariantPackage2(const std::string &, int, int, const std::string &, int, int &)
{
    return notEmulated(this, "dwn1:DownloadVariantPackage2");
}

int DownloadManagerEmulation::DownloadVariantPackage3(const std::string &, const std::string &, const std::string &,
                                                      const std::string &, const std::string &, int, int &)
{
    return notEmulated(this, "dwn1:DownloadVariantPackage3");
}

int DownloadManagerEmulation::GetListOfTplFiles(const std::string &, const std::string &, int, int &)
{
    return notEmulated(this, "dwn1:GetListOfTplFiles");
}

int DownloadManagerEmulation::GetCandidateTplFiles(const std::string &, const std::string &, const std::string &, int,
                                                   int &)
{
    return notEmulated(this, "dwn1:GetCandidateTplFiles");
}

// Keeps no proxy setting, so the events sent by the requests above are not affected by it.
int DownloadManagerEmulation::SetProxy(int, const std::string &, const std::string &, int &)
{
    return notEmulated(this, "dwn1:SetProxy");
}
