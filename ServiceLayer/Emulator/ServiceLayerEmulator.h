#pragma once
// The service-layer emulator as a library class, for tests that want it in their own process;
// the host program "zsl_host_process.exe" runs the same class. It serves the root service, the
// port manager, the download manager, and the OMSI 2.0 module with the OMSI extension at one URL,
// each on a port of 127.0.0.1 that the system picks, and makes the callbacks into the handler's
// servers from threads of its own, as the scenario says (docs/emulator.md).
//
//   ServiceLayerEmulator emulator;
//   emulator.setScenario(json);            // optional: the built-in scenario otherwise
//   emulator.start(&error);
//   ... connect to emulator.rootUrl() ...
//   emulator.waitForCallbacks("omsiclient20:loginResult", 1);
//   emulator.requests("omsimodule20:login");
//   emulator.stop();                       // also done by the destructor
#include "Scenario/EmulatorScenario.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class EmulatorCore;
class EmulatorRecorder;
class SoapListener;

class ServiceLayerEmulator
{
public:
    /// How long the waits below wait unless told otherwise.
    static constexpr int DefaultWaitMs = 20000;

    ServiceLayerEmulator();
    ~ServiceLayerEmulator();
    ServiceLayerEmulator(const ServiceLayerEmulator &) = delete;
    ServiceLayerEmulator &operator=(const ServiceLayerEmulator &) = delete;

    /// Takes a scenario (before start()). False, with a message, when it is not a valid one.
    bool setScenario(const QByteArray &json, QString *error = nullptr);
    bool setScenarioFile(const QString &path, QString *error = nullptr);
    const EmulatorScenario &scenario() const { return scenario_; }
    /// Appends every record to `path` as JSON lines as well (before start()).
    bool setRecordFile(const QString &path, QString *error = nullptr);
    /// Where the emulator's own problems are reported; standard error by default.
    void setMessageHandler(std::function<void(const QString &)> handler);
    /// What a scenario's `die` does (before start()), after its record {"kind": "event",
    /// "event": "died"}. By default the emulator plays dead in its process: it stops listening
    /// (every connection to its ports is refused), cuts every connection and makes no callback
    /// any more, as the system does for a killed process, until stop(). The host program kills
    /// itself instead.
    void setDeathHandler(std::function<void()> handler);

    /// Starts serving. An emulator runs once: a second start() fails with a message, and so does
    /// a start() whose ports cannot be bound.
    bool start(QString *error = nullptr);
    /// Stops serving: every connection is cut, every wait and callback thread ends, and stop()
    /// returns when all threads have. Safe to call more than once, and while calls are served.
    void stop();
    bool isRunning() const;

    int rootPort() const;
    /// "http://127.0.0.1:<root port>/"
    QString rootUrl() const;
    /// The URL the emulator serves a service at, by namespace URI (empty when it serves none).
    QString serviceUrl(const QString &namespaceUri) const;

    /// Everything recorded so far, in order (see EmulatorRecorder for the fields).
    QList<QJsonObject> records() const;
    /// The requests (or callbacks) recorded so far, optionally of one operation.
    QList<QJsonObject> requests(const QString &operation = QString()) const;
    QList<QJsonObject> callbacks(const QString &operation = QString()) const;
    /// Waits until `count` requests (or callbacks, whose record is made once they returned) of
    /// `operation` have been recorded. False when the time passed or the emulator stopped first.
    bool waitForRequests(const QString &operation, int count = 1, int timeoutMs = DefaultWaitMs) const;
    bool waitForCallbacks(const QString &operation, int count = 1, int timeoutMs = DefaultWaitMs) const;

    /// Connections open right now, in both directions.
    int openConnections() const;

    /// Reads a record file written by an emulator (for instance of a host process).
    static bool readRecordFile(const QString &path, QList<QJsonObject> *records, QString *error = nullptr);

private:
    void playDead();

    EmulatorScenario scenario_;
    std::unique_ptr<EmulatorRecorder> recorder_;
    std::function<void(const QString &)> messages_;
    std::function<void()> death_;
    std::unique_ptr<EmulatorCore> core_;
    std::unique_ptr<SoapListener> root_;
    std::unique_ptr<SoapListener> portManager_;
    std::unique_ptr<SoapListener> downloadManager_;
    std::unique_ptr<SoapListener> omsi_;
    bool started_ = false;
    bool running_ = false;
};
