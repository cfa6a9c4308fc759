#pragma once
// The waits of the services' requests are the system's own and long: minutes for a listing or a
// login, two hours for a download, a day for a firmware update. Tests cannot wait that long, so
// they replace, inside their own process, the rule that turns a request's wait into the time its
// requester really sleeps. Nothing outside the process can change it: it is no setting and no
// environment variable.
#include <functional>

namespace ServiceWaits {

/// How long a request whose wait is `milliseconds` really waits: the same, unless a test has
/// installed another rule (SignalWaiter::Forever stays Forever unless the rule says otherwise).
unsigned long effective(unsigned long milliseconds);

/// For tests: while an object lives, every request's wait goes through `rule` (given the
/// request's own wait, it returns the one to make). Objects nest; the newest rule holds.
class TestRule
{
public:
    explicit TestRule(std::function<unsigned long(unsigned long milliseconds)> rule);
    ~TestRule();
    TestRule(const TestRule &) = delete;
    TestRule &operator=(const TestRule &) = delete;

private:
    std::function<unsigned long(unsigned long)> previous_;
};

} // namespace ServiceWaits
