#pragma once
// The lock that makes loader calls one at a time across processes (and threads): an exclusive
// flock on the file "lock" in the state folder, waited for up to a time-out.
#include "StateFolder.h"

class StateLock
{
public:
    StateLock(const StateFolder &folder, int timeoutMs);
    ~StateLock();
    StateLock(const StateLock &) = delete;
    StateLock &operator=(const StateLock &) = delete;

    bool locked() const { return fd_ >= 0; }
    /// Not locked because the lock file cannot be had at all (the folder is gone, or the process
    /// is out of descriptors, say), rather than because another call held it until the time-out.
    bool unusable() const { return unusable_; }
    /// Why it is unusable (an errno value), 0 otherwise.
    int error() const { return error_; }

private:
    int fd_ = -1;
    bool unusable_ = false;
    int error_ = 0;
};
