#pragma once
// The port manager (prt1): leases ports for the handler's callback servers and answers where
// the services are.
#include "Services/ServiceEmulation.h"

#include "soapZerloServiceLayerPortManager1Service.h"

class PortManagerEmulation : public ZerloServiceLayerPortManager1Service, public ServiceEmulation
{
public:
    PortManagerEmulation(const struct soap &master, EmulatorCore &core);

    int GetPort(int &Result) override;
    int FreePort(int Port, int &Result) override;
    int RegisterPort(int Port, int &Result) override;
    int GetService(const std::string &InterfaceName, std::string &ServerURL) override;
    int GetAllServices(const std::string &InterfaceName, struct prt1__GetAllServicesResponse &response) override;
};
