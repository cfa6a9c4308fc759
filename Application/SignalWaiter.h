#pragma once
// Lets a requesting thread sleep until the answer to its request has come in from a callback
// thread, or a time-out has passed.
//
// One request, in the requesting thread:
//     waiter.initialize(expectation);   // arm, before anything is sent
//     ... send the request ...
//     waiter.waitForSignal(ms);         // returns once answered; TimeOutException (200) otherwise
// and in the callback thread, for an answer:
//     waiter.respond(answerFor, [&] { store the answer; });
//
// The expectation names the answer the request waits for (an action id, or the kind of callback;
// a request may take one of several). An answer is taken only while a request is armed and not
// yet answered, and only if it is for that request's expectation (respondToAny() takes any
// answer, for failure reports that name no request; stop() releases only a request that takes
// any answer). Taking it runs `take` and releases the request under the same lock that arming and
// the time-out take, so an answer that belongs to an earlier request (one that timed out, or one
// that arrives between two requests) never ends a later request's wait, nor touches what the
// later request reads. An answer that arrives before the requester has begun to wait is kept:
// the wait then returns at once.
//
// The waits are long (up to a day), and an answer can only come while the service layer is
// there. With a service check (setServiceCheck), a request that has waited ServiceCheckIntervalMs
// looks at the service it waits for, and again every ServiceCheckIntervalMs; when a look sees
// it gone, another look confirms it ServiceCheckConfirmMs later, and a service seen gone twice in
// a row ends the wait with ServiceLayerStoppedException (210) instead of leaving the requester
// asleep until its time-out. The looks run without the waiter's lock, so an answer coming
// meanwhile is taken as always and wins.
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <functional>

class SignalWaiter : public QObject
{
    Q_OBJECT

public:
    enum Outcome {
        Accepted,        // the answer was taken and the request released
        NothingExpected, // no request is outstanding (none armed, answered already, or timed out)
        NotExpected      // the outstanding request waits for another answer
    };

    struct Response
    {
        Outcome outcome = NothingExpected;
        /// The expectation of the outstanding request (empty unless NotExpected), for the log;
        /// several are joined by " or ".
        QString expected;
    };

    /// Waits for ever when given as the time-out.
    static constexpr unsigned long Forever = ~0ul;

    /// One look at the service a request waits for: true when it is seen gone.
    using ServiceCheck = std::function<bool()>;
    /// How long a request waits before it first looks at the service, and between two looks.
    static constexpr unsigned long ServiceCheckIntervalMs = 2000;
    /// How soon a look that saw the service gone is followed by the one that confirms it.
    static constexpr unsigned long ServiceCheckConfirmMs = 500;

    explicit SignalWaiter(QObject *parent = nullptr);
    ~SignalWaiter() override;

    /// Arms the waiter for a request that takes any answer.
    void initialize();
    /// Arms the waiter for a request that takes only the answer for `expectation`.
    void initialize(const QString &expectation);
    /// Arms the waiter for a request that takes the answer for any one of `expectations`.
    void initialize(const QStringList &expectations);

    /// Waits until the armed request is answered, at most `milliseconds` (Forever: no limit).
    /// Throws TimeOutException on time-out, ServiceLayerStoppedException when the service check
    /// sees the service gone; the request then takes no answer any more.
    void waitForSignal(unsigned long milliseconds);

    /// The look that long waits take at their service (none: a wait only ends by its answer or
    /// its time-out). Set before the requests; a look must be bounded and must not call into
    /// this waiter.
    void setServiceCheck(ServiceCheck check);

    /// An answer for `answerFor`. If the outstanding request expects it (or takes any answer),
    /// runs `take` and releases the request, atomically with respect to arming and time-out.
    /// `take` runs with the waiter's lock held: it must only store the answer, never call back
    /// into this waiter.
    Response respond(const QString &answerFor, const std::function<void()> &take = {});
    /// An answer that names no request: taken by whatever request is outstanding.
    Response respondToAny(const std::function<void()> &take = {});

    /// Whether a requester has entered the wait for the current request.
    bool requesterHasBlocked() const;

public slots:
    /// Releases the outstanding request if it takes any answer. A request armed for a particular
    /// answer is left waiting (logged): a release that names nothing cannot tell whether it
    /// belongs to that request.
    void stop();

protected:
    /// Wakes the requester without an answer, as a spurious wake-up does (for tests of the wait).
    void wakeWithoutAnswer();

private:
    void arm(bool anyAnswer, const QStringList &expectations);
    /// *early: the answer came before the requester began to wait.
    Response answer(bool forAny, const QString &answerFor, const std::function<void()> &take,
                    bool *early);
    /// The request takes no answer any more (its wait ended without one).
    void abandonRequest();

    QWaitCondition condition_;
    bool blocked_ = false;  // a requester has entered the wait for the current request
    bool released_ = false; // the current request has been answered
    mutable QMutex mutex_;  // guards every member; the mutex of condition_
    bool expecting_ = false; // a request is armed and neither answered nor timed out
    bool anyAnswer_ = true;  // it takes any answer
    QStringList expectations_; // else only one of these
    ServiceCheck serviceCheck_; // see setServiceCheck(); none by default
};
