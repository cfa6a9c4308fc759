#include "RootServiceEmulation.h"

#include "State/EmulatorCore.h"

RootServiceEmulation::RootServiceEmulation(const struct soap &master, EmulatorCore &core)
    : ZerloServiceLayerRoot1Service(master)
    , ServiceEmulation(*this, core)
{
}

int RootServiceEmulation::GetService(const std::string &InterfaceName, std::string &ServerURL)
{
    return answerGetService(this, "root1:GetService", InterfaceName, ServerURL);
}

int RootServiceEmulation::GetPath(const std::string &_PathName, std::string &_Path)
{
    const QString name = QString::fromStdString(_PathName);
    EmulatorScenario::Behaviour behaviour;
    if (const int rc = begin(this, "root1:GetPath", {{QStringLiteral("PathName"), name}}, behaviour))
        return rc;
    std::optional<QString> path = behaviour.text;
    // A scripted text skips the lookup, so it can answer even for a name missing from the
    // scenario's paths; without one, such a name becomes a sender fault.
    if (!path) {
        const auto known = core_.scenario().paths().constFind(name);
        if (known == core_.scenario().paths().constEnd())
            return answerFault(this, true, QStringLiteral("Unknown path %1").arg(name));
        path = *known;
    }
    _Path = path->toStdString();
    return SOAP_OK;
}
