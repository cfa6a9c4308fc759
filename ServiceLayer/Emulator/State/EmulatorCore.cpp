/*
 * Holds the state that the emulated services share and the stop that ends their waiting. mutex_
 * guards the call counts and service URLs, while waitMutex_ and waitChanged_ serve the waits on
 * changing state. notify() makes waitUntil() test its condition again; halt() and stop() set
 * stopping_, which ends those waits for good. Of the two, stop() also waits for the jobs.
 */
#include "EmulatorCore.h"

#include <QJsonObject>

#include <chrono>
#include <cstring>

namespace {

bool equalInConstantTime(const char *given, const QByteArray &expected)
{
    if (!given)
        return false;
    const size_t givenLength = std::strlen(given);
    // Differences are gathered instead of returning at the first mismatch. With "abcd" given and
    // "abc" expected, the three compared bytes match and this length flag alone makes the result
    // false.
    unsigned char difference = givenLength == size_t(expected.size()) ? 0 : 1;
    for (size_t i = 0; i < size_t(expected.size()); ++i) {
        const unsigned char g = i < givenLength ? static_cast<unsigned char>(given[i]) : 0;
        difference |= g ^ static_cast<unsigned char>(expected.at(qsizetype(i)));
    }
    return difference == 0;
}

} // namespace

// notify() uses waitMutex_ and waitChanged_, which are constructed after answers_ and downloads_,
// so neither of those may call its callback while it is being constructed.
EmulatorCore::EmulatorCore(const EmulatorScenario &scenario, EmulatorRecorder &recorder, MessageSink messages)
    : scenario_(scenario)
    , recorder_(recorder)
    , messages_(std::move(messages))
    , ports_(scenario.portRangeFirst(), scenario.portRangeLast())
    , omsiSessions_(QStringLiteral("omsi-session-"))
    , downloadSessions_(QStringLiteral("dl-session-"))
    , answers_([this] { notify(); })
    , downloads_([this] { notify(); })
    , moduleResponseTimeout_(scenario.moduleResponseTimeout())
{
}

EmulatorCore::~EmulatorCore()
{
    stop();
}

void EmulatorCore::message(const QString &text) const
{
    if (messages_)
        messages_(text);
}

bool EmulatorCore::credentialsValid(const struct soap *ctx) const
{
    // Both compared in full, so that the time taken tells nothing about either.
    const bool user = equalInConstantTime(ctx->userid, scenario_.user().toUtf8());
    const bool password = equalInConstantTime(ctx->passwd, scenario_.password().toUtf8());
    return user && password;
}

int EmulatorCore::nextCallIndex(const QString &operation)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return callCounts_[operation]++;
}

QString EmulatorCore::serviceUrl(const QString &namespaceUri) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return serviceUrls_.value(namespaceUri);
}

void EmulatorCore::setServiceUrl(const QString &namespaceUri, const QString &url)
{
    std::lock_guard<std::mutex> lock(mutex_);
    serviceUrls_.insert(namespaceUri, url);
}

QString EmulatorCore::handedOutUrl(const QString &namespaceUri) const
{
    const auto replaced = scenario_.serviceUrls().constFind(namespaceUri);
    if (replaced != scenario_.serviceUrls().constEnd())
        return *replaced;
    return serviceUrl(namespaceUri);
}

QStringList EmulatorCore::servedUrls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    QStringList urls = serviceUrls_.values();
    urls.sort();
    urls.removeDuplicates();
    return urls;
}

void EmulatorCore::startJob(std::function<void()> job)
{
    jobs_.start(std::move(job), 0, [this] { return stopping_.load(); });
}

bool EmulatorCore::waitUntil(const std::function<bool()> &ready, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(waitMutex_);
    // A stop wins: if ready() holds but stopping_ is set, the result is still false. ready() must
    // not call notify(), which would lock waitMutex_ a second time.
    return waitChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return stopping_ || ready(); })
           && !stopping_;
}

bool EmulatorCore::sleepFor(int ms)
{
    waitUntil([] { return false; }, ms);
    return !stopping_;
}

void EmulatorCore::notify()
{
    {
        // A waiter holds this lock from its test until it sleeps, so passing through it keeps the
        // wake-up from falling between the two and being lost.
        std::lock_guard<std::mutex> lock(waitMutex_);
    }
    waitChanged_.notify_all();
}

void EmulatorCore::setDeath(std::function<void()> death)
{
    death_ = std::move(death);
}

void EmulatorCore::die()
{
    recorder_.add(QStringLiteral("event"), QJsonObject{{QStringLiteral("event"), QStringLiteral("died")}});
    if (death_)
        death_();
    else
        halt();
}

// Leaves out the join that stop() does, so a job can end the emulator from its own thread without
// waiting for itself.
void EmulatorCore::halt()
{
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
        stopping_ = true;
    }
    waitChanged_.notify_all();
    sockets_.shutdownAll();
}

void EmulatorCore::stop()
{
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
        stopping_ = true;
    }
    waitChanged_.notify_all();
    recorder_.wake();
    sockets_.shutdownAll();
    // Comes last, because a job still waiting or blocked on a socket would keep the join from
    // ending.
    jobs_.joinAll();
}
