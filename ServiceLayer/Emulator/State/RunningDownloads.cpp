/*
 * Counts the cancel requests for running downloads: begin() gives a token to ask with, cancel()
 * works by session, and end() forgets the token.
 */
#include "RunningDownloads.h"

RunningDownloads::RunningDownloads(std::function<void()> changed)
    : changed_(std::move(changed))
{
}

int RunningDownloads::begin(const QString &sessionId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const int token = nextToken_++;
    running_.insert(token, Running{sessionId, 0});
    return token;
}

void RunningDownloads::end(int token)
{
    std::lock_guard<std::mutex> lock(mutex_);
    running_.remove(token);
}

bool RunningDownloads::cancelled(int token) const
{
    return cancels(token) > 0;
}

int RunningDownloads::cancels(int token) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_.value(token).cancels;
}

// Counted per download: with two running in one session, the first call sets both to 1 and returns
// 2, and another sets both to 2.
int RunningDownloads::cancel(const QString &sessionId)
{
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Running &download : running_) {
            if (download.sessionId == sessionId) {
                ++download.cancels;
                ++count;
            }
        }
    }
    // Called with mutex_ released: a waiter's condition may call cancelled(), which locks mutex_
    // while the waiter holds the lock that notify() needs.
    changed_();
    return count;
}
