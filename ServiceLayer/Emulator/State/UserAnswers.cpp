/*
 * Holds one slot per action id: no slot means no answer is expected, an empty optional means one
 * is awaited, a filled one that it has arrived. expect() has to come before deliver(), and take()
 * removes the slot.
 */
#include "UserAnswers.h"

UserAnswers::UserAnswers(std::function<void()> changed)
    : changed_(std::move(changed))
{
}

void UserAnswers::expect(const QString &actionId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.insert(actionId, std::nullopt);
}

bool UserAnswers::deliver(const QString &actionId, const Answer &answer)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = answers_.find(actionId);
        // A second answer is refused too, so the first stands until it is taken.
        if (it == answers_.end() || it->has_value())
            return false;
        *it = answer;
    }
    // Called with the lock released, so the callback may itself call has() or take() without
    // deadlock.
    changed_();
    return true;
}

bool UserAnswers::has(const QString &actionId) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = answers_.constFind(actionId);
    return it != answers_.constEnd() && it->has_value();
}

std::optional<UserAnswers::Answer> UserAnswers::take(const QString &actionId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return answers_.take(actionId);
}
