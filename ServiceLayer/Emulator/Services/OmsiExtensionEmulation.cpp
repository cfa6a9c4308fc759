#include "OmsiExtensionEmulation.h"

#include "Scenario/EmulatorRecorder.h"
#include "Services/CallbackCourse.h"
#include "Services/PhoneWire.h"
#include "Services/WireText.h"
#include "State/EmulatorCore.h"

#include "FailureCodes.h"
#include "soapZerloServiceLayerOmsiExEvents1Proxy.h"

namespace {

using Events = ZerloServiceLayerOmsiExEvents1Proxy;
using Behaviour = EmulatorScenario::Behaviour;
using Phone = EmulatorScenario::Phone;

} // namespace

OmsiExtensionEmulation::OmsiExtensionEmulation(const struct soap &master, EmulatorCore &core)
    : ZerloServiceLayerOmsiEx1Service(master)
    , ServiceEmulation(*this, core)
{
}

// `args` is taken by value because the session ID is added to it here, so callers list only their
// own arguments. When begin returns a nonzero code, that code is passed on and Result stays
// untouched.
int OmsiExtensionEmulation::setting(const char *operation, QJsonObject args, const std::string &sessionId, int &Result)
{
    args.insert(QStringLiteral("SessionId"), wireText(sessionId));
    Behaviour behaviour;
    if (const int rc = begin(this, operation, args, behaviour))
        return rc;
    // An unknown session is noted in the record even when the scenario's own result hides it from
    // the caller.
    const bool known = core_.omsiSessions().exists(wireText(sessionId));
    if (!known)
        note(QStringLiteral("unknownSession"), true);
    // With a scenario result of 5 the caller gets 5 for known and unknown sessions alike; without
    // one it gets 0 or -1. The SOAP call itself succeeds either way, so an unknown session is not
    // a fault here.
    Result = behaviour.result.value_or(known ? 0 : -1);
    return SOAP_OK;
}

// The password is masked before it enters the arguments, so the plain text does not reach begin or
// the record. Nothing else is done with the four values.
int OmsiExtensionEmulation::SetUserGroup(const std::string &ZolUrl, const std::string &ZolUsername,
                                         const std::string &ZolPassword, const std::string &DorvaUrl,
                                         const std::string &SessionId, int &Result)
{
    return setting("oex1:SetUserGroup",
                   {{QStringLiteral("ZolUrl"), wireText(ZolUrl)},
                    {QStringLiteral("ZolUsername"), wireText(ZolUsername)},
                    {QStringLiteral("ZolPassword"), EmulatorRecorder::maskedPassword(wireText(ZolPassword))},
                    {QStringLiteral("DorvaUrl"), wireText(DorvaUrl)}},
                   SessionId, Result);
}

int OmsiExtensionEmulation::SetUsbPortCount(int NumberOfUsbPorts, const std::string &SessionId, int &Result)
{
    return setting("oex1:SetUsbPortCount", {{QStringLiteral("NumberOfUsbPorts"), NumberOfUsbPorts}}, SessionId, Result);
}

int OmsiExtensionEmulation::SetDeadPhoneRecovery(int RecoveryEnabled, const std::string &SessionId, int &Result)
{
    return setting("oex1:SetDeadPhoneRecovery", {{QStringLiteral("RecoveryEnabled"), RecoveryEnabled}}, SessionId, Result);
}

int OmsiExtensionEmulation::SetSimCardCheck(int CheckEnabled, const std::string &SessionId, int &Result)
{
    return setting("oex1:SetSimCardCheck", {{QStringLiteral("CheckEnabled"), CheckEnabled}}, SessionId, Result);
}

int OmsiExtensionEmulation::SetProductBlocking(int BlockingEnabled, const std::string &SessionId, int &Result)
{
    return setting("oex1:SetProductBlocking", {{QStringLiteral("BlockingEnabled"), BlockingEnabled}}, SessionId, Result);
}

// Both numbers are recorded as received; no range is checked, and no later answer in this class
// depends on them.
int OmsiExtensionEmulation::SetFirmwareVersionFilter(int FirmwareVersionFilter, int DowngradeEnabled,
                                                     const std::string &SessionId, int &Result)
{
    return setting("oex1:SetFirmwareVersionFilter",
                   {{QStringLiteral("FirmwareVersionFilter"), FirmwareVersionFilter},
                    {QStringLiteral("DowngradeEnabled"), DowngradeEnabled}},
                   SessionId, Result);
}

// Takes no session, so it calls begin directly instead of going through setting. Without a
// scenario result it gives back what SetModuleResponseTimeout stored last: after a call with 30 it
// answers 30.
int OmsiExtensionEmulation::GetModuleResponseTimeout(int &Seconds)
{
    Behaviour behaviour;
    if (const int rc = begin(this, "oex1:GetModuleResponseTimeout", QJsonObject(), behaviour))
        return rc;
    // The stored value is shared by all connections through the core, hence the explicit load
    // rather than a plain read.
    Seconds = behaviour.result.value_or(core_.moduleResponseTimeout().load());
    return SOAP_OK;
}

int OmsiExtensionEmulation::SetModuleResponseTimeout(int Seconds, int &Result)
{
    Behaviour behaviour;
    if (const int rc = begin(this, "oex1:SetModuleResponseTimeout", {{QStringLiteral("Seconds"), Seconds}}, behaviour))
        return rc;
    // Stored before Result is worked out, so a scenario that answers with an error code still
    // changes the timeout. The value is not checked, so zero and negative numbers are stored too.
    core_.moduleResponseTimeout() = Seconds;
    Result = behaviour.result.value_or(0);
    return SOAP_OK;
}

// Three answers are possible without a scenario result: the phone's own preservesUserData value,
// or -1 when either the session or the phone at the connection is unknown.
int OmsiExtensionEmulation::DoesPreserveUserDataOverFlash(const std::string &ConnectionId,
                                                          const std::string &ModelIdentifier,
                                                          const std::string &SessionId, int &PreservesUserData)
{
    Behaviour behaviour;
    if (const int rc = begin(this, "oex1:DoesPreserveUserDataOverFlash",
                             {{QStringLiteral("ConnectionId"), wireText(ConnectionId)},
                              {QStringLiteral("ModelIdentifier"), wireText(ModelIdentifier)},
                              {QStringLiteral("SessionId"), wireText(SessionId)}},
                             behaviour))
        return rc;
    // The pointer refers to an entry of behaviour.phones and is valid only as long as `behaviour`
    // is; it is null when no phone matches.
    const Phone *phone = EmulatorScenario::findPhone(behaviour.phones, wireText(ConnectionId));
    const bool known = core_.omsiSessions().exists(wireText(SessionId));
    if (!known)
        note(QStringLiteral("unknownSession"), true);
    // A different model is only noted, with the model the phone really has; the answer below does
    // not change because of it.
    if (phone && phone->model != wireText(ModelIdentifier))
        note(QStringLiteral("modelMismatch"), phone->model);
    // The condition covers `known && phone` together, so `phone` is dereferenced only when it is
    // not null. A known session with a phone whose value is 1 gives 1; the same phone asked for
    // with an unknown session gives -1.
    PreservesUserData = behaviour.result.value_or(known && phone ? phone->preservesUserData : -1);
    return SOAP_OK;
}

// The answer is a text, so the scenario overrides it through behaviour.text rather than
// behaviour.result.
int OmsiExtensionEmulation::GetTerminalPsn(const std::string &ConnectionId, const std::string &SessionId, std::string &Psn)
{
    Behaviour behaviour;
    if (const int rc = begin(this, "oex1:GetTerminalPsn",
                             {{QStringLiteral("ConnectionId"), wireText(ConnectionId)}, {QStringLiteral("SessionId"), wireText(SessionId)}},
                             behaviour))
        return rc;
    const Phone *phone = EmulatorScenario::findPhone(behaviour.phones, wireText(ConnectionId));
    // There is no result code to carry an error: an unknown session or connection shows only as an
    // empty Psn. Unlike the neighbouring operations, this one adds no note about the session.
    Psn = behaviour.text.value_or(phone && core_.omsiSessions().exists(wireText(SessionId)) ? phone->psn : QString()).toStdString();
    return SOAP_OK;
}

// The action ID is recorded and the call answered like any other setting. This method stops no
// deferred work, so events already on their way for that action are not held back by it.
int OmsiExtensionEmulation::CancelOmsiAsyncCall(const std::string &SessionId, const std::string &ActionId, int &Result)
{
    return setting("oex1:CancelOmsiAsyncCall", {{QStringLiteral("ActionId"), wireText(ActionId)}}, SessionId, Result);
}

int OmsiExtensionEmulation::CancelAsyncCall(const std::string &SessionId, const std::string &ActionId, int &Result)
{
    return setting("oex1:CancelAsyncCall", {{QStringLiteral("ActionId"), wireText(ActionId)}}, SessionId, Result);
}

int OmsiExtensionEmulation::SetApplicationInfo(const std::string &ApplicationVendor, const std::string &ApplicationName,
                                               const std::string &ApplicationVersion, const std::string &SessionId,
                                               int &Result)
{
    return setting("oex1:SetApplicationInfo",
                   {{QStringLiteral("ApplicationVendor"), wireText(ApplicationVendor)},
                    {QStringLiteral("ApplicationName"), wireText(ApplicationName)},
                    {QStringLiteral("ApplicationVersion"), wireText(ApplicationVersion)}},
                   SessionId, Result);
}

int OmsiExtensionEmulation::SetClientWebServiceUrl(const std::string &ClientWebServiceUrl, const std::string &SessionId,
                                                   int &Result)
{
    // The URL is stored only when setting succeeded at the SOAP level. Result is not consulted, so
    // a scenario that answers with an error code still leaves the URL in place for later events.
    const int rc = setting("oex1:SetClientWebServiceUrl",
                           {{QStringLiteral("ClientWebServiceUrl"), wireText(ClientWebServiceUrl)}}, SessionId, Result);
    if (rc == SOAP_OK)
        core_.omsiSessions().setEventsUrl(wireText(SessionId), wireText(ClientWebServiceUrl));
    return rc;
}

// Works in two stages. The request is answered with Result straight away, and the events are sent
// from deferred work that needs nothing from this object. Everything the second stage uses is
// therefore worked out here and copied into the lambda.
int OmsiExtensionEmulation::GetPhoneModelInfoAsync(const std::string &ConnectionId, const std::string &ProductType,
                                                   const std::string &SessionId, const std::string &ActionId,
                                                   int &Result)
{
    Behaviour behaviour;
    if (const int rc = begin(this, "oex1:GetPhoneModelInfoAsync",
                             {{QStringLiteral("ConnectionId"), wireText(ConnectionId)},
                              {QStringLiteral("ProductType"), wireText(ProductType)},
                              {QStringLiteral("SessionId"), wireText(SessionId)},
                              {QStringLiteral("ActionId"), wireText(ActionId)}},
                             behaviour))
        return rc;
    const bool known = core_.omsiSessions().exists(wireText(SessionId));
    // Result is set before the early return below, so the caller gets it even if no event will
    // follow.
    Result = behaviour.result.value_or(known ? 0 : -1);
    const QString url = core_.omsiSessions().eventsUrl(wireText(SessionId));
    if (!known || url.isEmpty()) {
        // Without a session, or without a URL set for its events, nobody can be told.
        note(QStringLiteral("noEventsUrl"), true);
        return SOAP_OK;
    }
    // The scenario may have the events carry another action ID than the request; otherwise the
    // request's own is used throughout.
    const QString actionId = behaviour.actionId.value_or(wireText(ActionId));
    const Phone *phone = EmulatorScenario::findPhone(behaviour.phones, wireText(ConnectionId));
    // A connection without a phone turns into an ActionFailed event, not a SOAP fault. A failure
    // the scenario has already set is kept. This must happen before the lambda copies `behaviour`.
    // Only presence counts here; the phone's `connected` flag is not looked at.
    if (!phone && !behaviour.fail)
        behaviour.fail = EmulatorScenario::Failure::described(FailureCodes::ServiceLayer::NoPhoneAtConnection,
                                                              QStringLiteral("No phone at connection %1")
                                                                  .arg(wireText(ConnectionId)));
    // Copied because `phone` points into the local `behaviour`, which is gone by the time the
    // deferred work runs. The empty Phone merely fills the place when the course is going to fail.
    const Phone found = phone ? *phone : Phone();
    // Lets the lambda capture the core itself instead of `this`: the service object belongs to one
    // connection, while the core has to outlive the deferred work.
    EmulatorCore &core = core_;
    defer([&core, behaviour, url, actionId, found] {
        // Sends the progress events in scenario order. Returning false ends the course early,
        // which happens only when the emulator is stopping or a delay is cut short.
        const auto before = [&](CallbackSender &sender) {
            for (const EmulatorScenario::ProgressStep &step : behaviour.progress) {
                if (core.stopping())
                    return false;
                // Each send gets the event twice: as JSON arguments under its qualified name, and
                // as a lambda that makes the actual SOAP call. The two must be kept in step when a
                // field changes.
                sender.send<Events>(url, QStringLiteral("oee1:ProgressReport"),
                                    {{QStringLiteral("ActionId"), actionId},
                                     {QStringLiteral("ActivityCode"), step.activityCode},
                                     {QStringLiteral("ActivityName"), step.activityName},
                                     {QStringLiteral("ActivityProgress"), step.activityProgress},
                                     {QStringLiteral("TotalActionProgress"), step.totalActionProgress}},
                                    [&](Events &events) {
                                        // The client's reply value is required by the generated
                                        // proxy's signature but not evaluated.
                                        int result = 0;
                                        return events.ProgressReport(actionId.toStdString(), step.activityCode,
                                                                     step.activityName.toStdString(),
                                                                     step.activityProgress, step.totalActionProgress,
                                                                     result);
                                    });
                // The delay follows the event it belongs to, so the first event goes out without
                // waiting. A step with a delay of 0 does not sleep at all.
                if (step.delayMs > 0 && !core.sleepFor(step.delayMs))
                    return false;
            }
            return true;
        };
        const auto failure = [&](CallbackSender &sender, const EmulatorScenario::Failure &f) {
            sender.send<Events>(url, QStringLiteral("oee1:ActionFailed"),
                                {{QStringLiteral("ActionId"), actionId},
                                 {QStringLiteral("ResultCode"), f.code},
                                 {QStringLiteral("Description"), f.description}},
                                [&](Events &events) {
                                    int result = 0;
                                    return events.ActionFailed(actionId.toStdString(), f.code, f.description.toStdString(),
                                                               result);
                                });
        };
        // The three callbacks capture by reference, so they are valid only while this deferred
        // function is running.
        CallbackCourse::run(core, behaviour, before, failure, [&](CallbackSender &sender) {
            // One PhoneWire supplies both the recorded JSON and the SOAP structure, so the two
            // describe the same phone. It must stay alive until send has returned.
            PhoneWire wire(found);
            sender.send<Events>(url, QStringLiteral("oee1:GetPhoneModelInfoAsyncResult"),
                                {{QStringLiteral("ActionId"), actionId},
                                 {QStringLiteral("PhoneModelInformation"), wire.modelInformationJson()},
                                 {QStringLiteral("SalesName"), found.salesName}},
                                [&](Events &events) {
                                    int result = 0;
                                    return events.GetPhoneModelInfoAsyncResult(actionId.toStdString(), wire.modelInformation(),
                                                                                found.salesName.toStdString(), result);
                                });
        });
    });
    return SOAP_OK;
}

// The parameters are unnamed because none is read: only the qualified operation name is handed on,
// and it has to match the operation for the record to make sense. The same holds for the
// operations that follow.
int OmsiExtensionEmulation::GetExtendedPhoneInfo(const std::string &, const std::string &,
                                                 struct oex1__GetExtendedPhoneInfoResponse &)
{
    return notEmulated(this, "oex1:GetExtendedPhoneInfo");
}

int OmsiExtensionEmulation::LoadSettingsFromFile(const std::string &, ct1__ZslSettingsFile *, const std::string &,
                                                 std::string &)
{
    return notEmulated(this, "oex1:LoadSettingsFromFile");
}

int OmsiExtensionEmulation::SaveSettingsToFile(const std::string &, ct1__ZslSettingsFile *, const std::string &,
                                               const std::string &, int &)
{
    return notEmulated(this, "oex1:SaveSettingsToFile");
}

int OmsiExtensionEmulation::QueueSettingsFile(const std::string &, ct1__ZslSettingsFile *, const std::string &, int &)
{
    return notEmulated(this, "oex1:QueueSettingsFile");
}

int OmsiExtensionEmulation::WriteQueuedSettingsFilesToPhoneAsync(const std::string &, const std::string &,
                                                                 const std::string &, int &)
{
    return notEmulated(this, "oex1:WriteQueuedSettingsFilesToPhoneAsync");
}

int OmsiExtensionEmulation::CompareVersions(const std::string &, const std::string &, const std::string &,
                                            const std::string &, int &)
{
    return notEmulated(this, "oex1:CompareVersions");
}

int OmsiExtensionEmulation::ManualRecoveryValidation(const std::string &, const std::string &, const std::string &,
                                                     const std::string &, int &)
{
    return notEmulated(this, "oex1:ManualRecoveryValidation");
}

int OmsiExtensionEmulation::getPhoneTestDefinitions(const std::string &, const std::string &, const std::string &,
                                                    const std::string &, struct oex1__getPhoneTestDefinitionsResponse &)
{
    return notEmulated(this, "oex1:getPhoneTestDefinitions");
}

int OmsiExtensionEmulation::phoneManualTest(const std::string &, const xsd__base64Binary &, const std::string &,
                                            const std::string &, struct oex1__phoneManualTestResponse &)
{
    return notEmulated(this, "oex1:phoneManualTest");
}

int OmsiExtensionEmulation::userInteractionResult(const std::string &, int, const std::string &, const std::string &,
                                                  struct oex1__userInteractionResultResponse &)
{
    return notEmulated(this, "oex1:userInteractionResult");
}
