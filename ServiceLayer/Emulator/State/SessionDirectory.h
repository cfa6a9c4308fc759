#pragma once
// The sessions of one emulated service (the OMSI module's, the download manager's): where each
// one's callbacks go, named when it was opened, and for an OMSI session where the extension's
// events go, once set.
#include <QHash>
#include <QString>

#include <mutex>

class SessionDirectory
{
public:
    /// New session ids are `prefix` and a running number.
    explicit SessionDirectory(const QString &prefix);

    /// Opens a session whose callbacks go to `callbackUrl`; `id` empty: a new id. Returns the id.
    QString open(const QString &id, const QString &callbackUrl);
    void close(const QString &id);
    bool exists(const QString &id) const;
    /// Where the session's callbacks go; empty for an unknown session.
    QString callbackUrl(const QString &id) const;
    /// Where the callbacks of the session opened last go, also once it is closed; empty before
    /// the first. (The one client a module can still tell of a session it does not know.)
    QString lastCallbackUrl() const;
    /// Where the session's OMSI-extension events go; empty until set.
    void setEventsUrl(const QString &id, const QString &url);
    QString eventsUrl(const QString &id) const;

private:
    struct Session
    {
        QString callbackUrl;
        QString eventsUrl;
    };

    const QString prefix_;
    mutable std::mutex mutex_;
    QHash<QString, Session> sessions_;
    QString lastCallbackUrl_;
    int next_ = 1;
};
