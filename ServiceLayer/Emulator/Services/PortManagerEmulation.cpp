#include "PortManagerEmulation.h"

#include "State/EmulatorCore.h"

PortManagerEmulation::PortManagerEmulation(const struct soap &master, EmulatorCore &core)
    : ZerloServiceLayerPortManager1Service(master)
    , ServiceEmulation(*this, core)
{
}

int PortManagerEmulation::GetPort(int &Result)
{
    EmulatorScenario::Behaviour behaviour;
    if (const int rc = begin(this, "prt1:GetPort", QJsonObject(), behaviour))
        return rc;
    // An answer from the scenario is handed out as it stands, and nothing is leased.
    Result = behaviour.result ? *behaviour.result : core_.ports().lease();
    // The record is already open, so this adds the port to it before the reply goes out, including
    // the -1 of a lease that failed.
    note(QStringLiteral("port"), Result);
    return SOAP_OK;
}

int PortManagerEmulation::FreePort(int Port, int &Result)
{
    EmulatorScenario::Behaviour behaviour;
    if (const int rc = begin(this, "prt1:FreePort", {{QStringLiteral("Port"), Port}}, behaviour))
        return rc;
    // Released before the scenario's result is looked at: with a scripted -1 a leased port is
    // still given up, and only the client hears otherwise.
    const int released = core_.ports().release(Port);
    Result = behaviour.result.value_or(released);
    return SOAP_OK;
}

int PortManagerEmulation::RegisterPort(int Port, int &Result)
{
    EmulatorScenario::Behaviour behaviour;
    if (const int rc = begin(this, "prt1:RegisterPort", {{QStringLiteral("Port"), Port}}, behaviour))
        return rc;
    // As in FreePort, the lease is attempted even when the scenario dictates the answer.
    const int reserved = core_.ports().reserve(Port);
    Result = behaviour.result.value_or(reserved);
    return SOAP_OK;
}

int PortManagerEmulation::GetService(const std::string &InterfaceName, std::string &ServerURL)
{
    return answerGetService(this, "prt1:GetService", InterfaceName, ServerURL);
}

int PortManagerEmulation::GetAllServices(const std::string &InterfaceName, struct prt1__GetAllServicesResponse &response)
{
    const QString name = QString::fromStdString(InterfaceName);
    EmulatorScenario::Behaviour behaviour;
    if (const int rc = begin(this, "prt1:GetAllServices", {{QStringLiteral("InterfaceName"), name}}, behaviour))
        return rc;
    // An empty name asks for every service; an unknown one gives an empty list.
    QStringList urls;
    if (name.isEmpty())
        urls = core_.servedUrls();
    else if (const QString url = core_.handedOutUrl(name); !url.isEmpty())
        urls.append(url);
    ZslArrayOfStrings *array = soap_new_ZslArrayOfStrings(this);
    array->__size = int(urls.size());
    // Allocated in this soap context, which also frees it, so nothing here deletes it. An empty
    // list has size 0 and a null pointer.
    array->__ptr = urls.isEmpty() ? nullptr : soap_new_std__string(this, array->__size);
    for (int i = 0; i < array->__size; ++i)
        array->__ptr[i] = urls.at(i).toStdString();
    response.ServerURLs = array;
    return SOAP_OK;
}
