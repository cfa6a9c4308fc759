#pragma once
// The service-layer emulator in the benchmark's own process, and the handler pointed at it: while
// the object lives, a handler requested in this process (ZslHandler::requestInstance) loads the
// stand-in installation of the build, whose loader is told through its settings to start nothing
// and to answer the emulator's root port, a reference count of 1 and a successful unload. So the
// facade's requests and callbacks go to the emulator over loopback, and both ends of every
// exchange are in this process, where their CPU time is measured.
//
// A benchmark has no use for a service layer that did not start, or a handler that did not
// connect: either ends the program with a message (Checks.h).
#include "ServiceLayerEmulator.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

class ZslHandler;

namespace Bench {

class InProcessServiceLayer
{
public:
    explicit InProcessServiceLayer(const QJsonObject &scenario);
    ~InProcessServiceLayer();
    InProcessServiceLayer(const InProcessServiceLayer &) = delete;
    InProcessServiceLayer &operator=(const InProcessServiceLayer &) = delete;

    ServiceLayerEmulator &emulator() { return emulator_; }
    /// The handler, requested on the first call and released with this object.
    ZslHandler &handler();
    /// The URL of the OMSI module, as the root service hands it out.
    std::string omsiModuleUrl() const;

private:
    void setEnvironment(const char *name, const QByteArray &value);

    ServiceLayerEmulator emulator_;
    ZslHandler *handler_ = nullptr;
    QList<QPair<const char *, QByteArray>> saved_; // each variable's value before, null if it was unset
};

} // namespace Bench
