#pragma once
// Stands in for the port manager (prt1) in tests of the handler's client proxy: records every call
// that reaches it (CallRecorder) and answers each with the fixed values of CallRecorder.
#include "CallRecorder.h"
#include "SoapContextSetup.h"
#include "soapZerloServiceLayerPortManager1Service.h"

class RecordingPortManagerServer : public ZerloServiceLayerPortManager1Service, public CallRecorder
{
public:
    RecordingPortManagerServer()
        : ZerloServiceLayerPortManager1Service(ZslSoap::ContextMode)
        , CallRecorder(this)
    {}

    int GetPort(int &Result) override { return ZSL_ANSWER("GetPort", Result); }

    int FreePort(int Port, int &Result) override { return ZSL_ANSWER("FreePort", Result, Port); }

    int RegisterPort(int Port, int &Result) override { return ZSL_ANSWER("RegisterPort", Result, Port); }

    int GetService(const std::string &InterfaceName, std::string &ServerURL) override
    {
        return ZSL_ANSWER("GetService", ServerURL, InterfaceName);
    }

    int GetAllServices(const std::string &InterfaceName, struct prt1__GetAllServicesResponse &response) override
    {
        return ZSL_ANSWER("GetAllServices", response, InterfaceName);
    }
};
