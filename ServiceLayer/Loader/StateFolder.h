#pragma once
// The loader's state folder, held open once it has been checked, so that every later use goes
// through the descriptor and never through the path again.
//
// There is one per user, found the same way in every session of that user: ".zsl-loader"
// in the home folder that the user database names (not $HOME, not $XDG_RUNTIME_DIR, which differ
// between a desktop session, ssh, cron and su), or the folder that ZSL_LOADER_STATE_DIR names
// (an absolute path; every process that shares the service layer has to name the same one).
//
// It is walked to as OwnFolder.h says, and made (0700) if missing, but none of the folders on the
// way: a missing one is refused. It may itself be reached through a link, followed as the ones on
// the way are. Anything refused is refused with a reason, and nothing is read or written there.
#include "OwnFolder.h"

#include <string>

class StateFolder
{
public:
    /// The calling user's state folder (see above); error() says why when it is not valid().
    static StateFolder open();
    /// The folder at `path` (absolute), checked the same way and made if missing.
    static StateFolder open(const std::string &path);
    /// Where the calling user's state folder is, unchecked; empty when the user database names
    /// no home folder.
    static std::string location();
    /// The state folder at `path` that another process checked and handed over as the open
    /// descriptor `fd` (taken over, closed when refused): checked as the state folder itself,
    /// without walking the path again.
    static StateFolder adopt(int fd, const std::string &path);

    /// Whether the folder is gone: removed, or no longer the one at its path. False when that
    /// cannot be told (out of descriptors or memory, say).
    bool gone() const;

    bool valid() const { return folder_.valid(); }
    /// The open folder (for the *at calls); -1 when not valid.
    int fd() const { return folder_.fd(); }
    const std::string &path() const { return path_; }
    const std::string &error() const { return error_; }

private:
    OwnFolder folder_;
    std::string path_;
    std::string error_;
};
