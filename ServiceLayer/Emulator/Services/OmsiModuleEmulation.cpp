#include "OmsiModuleEmulation.h"

#include "Scenario/EmulatorRecorder.h"
#include "Services/CallbackCourse.h"
#include "Services/PhoneWire.h"
#include "Services/WireText.h"
#include "State/EmulatorCore.h"

#include "FailureCodes.h"
#include "soapClientInterfaceSOAPBindingProxy.h"

#include <QJsonArray>

#include <algorithm>
#include <memory>

namespace {

using Client = ClientInterfaceSOAPBindingProxy;
using Behaviour = EmulatorScenario::Behaviour;
using Failure = EmulatorScenario::Failure;
using Phone = EmulatorScenario::Phone;

// Shared by connectedPhone and by the checks in updatePhone, so that both report an absent phone
// with the same code and text.
Failure noPhoneAt(const QString &connectionId)
{
    return Failure::described(FailureCodes::ServiceLayer::NoPhoneAtConnection,
                              QStringLiteral("No phone at connection %1").arg(connectionId));
}

// The connected phone at `connectionId`; without one, the request fails (unless the scenario
// has it fail already).
Phone connectedPhone(Behaviour &behaviour, const QString &connectionId)
{
    // The pointer leads into behaviour.phones. A copy is returned, so callers can hand the phone
    // to deferred work without keeping the list alive.
    const Phone *phone = EmulatorScenario::findPhone(behaviour.phones, connectionId);
    // A phone that is listed but not connected counts as absent. Since the failure is written into
    // `behaviour`, this function has to be called before a deferred lambda copies it.
    if ((!phone || !phone->connected) && !behaviour.fail)
        behaviour.fail = noPhoneAt(connectionId);
    // A disconnected phone is still returned with its data, and an unlisted one as an empty Phone.
    // Neither tells the caller about the failure; that is found in behaviour.fail.
    return phone ? *phone : Phone();
}

// Used for the regular failure of a request, for a wrong or absent user answer, and for strays.
// The JSON arguments and the SOAP call must carry the same values.
void sendActionFailed(CallbackSender &sender, const QString &url, const QString &actionId, const Failure &failure)
{
    sender.send<Client>(url, QStringLiteral("omsiclient20:actionFailed"),
                        {{QStringLiteral("actionID"), actionId},
                         {QStringLiteral("resultCode"), failure.code},
                         {QStringLiteral("description"), failure.description}},
                        [&](Client &client) {
                            omsiclient20__actionFailedResponse response;
                            return client.actionFailed(actionId.toStdString(), failure.code,
                                                       failure.description.toStdString(), response);
                        });
}

// The failure callback for an OMSI request.
std::function<void(CallbackSender &, const Failure &)> failureTo(const QString &url, const QString &actionId)
{
    // URL and action ID are captured by value because the returned function outlives this call.
    return [url, actionId](CallbackSender &sender, const Failure &failure) {
        sendActionFailed(sender, url, actionId, failure);
    };
}

// Sends one step as it stands; pauses and the check for a stopping emulator are left to the
// caller.
void sendProgress(CallbackSender &sender, const QString &url, const QString &actionId,
                  const EmulatorScenario::ProgressStep &step)
{
    sender.send<Client>(url, QStringLiteral("omsiclient20:progressReport"),
                        {{QStringLiteral("actionID"), actionId},
                         {QStringLiteral("activityCode"), step.activityCode},
                         {QStringLiteral("activityName"), step.activityName},
                         {QStringLiteral("activityProgress"), step.activityProgress},
                         {QStringLiteral("totalActionProgress"), step.totalActionProgress}},
                        [&](Client &client) {
                            omsiclient20__progressReportResponse response;
                            return client.progressReport(actionId.toStdString(), step.activityCode,
                                                         step.activityName.toStdString(), step.activityProgress,
                                                         step.totalActionProgress, response);
                        });
}

// The success callback of an update carries nothing but the action ID, so it also serves as a
// stray without further data.
void sendUpdateResult(CallbackSender &sender, const QString &url, const QString &actionId)
{
    sender.send<Client>(url, QStringLiteral("omsiclient20:updatePhoneResult"), {{QStringLiteral("actionID"), actionId}},
                        [&](Client &client) {
                            omsiclient20__updatePhoneResultResponse response;
                            return client.updatePhoneResult(actionId.toStdString(), response);
                        });
}

// A stray of an update's course: `requestActionId` unless it names another.
void sendStray(CallbackSender &sender, const QString &url, const QString &requestActionId,
               const EmulatorScenario::OmsiStray &stray)
{
    // With a request ID of "A" and a stray naming "B", the callback goes out for "B", an action
    // the client may not know. Without a name of its own the stray goes out for "A".
    const QString actionId = stray.actionId.value_or(requestActionId);
    if (stray.callback == QLatin1String("progressReport")) {
        // A stray progress report has no step in the scenario, so the default values of
        // ProgressStep are sent.
        sendProgress(sender, url, actionId, EmulatorScenario::ProgressStep{});
    } else if (stray.callback == QLatin1String("updatePhoneResult")) {
        sendUpdateResult(sender, url, actionId);
    } else if (stray.callback == QLatin1String("actionFailed")) {
        // This is the one kind of stray that takes more than the action ID from the scenario: its
        // failure.
        sendActionFailed(sender, url, actionId, stray.failure);
    } else {
        // The result of a phone-information request: an empty phone.
        PhoneWire wire{Phone()};
        // Reached for any callback name other than the three tested above. The update information
        // is announced as not included, which is why the call below passes a null pointer for it.
        sender.send<Client>(url, QStringLiteral("omsiclient20:getPhoneInfoResult"),
                            {{QStringLiteral("actionID"), actionId},
                             {QStringLiteral("phoneInformation"), wire.informationJson()},
                             {QStringLiteral("updateInformationIncluded"), false}},
                            [&](Client &client) {
                                omsiclient20__getPhoneInfoResultResponse response;
                                return client.getPhoneInfoResult(actionId.toStdString(), wire.information(), nullptr,
                                                                 false, response);
                            });
    }
}

// Sends the user-interaction request and waits for its answer; false (after the failure
// callback) when the answer is wrong or does not come.
bool interact(EmulatorCore &core, CallbackSender &sender, const QString &url, const QString &updateActionId,
              const EmulatorScenario::UserInteraction &interaction)
{
    // Question and answer run under this ID, while failures are reported under the update's own.
    // If the update is "U" and the interaction names "Q", the answer must arrive for "Q", but a
    // timeout is reported for "U".
    const QString actionId = interaction.actionId.value_or(updateActionId);
    // Expected before the request goes out: the host may answer from inside the callback.
    core.answers().expect(actionId);
    // This JSON list is for the arguments only; the SOAP call builds its own list of strings
    // below.
    QJsonArray texts;
    for (const QString &line : interaction.texts)
        texts.append(line);
    sender.send<Client>(url, QStringLiteral("omsiclient20:userInteraction"),
                        {{QStringLiteral("actionID"), actionId},
                         {QStringLiteral("dialogCode"), interaction.dialogCode},
                         {QStringLiteral("dialogType"), interaction.dialogType},
                         {QStringLiteral("dialogTitle"), interaction.title},
                         {QStringLiteral("dialogMessage"), interaction.message},
                         {QStringLiteral("texts"), texts},
                         {QStringLiteral("choiceSet"), interaction.choiceSet}},
                        [&](Client &client) {
                            // ArrayOfStrings holds a bare pointer into this vector, so the vector
                            // must be filled completely first and stay alive until the call
                            // returns. Adding a line after taking the pointer could move the
                            // strings.
                            std::vector<std::string> lines;
                            for (const QString &line : interaction.texts)
                                lines.push_back(line.toStdString());
                            ArrayOfStrings array;
                            // An empty list is sent as a null pointer with size 0.
                            array.__ptr = lines.empty() ? nullptr : lines.data();
                            array.__size = int(lines.size());
                            omsiclient20__userInteractionResponse response;
                            return client.userInteraction(actionId.toStdString(), interaction.dialogCode,
                                                          interaction.dialogType, interaction.title.toStdString(),
                                                          interaction.message.toStdString(), &array,
                                                          interaction.choiceSet, response);
                        });
    // The answer is delivered by userInteractionResult, in another request, while this thread is
    // blocked. What the wait returns is not used; whether an answer came is decided by take.
    core.waitUntil([&] { return core.answers().has(actionId); }, interaction.timeoutMs);
    const std::optional<UserAnswers::Answer> answer = core.answers().take(actionId);
    // Tested before the absent answer, so that stopping the emulator in the middle of a wait is
    // not reported to the client as a timeout. In this case false is returned without a failure
    // callback.
    if (core.stopping())
        return false;
    if (!answer) {
        // Timeout and mismatch have separate failures in the scenario, so a test can tell them
        // apart by code.
        sendActionFailed(sender, url, updateActionId, interaction.onTimeout);
        return false;
    }
    // The choice has to match in every case; the text is compared only if the scenario expects
    // one. With choice 1 expected and no text, the answer 1 with "abc" passes and 2 with "abc"
    // fails. With the text "x" expected as well, 1 with "abc" fails.
    if (answer->choiceId != interaction.expectedChoiceId
        || (interaction.expectedText && answer->textResult != *interaction.expectedText)) {
        sendActionFailed(sender, url, updateActionId, interaction.onMismatch);
        return false;
    }
    return true;
}

// A null identifier gives an empty object. All three numbers are recorded, although updatePhone
// compares only the IMEI with the phone.
QJsonObject identifierJson(const omsitypes20__PhoneIdentifier *id)
{
    if (!id)
        return QJsonObject();
    return {{QStringLiteral("IMEINumber"), wireText(id->IMEINumber)},
            {QStringLiteral("ESNNumber"), wireText(id->ESNNumber)},
            {QStringLiteral("MEID"), wireText(id->MEID)}};
}

// The parameters are optional in the request, so null gives an empty object; login deals with the
// absent URL itself.
QJsonObject sessionParametersJson(const omsitypes20__SessionParameters *parameters)
{
    if (!parameters)
        return QJsonObject();
    QJsonObject json{{QStringLiteral("language"), wireText(parameters->language)},
                     {QStringLiteral("country"), wireText(parameters->country)},
                     {QStringLiteral("offlineMode"), parameters->offlineMode},
                     {QStringLiteral("clientWebServiceURL"), wireText(parameters->clientWebServiceURL)}};
    // The key is left out when no proxy settings were sent, which keeps that case distinct from
    // settings with empty fields. The proxy password is masked like the login password.
    if (const omsitypes20__ProxySettings *proxy = parameters->proxySettings) {
        json.insert(QStringLiteral("proxySettings"),
                    QJsonObject{{QStringLiteral("address"), wireText(proxy->address)},
                                {QStringLiteral("port"), wireText(proxy->port)},
                                {QStringLiteral("userName"), wireText(proxy->userName)},
                                {QStringLiteral("password"), EmulatorRecorder::maskedPassword(wireText(proxy->password))},
                                {QStringLiteral("autoConfigScript"), wireText(proxy->autoConfigScript)}});
    }
    return json;
}

} // namespace

OmsiModuleEmulation::OmsiModuleEmulation(const struct soap &master, EmulatorCore &core)
    : ModuleInterfaceSOAPBindingService(master)
    , ServiceEmulation(*this, core)
{
}

// True means that `url`, `callbackActionId` and `behaviour` are ready and the request goes on.
// False means that the caller must return `*rc` at once and do nothing more. Callers therefore
// test the returned bool and not the code.
bool OmsiModuleEmulation::beginInSession(const char *operation, const QJsonObject &args, const std::string &sessionId,
                                         const std::string &actionId, Behaviour &behaviour, QString *url,
                                         QString *callbackActionId, int *rc)
{
    *rc = begin(this, operation, args, behaviour);
    if (*rc != SOAP_OK)
        return false;
    // The action ID for callbacks is settled before the session is looked up, so the failure of an
    // unknown session is reported under the same ID as any other outcome.
    const QString id = wireText(sessionId);
    *callbackActionId = behaviour.actionId.value_or(wireText(actionId));
    // The URL is fetched now and copied out, so that callbacks still reach the client if the
    // session is closed before they are sent, as logout does.
    if (core_.omsiSessions().exists(id)) {
        *url = core_.omsiSessions().callbackUrl(id);
        return true;
    }
    // Without an unknownSession failure in the scenario, the request is refused with a fault and
    // no callback is sent. With one, it is accepted and fails later.
    if (!behaviour.unknownSession) {
        *rc = answerFault(this, true, QStringLiteral("Unknown session \"%1\"").arg(id));
        return false;
    }
    // Taken, then failed through the callback, to the one client the module knows: the last one
    // that logged in. Nothing else of the request happens.
    note(QStringLiteral("unknownSession"), true);
    *url = core_.omsiSessions().lastCallbackUrl();
    // Replaces a failure the scenario may have set for the request itself. Steps and question are
    // cleared so that neither is sent ahead of it.
    behaviour.fail = behaviour.unknownSession;
    behaviour.progress.clear();
    behaviour.userInteraction.reset();
    return true;
}

// Does not use beginInSession, since there is no session yet: the callback URL comes from the
// request's own parameters.
int OmsiModuleEmulation::login(const std::string &_userName, const std::string &_password,
                               omsitypes20__SessionParameters *_sessionParameters, const std::string &_actionID,
                               struct omsimodule20__loginResponse &)
{
    Behaviour behaviour;
    // The arguments are built before begin so that a login which is refused is recorded too, with
    // its password masked.
    const QJsonObject args{{QStringLiteral("userName"), wireText(_userName)},
                           {QStringLiteral("password"), EmulatorRecorder::maskedPassword(wireText(_password))},
                           {QStringLiteral("sessionParameters"), sessionParametersJson(_sessionParameters)},
                           {QStringLiteral("actionID"), wireText(_actionID)}};
    if (const int rc = begin(this, "omsimodule20:login", args, behaviour))
        return rc;
    const QString url = _sessionParameters ? wireText(_sessionParameters->clientWebServiceURL) : QString();
    // Without a URL there is nowhere to send loginResult or a failure, so the answer itself has to
    // be the fault.
    if (url.isEmpty())
        return answerFault(this, true, QStringLiteral("No clientWebServiceURL in the session parameters"));
    const QString actionId = behaviour.actionId.value_or(wireText(_actionID));
    // The session exists before its result goes out: the handler calls the extension with it
    // from inside the callback.
    QString sessionId;
    // A login that is to fail opens no session, and `sessionId` stays empty in the note below.
    if (!behaviour.fail) {
        // The scenario may suggest the ID, but the one returned by open is used from here on, in
        // the callback as in the phone announcements.
        sessionId = core_.omsiSessions().open(behaviour.sessionId.value_or(QString()), url);
        // A module that has lost the session at once: every later request is of an unknown one.
        if (behaviour.forgetSession)
            core_.omsiSessions().close(sessionId);
    }
    note(QStringLiteral("sessionID"), sessionId);
    EmulatorCore &core = core_;
    // Captures copies and the core, not `this`, because the service object is destroyed with its
    // connection. The other deferred courses in this class follow the same pattern.
    defer([&core, behaviour, url, actionId, sessionId] {
        // The empty third argument stands for the steps before the outcome: a login has none.
        CallbackCourse::run(core, behaviour, {}, failureTo(url, actionId), [&](CallbackSender &sender) {
            sender.send<Client>(url, QStringLiteral("omsiclient20:loginResult"),
                                {{QStringLiteral("actionID"), actionId}, {QStringLiteral("sessionID"), sessionId}},
                                [&](Client &client) {
                                    omsiclient20__loginResultResponse response;
                                    return client.loginResult(actionId.toStdString(), sessionId.toStdString(), response);
                                });
        });
        // Phones are announced after the course of the login has run, because phoneConnected
        // refers to the session by the ID that loginResult carries. Nothing is announced if the
        // scenario does not ask for it, suppresses callbacks or fails the login.
        if (!behaviour.announcePhones || !behaviour.callback || behaviour.fail)
            return;
        // The sender used above belongs to the course, so the announcements need one of their own.
        CallbackSender sender(core);
        // One callback per phone, in scenario order; an empty list sends nothing. Each PhoneWire
        // lives until its own callback has been sent.
        for (const Phone &phone : behaviour.phones) {
            PhoneWire wire(phone);
            sender.send<Client>(url, QStringLiteral("omsiclient20:phoneConnected"),
                                {{QStringLiteral("sessionID"), sessionId}, {QStringLiteral("connection"), wire.connectionJson()}},
                                [&](Client &client) {
                                    omsiclient20__phoneConnectedResponse response;
                                    return client.phoneConnected(sessionId.toStdString(), wire.connection(), response);
                                });
        }
    });
    return SOAP_OK;
}

int OmsiModuleEmulation::logout(const std::string &_sessionID, const std::string &_actionID,
                                struct omsimodule20__logoutResponse &)
{
    Behaviour behaviour;
    QString url;
    QString actionId;
    int rc = SOAP_OK;
    // The arguments are recorded as received, including a session ID that turns out to be unknown.
    if (!beginInSession("omsimodule20:logout",
                        {{QStringLiteral("sessionID"), wireText(_sessionID)}, {QStringLiteral("actionID"), wireText(_actionID)}},
                        _sessionID, _actionID, behaviour, &url, &actionId, &rc))
        return rc;
    // Closed while the request is being answered, before logoutResult goes out, so a request that
    // follows at once already finds the session gone. A logout that fails leaves it open. The
    // callback is unaffected, as `url` was copied beforehand.
    if (!behaviour.fail)
        core_.omsiSessions().close(wireText(_sessionID));
    EmulatorCore &core = core_;
    defer([&core, behaviour, url, actionId] {
        CallbackCourse::run(core, behaviour, {}, failureTo(url, actionId), [&](CallbackSender &sender) {
            sender.send<Client>(url, QStringLiteral("omsiclient20:logoutResult"), {{QStringLiteral("actionID"), actionId}},
                                [&](Client &client) {
                                    omsiclient20__logoutResultResponse response;
                                    return client.logoutResult(actionId.toStdString(), response);
                                });
        });
    });
    return SOAP_OK;
}

// The outcome is one callback with the complete list, unlike the announcements after a login,
// which send one callback per phone.
int OmsiModuleEmulation::getAllConnections(const std::string &_sessionID, const std::string &_actionID,
                                           struct omsimodule20__getAllConnectionsResponse &)
{
    Behaviour behaviour;
    QString url;
    QString actionId;
    int rc = SOAP_OK;
    if (!beginInSession("omsimodule20:getAllConnections",
                        {{QStringLiteral("sessionID"), wireText(_sessionID)}, {QStringLiteral("actionID"), wireText(_actionID)}},
                        _sessionID, _actionID, behaviour, &url, &actionId, &rc))
        return rc;
    EmulatorCore &core = core_;
    defer([&core, behaviour, url, actionId] {
        CallbackCourse::run(core, behaviour, {}, failureTo(url, actionId), [&](CallbackSender &sender) {
            // The wires own the data and `pointers` refers to the connections they return. Holding
            // each wire by unique_ptr keeps it at a fixed address while the vector grows; storing
            // them by value could move them and leave earlier pointers dangling.
            std::vector<std::unique_ptr<PhoneWire>> wires;
            std::vector<omsitypes20__DeviceConnection *> pointers;
            QJsonArray connections;
            // SOAP pointers and JSON are filled in the same loop, so both list the same phones in
            // the same order.
            for (const Phone &phone : behaviour.phones) {
                wires.push_back(std::make_unique<PhoneWire>(phone));
                pointers.push_back(wires.back()->connection());
                connections.append(wires.back()->connectionJson());
            }
            sender.send<Client>(url, QStringLiteral("omsiclient20:getAllConnectionsResult"),
                                {{QStringLiteral("actionID"), actionId}, {QStringLiteral("connections"), connections}},
                                [&](Client &client) {
                                    ArrayOfDeviceConnections array;
                                    // Without phones the client gets an empty list, sent as a null
                                    // pointer with size 0, and not a failure.
                                    array.__ptr = pointers.empty() ? nullptr : pointers.data();
                                    array.__size = int(pointers.size());
                                    omsiclient20__getAllConnectionsResultResponse response;
                                    return client.getAllConnectionsResult(actionId.toStdString(), &array, response);
                                });
        });
    });
    return SOAP_OK;
}

int OmsiModuleEmulation::getPhoneInfo(const std::string &_sessionID, const std::string &_deviceConnectionID,
                                      const std::string &_actionID, bool _includeUpdateInformation,
                                      struct omsimodule20__getPhoneInfoResponse &)
{
    Behaviour behaviour;
    QString url;
    QString actionId;
    int rc = SOAP_OK;
    if (!beginInSession("omsimodule20:getPhoneInfo",
                        {{QStringLiteral("sessionID"), wireText(_sessionID)},
                         {QStringLiteral("deviceConnectionID"), wireText(_deviceConnectionID)},
                         {QStringLiteral("actionID"), wireText(_actionID)},
                         {QStringLiteral("includeUpdateInformation"), _includeUpdateInformation}},
                        _sessionID, _actionID, behaviour, &url, &actionId, &rc))
        return rc;
    // Has to come before defer, because it may set behaviour.fail and the lambda takes its copy of
    // `behaviour` when it is created.
    const Phone found = connectedPhone(behaviour, wireText(_deviceConnectionID));
    // Both sides have to agree: the client must ask for the update information and the scenario
    // must include it. If only one of them is true, the information is left out and the flag in
    // the callback says so.
    const bool withUpdate = _includeUpdateInformation && behaviour.updateInformationIncluded;
    EmulatorCore &core = core_;
    defer([&core, behaviour, url, actionId, found, withUpdate] {
        CallbackCourse::run(core, behaviour, {}, failureTo(url, actionId), [&](CallbackSender &sender) {
            PhoneWire wire(found);
            QJsonObject args{{QStringLiteral("actionID"), actionId},
                             {QStringLiteral("phoneInformation"), wire.informationJson()},
                             {QStringLiteral("updateInformationIncluded"), withUpdate}};
            // The key is added only when there is something to report, matching the null pointer
            // in the SOAP call below.
            if (withUpdate)
                args.insert(QStringLiteral("updateInformation"), wire.updateJson());
            sender.send<Client>(url, QStringLiteral("omsiclient20:getPhoneInfoResult"), args, [&](Client &client) {
                omsiclient20__getPhoneInfoResultResponse response;
                // Flag and pointer are chosen by the same variable, so the client cannot be told
                // that information is included and then receive none.
                return client.getPhoneInfoResult(actionId.toStdString(), wire.information(),
                                                 withUpdate ? wire.update() : nullptr, withUpdate, response);
            });
        });
    });
    return SOAP_OK;
}

// The phone need not pass the test for the request to succeed: selfTestResult is handed over as
// the scenario has it, and only an absent phone or a scenario failure leads to actionFailed.
int OmsiModuleEmulation::phoneSelfTest(const std::string &_deviceConnectionID, const std::string &_sessionID,
                                       const std::string &_actionID, struct omsimodule20__phoneSelfTestResponse &)
{
    Behaviour behaviour;
    QString url;
    QString actionId;
    int rc = SOAP_OK;
    if (!beginInSession("omsimodule20:phoneSelfTest",
                        {{QStringLiteral("deviceConnectionID"), wireText(_deviceConnectionID)},
                         {QStringLiteral("sessionID"), wireText(_sessionID)},
                         {QStringLiteral("actionID"), wireText(_actionID)}},
                        _sessionID, _actionID, behaviour, &url, &actionId, &rc))
        return rc;
    // Called ahead of defer so that the failure for an absent phone is part of the copied
    // behaviour.
    const Phone found = connectedPhone(behaviour, wireText(_deviceConnectionID));
    EmulatorCore &core = core_;
    defer([&core, behaviour, url, actionId, found] {
        CallbackCourse::run(core, behaviour, {}, failureTo(url, actionId), [&](CallbackSender &sender) {
            // JSON has no binary type, so the details are recorded as Base64 text; the SOAP call
            // gets the raw bytes.
            sender.send<Client>(url, QStringLiteral("omsiclient20:phoneSelfTestResult"),
                                {{QStringLiteral("actionID"), actionId},
                                 {QStringLiteral("testResult"), found.selfTestResult},
                                 {QStringLiteral("fullResult"), QString::fromLatin1(found.selfTestDetails.toBase64())}},
                                [&](Client &client) {
                                    // A local copy, since `found` is const here and the gSOAP
                                    // structure wants a pointer to writable bytes. The structure
                                    // does not own them, so the copy must live until the call
                                    // returns.
                                    QByteArray details = found.selfTestDetails;
                                    xsd__base64Binary fullResult;
                                    fullResult.__ptr = reinterpret_cast<unsigned char *>(details.data());
                                    fullResult.__size = int(details.size());
                                    omsiclient20__phoneSelfTestResultResponse response;
                                    return client.phoneSelfTestResult(actionId.toStdString(), found.selfTestResult,
                                                                      fullResult, response);
                                });
        });
    });
    return SOAP_OK;
}

// Runs in four stages: check the request against the phone, put an early question if the scenario
// has one, answer the request, and then send strays, progress and the result from deferred work.
// The first two stages shape `behaviour`, and the deferred part only follows it.
int OmsiModuleEmulation::updatePhone(const std::string &_sessionID, const std::string &_deviceConnectionID,
                                     omsitypes20__PhoneIdentifier *_phoneID, const std::string &_actionID,
                                     const std::string &_modelName, bool _ignorePhone, int _updateFirmware,
                                     bool _refurbish, const std::string &_firmwareVersionID,
                                     const std::string &_backupID, struct omsimodule20__updatePhoneResponse &)
{
    Behaviour behaviour;
    QJsonObject args{{QStringLiteral("sessionID"), wireText(_sessionID)},
                     {QStringLiteral("deviceConnectionID"), wireText(_deviceConnectionID)},
                     {QStringLiteral("actionID"), wireText(_actionID)},
                     {QStringLiteral("modelName"), wireText(_modelName)},
                     {QStringLiteral("ignorePhone"), _ignorePhone},
                     {QStringLiteral("updateFirmware"), _updateFirmware},
                     {QStringLiteral("refurbish"), _refurbish},
                     {QStringLiteral("firmwareVersionID"), wireText(_firmwareVersionID)},
                     {QStringLiteral("backupID"), wireText(_backupID)}};
    // The key is absent if the client named no phone, which is a valid request: the IMEI check
    // further down is then skipped.
    if (_phoneID)
        args.insert(QStringLiteral("phoneID"), identifierJson(_phoneID));
    QString url;
    QString actionId;
    int rc = SOAP_OK;
    if (!beginInSession("omsimodule20:updatePhone", args, _sessionID, _actionID, behaviour, &url, &actionId, &rc))
        return rc;
    // Converted once, as both strings serve the checks as well as the failure texts.
    const QString connectionId = wireText(_deviceConnectionID);
    const QString firmwareId = wireText(_firmwareVersionID);
    // Points into behaviour.phones and is used only for the checks below; the deferred lambda does
    // not capture it.
    const Phone *phone = EmulatorScenario::findPhone(behaviour.phones, connectionId);
    // What the update is asked to do must fit the phone; otherwise it fails before it starts.
    std::optional<Failure> refusal;
    // The order matters. The first branch makes sure that `phone` is not null before the others
    // read it, and only the first reason found is reported. A wrong IMEI together with an unknown
    // firmware version is therefore refused as the wrong phone.
    if (!phone || !phone->connected) {
        refusal = noPhoneAt(connectionId);
    } else if (_phoneID && wireText(_phoneID->IMEINumber) != phone->imei) {
        refusal = Failure::described(FailureCodes::ServiceLayer::WrongPhone,
                                     QStringLiteral("The phone at %1 is not the phone with IMEI %2")
                                         .arg(connectionId, wireText(_phoneID->IMEINumber)));
    } else if (std::none_of(phone->offered.begin(), phone->offered.end(),
                            [&](const EmulatorScenario::FirmwareVersion &v) { return v.id == firmwareId; })) {
        // The ID has to equal that of an offered version exactly. A phone with no offered versions
        // refuses every update, as none_of is true for an empty list.
        refusal = Failure::described(FailureCodes::ServiceLayer::FirmwareNotOffered,
                                     QStringLiteral("Firmware version \"%1\" is not offered for this phone").arg(firmwareId));
    }
    if (refusal) {
        // Recorded even if the scenario's own failure is the one sent, so the record still shows
        // that the request did not fit the phone.
        note(QStringLiteral("refused"), refusal->description);
        if (!behaviour.fail)
            behaviour.fail = refusal;
        // A refused update does not start, so it reports no progress and asks nothing; this also
        // keeps the early question below from being sent.
        behaviour.progress.clear();
        behaviour.userInteraction.reset();
    }
    if (behaviour.userInteraction && behaviour.userInteraction->beforeAnswer) {
        // Asked while the request is still unanswered: the client takes the question, and may
        // answer it, while its own request waits for this answer. A wrong or missing answer has
        // been reported already, and nothing else follows.
        CallbackSender sender(core_);
        // Blocks this request until the answer has come or the time is up. On false, `callback` is
        // switched off so that the course does not report a second outcome for the same action.
        if (!interact(core_, sender, url, actionId, *behaviour.userInteraction))
            behaviour.callback = false;
        // Cleared so that the deferred course does not ask the same question again.
        behaviour.userInteraction.reset();
    }
    EmulatorCore &core = core_;
    // `phone` and the request's strings are not needed any more: what the checks found is already
    // contained in `behaviour`.
    defer([&core, behaviour, url, actionId] {
        // Everything that precedes the outcome. Returning false ends the course without the
        // success callback, either because the emulator is stopping, the module is to die, or
        // interact has already reported a failure.
        const auto before = [&](CallbackSender &sender) {
            // Strays go out first, ahead of any question or progress, so the client meets them
            // while the update seems not to have started.
            for (const EmulatorScenario::OmsiStray &stray : behaviour.omsiStrays)
                sendStray(sender, url, actionId, stray);
            const auto &interaction = behaviour.userInteraction;
            // A negative afterStep puts the question before the first step, and also lets an
            // update without any steps ask it.
            if (interaction && interaction->afterStep < 0 && !interact(core, sender, url, actionId, *interaction))
                return false;
            // Within a step the order is report, possible death, delay, question. With three steps
            // and afterStep 1 the client sees reports 0 and 1, the delay of step 1, the question,
            // and then report 2. An index beyond the last step is not reached, so nothing is
            // asked.
            for (int i = 0; i < behaviour.progress.size(); ++i) {
                const EmulatorScenario::ProgressStep &step = behaviour.progress.at(i);
                if (core.stopping())
                    return false;
                sendProgress(sender, url, actionId, step);
                // Tested right after the report, so the client has seen step i when the module
                // goes silent; neither its delay nor its question takes place.
                if (CallbackCourse::diesAfterStep(core, behaviour, i))
                    return false;
                // False means that the sleep was cut short, in which case the rest of the update
                // is dropped.
                if (step.delayMs > 0 && !core.sleepFor(step.delayMs))
                    return false;
                if (interaction && interaction->afterStep == i && !interact(core, sender, url, actionId, *interaction))
                    return false;
            }
            return true;
        };
        // The success callback captures by reference and the failure callback holds its own
        // copies; both refer to the same URL and action ID, so one action gets its outcome under
        // one name.
        CallbackCourse::run(core, behaviour, before, failureTo(url, actionId),
                            [&](CallbackSender &sender) { sendUpdateResult(sender, url, actionId); });
    });
    return SOAP_OK;
}

// The other half of interact: hands over the answer that a waiting update is blocked on. It sends
// no callback of its own, which is why it calls begin directly and defers nothing.
int OmsiModuleEmulation::userInteractionResult(const std::string &_sessionID, int _choiceID,
                                               const std::string &_textResult, const std::string &_actionID,
                                               struct omsimodule20__userInteractionResultResponse &)
{
    Behaviour behaviour;
    if (const int rc = begin(this, "omsimodule20:userInteractionResult",
                             {{QStringLiteral("sessionID"), wireText(_sessionID)},
                              {QStringLiteral("choiceID"), _choiceID},
                              {QStringLiteral("textResult"), wireText(_textResult)},
                              {QStringLiteral("actionID"), wireText(_actionID)}},
                             behaviour))
        return rc;
    // An unknown session is only noted; the answer is still delivered, since answers are matched
    // by action ID and not by session.
    if (!core_.omsiSessions().exists(wireText(_sessionID)))
        note(QStringLiteral("unknownSession"), true);
    // The key must be the action ID the question was sent with, which may differ from that of the
    // update. The result tells whether it was expected and goes into the record; the client is
    // answered with success either way.
    const bool expected = core_.answers().deliver(wireText(_actionID), UserAnswers::Answer{_choiceID, wireText(_textResult)});
    note(QStringLiteral("expected"), expected);
    return SOAP_OK;
}

// No argument is read and no session is looked up; the operation name alone goes to notEmulated.
// The requests below are handled the same way, so none of them leads to a callback from here.
int OmsiModuleEmulation::getAllPhoneModels(const std::string &, const std::string &,
                                           struct omsimodule20__getAllPhoneModelsResponse &)
{
    return notEmulated(this, "omsimodule20:getAllPhoneModels");
}

int OmsiModuleEmulation::getUsageInfo(const std::string &, const std::string &, omsitypes20__PhoneIdentifier *,
                                      const std::string &, struct omsimodule20__getUsageInfoResponse &)
{
    return notEmulated(this, "omsimodule20:getUsageInfo");
}

int OmsiModuleEmulation::getRecoveryUpdateInformation(const std::string &, const std::string &, const std::string &,
                                                      const std::string &,
                                                      struct omsimodule20__getRecoveryUpdateInformationResponse &)
{
    return notEmulated(this, "omsimodule20:getRecoveryUpdateInformation");
}

int OmsiModuleEmulation::backupUserData(const std::string &, const std::string &, omsitypes20__PhoneIdentifier *,
                                        const std::string &, bool, ArrayOfStrings *,
                                        struct omsimodule20__backupUserDataResponse &)
{
    return notEmulated(this, "omsimodule20:backupUserData");
}

int OmsiModuleEmulation::restoreUserData(const std::string &, const std::string &, omsitypes20__PhoneIdentifier *,
                                         const std::string &, const std::string &, int,
                                         struct omsimodule20__restoreUserDataResponse &)
{
    return notEmulated(this, "omsimodule20:restoreUserData");
}

int OmsiModuleEmulation::getSupportedSettings(const std::string &, const std::string &, omsitypes20__PhoneIdentifier *,
                                              const std::string &, bool,
                                              struct omsimodule20__getSupportedSettingsResponse &)
{
    return notEmulated(this, "omsimodule20:getSupportedSettings");
}

int OmsiModuleEmulation::getSettings(const std::string &, const std::string &, omsitypes20__PhoneIdentifier *,
                                     const std::string &, ArrayOfStrings *, struct omsimodule20__getSettingsResponse &)
{
    return notEmulated(this, "omsimodule20:getSettings");
}

int OmsiModuleEmulation::setSettings(const std::string &, const std::string &, omsitypes20__PhoneIdentifier *,
                                     const std::string &, const xsd__base64Binary &,
                                     struct omsimodule20__setSettingsResponse &)
{
    return notEmulated(this, "omsimodule20:setSettings");
}

// The request is not acted on: sessions, pending answers and the emulator itself are left as they
// are by this method.
int OmsiModuleEmulation::shutDownModule(const std::string &, const std::string &,
                                        struct omsimodule20__shutDownModuleResponse &)
{
    return notEmulated(this, "omsimodule20:shutDownModule");
}
