#include "ServiceWaits.h"

#include <mutex>
#include <utility>

namespace {

std::mutex &ruleMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<unsigned long(unsigned long)> &currentRule()
{
    static std::function<unsigned long(unsigned long)> rule;
    return rule;
}

} // namespace

unsigned long ServiceWaits::effective(unsigned long milliseconds)
{
    std::function<unsigned long(unsigned long)> rule;
    {
        std::lock_guard<std::mutex> lock(ruleMutex());
        rule = currentRule();
    }
    return rule ? rule(milliseconds) : milliseconds;
}

ServiceWaits::TestRule::TestRule(std::function<unsigned long(unsigned long)> rule)
{
    std::lock_guard<std::mutex> lock(ruleMutex());
    previous_ = std::exchange(currentRule(), std::move(rule));
}

ServiceWaits::TestRule::~TestRule()
{
    std::lock_guard<std::mutex> lock(ruleMutex());
    currentRule() = std::move(previous_);
}
