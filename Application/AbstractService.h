#pragma once
// Base of the services that turn the service layer's asynchronous answers into blocking calls: a
// few state flags, and the waiter in which a request sleeps until its answer has come.
//
// A request operation of a service:
//     initializeSignalWaiter(expectation);   // e.g. the request's action id, or the callback kind
//     proxy->sendTheRequest(...);
//     waitUntilResponse(120000);             // TimeOutException (200) when no answer came
//     ... read what the result slot stored ...
// and its result slot, in the callback-server thread:
//     const SignalWaiter::Response r = respond(receivedId, [&] { result_ = value; });
//     if (r.outcome != SignalWaiter::Accepted) ... log that the result is ignored ...
// Everything the slot stores for the requester goes inside `take`, which runs under the waiter's
// lock together with the check of the expectation; the requester reads it after its wait.
//
// A service that sends its requests to one endpoint of the service layer names it once with
// watchServiceLayerAt(url): a long wait then ends with ServiceLayerStoppedException (210) soon
// after the service layer has gone away, instead of at its time-out (see SignalWaiter).
#include "SignalWaiter.h"

#include <QFlags>
#include <QObject>

#include <atomic>

class AbstractService : public QObject
{
    Q_OBJECT

public:
    enum Flag {
        Constructed = 1,
        LoggedIn = 2,
        Initialized = 4
    };
    Q_DECLARE_FLAGS(Flags, Flag)

    explicit AbstractService(QObject *parent = nullptr);
    ~AbstractService() override;

    /// True when every bit of `flag` is set.
    bool hasFlag(Flags flag) const;
    void setFlag(Flags flag);
    void unsetFlag(Flags flag);

    /// Arms the waiter for a request that takes any answer.
    void initializeSignalWaiter();
    /// Arms the waiter for a request that takes only the answer for `expectation`.
    void initializeSignalWaiter(const QString &expectation);
    /// Arms the waiter for a request that takes the answer for any one of `expectations`.
    void initializeSignalWaiter(const QStringList &expectations);
    /// Waits for the answer to the armed request; TimeOutException on time-out
    /// (SignalWaiter::Forever: no time-out), ServiceLayerStoppedException once the watched
    /// service is gone. Tests shorten the wait (ServiceWaits).
    void waitUntilResponse(unsigned long milliseconds);

    virtual void initialize() = 0;

signals:
    /// Releases the outstanding request if it takes any answer (connected directly to the
    /// waiter's stop()); a request armed for a particular answer ignores it. Result slots use
    /// respond(), which checks the expectation.
    void releaseLock();

protected:
    /// Long waits look at the service layer's endpoint `url` (the service's own URL) now and
    /// then; a URL that cannot be looked at (not on the loopback interface) leaves them without.
    void watchServiceLayerAt(const QString &url);

    /// See SignalWaiter::respond and SignalWaiter::respondToAny.
    SignalWaiter::Response respond(const QString &answerFor, const std::function<void()> &take = {});
    SignalWaiter::Response respondToAny(const std::function<void()> &take = {});

private:
    // Written by result slots in callback threads, read by requesters.
    std::atomic<int> flags_ {0};
    SignalWaiter signalWaiter_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AbstractService::Flags)
