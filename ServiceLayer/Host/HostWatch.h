#pragma once
// Keeps a host process from outliving its clients: the host asks, every so often, whether any
// client of the service layer still runs (by the loader's state), and ends when none does.
// Before the loader has recorded the host, its first client (the process that started it) is
// the one that counts.
//
// When the state cannot be read, the host judges from what it last knew:
//   - the state folder is gone (removed, or no longer the one at its path): nobody can count or
//     unload the host any more, so it ends;
//   - the process is out of descriptors or memory: that says nothing of the clients, so it keeps
//     every one and looks again;
//   - any other failure to take the lock or read the state (the lock file replaced by a link, a
//     file system gone read-only, no permission): it goes by the clients of its last look, and
//     ends once none of them runs.
// A process that cannot be looked at in /proc counts as running. Each change between seeing and
// not seeing is reported once, with the reason.
#include "ProcessIdentity.h"
#include "StateFolder.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class HostWatch
{
public:
    using Report = std::function<void(const std::string &)>;

    /// `folder` is the loader's state folder, opened and checked by the caller; `report` takes
    /// a line for the host's log.
    HostWatch(StateFolder folder, const ProcessIdentity &firstClient, Report report);

    /// False when the host is to end: no live client is left (its entry is then removed from
    /// the state, so that the next load starts a new host), or the state names another host.
    bool clientsRemain();

private:
    enum class Look { Remain, End };
    /// What a look could not see: each kind is reported once, when it begins.
    enum class Blindness {
        None,
        Busy,      ///< another loader call held the lock: nothing learnt, nothing to report
        Resources, ///< out of descriptors or memory
        Lasting,   ///< the state cannot be had for another reason
        Processes, ///< the state was read, but a process in it cannot be looked at
    };
    struct Sight
    {
        Blindness blindness = Blindness::None;
        std::string text;
    };

    Look look(Sight *sight);
    /// Keeps every client: the look failed for want of descriptors or memory (`why`).
    Look lookAgainLater(const std::string &why, Sight *sight) const;
    /// Ends once none of the clients of the last look (or the first client) may still run: the
    /// state cannot be had for another reason (`why`).
    Look goByTheClientsLastRead(const std::string &why, Sight *sight);
    /// Notes in `sight` that `process` (in the part of `role`) cannot be looked at.
    static void unseen(const ProcessIdentity &process, const char *role, Sight *sight);
    void report(const Sight &sight);

    StateFolder folder_;
    std::optional<ProcessIdentity> self_;
    ProcessIdentity firstClient_;
    std::vector<ProcessIdentity> lastRead_; // the clients as the last look read them
    Report report_;
    bool recorded_ = false;
    Blindness reported_ = Blindness::None;
};
