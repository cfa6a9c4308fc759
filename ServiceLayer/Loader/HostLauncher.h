#pragma once
// Starts the host process and waits until it serves; stops it again. The host tells that it
// serves by writing "READY <root port>" to a pipe whose end it gets as --ready-fd, and works in
// the state folder through the checked descriptor it gets as --state-fd. The host runs in a
// session of its own, its output going to LogName in the state folder, and has no other
// descriptor of the client that started it.
#include "ProcessIdentity.h"

#include <string>

class HostLauncher
{
public:
    /// The host's standard output and error, in the state folder.
    static constexpr const char *LogName = "host.log";

    enum class StartResult {
        Started,       ///< serving; process() and rootPort() tell where
        NotFound,      ///< no executable host program
        Failed,        ///< it could not be started, or ended before it served
        NotResponding, ///< it runs but did not report within the time-out (it has been ended)
        Unidentified,  ///< it served, but its start time could not be read to record it (it has been ended)
    };

    /// Starts `program` for the state folder `stateDirectory` (open as `stateFd`, where its log is
    /// made) with `client` as its first client.
    StartResult start(const std::string &program, const std::string &stateDirectory, int stateFd, const ProcessIdentity &client,
                      int timeoutMs);
    const ProcessIdentity &process() const { return process_; }
    int rootPort() const { return rootPort_; }

    /// Asks `host` to stop (SIGTERM) and waits up to `timeoutMs`; a host that is still there
    /// then is killed. True when it stopped when asked, or had already gone. Only the very process
    /// recorded is signalled: when its id cannot be looked at, nothing is, and the result is false.
    static bool stop(const ProcessIdentity &host, int timeoutMs);

    /// Collects the hosts this process started that have ended, so that none stays a zombie.
    static void reapEnded();

private:
    ProcessIdentity process_;
    int rootPort_ = 0;
};
