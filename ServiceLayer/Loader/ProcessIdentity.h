#pragma once
// A process named so that a reused process id is not mistaken for it: its id and the time it
// started (in clock ticks after boot, from /proc/<pid>/stat).
//
// A look in /proc has three answers: the process is found, it is gone, or the look cannot tell
// (/proc/<pid>/stat cannot be read for want of descriptors or memory, say). "Cannot tell" is not
// "gone": nothing is to be signalled, pruned, recorded or ended on it.
#include <sys/types.h>

#include <optional>
#include <string>

class ProcessIdentity
{
public:
    enum class Look {
        Found,      ///< it runs: the very process looked for, or the one that has that id now
        Gone,       ///< it ended, only a zombie is left, or its id is another process's now
        CannotTell, ///< /proc could not be read just now; the process may well run
    };

    ProcessIdentity() = default;
    ProcessIdentity(pid_t pid, unsigned long long startTime);

    pid_t pid() const { return pid_; }
    unsigned long long startTime() const { return startTime_; }

    /// The calling process, put into `*identity` when Found.
    static Look self(ProcessIdentity *identity);
    /// The process that has id `pid` now, put into `*identity` when Found.
    static Look of(pid_t pid, ProcessIdentity *identity);

    /// Whether this very process still runs: Found only for its id with its start time.
    Look look() const;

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
