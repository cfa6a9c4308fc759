#pragma once
// The download manager's running downloads, which a CancelDownload of their session marks as
// cancelled.
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

class RunningDownloads
{
public:
    /// `changed` is called after a cancel, so that waiters look again.
    explicit RunningDownloads(std::function<void()> changed);

    /// Registers a running download of session `sessionId`; returns its token.
    int begin(const QString &sessionId);
    void end(int token);
    bool cancelled(int token) const;
    /// How often the download has been cancelled.
    int cancels(int token) const;
    /// Marks the running downloads of the session as cancelled (once more); returns how many
    /// there were.
    int cancel(const QString &sessionId);

private:
    struct Running
    {
        QString sessionId;
        int cancels = 0;
    };

    std::function<void()> changed_;
    mutable std::mutex mutex_;
    QHash<int, Running> running_;
    int nextToken_ = 1;
};
