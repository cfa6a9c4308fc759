#pragma once
// What every part of a running emulator shares: the scenario, the record, the state of the
// emulated services, the open sockets, the threads that make callbacks, and the stop. All of it
// is safe to use from any thread.
#include "Scenario/EmulatorRecorder.h"
#include "Scenario/EmulatorScenario.h"
#include "State/PortLeases.h"
#include "State/RunningDownloads.h"
#include "State/SessionDirectory.h"
#include "State/UserAnswers.h"
#include "Transport/SocketRegistry.h"
#include "Transport/ThreadSet.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class EmulatorCore
{
public:
    using MessageSink = std::function<void(const QString &)>;

    EmulatorCore(const EmulatorScenario &scenario, EmulatorRecorder &recorder, MessageSink messages);
    ~EmulatorCore();
    EmulatorCore(const EmulatorCore &) = delete;
    EmulatorCore &operator=(const EmulatorCore &) = delete;

    const EmulatorScenario &scenario() const { return scenario_; }
    EmulatorRecorder &recorder() { return recorder_; }
    SocketRegistry &sockets() { return sockets_; }
    PortLeases &ports() { return ports_; }
    SessionDirectory &omsiSessions() { return omsiSessions_; }
    SessionDirectory &downloadSessions() { return downloadSessions_; }
    UserAnswers &answers() { return answers_; }
    RunningDownloads &downloads() { return downloads_; }
    /// The OMSI module's response time-out in seconds (GetModuleResponseTimeout).
    std::atomic<int> &moduleResponseTimeout() { return moduleResponseTimeout_; }

    /// Reports a problem of the emulator itself (never a credential).
    void message(const QString &text) const;

    /// Whether a request carried the scenario's HTTP Basic credentials.
    bool credentialsValid(const struct soap *ctx) const;

    /// Numbers the calls of each operation: 0 for the first.
    int nextCallIndex(const QString &operation);

    /// The URL of a service by its namespace URI, as the root service hands it out; empty for
    /// an interface that the emulator does not serve.
    QString serviceUrl(const QString &namespaceUri) const;
    void setServiceUrl(const QString &namespaceUri, const QString &url);
    /// The URL handed out for `namespaceUri`: the scenario's replacement, else serviceUrl().
    QString handedOutUrl(const QString &namespaceUri) const;
    /// Every URL the emulator serves, without duplicates, in a fixed order.
    QStringList servedUrls() const;

    /// Runs `job` on a thread of its own; nothing runs once the emulator stops.
    void startJob(std::function<void()> job);

    /// Waits until `ready` holds, `timeoutMs` passes or the emulator stops. `ready` is called
    /// with the core's lock held; whatever it reads must call notify() after changing.
    /// True when `ready` held.
    bool waitUntil(const std::function<bool()> &ready, int timeoutMs);
    /// Sleeps, or less when the emulator stops. False when it stopped.
    bool sleepFor(int ms);
    /// Wakes the waiters so that they look again.
    void notify();

    /// What the service layer's death does (ServiceLayerEmulator sets it before it serves).
    void setDeath(std::function<void()> death);
    /// The service layer dies here, as a scenario's `die` says: recorded, then the death.
    void die();
    /// Ends everything as the system does for a process that was killed: no new job, every wait
    /// ends, every connection is cut, no callback goes out any more; nothing is waited for.
    void halt();

    bool stopping() const { return stopping_.load(); }
    /// Stops everything: no new job, every wait ends, every connection is cut; then waits for
    /// the jobs to end.
    void stop();

private:
    const EmulatorScenario scenario_;
    EmulatorRecorder &recorder_;
    MessageSink messages_;
    SocketRegistry sockets_;
    PortLeases ports_;
    SessionDirectory omsiSessions_;
    SessionDirectory downloadSessions_;
    UserAnswers answers_;
    RunningDownloads downloads_;
    std::atomic<int> moduleResponseTimeout_;

    std::atomic<bool> stopping_{false};
    std::mutex waitMutex_;
    std::condition_variable waitChanged_;

    mutable std::mutex mutex_;
    QHash<QString, int> callCounts_;
    QHash<QString, QString> serviceUrls_;

    ThreadSet jobs_;
    std::function<void()> death_; // set before serving, read by the threads that die
};
