#pragma once
// Stands in for the handler's server of the OMSI-extension events (oee1): records every callback
// that reaches a handler and, like the handler's own overrides, returns 0 without touching the
// reply, so the caller receives the reply the generated code prepared (a Result of 0, or the empty
// response).
#include "CallRecorder.h"
#include "SoapContextSetup.h"
#include "soapZerloServiceLayerOmsiExEvents1Service.h"

class RecordingOmsiExEventsServer : public ZerloServiceLayerOmsiExEvents1Service, public CallRecorder
{
public:
    RecordingOmsiExEventsServer()
        : ZerloServiceLayerOmsiExEvents1Service(ZslSoap::ContextMode)
        , CallRecorder(this)
    {}

    int ActionFailed(const std::string &ActionId, int ResultCode, const std::string &Description,
                     int & /*Result*/) override
    {
        return ZSL_RECORD("ActionFailed", ActionId, ResultCode, Description);
    }

    int ProgressReport(const std::string &ActionId, int ActivityCode, const std::string &ActivityName,
                       int ActivityProgress, int TotalActionProgress, int & /*Result*/) override
    {
        return ZSL_RECORD("ProgressReport", ActionId, ActivityCode, ActivityName, ActivityProgress, TotalActionProgress);
    }

    int GetPhoneModelInfoAsyncResult(const std::string &ActionId,
                                     omsitypes20__PhoneModelInformation *PhoneModelInformation,
                                     const std::string &SalesName, int & /*Result*/) override
    {
        return ZSL_RECORD("GetPhoneModelInfoAsyncResult", ActionId, PhoneModelInformation, SalesName);
    }

    int WriteQueuedSettingsFilesToPhoneAsyncResult(const std::string &ActionId, int & /*Result*/) override
    {
        return ZSL_RECORD("WriteQueuedSettingsFilesToPhoneAsyncResult", ActionId);
    }

    int getPhoneTestDefinitionsResult(const std::string &actionID, const xsd__base64Binary &testDefinitions,
                                      struct oee1__getPhoneTestDefinitionsResultResponse & /*response*/) override
    {
        return ZSL_RECORD("getPhoneTestDefinitionsResult", actionID, testDefinitions);
    }

    int phoneManualTestResult(const std::string &actionID, const xsd__base64Binary &fullResult,
                              struct oee1__phoneManualTestResultResponse & /*response*/) override
    {
        return ZSL_RECORD("phoneManualTestResult", actionID, fullResult);
    }

    int userInteraction(const std::string &_actionID, int _dialogCode, int _dialogType, const std::string &_dialogTitle,
                        const std::string &_dialogMessage, ArrayOfStrings *_texts, int _choiceSet,
                        struct oee1__userInteractionResponse & /*response*/) override
    {
        return ZSL_RECORD("userInteraction", _actionID, _dialogCode, _dialogType, _dialogTitle, _dialogMessage, _texts,
                      _choiceSet);
    }
};
