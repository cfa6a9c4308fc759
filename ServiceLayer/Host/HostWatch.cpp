#include "HostWatch.h"

#include "LoaderState.h"
#include "StateLock.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace {

// A loader call holds the lock only briefly; if it is busy now, the next look will do.
constexpr int LockWaitMs = 200;

// Failures that say nothing about the state, only that the process cannot read it just now.
bool outOfResources(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

} // namespace

HostWatch::HostWatch(StateFolder folder, const ProcessIdentity &firstClient, Report report)
    : folder_(std::move(folder))
    , firstClient_(firstClient)
    , lastRead_{firstClient}
    , report_(std::move(report))
{
}

bool HostWatch::clientsRemain()
{
    Sight sight;
    Look result = Look::Remain;
    try {
        result = look(&sight);
    } catch (const std::bad_alloc &) {
        result = lookAgainLater("out of memory", &sight);
    }
    report(sight);
    return result == Look::Remain;
}

void HostWatch::report(const Sight &sight)
{
    if (sight.blindness == Blindness::Busy || sight.blindness == reported_)
        return;
    if (sight.blindness == Blindness::None)
        report_("the loader's state in " + folder_.path() + " and its processes can be looked at again");
    else
        report_(sight.text);
    reported_ = sight.blindness;
}

void HostWatch::unseen(const ProcessIdentity &process, const char *role, Sight *sight)
{
    if (sight->blindness == Blindness::None)
        *sight = Sight{Blindness::Processes, std::string("cannot look at ") + role + " " + process.toString()
                                                 + " in /proc; taking it to run until a look tells"};
}

HostWatch::Look HostWatch::lookAgainLater(const std::string &why, Sight *sight) const
{
    *sight = Sight{Blindness::Resources, "cannot look at the loader's state in " + folder_.path() + " (" + why + "); looking again later"};
    return Look::Remain;
}

HostWatch::Look HostWatch::goByTheClientsLastRead(const std::string &why, Sight *sight)
{
    *sight = Sight{Blindness::Lasting, "cannot look at the loader's state in " + folder_.path() + " (" + why + "); going by the "
                                           + std::to_string(lastRead_.size()) + " client(s) it last read, ending once none of them runs"};
    std::vector<ProcessIdentity> left;
    for (const ProcessIdentity &client : lastRead_) {
        if (client.look() != ProcessIdentity::Look::Gone)
            left.push_back(client);
    }
    lastRead_ = std::move(left);
    return lastRead_.empty() ? Look::End : Look::Remain;
}

HostWatch::Look HostWatch::look(Sight *sight)
{
    if (!self_) {
        ProcessIdentity self;
        if (ProcessIdentity::self(&self) != ProcessIdentity::Look::Found)
            return lookAgainLater("the host cannot look at itself in /proc", sight);
        self_ = self;
    }

    StateLock lock(folder_, LockWaitMs);
    if (!lock.locked()) {
        if (!lock.unusable()) {
            sight->blindness = Blindness::Busy;
            return Look::Remain;
        }
        if (folder_.gone()) {
            // Nobody can count or unload this host any more, so only its first client, until
            // the loader had recorded it, keeps it.
            return !recorded_ && firstClient_.look() != ProcessIdentity::Look::Gone ? Look::Remain : Look::End;
        }
        const std::string why = std::strerror(lock.error());
        return outOfResources(lock.error()) ? lookAgainLater(why, sight) : goByTheClientsLastRead(why, sight);
    }

    LoaderState state;
    int error = 0;
    switch (state.read(folder_, &error)) {
    case LoaderState::ReadResult::Unavailable:
        return lookAgainLater("the state file cannot be read for want of descriptors or memory", sight);
    case LoaderState::ReadResult::Corrupt:
        return goByTheClientsLastRead(std::string("the state file cannot be read: ")
                                          + (error != 0 ? std::strerror(error) : "not in the loader's form"),
                                      sight);
    case LoaderState::ReadResult::Missing:
    case LoaderState::ReadResult::Ok:
        break;
    }

    if (!state.host || !(state.host->process == *self_)) {
        if (recorded_)
            return Look::End; // unloaded: the loader cleared the state
        if (state.host) {
            switch (state.host->process.look()) {
            case ProcessIdentity::Look::Found:
                return Look::End; // another host is the service layer
            case ProcessIdentity::Look::CannotTell:
                unseen(state.host->process, "the host", sight);
                return Look::Remain;
            case ProcessIdentity::Look::Gone:
                break;
            }
        }
        switch (firstClient_.look()) {
        case ProcessIdentity::Look::Found:
            return Look::Remain;
        case ProcessIdentity::Look::CannotTell:
            unseen(firstClient_, "client", sight);
            return Look::Remain;
        case ProcessIdentity::Look::Gone:
            break;
        }
        return Look::End;
    }
    recorded_ = true;
    std::vector<ProcessIdentity> unseenClients;
    const bool pruned = state.pruneDeadClients(&unseenClients);
    lastRead_ = state.clients;
    if (!unseenClients.empty())
        unseen(unseenClients.front(), "client", sight);
    if (state.clients.empty()) {
        LoaderState().write(folder_);
        return Look::End;
    }
    if (pruned)
        state.write(folder_);
    return Look::Remain;
}
