#pragma once
// What the loader knows across processes about the running service layer, in the file "state"
// of the state folder (read and written under StateLock): the host process with its root port,
// and the clients that loaded it, one entry per process, however often it loaded, until its
// ZslUnload. The reference count is the number of live clients; a client whose process ended no
// longer counts, one that cannot be looked at for the moment still does.
//
//   zsl-loader-state 1
//   host 4711:123456 40123
//   client 4700:123400
#include "ProcessIdentity.h"
#include "StateFolder.h"

#include <optional>
#include <string>
#include <vector>

class LoaderState
{
public:
    struct Host
    {
        ProcessIdentity process;
        int rootPort = 0;
    };

    /// Unavailable: the file could not be read for want of descriptors or memory; it may be fine.
    enum class ReadResult { Ok, Missing, Corrupt, Unavailable };

    std::optional<Host> host;
    std::vector<ProcessIdentity> clients;

    /// Missing when there is no state file (nothing loaded); Corrupt when it cannot be read, with
    /// the errno value in `*error` when opening or reading it failed (0 when its text is wrong).
    ReadResult read(const StateFolder &folder, int *error = nullptr);
    bool write(const StateFolder &folder) const;

    /// Counts `client` once, however often it is added; true when it was not counted yet.
    bool addClient(const ProcessIdentity &client);
    /// Gives back the one reference of `client`; false when it had none.
    bool removeClient(const ProcessIdentity &client);
    /// Drops the clients whose processes are known to have ended; true when any was dropped. The
    /// clients that cannot be looked at stay, and are listed in `*unseen` when given.
    bool pruneDeadClients(std::vector<ProcessIdentity> *unseen = nullptr);
};
