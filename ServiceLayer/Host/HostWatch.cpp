#include "HostWatch.h"

#include "LoaderState.h"
#include "StateLock.h"

#include <utility>

namespace {

// A loader call holds the lock only briefly; if it is busy now, the next look will do.
constexpr int LockWaitMs = 200;

} // namespace

HostWatch::HostWatch(StateFolder folder, const ProcessIdentity &firstClient)
    : folder_(std::move(folder))
    , firstClient_(firstClient)
{
}

bool HostWatch::clientsRemain()
{
    StateLock lock(folder_, LockWaitMs);
    if (!lock.locked()) {
        if (!lock.unusable())
            return true; // busy: the next look will do
        // The state is gone (its folder removed, say): nobody can count or unload this host any
        // more, so only its first client, until the loader had recorded it, keeps it.
        return !recorded_ && firstClient_.alive();
    }
    LoaderState state;
    const bool readable = state.read(folder_) == LoaderState::ReadResult::Ok;
    const ProcessIdentity self = ProcessIdentity::self();
    const bool mine = readable && state.host && state.host->process == self;
    if (!mine) {
        if (recorded_)
            return false; // unloaded: the loader cleared the state
        if (readable && state.host && state.host->process.alive())
            return false; // another host is the service layer
        return firstClient_.alive();
    }
    recorded_ = true;
    const bool pruned = state.pruneDeadClients();
    if (state.clients.empty()) {
        LoaderState().write(folder_);
        return false;
    }
    if (pruned)
        state.write(folder_);
    return true;
}
