#include "HostWatch.h"

#include "LoaderState.h"
#include "StateLock.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

// A loader call holds the lock only briefly; if it is busy now, the next look will do.
constexpr int LockWaitMs = 200;

} // namespace

HostWatch::HostWatch(StateFolder folder, const ProcessIdentity &firstClient, Report report)
    : folder_(std::move(folder))
    , self_(ProcessIdentity::self())
    , firstClient_(firstClient)
    , report_(std::move(report))
{
}

bool HostWatch::clientsRemain()
{
    std::string why;
    Look result = Look::Unknown;
    try {
        result = look(&why);
    } catch (const std::bad_alloc &) {
        why = "out of memory";
    }
    if (result == Look::Unknown) {
        if (!blind_)
            report_("cannot look at the loader's state in " + folder_.path() + " (" + why + "); looking again later");
        blind_ = true;
        return true;
    }
    if (blind_)
        report_("the loader's state in " + folder_.path() + " can be looked at again");
    blind_ = false;
    return result == Look::Remain;
}

HostWatch::Look HostWatch::look(std::string *why)
{
    StateLock lock(folder_, LockWaitMs);
    if (!lock.locked()) {
        if (!lock.unusable())
            return Look::Remain; // busy: the next look will do
        if (!folder_.gone()) {
            *why = std::strerror(lock.error());
            return Look::Unknown;
        }
        // The state is gone: nobody can count or unload this host any more, so only its first
        // client, until the loader had recorded it, keeps it.
        return !recorded_ && firstClient_.alive() ? Look::Remain : Look::End;
    }
    LoaderState state;
    const LoaderState::ReadResult read = state.read(folder_);
    if (read == LoaderState::ReadResult::Unavailable) {
        *why = "the state file cannot be read for want of descriptors or memory";
        return Look::Unknown;
    }
    const bool readable = read == LoaderState::ReadResult::Ok;
    const bool mine = readable && state.host && state.host->process == self_;
    if (!mine) {
        if (recorded_)
            return Look::End; // unloaded: the loader cleared the state
        if (readable && state.host && state.host->process.alive())
            return Look::End; // another host is the service layer
        return firstClient_.alive() ? Look::Remain : Look::End;
    }
    recorded_ = true;
    const bool pruned = state.pruneDeadClients();
    if (state.clients.empty()) {
        LoaderState().write(folder_);
        return Look::End;
    }
    if (pruned)
        state.write(folder_);
    return Look::Remain;
}
