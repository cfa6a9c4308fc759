#pragma once
// Stands in for the root service (root1) in tests of the handler's client proxy: records every call
// that reaches it (CallRecorder) and answers each with the fixed values of CallRecorder.
#include "CallRecorder.h"
#include "SoapContextSetup.h"
#include "soapZerloServiceLayerRoot1Service.h"

class RecordingRootServer : public ZerloServiceLayerRoot1Service, public CallRecorder
{
public:
    RecordingRootServer()
        : ZerloServiceLayerRoot1Service(ZslSoap::ContextMode)
        , CallRecorder(this)
    {}

    int GetService(const std::string &InterfaceName, std::string &ServerURL) override
    {
        return ZSL_ANSWER("GetService", ServerURL, InterfaceName);
    }

    int GetPath(const std::string &_PathName, std::string &_Path) override
    {
        return ZSL_ANSWER("GetPath", _Path, _PathName);
    }
};
