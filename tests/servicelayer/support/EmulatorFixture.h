#pragma once
// A service-layer emulator and a recording server of one callback interface, served on its own
// thread, as a test of the emulator needs them: the test sends requests with TestClient, names
// callbacks.callbackUrl() as their callback URL, and finds the callbacks they set off in
// `callbacks` and the requests in the emulator's record. The emulator stops first, so that no
// callback of it is cut off by the server going away.
#include "Served.h"
#include "ServiceLayerEmulator.h"

#include <QtGlobal>

template <class Server> struct EmulatorFixture
{
    Served<Server> callbacks;
    ServiceLayerEmulator emulator;

    /// Loads the scenario and starts the emulator; false, with the reason as a warning, when
    /// either fails.
    bool start(const QByteArray &scenario = "{}")
    {
        QString error;
        if (!emulator.setScenario(scenario, &error) || !emulator.start(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        return true;
    }

    /// Where the emulator serves the interface of `namespaceUri` (ZslServiceNames).
    QString serviceUrl(const char *namespaceUri) const { return emulator.serviceUrl(QString::fromLatin1(namespaceUri)); }
};
