/*
 * Requests reach the virtual methods through the generated gSOAP base class, and each override
 * passes its name, its output parameter and then its inputs to ZSL_ANSWER, whose value becomes the
 * return code. The output stands last in the signatures but second in the macro call, and it may
 * be an int, a string or a response struct. The class keeps no settings, sessions or queues, so a
 * call does not influence the answer to a later one, and no login or other set-up call is needed
 * first.
 */
#pragma once
// Stands in for the OMSI extension (oex1) in tests of the handler's client proxy: records every
// call that reaches it (CallRecorder) and answers each with the fixed values of CallRecorder.
#include "CallRecorder.h"
#include "SoapContextSetup.h"
#include "soapZerloServiceLayerOmsiEx1Service.h"

// A new operation needs an override with the exact generated signature; the override keyword turns
// a mismatch into a compile error. The name in the macro call is plain text, so a rename has to
// change it as well.
class RecordingOmsiExServer : public ZerloServiceLayerOmsiEx1Service, public CallRecorder
{
public:
    // The service base comes first in the class line and is therefore constructed before
    // CallRecorder is given this object.
    RecordingOmsiExServer()
        : ZerloServiceLayerOmsiEx1Service(ZslSoap::ContextMode)
        , CallRecorder(this)
    {}

    // All five inputs are strings, so an exchanged pair would compile. Keep the macro arguments in
    // signature order, which is the order a test has to expect.
    int SetUserGroup(const std::string &ZolUrl, const std::string &ZolUsername, const std::string &ZolPassword,
                     const std::string &DorvaUrl, const std::string &SessionId, int &Result) override
    {
        return ZSL_ANSWER("SetUserGroup", Result, ZolUrl, ZolUsername, ZolPassword, DorvaUrl, SessionId);
    }

    int SetUsbPortCount(int NumberOfUsbPorts, const std::string &SessionId, int &Result) override
    {
        return ZSL_ANSWER("SetUsbPortCount", Result, NumberOfUsbPorts, SessionId);
    }

    // The switch is an int, and this body does not reduce it to 0 or 1: a call with 2 passes on 2.
    int SetDeadPhoneRecovery(int RecoveryEnabled, const std::string &SessionId, int &Result) override
    {
        return ZSL_ANSWER("SetDeadPhoneRecovery", Result, RecoveryEnabled, SessionId);
    }

    int SetSimCardCheck(int CheckEnabled, const std::string &SessionId, int &Result) override
    {
        return ZSL_ANSWER("SetSimCardCheck", Result, CheckEnabled, SessionId);
    }

    int SetProductBlocking(int BlockingEnabled, const std::string &SessionId, int &Result) override
    {
        return ZSL_ANSWER("SetProductBlocking", Result, BlockingEnabled, SessionId);
    }

    int SetFirmwareVersionFilter(int FirmwareVersionFilter, int DowngradeEnabled, const std::string &SessionId,
                                 int &Result) override
    {
        return ZSL_ANSWER("SetFirmwareVersionFilter", Result, FirmwareVersionFilter, DowngradeEnabled, SessionId);
    }

    // The only operation here without inputs, so ZSL_ANSWER has to accept an empty argument list
    // after the output. Seconds is the output here, but the input in SetModuleResponseTimeout; a
    // value set there is not returned here.
    int GetModuleResponseTimeout(int &Seconds) override { return ZSL_ANSWER("GetModuleResponseTimeout", Seconds); }

    int SetModuleResponseTimeout(int Seconds, int &Result) override
    {
        return ZSL_ANSWER("SetModuleResponseTimeout", Result, Seconds);
    }

    int DoesPreserveUserDataOverFlash(const std::string &ConnectionId, const std::string &ModelIdentifier,
                                      const std::string &SessionId, int &PreservesUserData) override
    {
        return ZSL_ANSWER("DoesPreserveUserDataOverFlash", PreservesUserData, ConnectionId, ModelIdentifier, SessionId);
    }

    int GetTerminalPsn(const std::string &ConnectionId, const std::string &SessionId, std::string &Psn) override
    {
        return ZSL_ANSWER("GetTerminalPsn", Psn, ConnectionId, SessionId);
    }

    int GetExtendedPhoneInfo(const std::string &ConnectionId, const std::string &SessionId,
                             struct oex1__GetExtendedPhoneInfoResponse &response) override
    {
        return ZSL_ANSWER("GetExtendedPhoneInfo", response, ConnectionId, SessionId);
    }

    // No file is read: Settings is the output and gets the fixed answer whatever SettingsFile
    // describes. In SaveSettingsToFile the same name is an input and is recorded.
    int LoadSettingsFromFile(const std::string &ConnectionId, ct1__ZslSettingsFile *SettingsFile,
                             const std::string &SessionId, std::string &Settings) override
    {
        return ZSL_ANSWER("LoadSettingsFromFile", Settings, ConnectionId, SettingsFile, SessionId);
    }

    int SaveSettingsToFile(const std::string &ConnectionId, ct1__ZslSettingsFile *SettingsFile,
                           const std::string &Settings, const std::string &SessionId, int &Result) override
    {
        return ZSL_ANSWER("SaveSettingsToFile", Result, ConnectionId, SettingsFile, Settings, SessionId);
    }

    // Nothing is queued. WriteQueuedSettingsFilesToPhoneAsync answers the same way whether or not
    // this was called before.
    int QueueSettingsFile(const std::string &ConnectionId, ct1__ZslSettingsFile *SettingsFile,
                          const std::string &SessionId, int &Result) override
    {
        return ZSL_ANSWER("QueueSettingsFile", Result, ConnectionId, SettingsFile, SessionId);
    }

    // This body only answers the request. It does not send the matching
    // WriteQueuedSettingsFilesToPhoneAsyncResult callback, so a test that needs it has to trigger
    // it separately.
    int WriteQueuedSettingsFilesToPhoneAsync(const std::string &ConnectionId, const std::string &SessionId,
                                             const std::string &ActionId, int &Result) override
    {
        return ZSL_ANSWER("WriteQueuedSettingsFilesToPhoneAsync", Result, ConnectionId, SessionId, ActionId);
    }

    // Has the same parameters as CancelAsyncCall, so the recorded name is all that shows which of
    // the two the proxy called.
    int CancelOmsiAsyncCall(const std::string &SessionId, const std::string &ActionId, int &Result) override
    {
        return ZSL_ANSWER("CancelOmsiAsyncCall", Result, SessionId, ActionId);
    }

    int CancelAsyncCall(const std::string &SessionId, const std::string &ActionId, int &Result) override
    {
        return ZSL_ANSWER("CancelAsyncCall", Result, SessionId, ActionId);
    }

    int SetApplicationInfo(const std::string &ApplicationVendor, const std::string &ApplicationName,
                           const std::string &ApplicationVersion, const std::string &SessionId, int &Result) override
    {
        return ZSL_ANSWER("SetApplicationInfo", Result, ApplicationVendor, ApplicationName, ApplicationVersion, SessionId);
    }

    int GetPhoneModelInfoAsync(const std::string &ConnectionId, const std::string &ProductType,
                               const std::string &SessionId, const std::string &ActionId, int &Result) override
    {
        return ZSL_ANSWER("GetPhoneModelInfoAsync", Result, ConnectionId, ProductType, SessionId, ActionId);
    }

    // The URL is recorded, not used: this body opens no connection to it.
    int SetClientWebServiceUrl(const std::string &ClientWebServiceUrl, const std::string &SessionId,
                               int &Result) override
    {
        return ZSL_ANSWER("SetClientWebServiceUrl", Result, ClientWebServiceUrl, SessionId);
    }

    // The versions are not compared. "1.0" with "2.0" gets the same Result as "2.0" with "1.0", so
    // a test can check the order of the inputs but not the outcome of a comparison.
    int CompareVersions(const std::string &ConnectionId, const std::string &Version1, const std::string &Version2,
                        const std::string &SessionId, int &Result) override
    {
        return ZSL_ANSWER("CompareVersions", Result, ConnectionId, Version1, Version2, SessionId);
    }

    // SessionId comes second here, ahead of the product values, whereas CompareVersions has it
    // last.
    int ManualRecoveryValidation(const std::string &ConnectionId, const std::string &SessionId,
                                 const std::string &ProductType, const std::string &ProductCode, int &Result) override
    {
        return ZSL_ANSWER("ManualRecoveryValidation", Result, ConnectionId, SessionId, ProductType, ProductCode);
    }

    int getPhoneTestDefinitions(const std::string &deviceConnectionID, const std::string &phoneModelName,
                                const std::string &sessionID, const std::string &actionID,
                                struct oex1__getPhoneTestDefinitionsResponse &response) override
    {
        return ZSL_ANSWER("getPhoneTestDefinitions", response, deviceConnectionID, phoneModelName, sessionID, actionID);
    }

    int phoneManualTest(const std::string &deviceConnectionID, const xsd__base64Binary &testSet,
                        const std::string &sessionID, const std::string &actionID,
                        struct oex1__phoneManualTestResponse &response) override
    {
        return ZSL_ANSWER("phoneManualTest", response, deviceConnectionID, testSet, sessionID, actionID);
    }

    // The module's server has an operation with this name and the same inputs. The recorded text
    // is identical, so a test tells them apart by the server object it inspects.
    int userInteractionResult(const std::string &_sessionID, int _choiceID, const std::string &_textResult,
                              const std::string &_actionID,
                              struct oex1__userInteractionResultResponse &response) override
    {
        return ZSL_ANSWER("userInteractionResult", response, _sessionID, _choiceID, _textResult, _actionID);
    }
};
