#pragma once
// Keeps a host process from outliving its clients: the host asks, every so often, whether any
// client of the service layer still runs (by the loader's state), and ends when none does.
// Before the loader has recorded the host, its first client (the process that started it) is
// the one that counts.
#include "ProcessIdentity.h"
#include "StateFolder.h"

class HostWatch
{
public:
    /// `folder` is the loader's state folder, opened and checked by the caller.
    HostWatch(StateFolder folder, const ProcessIdentity &firstClient);

    /// False when the host is to end: no live client is left (its entry is then removed from
    /// the state, so that the next load starts a new host), or the state names another host.
    bool clientsRemain();

private:
    StateFolder folder_;
    ProcessIdentity firstClient_;
    bool recorded_ = false;
};
