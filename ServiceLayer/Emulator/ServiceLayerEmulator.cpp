/*
 * Puts four listeners around one shared core and one shared recorder, and controls their life from
 * setup through a single start to the stop. Settings are made first; start() then builds the core
 * from them, binds the root service, port manager, download manager and OMSI listeners, and
 * registers their URLs with the core. The queries read the recorder, the core or the root
 * listener. The listeners hold a reference to the core, so they are torn down before it.
 */
#include "ServiceLayerEmulator.h"

#include "Scenario/EmulatorRecorder.h"
#include "Services/DownloadManagerEmulation.h"
#include "Services/OmsiConnection.h"
#include "Services/PortManagerEmulation.h"
#include "Services/RootServiceEmulation.h"
#include "State/EmulatorCore.h"
#include "Transport/SoapListener.h"
#include "ZslServiceNames.h"

#include <cstdio>

// The recorder is made here and not in start(), so a record file can be set before the start and
// the records stay readable after stop().
ServiceLayerEmulator::ServiceLayerEmulator()
    : recorder_(std::make_unique<EmulatorRecorder>())
    , messages_([](const QString &text) { std::fprintf(stderr, "zsl-emulator: %s\n", qUtf8Printable(text)); })
{
}

ServiceLayerEmulator::~ServiceLayerEmulator()
{
    // Threads must be joined while the members they use still exist. Returns at once when nothing
    // is running.
    stop();
}

bool ServiceLayerEmulator::setScenario(const QByteArray &json, QString *error)
{
    // A failed start() counts too, since started_ is never cleared.
    if (started_) {
        if (error)
            *error = QStringLiteral("the scenario cannot change once the emulator has started");
        return false;
    }
    return scenario_.parse(json, error);
}

bool ServiceLayerEmulator::setScenarioFile(const QString &path, QString *error)
{
    if (started_) {
        if (error)
            *error = QStringLiteral("the scenario cannot change once the emulator has started");
        return false;
    }
    return scenario_.load(path, error);
}

bool ServiceLayerEmulator::setRecordFile(const QString &path, QString *error)
{
    return recorder_->setFile(path, error);
}

void ServiceLayerEmulator::setMessageHandler(std::function<void(const QString &)> handler)
{
    messages_ = std::move(handler);
}

void ServiceLayerEmulator::setDeathHandler(std::function<void()> handler)
{
    death_ = std::move(handler);
}

void ServiceLayerEmulator::playDead()
{
    // Runs in one of the emulator's own threads, which stop() joins before the listeners go.
    for (SoapListener *listener : {root_.get(), portManager_.get(), downloadManager_.get(), omsi_.get()})
        listener->stopListening();
    // running_ stays true, so isRunning() still says true after the death and a later stop() still
    // does the joining, which this thread could not do for itself.
    core_->halt();
}

bool ServiceLayerEmulator::start(QString *error)
{
    if (started_) {
        if (error)
            *error = QStringLiteral("the emulator has already been started; an emulator runs once");
        return false;
    }
    started_ = true;
    core_ = std::make_unique<EmulatorCore>(scenario_, *recorder_, messages_);
    // The core gets a copy of the handler chosen here, so setDeathHandler() has no effect on this
    // run afterwards.
    core_->setDeath(death_ ? death_ : std::function<void()>([this] { playDead(); }));
    root_ = std::make_unique<SoapListener>(*core_, QStringLiteral("root service"),
                                           SoapListener::serving<RootServiceEmulation>(*core_));
    portManager_ = std::make_unique<SoapListener>(*core_, QStringLiteral("port manager"),
                                                  SoapListener::serving<PortManagerEmulation>(*core_));
    downloadManager_ = std::make_unique<SoapListener>(*core_, QStringLiteral("download manager"),
                                                      SoapListener::serving<DownloadManagerEmulation>(*core_));
    omsi_ = std::make_unique<SoapListener>(*core_, QStringLiteral("OMSI module"), OmsiConnection::factory(*core_));
    for (SoapListener *listener : {root_.get(), portManager_.get(), downloadManager_.get(), omsi_.get()}) {
        if (!listener->start(error)) {
            // stop() returns early unless running_ is set. If the second listener fails, for
            // example, stop() still goes through all four, including the two whose start() was
            // never reached.
            running_ = true;
            stop();
            return false;
        }
    }
    // Registered only once all four have started, because a port is not known before that. The
    // OMSI module and its extension share one listener and so one URL.
    core_->setServiceUrl(QString::fromLatin1(ZslServiceNames::Root), root_->url());
    core_->setServiceUrl(QString::fromLatin1(ZslServiceNames::PortManager), portManager_->url());
    core_->setServiceUrl(QString::fromLatin1(ZslServiceNames::DownloadManager), downloadManager_->url());
    core_->setServiceUrl(QString::fromLatin1(ZslServiceNames::OmsiModule), omsi_->url());
    core_->setServiceUrl(QString::fromLatin1(ZslServiceNames::OmsiExtension), omsi_->url());
    running_ = true;
    return true;
}

void ServiceLayerEmulator::stop()
{
    if (!running_)
        return;
    running_ = false;
    const std::initializer_list<SoapListener *> listeners = {root_.get(), portManager_.get(), downloadManager_.get(),
                                                             omsi_.get()};
    // All listeners are asked to stop, and the core ends its waits, before the first join; joining
    // earlier could block on a thread that is still waiting.
    for (SoapListener *listener : listeners)
        listener->requestStop();
    core_->stop();
    for (SoapListener *listener : listeners)
        listener->join();
    // The core is kept, so serviceUrl() and openConnections() can still be called after a stop.
    root_.reset();
    portManager_.reset();
    downloadManager_.reset();
    omsi_.reset();
}

bool ServiceLayerEmulator::isRunning() const
{
    return running_;
}

int ServiceLayerEmulator::rootPort() const
{
    // root_ is null before start() and after stop(), so running_ guards the access.
    return running_ ? root_->port() : 0;
}

QString ServiceLayerEmulator::rootUrl() const
{
    return running_ ? root_->url() : QString();
}

QString ServiceLayerEmulator::serviceUrl(const QString &namespaceUri) const
{
    return core_ ? core_->serviceUrl(namespaceUri) : QString();
}

QList<QJsonObject> ServiceLayerEmulator::records() const
{
    return recorder_->all();
}

QList<QJsonObject> ServiceLayerEmulator::requests(const QString &operation) const
{
    return recorder_->of(QStringLiteral("request"), operation);
}

QList<QJsonObject> ServiceLayerEmulator::callbacks(const QString &operation) const
{
    return recorder_->of(QStringLiteral("callback"), operation);
}

bool ServiceLayerEmulator::waitForRequests(const QString &operation, int count, int timeoutMs) const
{
    return recorder_->waitFor(QStringLiteral("request"), operation, count, timeoutMs);
}

bool ServiceLayerEmulator::waitForCallbacks(const QString &operation, int count, int timeoutMs) const
{
    return recorder_->waitFor(QStringLiteral("callback"), operation, count, timeoutMs);
}

int ServiceLayerEmulator::openConnections() const
{
    return core_ ? core_->sockets().openCount() : 0;
}

bool ServiceLayerEmulator::readRecordFile(const QString &path, QList<QJsonObject> *records, QString *error)
{
    return EmulatorRecorder::readFile(path, records, error);
}
