/*
 * Keeps a table from session id to the session's two URLs. Once constructed, the object takes the
 * same mutex in each method and returns strings by value, so callers on different threads hold no
 * reference into the table.
 */
#include "SessionDirectory.h"

SessionDirectory::SessionDirectory(const QString &prefix)
    : prefix_(prefix)
{
}

QString SessionDirectory::open(const QString &id, const QString &callbackUrl)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // With prefix "s", the first empty id becomes "s1" and the next "s2"; a given id leaves the
    // counter unchanged.
    const QString sessionId = id.isEmpty() ? prefix_ + QString::number(next_++) : id;
    // Opening an id again replaces its entry, which also clears its events URL.
    sessions_.insert(sessionId, Session{callbackUrl, QString()});
    lastCallbackUrl_ = callbackUrl;
    return sessionId;
}

void SessionDirectory::close(const QString &id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.remove(id);
}

bool SessionDirectory::exists(const QString &id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_.contains(id);
}

QString SessionDirectory::callbackUrl(const QString &id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_.value(id).callbackUrl;
}

QString SessionDirectory::lastCallbackUrl() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastCallbackUrl_;
}

void SessionDirectory::setEventsUrl(const QString &id, const QString &url)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sessions_.find(id);
    // An unknown id is ignored, so setting an events URL never creates a session.
    if (it != sessions_.end())
        it->eventsUrl = url;
}

QString SessionDirectory::eventsUrl(const QString &id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_.value(id).eventsUrl;
}
