#pragma once
// The loader's state folder, held open once it has been checked, so that every later use goes
// through the descriptor and never through the path again.
//
// There is one per user, found the same way in every session of that user: ".zsl-loader"
// in the home folder that the user database names (not $HOME, not $XDG_RUNTIME_DIR, which differ
// between a desktop session, ssh, cron and su), or the folder that ZSL_LOADER_STATE_DIR names
// (an absolute path; every process that shares the service layer has to name the same one).
//
// The path is walked from "/" one component at a time. Every folder reached on the way must
// belong to root or to the calling user and be writable by nobody else (a folder of root's with
// the sticky bit, such as /tmp, is allowed on the way). A symbolic link on the way is followed
// only when nobody but root or the user can have made or changed it: it belongs to one of them
// and lies in such a folder; its target is walked the same way, one component at a time, up to
// 40 links. The state folder itself is made (mode 0700) if missing and must be a folder of the
// calling user that nobody else may write to. Anything else is refused with a reason, and nothing
// is read or written there.
#include <string>

class StateFolder
{
public:
    StateFolder() = default;
    ~StateFolder();
    StateFolder(StateFolder &&other) noexcept;
    StateFolder &operator=(StateFolder &&other) noexcept;
    StateFolder(const StateFolder &) = delete;
    StateFolder &operator=(const StateFolder &) = delete;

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

    bool valid() const { return fd_ >= 0; }
    /// The open folder (for the *at calls); -1 when not valid.
    int fd() const { return fd_; }
    const std::string &path() const { return path_; }
    const std::string &error() const { return error_; }

private:
    int fd_ = -1;
    std::string path_;
    std::string error_;
};
