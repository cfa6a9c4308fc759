#pragma once
// The root service (root1): where each service is, by its namespace URI, and named paths.
#include "Services/ServiceEmulation.h"

#include "soapZerloServiceLayerRoot1Service.h"

class RootServiceEmulation : public ZerloServiceLayerRoot1Service, public ServiceEmulation
{
public:
    /// Serves the connection accepted on `master`.
    RootServiceEmulation(const struct soap &master, EmulatorCore &core);

    int GetService(const std::string &InterfaceName, std::string &ServerURL) override;
    int GetPath(const std::string &_PathName, std::string &_Path) override;
};
