#pragma once
// Makes one callback into the handler: through a fresh generated client of the callback
// interface, at exactly the URL the handler named (only loopback "http://" URLs are called),
// and records it with its arguments and outcome.
#include "State/EmulatorCore.h"
#include "Transport/EmulatorSoapSetup.h"
#include "Transport/WideNumbers.h"
#include "SoapContextSetup.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <string>

class CallbackSender
{
public:
    explicit CallbackSender(EmulatorCore &core)
        : core_(core)
    {
    }

    /// Calls `operation` ("omsiclient20:loginResult") at `url` through a `Proxy`, with `call`
    /// doing the generated call. The call's SOAP error, 0 when it was delivered; -1 when it was
    /// not made (no URL, not a loopback URL, or the emulator is stopping). `wide`: numbers the
    /// call cannot carry in 32 bits, written in full into their elements (the call passes 0 for
    /// them, see WideNumbers); -2 when one of them could not be written (and nothing else failed).
    template<class Proxy>
    int send(const QString &url, const QString &operation, const QJsonObject &args,
             const std::function<int(Proxy &)> &call, const WideNumbers::Numbers &wide = {})
    {
        QJsonObject record{{QStringLiteral("operation"), operation},
                           {QStringLiteral("url"), url},
                           {QStringLiteral("args"), args}};
        if (core_.stopping())
            return -1;
        const QString endpoint = EmulatorSoapSetup::callbackEndpoint(url);
        if (endpoint.isEmpty()) {
            record.insert(QStringLiteral("error"), -1);
            record.insert(QStringLiteral("refused"), QStringLiteral("not a loopback http URL"));
            core_.recorder().add(QStringLiteral("callback"), record);
            core_.message(QStringLiteral("%1 not sent: \"%2\" is not a loopback http URL").arg(operation, url));
            return -1;
        }
        Proxy proxy(ZslSoap::ContextMode);
        EmulatorSoapSetup::prepareClient(&proxy, core_.sockets());
        const std::string endpointText = endpoint.toStdString();
        proxy.soap_endpoint = endpointText.c_str();
        int error = 0;
        if (wide.isEmpty()) {
            error = call(proxy);
        } else {
            const WideNumbers writer(&proxy, wide);
            error = call(proxy);
            if (!writer.allWritten()) {
                record.insert(QStringLiteral("refused"), QStringLiteral("a wide number could not be written"));
                if (error == 0)
                    error = -2;
            }
        }
        record.insert(QStringLiteral("error"), error);
        if (error != 0 && proxy.fault)
            record.insert(QStringLiteral("fault"), QString::fromUtf8(proxy.soap_fault_string() ? proxy.soap_fault_string() : ""));
        proxy.soap_endpoint = nullptr;
        proxy.destroy();
        core_.recorder().add(QStringLiteral("callback"), record);
        return error;
    }

private:
    EmulatorCore &core_;
};
