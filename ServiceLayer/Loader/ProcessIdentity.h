#pragma once
// A process named so that a reused process id is not mistaken for it: its id and the time it
// started (in clock ticks after boot, from /proc/<pid>/stat).
#include <sys/types.h>

#include <optional>
#include <string>

class ProcessIdentity
{
public:
    ProcessIdentity() = default;
    ProcessIdentity(pid_t pid, unsigned long long startTime);

    pid_t pid() const { return pid_; }
    unsigned long long startTime() const { return startTime_; }

    /// The calling process.
    static ProcessIdentity self();
    /// The process that has id `pid` now; nullopt when there is none, or only a zombie, or when
    /// it cannot be looked at.
    static std::optional<ProcessIdentity> of(pid_t pid);

    /// Whether this very process still runs (not ended, not a zombie, id not reused). A process
    /// that cannot be looked at for the moment (out of descriptors or memory) counts as running:
    /// only one known to be gone is given up.
    bool alive() const;

    /// "<pid>:<start time>", the form used on command lines and in the state file.
    std::string toString() const;
    static std::optional<ProcessIdentity> fromString(const std::string &text);

    bool operator==(const ProcessIdentity &other) const
    {
        return pid_ == other.pid_ && startTime_ == other.startTime_;
    }

private:
    pid_t pid_ = 0;
    unsigned long long startTime_ = 0;
};
