/*
 * Starts the emulator, then sets the environment variables that lead a handler in this process to
 * it. The order matters: the root port is read from the running emulator, and the variables are in
 * place before handler() first requests the instance. The destructor goes backwards: handler,
 * variables, emulator.
 */
#include "InProcessServiceLayer.h"

#include "Checks.h"

#include "ZslHandler.h"
#include "ZslServiceNames.h"

#include <QJsonDocument>

namespace Bench {

InProcessServiceLayer::InProcessServiceLayer(const QJsonObject &scenario)
{
    QString error;
    if (!emulator_.setScenario(QJsonDocument(scenario).toJson(QJsonDocument::Compact), &error)
        || !emulator_.start(&error))
        fail("the emulator did not start: " + error.toStdString());
    setEnvironment("ZSL_REGISTRY_FILE", ZSL_BENCH_REGISTRY_FILE);
    setEnvironment("ZSL_LOADER_FORCE_LOAD", QByteArray::number(emulator_.rootPort()));
    // One client, this process: no host process is ended before the load, and the release unloads.
    setEnvironment("ZSL_LOADER_FORCE_REFCOUNT", "1");
    setEnvironment("ZSL_LOADER_FORCE_UNLOAD", "0");
}

InProcessServiceLayer::~InProcessServiceLayer()
{
    if (handler_)
        ZslHandler::releaseInstance();
    // Newest first, so that a variable set twice would end with its oldest value.
    for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
        if (it->second.isNull())
            qunsetenv(it->first);
        else
            qputenv(it->first, it->second);
    }
    emulator_.stop();
}

ZslHandler &InProcessServiceLayer::handler()
{
    if (!handler_) {
        // Kept for later calls, so that one request is matched by the one release in the
        // destructor.
        handler_ = ZslHandler::requestInstance();
        if (!handler_)
            fail("the handler did not connect");
    }
    return *handler_;
}

std::string InProcessServiceLayer::omsiModuleUrl() const
{
    return emulator_.serviceUrl(QString::fromLatin1(ZslServiceNames::OmsiModule)).toStdString();
}

void InProcessServiceLayer::setEnvironment(const char *name, const QByteArray &value)
{
    // Only the pointer to the name is stored: pass a string that outlives this object, as a
    // literal does.
    saved_.append({name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    qputenv(name, value);
}

} // namespace Bench
