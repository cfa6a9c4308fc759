#pragma once
// The user-interaction requests of running updates that wait for the host's answer. An answer is
// kept from the moment it is expected, so that one given while the request's callback is still
// being delivered (the host may answer from inside it) is not lost.
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

class UserAnswers
{
public:
    struct Answer
    {
        int choiceId = 0;
        QString textResult;
    };

    /// `changed` is called after an answer arrived, so that waiters look again.
    explicit UserAnswers(std::function<void()> changed);

    /// From now on an answer for `actionId` is kept.
    void expect(const QString &actionId);
    /// Keeps an answer; false when none is expected for that id (it is then dropped).
    bool deliver(const QString &actionId, const Answer &answer);
    /// Whether an answer for `actionId` has arrived.
    bool has(const QString &actionId) const;
    /// Takes the answer, if any, and stops expecting one.
    std::optional<Answer> take(const QString &actionId);

private:
    std::function<void()> changed_;
    mutable std::mutex mutex_;
    QHash<QString, std::optional<Answer>> answers_;
};
