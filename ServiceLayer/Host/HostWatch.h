#pragma once
// Keeps a host process from outliving its clients: the host asks, every so often, whether any
// client of the service layer still runs (by the loader's state), and ends when none does.
// Before the loader has recorded the host, its first client (the process that started it) is
// the one that counts.
//
// A look that fails for want of descriptors or memory tells nothing about the clients: it is
// reported and the host goes on until a later look succeeds. Only a state folder that is gone
// (removed, or no longer the one at its path) makes the host give up the clients it cannot see.
#include "ProcessIdentity.h"
#include "StateFolder.h"

#include <functional>
#include <string>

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
    enum class Look { Remain, End, Unknown };
    Look look(std::string *why);

    StateFolder folder_;
    ProcessIdentity self_;
    ProcessIdentity firstClient_;
    Report report_;
    bool recorded_ = false;
    bool blind_ = false; // the last look failed
};
